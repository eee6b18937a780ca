#pragma once

#include <span>
#include <string_view>

namespace zo::syncrt {

// Sentences for measuring the estimator; the trainer never hears them.
std::span<const std::string_view> EvalSentences();

}  // namespace zo::syncrt
