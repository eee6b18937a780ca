#pragma once

#include <span>
#include <string_view>

namespace zo::syncrt {

// Sentences the estimator learns from; none of them is used to measure it.
std::span<const std::string_view> TrainingSentences();

// The same for the voices of other languages.
std::span<const std::string_view> ItalianTrainingSentences();
std::span<const std::string_view> FinnishTrainingSentences();
std::span<const std::string_view> CatalanTrainingSentences();

}  // namespace zo::syncrt
