/*
 * Synthesises one text with the linked flite library and turns the result into an Utterance.
 * VoiceNamed builds the voice table once. SpeakFlite then sets the prosody features on the shared
 * voice, synthesises, resamples the wave to 16 kHz and derives phone start samples from the
 * Segment relation. Voices are shared objects whose features each call overwrites, so calls must
 * not overlap.
 */
#include "components/syncrt/corpus/FliteVoices.h"

#include <flite/flite.h>

#include <map>
#include <mutex>

#include "components/syncrt/analysis/Resampler.h"
#include "platform/trace/Trace.h"

extern "C" {
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
}

namespace zo::syncrt {

namespace {

constexpr int kOutputRate = 16000;

// The library keeps its voices for the life of the process; each is made once.
cst_voice* VoiceNamed(const std::string& name) {
    static std::once_flag once;
    static std::map<std::string, cst_voice*> voices;
    // call_once runs initialisation and registration exactly once, even when several threads make
    // the first call; after that the map is only read.
    std::call_once(once, [] {
        flite_init();
        voices["awb"] = register_cmu_us_awb(nullptr);
        voices["rms"] = register_cmu_us_rms(nullptr);
        voices["slt"] = register_cmu_us_slt(nullptr);
        voices["kal"] = register_cmu_us_kal(nullptr);
        voices["kal16"] = register_cmu_us_kal16(nullptr);
    });
    const auto found = voices.find(name);
    return found == voices.end() ? nullptr : found->second;
}

}  // namespace

bool SpeakFlite(std::string_view text, const FliteVoiceSettings& settings, Utterance& out) {
    // Cleared first so that every false return leaves out empty.
    out = {};
    cst_voice* voice = VoiceNamed(settings.name);
    if (voice == nullptr) {
        Trace("syncrt: no voice " + settings.name);
        return false;
    }
    // Every call sets both, so one utterance's prosody never leaks into the next.
    feat_set_float(voice->features, "duration_stretch", settings.durationStretch);
    feat_set_float(voice->features, "f0_shift", settings.pitchShift);

    // flite_synth_text takes a NUL-terminated string, which a string_view does not guarantee.
    const std::string textCopy(text);
    cst_utterance* utterance = flite_synth_text(textCopy.c_str(), voice);
    if (utterance == nullptr) {
        return false;
    }
    const cst_wave* wave = utt_wave(utterance);
    const int rate = cst_wave_sample_rate(wave);
    if (wave == nullptr || rate <= 0 || cst_wave_num_samples(wave) <= 0) {
        delete_utterance(utterance);
        return false;
    }
    const std::span<const std::int16_t> samples(
        wave->samples, static_cast<std::size_t>(cst_wave_num_samples(wave)));
    out.samples = Resample(samples, rate, kOutputRate);
    out.phoneSet = PhoneSet::kArpabet;
    // The relation gives each segment's end in seconds; a segment starts where
    // the one before it ends.
    float start = 0.0f;
    for (cst_item* s = relation_head(utt_relation(utterance, "Segment")); s != nullptr;
         s = item_next(s)) {
        // Worked example: if the first segment ends at 0.22 s, the first phone gets sample 0 and
        // the second gets 0.22 × 16000 + 0.5, truncated to 3520.
        out.phones.push_back(
            {static_cast<int>(start * kOutputRate + 0.5f), item_feat_string(s, "name")});
        start = item_feat_float(s, "end");
    }
    // Deleted only after the loop, because the segment items and their features belong to the
    // utterance.
    delete_utterance(utterance);
    return !out.phones.empty();
}

}  // namespace zo::syncrt
