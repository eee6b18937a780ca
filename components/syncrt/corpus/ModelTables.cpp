#include "components/syncrt/corpus/ModelTables.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace zo::syncrt {

namespace {

constexpr int kCepstra = FeaturePipeline::kCepstra;
constexpr int kInputs = VisemeModel::kInputs;

// The tables in their stored order, with their names.
using Table = std::pair<const char*, std::vector<float> ModelTables::*>;
constexpr std::array<Table, 8> kTables = {{
    {"cepstralMean", &ModelTables::cepstralMean},
    {"cepstralVariance", &ModelTables::cepstralVariance},
    {"inputMean", &ModelTables::inputMean},
    {"inputScale", &ModelTables::inputScale},
    {"hiddenWeights", &ModelTables::hiddenWeights},
    {"hiddenBias", &ModelTables::hiddenBias},
    {"outputWeights", &ModelTables::outputWeights},
    {"outputBias", &ModelTables::outputBias},
}};

std::size_t ExpectedSize(const ModelTables& t, std::vector<float> ModelTables::*table) {
    const auto hidden = static_cast<std::size_t>(std::max(t.hidden, 0));
    if (table == &ModelTables::cepstralMean || table == &ModelTables::cepstralVariance) {
        return kCepstra;
    }
    if (table == &ModelTables::inputMean || table == &ModelTables::inputScale) {
        return kInputs;
    }
    if (table == &ModelTables::hiddenWeights) {
        return hidden * kInputs;
    }
    if (table == &ModelTables::hiddenBias) {
        return hidden;
    }
    if (table == &ModelTables::outputWeights) {
        return hidden * kVisemeCount;
    }
    return kVisemeCount;
}

// Nine significant digits bring every float back exactly.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

bool ModelTables::Complete() const {
    if (hidden < 1 || hidden > VisemeModel::kMaxHidden) {
        return false;
    }
    for (const auto& [name, table] : kTables) {
        if ((this->*table).size() != ExpectedSize(*this, table)) {
            return false;
        }
    }
    return true;
}

VisemeModel ModelTables::View() const {
    return {hidden,
            cepstralMean.data(),
            cepstralVariance.data(),
            inputMean.data(),
            inputScale.data(),
            hiddenWeights.data(),
            hiddenBias.data(),
            outputWeights.data(),
            outputBias.data()};
}

std::string ModelSource(const ModelTables& tables, std::string_view recipe) {
    std::ostringstream out;
    out << "// recipe " << recipe << "\n"
        << "// Made by syncrt-train from labelled speech (see components/syncrt/model/README.md).\n"
        << "// Do not edit: retrain with the syncrt-retrain target.\n"
        << "#include \"components/syncrt/analysis/VisemeModel.h\"\n\n"
        << "namespace zo::syncrt {\n\nnamespace {\n\n";
    for (const auto& [name, table] : kTables) {
        const auto& values = tables.*table;
        out << "constexpr float k" << static_cast<char>(name[0] - 'a' + 'A') << (name + 1)
            << "[] = {";
        for (std::size_t i = 0; i < values.size(); ++i) {
            out << (i % 8 == 0 ? "\n    " : " ") << Number(values[i]) << "f,";
        }
        out << "\n};\n\n";
    }
    out << "}  // namespace\n\n"
        << "extern const VisemeModel kVisemeModel = {\n    " << tables.hidden
        << ", kCepstralMean, kCepstralVariance, kInputMean, kInputScale,\n"
        << "    kHiddenWeights, kHiddenBias, kOutputWeights, kOutputBias};\n\n"
        << "}  // namespace zo::syncrt\n";
    return out.str();
}

std::string ModelText(const ModelTables& tables) {
    std::string out = "syncrt-model 1\nhidden " + std::to_string(tables.hidden) + "\n";
    for (const auto& [name, table] : kTables) {
        const auto& values = tables.*table;
        out += std::string(name) + " " + std::to_string(values.size()) + "\n";
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += Number(values[i]);
            out += (i % 8 == 7 || i + 1 == values.size()) ? "\n" : " ";
        }
    }
    return out;
}

bool ParseModelText(std::string_view text, ModelTables& out, std::string& error) {
    out = {};
    std::istringstream in{std::string(text)};
    std::string word;
    int version = 0;
    if (!(in >> word >> version) || word != "syncrt-model" || version != 1) {
        error = "not a viseme model (first line is not \"syncrt-model 1\")";
        return false;
    }
    if (!(in >> word >> out.hidden) || word != "hidden" || out.hidden < 1 ||
        out.hidden > VisemeModel::kMaxHidden) {
        error = "the model has no hidden layer size from 1 to " +
                std::to_string(VisemeModel::kMaxHidden);
        return false;
    }
    for (const auto& [name, table] : kTables) {
        std::size_t length = 0;
        if (!(in >> word >> length) || word != name) {
            error = std::string("the model lacks table ") + name;
            return false;
        }
        if (length != ExpectedSize(out, table)) {
            error = std::string("table ") + name + " has " + std::to_string(length) +
                    " values, not " + std::to_string(ExpectedSize(out, table));
            return false;
        }
        auto& values = out.*table;
        values.resize(length);
        for (auto& value : values) {
            if (!(in >> value) || !std::isfinite(value)) {
                error = std::string("table ") + name + " holds a value that is not a number";
                return false;
            }
        }
    }
    if (in >> word) {
        error = "the model goes on after its last table";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view text) {
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace zo::syncrt
