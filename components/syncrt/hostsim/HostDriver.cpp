/*
 * Replays a recording through CZoSyncRTPlug the way the host does. ForEachHostBlock cuts the
 * recording into padded fixed-size blocks. RunLikeHost configures the component before each block,
 * processes it, fetches the viseme list and moves each record's block-relative times onto the
 * recording's timeline.
 */
#include "components/syncrt/hostsim/HostDriver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "components/syncrt/analysis/Visemes.h"

namespace zo::syncrt {

namespace {

// Samples are 16-bit, so a block of kMaxBlockBytes bytes holds half as many samples.
constexpr int kBlockSamples = CZoSyncRTPlug::kMaxBlockBytes / 2;
constexpr int kBlockMs = 100;

template <typename T>
T Read(const unsigned char* at) {
    T value{};
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

int LookupVisemeNumber(const char* name) {
    return name == nullptr ? 0 : VisemeFromName(name) + 1;
}

void ForEachHostBlock(std::span<const std::int16_t> samples,
                      const std::function<void(int, std::span<const std::int16_t>)>& block) {
    std::vector<std::int16_t> padded(kBlockSamples);
    // Rounds up: 4000 samples in 1600-sample blocks give 3 blocks, the last holding 800 samples
    // and then 800 zeros. No samples give no blocks.
    const std::size_t blocks = (samples.size() + kBlockSamples - 1) / kBlockSamples;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * kBlockSamples;
        const std::size_t count = std::min<std::size_t>(kBlockSamples, samples.size() - first);
        // The buffer is reused, so it is zeroed each time to keep the previous block's samples out
        // of the last block's padding.
        std::fill(padded.begin(), padded.end(), std::int16_t{0});
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), count, padded.begin());
        block(static_cast<int>(b), padded);
    }
}

std::vector<TimedKey> RunLikeHost(CZoSyncRTPlug& plug, std::span<const std::int16_t> samples) {
    plug.m_keyTimeOffsetMs = 0;
    plug.m_inputGain = 65536;
    plug.m_traceKeys = 0;
    plug.m_mergeKeys = 1;
    std::vector<TimedKey> keys;
    auto list = std::make_unique<unsigned char[]>(CZoSyncRTPlug::kListBytes);
    ForEachHostBlock(samples, [&](int b, std::span<const std::int16_t> block) {
        const std::int32_t setting0 = 100;
        const std::int32_t setting3 = -15;
        plug.Configure(kBlockMs, 64000, 65537);
        plug.SetSetting(0, &setting0, 4);
        plug.SetSetting(3, &setting3, 4);
        plug.Process(block.data(), CZoSyncRTPlug::kMaxBlockBytes);
        std::uint32_t handle = 0;
        plug.GetResult(&handle);
        if (handle == 0) {
            return;
        }
        std::memset(list.get(), 0, CZoSyncRTPlug::kListBytes);
        void* listPointer = list.get();
        plug.GetVisemes(handle, &listPointer, LookupVisemeNumber);
        const int recordCount = Read<std::uint16_t>(list.get() + CZoSyncRTPlug::kCountOffset);
        // The count is capped so that a bad count cannot make the loop read beyond kMaxRecords
        // records.
        for (int r = 0; r < recordCount && r < CZoSyncRTPlug::kMaxRecords; ++r) {
            const unsigned char* record = list.get() + r * CZoSyncRTPlug::kRecordSize;
            const int blockStart = b * kBlockMs;
            // Each record holds the viseme number at offset 0, the block-relative start and end at
            // 4 and 8, and the weight at 12. One is taken off the viseme number to undo the + 1 of
            // LookupVisemeNumber.
            keys.push_back({b, blockStart + Read<std::int32_t>(record + 4),
                            blockStart + Read<std::int32_t>(record + 8),
                            Read<std::uint16_t>(record) - 1, Read<std::uint16_t>(record + 12)});
        }
    });
    return keys;
}

}  // namespace zo::syncrt
