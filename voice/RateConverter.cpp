#include "voice/RateConverter.h"

namespace zo {

bool RateConverter::Configure(std::uint32_t inputRate, std::uint32_t outputRate) {
    Free();
    if (inputRate < 5 || outputRate < 5 || outputRate > inputRate) {
        return false;
    }
    inputRate_ = inputRate;
    outputRate_ = outputRate;
    // A fifth of a second of output at four taps per sample, spread over a
    // fifth of a second of input.
    const std::uint32_t length = outputRate / 5 * kTaps;
    inputPeriod_ = inputRate / 5;
    table_.resize(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint64_t at = std::uint64_t{inputRate} * i / (std::uint64_t{outputRate} * kTaps);
        table_[i] = static_cast<std::uint32_t>(at < inputPeriod_ ? at : inputPeriod_ - 1);
    }
    Reset();
    return true;
}

void RateConverter::Reset() {
    position_ = 0;
    carry_ = 0;
}

void RateConverter::Free() {
    table_.clear();
    table_.shrink_to_fit();
    inputRate_ = outputRate_ = inputPeriod_ = 0;
    Reset();
}

std::uint32_t RateConverter::Convert(std::int16_t* out, const std::int16_t* in,
                                     std::uint32_t count) {
    if (table_.empty() || count == 0) {
        return 0;
    }
    const auto produced =
        static_cast<std::uint32_t>(std::uint64_t{outputRate_} * count / inputRate_);
    if (out == nullptr || in == nullptr) {
        return produced;
    }
    const std::uint32_t last = count - 1;
    const auto length = static_cast<std::uint32_t>(table_.size());
    // Unsigned on purpose: an index below the block's start wraps to a huge
    // value and is capped like one past its end.
    std::uint32_t offset = 0u - carry_;
    for (std::uint32_t k = 0; k < produced; ++k) {
        std::int32_t sum = 0;
        for (int tap = 0; tap < kTaps; ++tap) {
            std::uint32_t index = table_[position_] + offset;
            if (index > last) {
                index = last;
            }
            sum += in[index];
            if (++position_ == length) {
                position_ = 0;
                offset += inputPeriod_;
            }
        }
        out[k] = static_cast<std::int16_t>(sum / kTaps);
    }
    carry_ = table_[position_];
    return produced;
}

}  // namespace zo
