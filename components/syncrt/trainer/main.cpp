// Learns the viseme estimator's tables from labelled speech and writes them as
// a C++ source file that the component compiles in.
//
//   syncrt-train OUTPUT.cpp [--recipe HASH] [--leave-out SPEAKER]... [--tables FILE]
//
// The speech comes from espeak-ng's voices and from voices built from
// recordings of real speakers, each heard clean and through augmentations
// (speed, microphone, room, noise of several kinds, the host's rate
// conversion, level).
// --leave-out trains without every voice of a speaker, so that lipsync-eval
// can measure a model on a speaker it never heard; --tables also writes the
// tables in the text form lipsync-eval --model reads. The speakers the
// measurements keep to themselves are never among the training voices. The
// voices and sentences differ from the ones lipsync-eval measures with; the
// result is the same on every run (fixed seeds).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "components/syncrt/analysis/FeaturePipeline.h"
#include "components/syncrt/analysis/VisemeModel.h"
#include "components/syncrt/corpus/Augmentation.h"
#include "components/syncrt/corpus/ModelTables.h"
#include "components/syncrt/corpus/VoiceRecorder.h"
#include "components/syncrt/speech/GroundTruth.h"
#include "components/syncrt/trainer/TrainingSentences.h"
#include "components/syncrt/trainer/TrainingVoices.h"

namespace zo::syncrt {
namespace {

constexpr int kInputs = VisemeModel::kInputs;
constexpr int kCepstra = FeaturePipeline::kCepstra;
constexpr int kHidden = 96;  // of each member
// Networks trained alike from different starting weights and batch orders
// answer a doubtful frame differently: each one's figures on an unseen voice
// swing by a hundredth or two from one training to the next. The model is the
// average of several (of their scores before the softmax), which swings less.
constexpr std::array<std::uint32_t, 2> kMemberSeeds = {20240611, 20240612};
// Run joins the members side by side into one hidden layer. Here that is 96 × 2 = 192 units, which
// must fit in VisemeModel::kMaxHidden.
static_assert(kHidden * static_cast<int>(kMemberSeeds.size()) <= VisemeModel::kMaxHidden);
// Ten passes over every row. The last three of them run at 0.3 times kLearningRate.
constexpr int kEpochs = 10;
constexpr int kBatch = 32;
constexpr float kLearningRate = 0.002f;
// Besides the clean recording, each voice is heard this many times through
// augmentations drawn at random.
constexpr int kAugmentedCopies = 3;

// Rows are stored flat, so row r's inputs start at r * kInputs. labels[r] belongs to that row, and
// AddRecording keeps the two in step.
struct Dataset {
    std::vector<float> inputs;  // rows of kInputs
    std::vector<int> labels;
};

// Feeds one continuous recording of a voice through the pipeline, as a call would.
void AddRecording(const std::vector<std::int16_t>& samples, const std::vector<int>& truth,
                  float gainDb, const std::vector<float>& initialMean,
                  const std::vector<float>& initialVariance, Dataset& data) {
    // Each recording gets a fresh pipeline, seeded with the clean-speech cepstral statistics.
    // Every recording therefore starts the way a new call would.
    FeaturePipeline pipeline(initialMean.data(), initialVariance.data());
    FeaturePipeline::Step step;
    // Turns decibels into an amplitude factor and int16 values into the range −1 to 1. For
    // example, gainDb −6 gives 10^(−0.3) ≈ 0.501, so a full-scale sample of 32767 becomes about
    // 0.50.
    const float gain = std::pow(10.0f, gainDb / 20.0f) / 32768.0f;
    std::array<float, FeatureFrontend::kHop> hop{};
    // Each truth label covers exactly one hop of samples. samples must hold at least truth.size()
    // × kHop values, and any samples past that are ignored.
    for (std::size_t s = 0; s < truth.size(); ++s) {
        for (int i = 0; i < FeatureFrontend::kHop; ++i) {
            // The clamp clips samples the way a device would. Augment can lift the level by as
            // much as 20 dB, which pushes loud speech past full scale.
            hop[static_cast<std::size_t>(i)] =
                std::clamp(samples[s * FeatureFrontend::kHop + static_cast<std::size_t>(i)] * gain,
                           -1.0f, 1.0f);
        }
        pipeline.Push(hop.data(), step);
        // The same Step is reused for every hop, and its inputs are appended as one row. Train
        // reads rows of kInputs values, so step.inputs must hold exactly that many.
        data.inputs.insert(data.inputs.end(), step.inputs.begin(), step.inputs.end());
        data.labels.push_back(truth[s]);
    }
}

// The background of one augmented hearing: coloured noise, a hum with a fan,
// typing, or other people talking (drawn from the other recordings).
std::vector<double> Background(std::size_t count, std::span<const LabelledRecording> recordings,
                               std::size_t self, std::mt19937& random, std::uint32_t seed) {
    // In twentieths: white 5, pink 4, brown 3, hum 3, typing 2, babble 3.
    const auto kind = random() % 20;
    if (kind < 5) {
        return ColouredNoise(count, seed, NoiseColour::kWhite);
    }
    if (kind < 9) {
        return ColouredNoise(count, seed, NoiseColour::kPink);
    }
    if (kind < 12) {
        return ColouredNoise(count, seed, NoiseColour::kBrown);
    }
    if (kind < 15) {
        return HumAndFan(count, seed);
    }
    if (kind < 17) {
        return Typing(count, seed);
    }
    constexpr int kTalkers = 4;
    std::vector<const std::vector<std::int16_t>*> talkers;
    // Talkers are drawn with replacement, so duplicates are possible. A draw of self moves on to
    // the next index, wrapping at the end. With two recordings every talker is the other one, and
    // with a single recording the list stays empty.
    for (int t = 0; t < kTalkers && recordings.size() > 1; ++t) {
        std::size_t other = random() % recordings.size();
        if (other == self) {
            other = (other + 1) % recordings.size();
        }
        talkers.push_back(&recordings[other].samples);
    }
    return Babble(talkers, count, seed);
}

// One augmented hearing of recordings[self], drawn from the random source:
// every augmentation is taken or left at random, with its strength.
LabelledRecording Augment(std::span<const LabelledRecording> recordings, std::size_t self,
                          std::mt19937& random, std::uint32_t noiseSeed, float& gainDb) {
    // The draws below come from the one shared generator, and a between() call is drawn only when
    // its step is taken. Changing any probability or the order of steps shifts every hearing that
    // follows.
    const LabelledRecording& clean = recordings[self];
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto between = [&](double low, double high) { return low + (high - low) * unit(random); };
    // There is a 70% chance of a speed change by 0.88 to 1.14. Otherwise the hearing starts as a
    // copy of the clean recording.
    LabelledRecording out = unit(random) < 0.7 ? ChangeSpeed(clean, between(0.88, 1.14)) : clean;
    if (unit(random) < 0.6) {
        // Taken 60% of the time, with three strengths drawn from the ranges shown.
        ColourAsMicrophone(out.samples, between(60.0, 400.0), between(3400.0, 7600.0),
                           between(-6.0, 6.0));
    }
    if (unit(random) < 0.4) {
        // Reverberation is taken 40% of the time and rate conversion 50%, each independently of
        // the other steps.
        AddReverberation(out.samples, between(0.2, 0.7), between(0.1, 0.4));
    }
    if (unit(random) < 0.5) {
        ThroughHostRate(out.samples);
    }
    if (unit(random) < 0.85) {
        // Background is mixed in 85% of the time, at 10 to 30 dB SNR. The caller passes a new
        // noiseSeed for each hearing, so no two hearings share a noise.
        const double snrDb = between(10.0, 30.0);
        MixAtSnr(out.samples, Background(out.samples.size(), recordings, self, random, noiseSeed),
                 snrDb);
    }
    // Around the voice's own level, 20 dB either way.
    gainDb += static_cast<float>(between(-20.0, 20.0));
    return out;
}

// w1 holds one row of kInputs weights per hidden unit, and w2 holds one row of kHidden weights per
// viseme. b1 and b2 hold one bias per row.
struct Network {
    std::vector<float> w1, b1, w2, b2;
};

// Fits one ReLU hidden layer with a softmax output by minibatch Adam on cross-entropy. Inputs are
// normalized with mean and scale, the same values Run stores in the tables. The seed fixes both
// the starting weights and every batch order.
void Train(const Dataset& data, const std::vector<float>& mean, const std::vector<float>& scale,
           std::uint32_t seed, Network& net) {
    const std::size_t rows = data.labels.size();
    std::mt19937 random(seed);
    std::normal_distribution<float> init(0.0f, 1.0f);
    net.w1.resize(kHidden * kInputs);
    net.b1.assign(kHidden, 0.0f);
    net.w2.resize(kVisemeCount * kHidden);
    net.b2.assign(kVisemeCount, 0.0f);
    for (auto& w : net.w1) {
        // Hidden weights use a spread of sqrt(2 / fan-in), which suits ReLU. Output weights use
        // sqrt(1 / kHidden), and all biases start at zero.
        w = init(random) * std::sqrt(2.0f / kInputs);
    }
    for (auto& w : net.w2) {
        w = init(random) * std::sqrt(1.0f / kHidden);
    }
    // Adam moments, parameter by parameter.
    auto zeros = [](const std::vector<float>& like) { return std::vector<float>(like.size()); };
    std::vector<float> mw1 = zeros(net.w1), vw1 = zeros(net.w1), mb1 = zeros(net.b1),
                       vb1 = zeros(net.b1), mw2 = zeros(net.w2), vw2 = zeros(net.w2),
                       mb2 = zeros(net.b2), vb2 = zeros(net.b2);
    std::vector<float> gw1 = zeros(net.w1), gb1 = zeros(net.b1), gw2 = zeros(net.w2),
                       gb2 = zeros(net.b2);

    std::vector<std::size_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        order[i] = i;
    }
    std::array<float, kInputs> x{};
    std::array<float, kHidden> hidden{};
    std::array<float, kHidden> hiddenGrad{};
    std::array<float, kVisemeCount> out{};
    // t counts Adam steps over all epochs and is never reset. The bias correction below depends on
    // that.
    long t = 0;
    for (int epoch = 0; epoch < kEpochs; ++epoch) {
        // The shuffle uses the same generator that drew the starting weights. Each member's seed
        // therefore gives it both its own weights and its own batch order.
        std::shuffle(order.begin(), order.end(), random);
        // With kEpochs 10, epochs 0 to 6 run at 0.002 and epochs 7 to 9 at 0.0006.
        const float rate = kLearningRate * (epoch < kEpochs - 3 ? 1.0f : 0.3f);
        double loss = 0.0;
        long correct = 0;
        for (std::size_t start = 0; start < rows; start += kBatch) {
            // The last batch may be short. n below takes its real size, so the averaged gradient
            // stays correct.
            const std::size_t end = std::min(rows, start + kBatch);
            // Gradients are zeroed once per batch and summed over its rows. step divides them by
            // n.
            std::fill(gw1.begin(), gw1.end(), 0.0f);
            std::fill(gb1.begin(), gb1.end(), 0.0f);
            std::fill(gw2.begin(), gw2.end(), 0.0f);
            std::fill(gb2.begin(), gb2.end(), 0.0f);
            for (std::size_t r = start; r < end; ++r) {
                const std::size_t row = order[r];
                const float* raw = &data.inputs[row * kInputs];
                for (int i = 0; i < kInputs; ++i) {
                    x[static_cast<std::size_t>(i)] = (raw[i] - mean[static_cast<std::size_t>(i)]) *
                                                     scale[static_cast<std::size_t>(i)];
                }
                for (int h = 0; h < kHidden; ++h) {
                    const float* w = &net.w1[static_cast<std::size_t>(h * kInputs)];
                    float sum = net.b1[static_cast<std::size_t>(h)];
                    for (int i = 0; i < kInputs; ++i) {
                        sum += w[i] * x[static_cast<std::size_t>(i)];
                    }
                    hidden[static_cast<std::size_t>(h)] = std::max(sum, 0.0f);
                }
                // Subtracting the largest score before exp keeps the exponentials from overflowing
                // and leaves the softmax unchanged.
                float largest = -1e30f;
                for (int v = 0; v < kVisemeCount; ++v) {
                    const float* w = &net.w2[static_cast<std::size_t>(v * kHidden)];
                    float sum = net.b2[static_cast<std::size_t>(v)];
                    for (int h = 0; h < kHidden; ++h) {
                        sum += w[h] * hidden[static_cast<std::size_t>(h)];
                    }
                    out[static_cast<std::size_t>(v)] = sum;
                    largest = std::max(largest, sum);
                }
                // The winner is taken from the raw scores, before exp overwrites them. exp keeps
                // the order, so the argmax would be the same either way.
                const auto best =
                    static_cast<int>(std::max_element(out.begin(), out.end()) - out.begin());
                float total = 0.0f;
                for (int v = 0; v < kVisemeCount; ++v) {
                    out[static_cast<std::size_t>(v)] =
                        std::exp(out[static_cast<std::size_t>(v)] - largest);
                    total += out[static_cast<std::size_t>(v)];
                }
                const int label = data.labels[row];
                correct += best == label;
                // The 1e-9 keeps the log finite when the label's probability underflows to zero.
                loss -= std::log(out[static_cast<std::size_t>(label)] / total + 1e-9f);
                hiddenGrad.fill(0.0f);
                for (int v = 0; v < kVisemeCount; ++v) {
                    // The cross-entropy gradient with respect to each score is its probability
                    // minus one for the label, and zero for the others.
                    const float g =
                        out[static_cast<std::size_t>(v)] / total - (v == label ? 1.0f : 0.0f);
                    gb2[static_cast<std::size_t>(v)] += g;
                    float* gw = &gw2[static_cast<std::size_t>(v * kHidden)];
                    const float* w = &net.w2[static_cast<std::size_t>(v * kHidden)];
                    for (int h = 0; h < kHidden; ++h) {
                        gw[h] += g * hidden[static_cast<std::size_t>(h)];
                        // Back-propagation reads w2 as it stands. The weights change only after
                        // the whole batch, so every row in a batch sees the same weights.
                        hiddenGrad[static_cast<std::size_t>(h)] += g * w[h];
                    }
                }
                for (int h = 0; h < kHidden; ++h) {
                    // A unit at or below zero passed no signal, so its ReLU gradient is zero and
                    // it is skipped.
                    if (hidden[static_cast<std::size_t>(h)] <= 0.0f) {
                        continue;
                    }
                    const float g = hiddenGrad[static_cast<std::size_t>(h)];
                    gb1[static_cast<std::size_t>(h)] += g;
                    float* gw = &gw1[static_cast<std::size_t>(h * kInputs)];
                    for (int i = 0; i < kInputs; ++i) {
                        gw[i] += g * x[static_cast<std::size_t>(i)];
                    }
                }
            }
            ++t;
            const float n = static_cast<float>(end - start);
            // Adam's bias correction for the two moment decays. At t = 1, b1c = 0.1 and b2c =
            // 0.001, so m/b1c = gi and v/b2c = gi², and the first step is about rate times the
            // sign of gi.
            const float b1c = 1.0f - std::pow(0.9f, static_cast<float>(t));
            const float b2c = 1.0f - std::pow(0.999f, static_cast<float>(t));
            auto step = [&](std::vector<float>& p, std::vector<float>& g, std::vector<float>& m,
                            std::vector<float>& v) {
                for (std::size_t i = 0; i < p.size(); ++i) {
                    const float gi = g[i] / n;
                    m[i] = 0.9f * m[i] + 0.1f * gi;
                    v[i] = 0.999f * v[i] + 0.001f * gi * gi;
                    p[i] -= rate * (m[i] / b1c) / (std::sqrt(v[i] / b2c) + 1e-8f);
                }
            };
            step(net.w1, gw1, mw1, vw1);
            step(net.b1, gb1, mb1, vb1);
            step(net.w2, gw2, mw2, vw2);
            step(net.b2, gb2, mb2, vb2);
        }
        // Loss and accuracy are summed while the weights change, over training rows only. They
        // show how training is going, not a measurement of the model.
        std::fprintf(stderr, "syncrt-train: epoch %d loss %.3f accuracy %.3f\n", epoch + 1,
                     loss / static_cast<double>(rows),
                     static_cast<double>(correct) / static_cast<double>(rows));
    }
}

struct Options {
    std::string output;
    // This recipe string is passed as-is to ModelSource. An empty tables path means no text form
    // is written.
    std::string recipe = "none";
    std::string tables;
    std::vector<std::string> leaveOut;
};

bool LeftOut(const Options& options, const RecordedVoice& voice) {
    // A voice is dropped when IsHeldOutSpeaker accepts its speaker or when the speaker was named
    // with --leave-out. The match compares speaker, not label.
    return IsHeldOutSpeaker(voice.speaker) ||
           std::find(options.leaveOut.begin(), options.leaveOut.end(), voice.speaker) !=
               options.leaveOut.end();
}

// The long-term cepstral average and variance of clean speech, which every
// running one starts from, measured through a frontend of its own.
void MeasureCepstra(const std::vector<LabelledRecording>& recordings, std::vector<float>& mean,
                    std::vector<float>& variance) {
    // A bare frontend yields the raw cepstra, without the pipeline's running normalization. It is
    // reset for each recording so no state carries across voices.
    FeatureFrontend frontend;
    FrameFeatures features;
    std::array<double, kCepstra> sum{}, squares{};
    long count = 0;
    std::array<float, FeatureFrontend::kHop> hop{};
    for (const auto& recording : recordings) {
        frontend.Reset();
        for (std::size_t s = 0; s < recording.truth.size(); ++s) {
            for (int i = 0; i < FeatureFrontend::kHop; ++i) {
                hop[static_cast<std::size_t>(i)] =
                    recording.samples[s * FeatureFrontend::kHop + static_cast<std::size_t>(i)] /
                    32768.0f;
            }
            frontend.Push(hop.data(), features);
            // Silent frames are still pushed, so the frontend's state runs on through them. They
            // are only left out of the statistics.
            if (recording.truth[s] == kSil) {
                continue;
            }
            for (int c = 0; c < kCepstra; ++c) {
                // The index is offset by one, so coefficient 0 is skipped and the cepstrum must
                // hold at least kCepstra + 1 values.
                const double x = features.cepstrum[static_cast<std::size_t>(c + 1)];
                sum[static_cast<std::size_t>(c)] += x;
                squares[static_cast<std::size_t>(c)] += x * x;
            }
            ++count;
        }
    }
    // If no frame holds speech, for example when every voice is left out, mean stays 0 and
    // variance stays 1.
    mean.assign(kCepstra, 0.0f);
    variance.assign(kCepstra, 1.0f);
    for (int c = 0; c < kCepstra && count > 0; ++c) {
        const auto k = static_cast<std::size_t>(c);
        const double m = sum[k] / static_cast<double>(count);
        mean[k] = static_cast<float>(m);
        // The 1e-4 floor keeps the variance positive when rounding in E[x²] − m² gives zero or
        // less.
        variance[k] =
            static_cast<float>(std::max(squares[k] / static_cast<double>(count) - m * m, 1e-4));
    }
}

int Run(const Options& options) {
    std::vector<LabelledRecording> recordings;
    std::vector<float> gains;
    // The seed is bumped only for voices that are kept. Leaving one out therefore changes the
    // pause seeds of every voice after it.
    std::uint32_t pauseSeed = 11;
    for (const TrainingVoice& voice : TrainingVoices()) {
        if (LeftOut(options, voice.voice)) {
            std::fprintf(stderr, "syncrt-train: leaving out %s\n", voice.voice.label.c_str());
            continue;
        }
        // Voices start on the English table, and only the three other languages switch it.
        std::span<const std::string_view> sentences = TrainingSentences();
        if (voice.language == Language::kItalian) {
            sentences = ItalianTrainingSentences();
        } else if (voice.language == Language::kFinnish) {
            sentences = FinnishTrainingSentences();
        } else if (voice.language == Language::kCatalan) {
            sentences = CatalanTrainingSentences();
        }
        LabelledRecording recording;
        std::string error;
        // The third field is the pause seed. One failed recording ends the whole run with status
        // 1.
        if (!RecordSentences(voice.voice, sentences, {150, 700, pauseSeed++}, recording, error)) {
            std::fprintf(stderr, "syncrt-train: %s\n", error.c_str());
            return 1;
        }
        if (voice.formantShift != 1.0f) {
            // A raised voice's recording is sped up by its formantShift after synthesis.
            recording = ChangeSpeed(recording, voice.formantShift);
        }
        // The printed seconds count each truth label as a hundredth of a second.
        std::fprintf(stderr, "syncrt-train: %s speaks %.0f s\n", voice.voice.label.c_str(),
                     static_cast<double>(recording.truth.size()) / 100.0);
        recordings.push_back(std::move(recording));
        // gains runs parallel to recordings by index.
        gains.push_back(voice.gainDb);
    }

    ModelTables tables;
    // Measured on the clean recordings alone. The result is both the starting state of every
    // pipeline below and the values written into the tables.
    MeasureCepstra(recordings, tables.cepstralMean, tables.cepstralVariance);

    Dataset data;
    // The generator and noise seed are fixed, and recordings are taken in order. The same voices
    // and options therefore give the same dataset.
    std::mt19937 random(7);
    std::uint32_t noiseSeed = 7;
    for (std::size_t r = 0; r < recordings.size(); ++r) {
        AddRecording(recordings[r].samples, recordings[r].truth, gains[r], tables.cepstralMean,
                     tables.cepstralVariance, data);
        for (int copy = 0; copy < kAugmentedCopies; ++copy) {
            // Each hearing starts from a fresh copy of the voice's level, because Augment shifts
            // it.
            float gainDb = gains[r];
            // Augment gets every recording so its babble can draw other talkers.
            const LabelledRecording heard = Augment(recordings, r, random, noiseSeed++, gainDb);
            AddRecording(heard.samples, heard.truth, gainDb, tables.cepstralMean,
                         tables.cepstralVariance, data);
        }
    }

    const std::size_t rows = data.labels.size();
    tables.inputMean.assign(kInputs, 0.0f);
    tables.inputScale.assign(kInputs, 1.0f);
    // Each input's mean and inverse standard deviation are taken over all rows, clean and
    // augmented. The 1e-6 floor caps a scale at 1000.
    for (int i = 0; i < kInputs; ++i) {
        double sum = 0.0, squares = 0.0;
        for (std::size_t r = 0; r < rows; ++r) {
            const double x = data.inputs[r * kInputs + static_cast<std::size_t>(i)];
            sum += x;
            squares += x * x;
        }
        const double m = sum / static_cast<double>(rows);
        const double variance = squares / static_cast<double>(rows) - m * m;
        tables.inputMean[static_cast<std::size_t>(i)] = static_cast<float>(m);
        tables.inputScale[static_cast<std::size_t>(i)] =
            static_cast<float>(1.0 / std::sqrt(std::max(variance, 1e-6)));
    }
    std::fprintf(stderr, "syncrt-train: %zu steps from %zu voices\n", rows, recordings.size());

    // The members side by side are one network: their hidden units together,
    // each output the mean of the members' outputs.
    const auto members = static_cast<int>(kMemberSeeds.size());
    // Row v of outputWeights holds member 0's 96 weights in columns 0 to 95 and member 1's in
    // columns 96 to 191, each scaled by a half. The biases are averaged the same way, so every
    // output score is the mean of the members' scores.
    tables.hidden = kHidden * members;
    tables.outputWeights.assign(static_cast<std::size_t>(kVisemeCount * tables.hidden), 0.0f);
    tables.outputBias.assign(kVisemeCount, 0.0f);
    for (int m = 0; m < members; ++m) {
        std::fprintf(stderr, "syncrt-train: member %d of %d\n", m + 1, members);
        Network net;
        Train(data, tables.inputMean, tables.inputScale, kMemberSeeds[static_cast<std::size_t>(m)],
              net);
        // Member m's hidden rows start at m × kHidden. The column offset used for outputWeights
        // below must match that order.
        tables.hiddenWeights.insert(tables.hiddenWeights.end(), net.w1.begin(), net.w1.end());
        tables.hiddenBias.insert(tables.hiddenBias.end(), net.b1.begin(), net.b1.end());
        const float share = 1.0f / static_cast<float>(members);
        for (int v = 0; v < kVisemeCount; ++v) {
            const auto row = static_cast<std::size_t>(v * tables.hidden + m * kHidden);
            for (int h = 0; h < kHidden; ++h) {
                tables.outputWeights[row + static_cast<std::size_t>(h)] =
                    share * net.w2[static_cast<std::size_t>(v * kHidden + h)];
            }
            tables.outputBias[static_cast<std::size_t>(v)] +=
                share * net.b2[static_cast<std::size_t>(v)];
        }
    }

    // The source file is written first. If the tables file then fails, the source has already been
    // replaced and the run still returns 1.
    if (!WriteFileAtomically(options.output, ModelSource(tables, options.recipe))) {
        std::fprintf(stderr, "syncrt-train: cannot write %s\n", options.output.c_str());
        return 1;
    }
    if (!options.tables.empty() && !WriteFileAtomically(options.tables, ModelText(tables))) {
        std::fprintf(stderr, "syncrt-train: cannot write %s\n", options.tables.c_str());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace zo::syncrt

// A flag that lacks its value, an unknown flag or a second positional argument clears output. That
// leads to the usage message and status 2. For example, "a.cpp --recipe" ends with --recipe and no
// value.
int main(int argc, char** argv) {
    zo::syncrt::Options options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--recipe") == 0 && hasValue) {
            options.recipe = argv[++i];
        } else if (std::strcmp(argv[i], "--leave-out") == 0 && hasValue) {
            options.leaveOut.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--tables") == 0 && hasValue) {
            options.tables = argv[++i];
        } else if (argv[i][0] != '-' && options.output.empty()) {
            options.output = argv[i];
        } else {
            options.output.clear();
            break;
        }
    }
    if (options.output.empty()) {
        std::fprintf(stderr,
                     "usage: syncrt-train OUTPUT.cpp [--recipe HASH] [--leave-out SPEAKER]... "
                     "[--tables FILE]\n");
        return 2;
    }
    return zo::syncrt::Run(options);
}
