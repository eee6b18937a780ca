#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zo::syncrt {

// One phoneme as the synthesiser reports it: where it starts (16 kHz sample
// index) and its name in the synthesiser's notation.
struct Phone {
    int sample = 0;
    std::string name;
};

// The notation of phone names, which differs from synthesiser to synthesiser:
// espeak-ng's own; the ARPAbet-like set of the English voices built from
// recordings ("pau", "aa", "b", "ch", ...); the SAMPA-like sets of the other
// languages' recorded voices ("#", "a1", "dZ", "k:", ...).
enum class PhoneSet { kEspeak, kArpabet, kSampa };

// Synthesised speech at 16 kHz with the phonemes the synthesiser spoke.
struct Utterance {
    std::vector<std::int16_t> samples;
    std::vector<Phone> phones;
    PhoneSet phoneSet = PhoneSet::kEspeak;
};

struct VoiceSettings {
    std::string name = "en-us";  // a voice, optionally with a variant: "en-us+f3"
    int wordsPerMinute = 175;
    int pitch = 50;  // 0 .. 100
};

// Speech synthesis through the espeak-ng library, used to make speech with a
// known phoneme timeline for training and measuring the estimator. The library
// has one state per process; every SpeechSynthesizer shares it and is meant
// for one thread at a time.
class SpeechSynthesizer {
public:
    SpeechSynthesizer();

    // Whether the library and its voice data were found.
    bool Ready() const { return m_sampleRate > 0; }

    // Speaks text with the voice; false (and out empty) when that fails.
    bool Speak(std::string_view text, const VoiceSettings& voice, Utterance& out);

private:
    int m_sampleRate = 0;
};

}  // namespace zo::syncrt
