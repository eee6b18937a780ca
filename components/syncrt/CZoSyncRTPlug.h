#pragma once

#include <cstdint>
#include <memory>

namespace zo {

// The lip-sync component: 16 kHz, 16-bit mono voice in, one mouth key per
// viseme run out. The host builds one instance (ZoSyncRTPlug_Create below, or
// the constructor when it links the library directly), calls Init once, then,
// for every 100 ms block on its capture thread: Configure, SetSetting (ids 0
// and 3), Process, GetResult and, for a non-zero handle, GetVisemes. Close
// releases everything; the host never runs the destructor.
//
// Object layout, as the host relies on it (LP64):
//   offset  0  table pointer
//   offset  8  word 1: private (the object's life state)
//   offset 12  word 2: m_keyTimeOffsetMs, added to every key's start and end (host: 0)
//   offset 16  word 3: m_inputGain, 16.16 fixed point, 65536 = unity (host: 65536)
//   offset 20  word 4: m_traceKeys, non-zero traces each block's keys (host: 0)
//   offset 24  word 5: m_mergeKeys, non-zero gives one key per run of a viseme
//              rather than one per 10 ms step (host: 1)
//   the private state follows.
//
// Table slots (GCC, Itanium C++ ABI: a virtual destructor takes two entries):
//   0 complete destructor, 1 deleting destructor, 2 Init, 3 Close, 4 Process,
//   5 GetResult, 6 Configure, 7 GetVisemes, 8 unused, 9 SetSetting.
//
// Every operation returns 1 on success and 0 when it refuses its input or the
// object is not initialised; a refusal changes nothing and reads nothing out
// of bounds. Not thread-safe: the host calls one operation at a time.
class CZoSyncRTPlug {
public:
    // The host's lookup: a viseme name to the host's viseme number, 0 if unknown.
    using LookupFn = int (*)(const char* name);

    static constexpr int kSampleRate = 16000;
    static constexpr int kMaxBlockBytes = 3200;  // 100 ms of 16-bit samples
    static constexpr int kRecordSize = 16;
    static constexpr int kMaxRecords = 11000;
    static constexpr int kCountOffset = kMaxRecords * kRecordSize;  // 176000
    static constexpr int kListBytes = kCountOffset + 4;             // 176004

    // Setting ids for SetSetting.
    static constexpr int kSettingWeightPercent = 0;  // scales every key weight (host: 100)
    static constexpr int kSettingLoudnessRange = 3;  // dB below recent speech at which a
                                                     // vowel is half open (host: -15)

    CZoSyncRTPlug();
    virtual ~CZoSyncRTPlug();
    CZoSyncRTPlug(const CZoSyncRTPlug&) = delete;
    CZoSyncRTPlug& operator=(const CZoSyncRTPlug&) = delete;

    // Prepares the analysis (the only place that allocates). Again after Init: refused.
    virtual int Init();
    // Releases everything; later calls other than Init are refused.
    virtual int Close();
    // Analyses byteCount bytes of 16-bit little-endian samples at 16 kHz: an even
    // count from 2 to the configured block size (3200 bytes, 100 ms).
    virtual int Process(const void* samples, int byteCount);
    // Writes the handle of the last Process's keys into *handle, or 0 when there is none.
    virtual int GetResult(std::uint32_t* handle);
    // Block duration in milliseconds (1 to 100); the other two words are the host's
    // stream description (bytes and format), which this component does not need.
    virtual int Configure(int blockMs, int streamBytes, int streamFormat);
    // Fills the host's list (*list, kListBytes long, records then a 16-bit count at
    // kCountOffset) with the keys of the block that handle names. Times are in
    // milliseconds from the start of that block; ids come from lookup.
    virtual int GetVisemes(std::uint32_t handle, void** list, LookupFn lookup);
    virtual int Unused();
    // id kSettingWeightPercent (0 to 1000) or kSettingLoudnessRange (-60 to -1);
    // value points to a 32-bit integer and size must be 4.
    virtual int SetSetting(int id, const void* value, int size);

    std::int32_t m_lifeState = 0;
    std::int32_t m_keyTimeOffsetMs = 0;
    std::int32_t m_inputGain = 65536;
    std::int32_t m_traceKeys = 0;
    std::int32_t m_mergeKeys = 1;

private:
    struct State;
    void TraceKeys() const;

    std::unique_ptr<State> m_state;
};

}  // namespace zo

// Creation entry points for a host that loads the library with dlopen. The
// object belongs to the caller; ZoSyncRTPlug_Destroy closes and frees it.
namespace zo {

// The host writes the four public settings by their word number after the
// table pointer, as the component's clients have always done, not by member
// name: word 2 m_keyTimeOffsetMs, word 3 m_inputGain, word 4 m_traceKeys,
// word 5 m_mergeKeys (offsets 12, 16, 20 and 24 above). Word 1 is private.
inline constexpr int kPlugFirstPublicWord = 2;
inline constexpr int kPlugLastPublicWord = 5;

// Where public word `word` (2 to 5) of a component object sits: the 32-bit
// words follow the table pointer, counted from 1 at the word right after it.
inline std::int32_t* PlugPublicWord(CZoSyncRTPlug* plug, int word) {
    auto* base = reinterpret_cast<unsigned char*>(plug) + sizeof(void*);
    return reinterpret_cast<std::int32_t*>(base + (word - 1) * sizeof(std::int32_t));
}

// What the host writes into words 2 to 5 right after Init.
inline constexpr std::int32_t kPlugHostSettings[4] = {0, 65536, 0, 1};

}  // namespace zo

extern "C" {
zo::CZoSyncRTPlug* ZoSyncRTPlug_Create();
void ZoSyncRTPlug_Destroy(zo::CZoSyncRTPlug* plug);
}
