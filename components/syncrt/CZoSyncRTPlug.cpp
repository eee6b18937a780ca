/*
 * Implements the lip-sync component behind its fixed host interface. Init allocates a State that
 * holds the estimator, its settings and fixed-size buffers for samples and keys, and Close frees
 * it. Each Process call copies one block, runs the estimator and stamps the resulting keys with a
 * new non-zero handle. GetResult hands out that handle, and GetVisemes writes those keys into the
 * host's list as 16-byte little-endian records. Every operation checks m_lifeState first, so calls
 * before Init or after Close return 0 without touching m_state.
 */
#include "components/syncrt/CZoSyncRTPlug.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "components/syncrt/VisemeEstimator.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/trace/Trace.h"

namespace zo::syncrt {
extern const VisemeModel kVisemeModel;
}

namespace zo {

namespace {

// kConstructed is 0 to match m_lifeState's initial value. Close moves to kClosed, and from there
// Init may allocate again.
enum LifeState : std::int32_t { kConstructed = 0, kReady = 1, kClosed = 2 };

// Keeps only the low 16 bits, so a larger id or weight wraps rather than spilling into the next
// field.
void PutU16(unsigned char* at, unsigned value) {
    SetLe16(at, static_cast<std::uint16_t>(value & 0xFFFF));
}

void PutI32(unsigned char* at, std::int32_t value) {
    SetLe32(at, static_cast<std::uint32_t>(value));
}

}  // namespace

// All buffers are fixed-size arrays, so every byte the analysis needs is taken once in Init and
// Process runs without touching the heap.
struct CZoSyncRTPlug::State {
    State() : estimator(syncrt::kVisemeModel) {}

    syncrt::VisemeEstimator estimator;
    syncrt::EstimatorSettings settings;
    std::array<syncrt::VisemeKey, syncrt::VisemeEstimator::kMaxKeys> keys{};
    std::array<std::int16_t, syncrt::VisemeEstimator::kMaxBlockSamples> samples{};
    int keyCount = 0;
    int blockBytes = kMaxBlockBytes;
    std::uint32_t lastHandle = 0;
    std::uint32_t readyHandle = 0;  // 0 while no keys wait
};

CZoSyncRTPlug::CZoSyncRTPlug() = default;

CZoSyncRTPlug::~CZoSyncRTPlug() = default;

// Returns 0 when already ready, which leaves the existing State and its results in place.
int CZoSyncRTPlug::Init() {
    if (m_lifeState == kReady) {
        return 0;
    }
    // No exception may leave the component: a failed allocation is a refusal.
    m_state.reset(new (std::nothrow) State());
    if (!m_state) {
        Trace("syncrt: not enough memory for the analysis");
        return 0;
    }
    m_lifeState = kReady;
    return 1;
}

int CZoSyncRTPlug::Close() {
    if (m_lifeState != kReady) {
        return 0;
    }
    m_state.reset();
    m_lifeState = kClosed;
    return 1;
}

int CZoSyncRTPlug::Configure(int blockMs, int /*streamBytes*/, int /*streamFormat*/) {
    // Example: 100 ms gives 100 * 2 * 16000 / 1000 = 3200 bytes and is accepted, while 101 ms
    // gives 3232, above kMaxBlockBytes, and is refused.
    if (m_lifeState != kReady || blockMs < 1 || blockMs * 2 * kSampleRate / 1000 > kMaxBlockBytes) {
        return 0;
    }
    m_state->blockBytes = blockMs * 2 * kSampleRate / 1000;
    return 1;
}

int CZoSyncRTPlug::SetSetting(int id, const void* value, int size) {
    if (m_lifeState != kReady || value == nullptr || size != 4) {
        return 0;
    }
    std::int32_t v = 0;
    // Copying the bytes reads the host's 32-bit value whatever the alignment of the pointer it
    // passed.
    std::memcpy(&v, value, sizeof v);
    switch (id) {
        case kSettingWeightPercent:
            if (v < 0 || v > 1000) {
                return 0;
            }
            m_state->settings.weightPercent = v;
            return 1;
        case kSettingLoudnessRange:
            if (v < -60 || v > -1) {
                return 0;
            }
            m_state->settings.loudnessRangeDb = v;
            return 1;
        default:
            return 0;
    }
}

int CZoSyncRTPlug::Process(const void* samples, int byteCount) {
    if (m_lifeState != kReady) {
        return 0;
    }
    State& s = *m_state;
    // Cleared before the input checks, so a refused block leaves GetResult reporting nothing
    // rather than the previous block's keys.
    s.readyHandle = 0;
    if (samples == nullptr || byteCount <= 0 || byteCount % 2 != 0 || byteCount > s.blockBytes) {
        return 0;
    }
    // The host's buffer need not be aligned for 16-bit reads.
    const int count = byteCount / 2;
    std::memcpy(s.samples.data(), samples, static_cast<std::size_t>(byteCount));
    s.settings.inputGain = m_inputGain;
    s.settings.mergeKeys = m_mergeKeys != 0;
    s.keyCount = s.estimator.ProcessBlock(s.samples.data(), count, s.settings, s.keys);

    // Wraps from UINT32_MAX to 1 and skips 0, because 0 means that no keys wait.
    s.lastHandle = s.lastHandle == UINT32_MAX ? 1 : s.lastHandle + 1;
    s.readyHandle = s.lastHandle;
    if (m_traceKeys != 0 && TraceEnabled()) {
        TraceKeys();
    }
    return 1;
}

void CZoSyncRTPlug::TraceKeys() const {
    const State& s = *m_state;
    char line[64 + 32 * syncrt::VisemeEstimator::kMaxKeys];
    int used = std::snprintf(line, sizeof line, "syncrt: block %u:", s.readyHandle);
    // Stops once snprintf reports an error or the line is full, because used would then no longer
    // point inside line.
    for (int k = 0; k < s.keyCount && used > 0 && used < static_cast<int>(sizeof line); ++k) {
        const auto& key = s.keys[static_cast<std::size_t>(k)];
        used +=
            std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), " %d-%d %s %d",
                          key.start, key.end, syncrt::VisemeName(key.viseme), key.weight);
    }
    Trace(line);
}

int CZoSyncRTPlug::GetResult(std::uint32_t* handle) {
    if (handle == nullptr) {
        return 0;
    }
    *handle = 0;
    if (m_lifeState != kReady || m_state->readyHandle == 0) {
        return 0;
    }
    *handle = m_state->readyHandle;
    return 1;
}

int CZoSyncRTPlug::GetVisemes(std::uint32_t handle, void** list, LookupFn lookup) {
    // Only the handle of the latest accepted block is served; a stale or invented handle is
    // refused before the list is touched.
    if (m_lifeState != kReady || list == nullptr || *list == nullptr || lookup == nullptr ||
        handle == 0 || handle != m_state->readyHandle) {
        return 0;
    }
    const State& s = *m_state;
    auto* bytes = static_cast<unsigned char*>(*list);
    for (int k = 0; k < s.keyCount; ++k) {
        const auto& key = s.keys[static_cast<std::size_t>(k)];
        unsigned char* record = bytes + static_cast<std::ptrdiff_t>(k) * kRecordSize;
        // Zeroing first leaves the gaps at bytes 2 to 3 and 14 to 15 at 0. The fields are the id
        // at 0, start at 4, end at 8 and weight at 12.
        std::memset(record, 0, kRecordSize);
        const int id = lookup(syncrt::VisemeName(key.viseme));
        PutU16(record, static_cast<unsigned>(id) & 0xFFFF);
        PutI32(record + 4, key.start + m_keyTimeOffsetMs);
        PutI32(record + 8, key.end + m_keyTimeOffsetMs);
        PutU16(record + 12, static_cast<unsigned>(key.weight));
    }
    // The 16-bit count goes at kCountOffset; the two bytes after it and the records past keyCount
    // are left as they were.
    PutU16(bytes + kCountOffset, static_cast<unsigned>(s.keyCount));
    return 1;
}

// Only fills table slot 8 and always refuses.
int CZoSyncRTPlug::Unused() {
    return 0;
}

}  // namespace zo

extern "C" zo::CZoSyncRTPlug* ZoSyncRTPlug_Create() {
    return new (std::nothrow) zo::CZoSyncRTPlug();
}

extern "C" void ZoSyncRTPlug_Destroy(zo::CZoSyncRTPlug* plug) {
    if (plug != nullptr) {
        // Close simply returns 0 when the object was never initialised or is already closed, so
        // Destroy works in any life state.
        plug->Close();
        delete plug;
    }
}
