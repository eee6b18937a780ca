#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "components/syncrt/CZoSyncRTPlug.h"

namespace zo::syncrt {

// A mouth key as the host receives it, placed on the timeline of the whole
// recording: block index, start and end in milliseconds from the start.
struct TimedKey {
    int block = 0;
    int start = 0;
    int end = 0;
    int viseme = 0;  // 0 .. 14, in the component's order of names
    int weight = 0;
};

// The host's cut of a recording: blocks of 100 ms (1600 samples), the last one
// padded with silence, handed to block(index, samples) in order.
void ForEachHostBlock(std::span<const std::int16_t> samples,
                      const std::function<void(int, std::span<const std::int16_t>)>& block);

// Drives the component exactly as the application does during a call: 100 ms
// blocks of 3200 bytes (the last one padded with silence), each preceded by
// Configure(100, 64000, 65537), SetSetting(0, 100) and SetSetting(3, -15),
// followed by GetResult and GetVisemes into a zeroed 176004-byte list. The
// component must be initialised; the host's settings words are written first.
std::vector<TimedKey> RunLikeHost(CZoSyncRTPlug& plug, std::span<const std::int16_t> samples);

// The host's lookup as the tools use it: name to 1 + the viseme's number, 0 if unknown.
int LookupVisemeNumber(const char* name);

}  // namespace zo::syncrt
