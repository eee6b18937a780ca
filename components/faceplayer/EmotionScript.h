#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/faceplayer/FaceFrame.h"

namespace zo {

// An emotion script (".vxs"): a package of type "xs0" that animates the
// expression channels of the face (FaceFrame.h) over time, and may carry a
// sound clip. Its entries:
//
//   "scr"  header, 12 bytes: version (uint16, 1), reserved (uint16, 0),
//          duration in ms (uint32, 1 to 600,000), reserved (uint32, 0).
//   "trk"  one per animated channel: channel (uint16, an ExpressionChannel),
//          key count (uint16, 1 to 1,024), then per key its time in ms from
//          the start (int32, strictly increasing, 0 to the duration) and its
//          value (float32: 0 to 1 for morphs, degrees for the head channels,
//          -1 to 1 for the gaze). Between keys the value eases in and out;
//          before the first key it is the first key's value, after the last
//          the last's. A channel without a track stays 0.
//   "snd"  optional sound clip: rate in Hz (uint32, 8,000 to 48,000), sample
//          count (uint32), then that many 16-bit signed mono samples.
//   "thm", "guid", "Mdsc", ...  thumbnail and identity texts, as in faces.
//
// All numbers are little-endian. A script without "scr", with a track that
// breaks these rules, or with two tracks for one channel is refused whole.
class EmotionScript {
public:
    struct Key {
        int32_t timeMs = 0;
        float value = 0.0f;
    };
    struct Track {
        int channel = 0;
        std::vector<Key> keys;
    };
    struct Sound {
        uint32_t rate = 0;
        std::vector<int16_t> samples;
    };

    static constexpr uint16_t kVersion = 1;
    static constexpr uint32_t kMaxDurationMs = 600'000;
    static constexpr std::size_t kMaxKeys = 1024;

    static std::shared_ptr<const EmotionScript> Load(const std::string& path, std::string* reason);

    int64_t DurationMs() const { return durationMs_; }
    const std::vector<Track>& Tracks() const { return tracks_; }
    const Sound& Clip() const { return sound_; }

    // Adds the value of every track at `timeMs` to `weights`.
    void Sample(int64_t timeMs, ExpressionWeights* weights) const;

    // Entry data for writers of scripts.
    static std::vector<uint8_t> EncodeHeader(uint32_t durationMs);
    static std::vector<uint8_t> EncodeTrack(const Track& track);
    static std::vector<uint8_t> EncodeSound(const Sound& sound);

private:
    uint32_t durationMs_ = 0;
    std::vector<Track> tracks_;
    Sound sound_;
};

}  // namespace zo
