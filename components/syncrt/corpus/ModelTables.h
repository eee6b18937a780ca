#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/syncrt/analysis/VisemeModel.h"

namespace zo::syncrt {

// A VisemeModel's tables held in memory, as the trainer makes them, with the
// two forms they are stored in: a C++ source file compiled into the component
// and a plain text file that the measuring tool loads to judge a model trained
// without some voices.
struct ModelTables {
    int hidden = 0;
    std::vector<float> cepstralMean, cepstralVariance, inputMean, inputScale;
    std::vector<float> hiddenWeights, hiddenBias, outputWeights, outputBias;

    // Whether every table has the size the model's shape asks for.
    bool Complete() const;

    // The model over these tables; valid while they live unchanged.
    VisemeModel View() const;
};

// The C++ source defining kVisemeModel; its first line names the recipe the
// tables were learned from ("// recipe HASH"), which the build compares.
std::string ModelSource(const ModelTables& tables, std::string_view recipe);

// The text form: "syncrt-model 1", then each table as its name, its length and
// its values.
std::string ModelText(const ModelTables& tables);

// Reads the text form; false, with the reason in error, for anything else
// (unknown or missing tables, wrong sizes, values that are not finite).
bool ParseModelText(std::string_view text, ModelTables& out, std::string& error);

// Writes text to path through a temporary file renamed into place.
bool WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace zo::syncrt
