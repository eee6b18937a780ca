#pragma once

#include <span>
#include <string_view>

namespace zo::syncrt {

// Sentences the estimator learns from; none of them is used to measure it.
std::span<const std::string_view> TrainingSentences();

}  // namespace zo::syncrt
