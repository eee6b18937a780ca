/*
 * Wraps espeak-ng in synchronous mode. The library is initialised once per process, and its single
 * callback appends audio chunks and phoneme events to whichever Collector g_collector points at.
 * Speak sets the voice and parameters, installs a local Collector, synthesises, waits, and
 * uninstalls it. It then resamples the audio from the library's rate to 16 kHz and rescales each
 * phone's sample position by the same ratio. All instances share g_collector, so Speak calls must
 * not overlap.
 */
#include "components/syncrt/speech/SpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>

#include "components/syncrt/analysis/Resampler.h"
#include "platform/trace/Trace.h"

namespace zo::syncrt {

namespace {

// 16 kHz is the rate Utterance promises; GroundTruth's 160-sample steps are 10 ms only at this
// rate.
constexpr int kOutputRate = 16000;

struct Collector {
    std::vector<std::int16_t> samples;
    std::vector<Phone> phones;
};

// The synthesiser has one callback for the whole process; it writes into the
// utterance being spoken, which Speak sets for the duration of one call.
Collector* g_collector = nullptr;

// Callbacks that arrive while no Speak call has a Collector installed are dropped. Returning 0
// lets synthesis continue. Event sample positions are at the library's own rate and are converted
// in Speak.
int OnSynth(short* wave, int count, espeak_EVENT* events) {
    Collector* collector = g_collector;
    if (collector == nullptr) {
        return 0;
    }
    if (wave != nullptr && count > 0) {
        collector->samples.insert(collector->samples.end(), wave, wave + count);
    }
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_PHONEME) {
            // The phoneme name may fill id.string with no terminator, so it is copied into a
            // zeroed buffer one byte larger.
            char name[sizeof e->id.string + 1] = {};
            std::memcpy(name, e->id.string, sizeof e->id.string);
            collector->phones.push_back({e->sample, name});
        }
    }
    return 0;
}

// call_once makes the library start once however many synthesisers are built. A failure is stored
// as 0, so later constructors see Ready() false without retrying, and the callback is set only on
// success.
int InitialiseOnce() {
    static std::once_flag once;
    static int rate = 0;
    std::call_once(once, [] {
        rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                 espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            Trace("syncrt: the speech synthesiser could not start");
            rate = 0;
            return;
        }
        espeak_SetSynthCallback(OnSynth);
    });
    return rate;
}

}  // namespace

SpeechSynthesizer::SpeechSynthesizer() : m_sampleRate(InitialiseOnce()) {}

bool SpeechSynthesizer::Speak(std::string_view text, const VoiceSettings& voice, Utterance& out) {
    // out is cleared first, so every failure path returns with it empty.
    out = {};
    if (!Ready()) {
        return false;
    }
    if (espeak_SetVoiceByName(voice.name.c_str()) != EE_OK) {
        Trace("syncrt: no synthesiser voice " + voice.name);
        return false;
    }
    espeak_SetParameter(espeakRATE, voice.wordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, voice.pitch, 0);

    Collector collector;
    // A string_view need not end in a terminator; the copy provides one, and the size passed
    // counts it.
    const std::string textCopy(text);
    g_collector = &collector;
    const espeak_ERROR result = espeak_Synth(textCopy.c_str(), textCopy.size() + 1, 0,
                                             POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    // Waits for synthesis to finish before clearing g_collector, since the Collector is a local
    // that ends with this call.
    espeak_Synchronize();
    g_collector = nullptr;
    if (result != EE_OK || collector.samples.empty()) {
        Trace("syncrt: the synthesiser produced no speech");
        return false;
    }
    out.samples = Resample(collector.samples, m_sampleRate, kOutputRate);
    out.phones.reserve(collector.phones.size());
    for (auto& phone : collector.phones) {
        // The product is formed in long long: at a library rate of 22050, sample 22050 maps to
        // 16000, and sample × 16000 would overflow int beyond about 134,000 samples.
        const auto sample =
            static_cast<int>(static_cast<long long>(phone.sample) * kOutputRate / m_sampleRate);
        out.phones.push_back({sample, std::move(phone.name)});
    }
    return true;
}

}  // namespace zo::syncrt
