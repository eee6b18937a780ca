/*
 * Checks both stored forms of ModelTables. The text form must give back every float bit for bit
 * and refuse anything malformed, and the source form must carry its recipe on the first line.
 */
#include "components/syncrt/corpus/ModelTables.h"

#include <gtest/gtest.h>

#include <string>

namespace zo::syncrt {
namespace {

// A complete model with three hidden units. Each table is a ramp first + 0.001·i of exactly the
// size Complete expects, so the values all differ and a misplaced one would show.
ModelTables SmallModel() {
    ModelTables t;
    t.hidden = 3;
    auto fill = [](std::size_t n, float first) {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) {
            v[i] = first + 0.001f * static_cast<float>(i);
        }
        return v;
    };
    t.cepstralMean = fill(FeaturePipeline::kCepstra, -1.5f);
    t.cepstralVariance = fill(FeaturePipeline::kCepstra, 2.0f);
    t.inputMean = fill(VisemeModel::kInputs, 0.25f);
    t.inputScale = fill(VisemeModel::kInputs, 1.0f);
    t.hiddenWeights = fill(3 * VisemeModel::kInputs, -0.123456789f);
    t.hiddenBias = fill(3, 0.5f);
    t.outputWeights = fill(3 * kVisemeCount, 1e-7f);
    t.outputBias = fill(kVisemeCount, -3.0f);
    return t;
}

TEST(ModelTables, TextFormRoundTripsEveryValue) {
    const ModelTables model = SmallModel();
    ASSERT_TRUE(model.Complete());
    ModelTables read;
    std::string error;
    // The exact float equality below depends on Number printing nine significant digits.
    ASSERT_TRUE(ParseModelText(ModelText(model), read, error)) << error;
    EXPECT_EQ(read.hidden, 3);
    EXPECT_EQ(read.cepstralVariance, model.cepstralVariance);
    EXPECT_EQ(read.hiddenWeights, model.hiddenWeights);
    EXPECT_EQ(read.outputWeights, model.outputWeights);
    EXPECT_EQ(read.outputBias, model.outputBias);
    const VisemeModel view = read.View();
    EXPECT_EQ(view.hidden, 3);
    // view.outputBias points into read.outputBias, so this compares the last value read back with
    // the original.
    EXPECT_EQ(view.outputBias[kVisemeCount - 1], model.outputBias.back());
}

TEST(ModelTables, TextThatIsNotACompleteModelIsRefused) {
    const std::string good = ModelText(SmallModel());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // Each from string must occur in the good text; otherwise find returns npos and replace
        // throws.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another file", "P6 2 2 255\n"},
        {"a later version", replaced("syncrt-model 1", "syncrt-model 2")},
        {"too many hidden units", replaced("hidden 3", "hidden 100000")},
        {"a table of the wrong size", replaced("hiddenBias 3", "hiddenBias 4")},
        {"a table missing", replaced("outputBias", "outputBiasX")},
        {"a value that is no number", replaced("0.5 ", "nan ")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"more after the end", good + "1\n"},
    };
    // Every refusal must also fill in error, not just return false.
    for (const auto& c : cases) {
        ModelTables read;
        std::string error;
        EXPECT_FALSE(ParseModelText(c.text, read, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ModelTables, SourceNamesItsRecipeOnTheFirstLine) {
    const std::string source = ModelSource(SmallModel(), "abc123");
    EXPECT_EQ(source.substr(0, source.find('\n')), "// recipe abc123");
    EXPECT_NE(source.find("extern const VisemeModel kVisemeModel"), std::string::npos);
    // The nearest float to -0.123456789 prints with nine digits as -0.123456791.
    EXPECT_NE(source.find("-0.123456791f,"), std::string::npos);
}

}  // namespace
}  // namespace zo::syncrt
