/*
 * Reads emotion-script packages into tracks of timed keys per expression channel, plus an optional
 * sound clip, and samples those tracks at any time. Load checks the header, every track and the
 * sound clip, and turns down the whole script if any part breaks the rules. Because of this,
 * Sample can assume each track has at least one key in strictly increasing time order. The Encode
 * functions build entry data in the same layout that Load reads.
 */
#include "components/faceplayer/EmotionScript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/faceplayer/FacePackage.h"

namespace zo {

namespace {

// memcpy reads four bytes from any address, whether or not it is aligned.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// Smoothstep: 0, 0.5 and 1 map to themselves, and the curve has zero slope at both ends, so values
// ease in and out of each key.
float Ease(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// A track is a 4-byte head (channel, key count) followed by 8 bytes per key, so 3 keys need
// exactly 28 bytes. Any other size is refused.
bool ReadTrack(const std::vector<uint8_t>& data, uint32_t durationMs, EmotionScript::Track* track) {
    if (data.size() < 4) {
        return false;
    }
    const int channel = U16(data.data());
    const std::size_t count = U16(data.data() + 2);
    if (channel >= kExpressionChannelCount || count == 0 || count > EmotionScript::kMaxKeys ||
        data.size() != 4 + count * 8) {
        return false;
    }
    track->channel = channel;
    track->keys.clear();
    for (std::size_t i = 0; i < count; ++i) {
        EmotionScript::Key key;
        // Times of 2^31 or more turn negative in this cast, and the timeMs < 0 check below refuses
        // them.
        key.timeMs = static_cast<int32_t>(U32(data.data() + 4 + i * 8));
        std::memcpy(&key.value, data.data() + 8 + i * 8, 4);
        // A non-finite value, a time outside 0 to the duration, or a time that is not later than
        // the key before it rejects the whole track.
        if (!std::isfinite(key.value) || key.timeMs < 0 ||
            static_cast<uint32_t>(key.timeMs) > durationMs ||
            (!track->keys.empty() && key.timeMs <= track->keys.back().timeMs)) {
            return false;
        }
        track->keys.push_back(key);
    }
    return true;
}

}  // namespace

// Every failure path writes *reason, so the caller must pass a non-null string.
std::shared_ptr<const EmotionScript> EmotionScript::Load(const std::string& path,
                                                         std::string* reason) {
    auto package = FacePackage::Open(path, reason);
    if (!package) {
        return nullptr;
    }
    if (package->Type() != "xs0") {
        *reason = "not an emotion script";
        return nullptr;
    }
    const FacePackage::Entry* header = package->Find("scr");
    if (header == nullptr || header->size != 12) {
        *reason = "no script header";
        return nullptr;
    }
    auto script = std::make_shared<EmotionScript>();
    const std::vector<uint8_t> head = package->Data(*header);
    // The header was checked to be 12 bytes long, so reading the duration at offset 4 stays in
    // range. The duration is read before the version check because both are tested in the same
    // condition.
    script->durationMs_ = U32(head.data() + 4);
    if (U16(head.data()) != kVersion || script->durationMs_ == 0 ||
        script->durationMs_ > kMaxDurationMs) {
        *reason = "unknown version or duration";
        return nullptr;
    }
    // Marks which channels already have a track, so a second track for the same channel is
    // refused.
    bool seen[kExpressionChannelCount] = {};
    // Entries whose tags are neither "trk" nor "snd" are skipped. If there is more than one "snd"
    // entry, the last one replaces the earlier clips.
    for (const FacePackage::Entry& entry : package->Entries()) {
        if (entry.tag == "trk") {
            Track track;
            if (!ReadTrack(package->Data(entry), script->durationMs_, &track) ||
                seen[track.channel]) {
                *reason = "a track is broken";
                return nullptr;
            }
            seen[track.channel] = true;
            script->tracks_.push_back(std::move(track));
        } else if (entry.tag == "snd") {
            const std::vector<uint8_t> data = package->Data(entry);
            if (data.size() < 8) {
                *reason = "the sound clip is broken";
                return nullptr;
            }
            const uint32_t rate = U32(data.data());
            const std::size_t count = U32(data.data() + 4);
            // The samples after the 8-byte head must match the count and be whole 16-bit values:
            // 108 bytes hold exactly 50 samples.
            if (rate < 8000 || rate > 48000 || (data.size() - 8) / 2 != count ||
                (data.size() - 8) % 2 != 0) {
                *reason = "the sound clip is broken";
                return nullptr;
            }
            script->sound_.rate = rate;
            script->sound_.samples.resize(count);
            std::memcpy(script->sound_.samples.data(), data.data() + 8, count * 2);
        }
    }
    return script;
}

void EmotionScript::Sample(int64_t timeMs, ExpressionWeights* weights) const {
    for (const Track& track : tracks_) {
        const std::vector<Key>& keys = track.keys;
        // This starts as the last key's value, which is the result whenever timeMs is at or after
        // the last key.
        float value = keys.back().value;
        if (timeMs <= keys.front().timeMs) {
            value = keys.front().value;
        } else {
            // upper_bound finds the first key later than timeMs. If no key is later, the last
            // key's value stands.
            const auto next =
                std::upper_bound(keys.begin(), keys.end(), timeMs,
                                 [](int64_t t, const Key& key) { return t < key.timeMs; });
            if (next != keys.end()) {
                const Key& a = *(next - 1);
                const Key& b = *next;
                const float t =
                    static_cast<float>(timeMs - a.timeMs) / static_cast<float>(b.timeMs - a.timeMs);
                // In double, so that keys far apart cannot overflow: the result
                // lies between them and is finite as they are.
                value = static_cast<float>(a.value + (double{b.value} - a.value) * Ease(t));
            }
        }
        (*weights)[static_cast<std::size_t>(track.channel)] += value;
    }
}

// Builds the 12-byte "scr" layout that Load expects: version, a zero, the duration, a zero.
std::vector<uint8_t> EmotionScript::EncodeHeader(uint32_t durationMs) {
    std::vector<uint8_t> out;
    Put<uint16_t>(out, kVersion);
    Put<uint16_t>(out, 0);
    Put<uint32_t>(out, durationMs);
    Put<uint32_t>(out, 0);
    return out;
}

std::vector<uint8_t> EmotionScript::EncodeTrack(const Track& track) {
    std::vector<uint8_t> out;
    // Writes whatever the track holds without checking it. Load's rules only apply when the data
    // is read back.
    Put<uint16_t>(out, static_cast<uint16_t>(track.channel));
    Put<uint16_t>(out, static_cast<uint16_t>(track.keys.size()));
    for (const Key& key : track.keys) {
        Put<int32_t>(out, key.timeMs);
        Put<float>(out, key.value);
    }
    return out;
}

std::vector<uint8_t> EmotionScript::EncodeSound(const Sound& sound) {
    std::vector<uint8_t> out;
    Put<uint32_t>(out, sound.rate);
    // The count written here matches the samples that follow, which is the same check Load makes
    // with (size - 8) / 2.
    Put<uint32_t>(out, static_cast<uint32_t>(sound.samples.size()));
    for (int16_t sample : sound.samples) {
        Put<int16_t>(out, sample);
    }
    return out;
}

}  // namespace zo
