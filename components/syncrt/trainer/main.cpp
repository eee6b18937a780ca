// Learns the viseme estimator's tables from speech it synthesises itself and
// writes them as a C++ source file that the component compiles in.
//
//   syncrt-train OUTPUT.cpp
//
// The voices here differ from the ones lipsync-eval measures with, and so do
// the sentences; the result is the same on every run (fixed seeds).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "components/syncrt/analysis/FeaturePipeline.h"
#include "components/syncrt/analysis/VisemeModel.h"
#include "components/syncrt/speech/GroundTruth.h"
#include "components/syncrt/speech/SpeechSynthesizer.h"
#include "components/syncrt/trainer/TrainingSentences.h"

namespace zo::syncrt {
namespace {

constexpr int kInputs = VisemeModel::kInputs;
constexpr int kHidden = 64;
constexpr int kEpochs = 10;
constexpr int kBatch = 32;
constexpr float kLearningRate = 0.002f;

struct TrainingVoice {
    VoiceSpec voice;
    float gainDb;
};

const std::array<TrainingVoice, 8> kVoices = {{
    {{"en-gb-scotland+m3", 165, 45}, -6.0f},
    {{"en-029+f2", 185, 60}, -14.0f},
    {{"en-gb-x-gbclan+m5", 150, 35}, -3.0f},
    {{"en-us+f4", 200, 70}, -10.0f},
    {{"en-gb-x-gbcwmd+f1", 175, 55}, -18.0f},
    {{"en-us+m7", 215, 40}, -8.0f},
    {{"en-us-nyc+m2", 125, 45}, -9.0f},
    {{"en-gb-scotland+f1", 265, 60}, -5.0f},
}};

// Each voice is heard clean and in several noises, so the estimator copes with
// a quiet room as well as with a noisy one. The noises differ from voice to
// voice (ratios and colours are taken in turn), which spreads many conditions
// over few copies and keeps the training quick.
struct NoiseCondition {
    double snrDb;
    NoiseColour colour;
};
const std::array<NoiseCondition, 7> kNoises = {{
    {25.0, NoiseColour::kWhite},
    {15.0, NoiseColour::kPink},
    {20.0, NoiseColour::kWhite},
    {18.0, NoiseColour::kBrown},
    {14.0, NoiseColour::kWhite},
    {22.0, NoiseColour::kPink},
    {17.0, NoiseColour::kWhite},
}};
constexpr int kNoisyCopies = 2;

struct Dataset {
    std::vector<float> inputs;  // rows of kInputs
    std::vector<int> labels;
};

// Feeds one continuous recording of a voice through the pipeline, as a call would.
void AddRecording(const std::vector<std::int16_t>& samples, const std::vector<int>& truth,
                  float gainDb, const float* initialMean, Dataset& data) {
    FeaturePipeline pipeline(initialMean);
    FeaturePipeline::Step step;
    const float gain = std::pow(10.0f, gainDb / 20.0f) / 32768.0f;
    std::array<float, FeatureFrontend::kHop> hop{};
    for (std::size_t s = 0; s < truth.size(); ++s) {
        for (int i = 0; i < FeatureFrontend::kHop; ++i) {
            hop[static_cast<std::size_t>(i)] =
                samples[s * FeatureFrontend::kHop + static_cast<std::size_t>(i)] * gain;
        }
        pipeline.Push(hop.data(), step);
        data.inputs.insert(data.inputs.end(), step.inputs.begin(), step.inputs.end());
        data.labels.push_back(truth[s]);
    }
}

struct Network {
    std::vector<float> w1, b1, w2, b2;
};

void Train(const Dataset& data, const std::vector<float>& mean, const std::vector<float>& scale,
           Network& net) {
    const std::size_t rows = data.labels.size();
    std::mt19937 random(20240611);
    std::normal_distribution<float> init(0.0f, 1.0f);
    net.w1.resize(kHidden * kInputs);
    net.b1.assign(kHidden, 0.0f);
    net.w2.resize(kVisemeCount * kHidden);
    net.b2.assign(kVisemeCount, 0.0f);
    for (auto& w : net.w1) {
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
    long t = 0;
    for (int epoch = 0; epoch < kEpochs; ++epoch) {
        std::shuffle(order.begin(), order.end(), random);
        const float rate = kLearningRate * (epoch < kEpochs - 3 ? 1.0f : 0.3f);
        double loss = 0.0;
        long correct = 0;
        for (std::size_t start = 0; start < rows; start += kBatch) {
            const std::size_t end = std::min(rows, start + kBatch);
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
                float total = 0.0f;
                int best = 0;
                for (int v = 0; v < kVisemeCount; ++v) {
                    if (out[static_cast<std::size_t>(v)] > out[static_cast<std::size_t>(best)]) {
                        best = v;
                    }
                    out[static_cast<std::size_t>(v)] =
                        std::exp(out[static_cast<std::size_t>(v)] - largest);
                    total += out[static_cast<std::size_t>(v)];
                }
                const int label = data.labels[row];
                correct += best == label;
                loss -= std::log(out[static_cast<std::size_t>(label)] / total + 1e-9f);
                hiddenGrad.fill(0.0f);
                for (int v = 0; v < kVisemeCount; ++v) {
                    const float g =
                        out[static_cast<std::size_t>(v)] / total - (v == label ? 1.0f : 0.0f);
                    gb2[static_cast<std::size_t>(v)] += g;
                    float* gw = &gw2[static_cast<std::size_t>(v * kHidden)];
                    const float* w = &net.w2[static_cast<std::size_t>(v * kHidden)];
                    for (int h = 0; h < kHidden; ++h) {
                        gw[h] += g * hidden[static_cast<std::size_t>(h)];
                        hiddenGrad[static_cast<std::size_t>(h)] += g * w[h];
                    }
                }
                for (int h = 0; h < kHidden; ++h) {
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
        std::fprintf(stderr, "syncrt-train: epoch %d loss %.3f accuracy %.3f\n", epoch + 1,
                     loss / static_cast<double>(rows),
                     static_cast<double>(correct) / static_cast<double>(rows));
    }
}

void WriteArray(std::ofstream& out, const char* name, const std::vector<float>& values) {
    out << "constexpr float " << name << "[] = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i % 8 == 0 ? "\n    " : " ");
        char text[32];
        std::snprintf(text, sizeof text, "%.8gf,", static_cast<double>(values[i]));
        out << text;
    }
    out << "\n};\n\n";
}

int Run(const char* outputPath) {
    SpeechSynthesizer synthesizer;
    if (!synthesizer.Ready()) {
        std::fprintf(stderr, "syncrt-train: the speech synthesiser is not available\n");
        return 1;
    }
    // First pass: the long-term cepstral average of clean speech, which every
    // running average starts from.
    std::vector<float> initialMean(FeaturePipeline::kCepstra, 0.0f);
    struct Recording : LabelledRecording {
        float gainDb = 0.0f;
    };
    std::vector<Recording> recordings;
    std::mt19937 pauses(11);
    std::uniform_int_distribution<int> pauseMs(150, 700);
    for (const auto& voice : kVoices) {
        Recording recording;
        recording.gainDb = voice.gainDb;
        for (std::string_view sentence : TrainingSentences()) {
            Utterance utterance;
            if (!synthesizer.Speak(sentence, voice.voice, utterance)) {
                std::fprintf(stderr, "syncrt-train: voice %s failed\n", voice.voice.name.c_str());
                return 1;
            }
            AppendUtterance(recording, utterance, pauseMs(pauses));
        }
        recordings.push_back(std::move(recording));
    }

    Dataset data;
    {
        // The cepstral average of speech steps, measured through a pipeline whose
        // running average starts at zero and is never used for training.
        FeatureFrontend frontend;
        FrameFeatures features;
        std::array<double, FeaturePipeline::kCepstra> sum{};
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
                if (recording.truth[s] != kSil) {
                    for (int c = 0; c < FeaturePipeline::kCepstra; ++c) {
                        sum[static_cast<std::size_t>(c)] +=
                            features.cepstrum[static_cast<std::size_t>(c + 1)];
                    }
                    ++count;
                }
            }
        }
        for (int c = 0; c < FeaturePipeline::kCepstra; ++c) {
            initialMean[static_cast<std::size_t>(c)] =
                static_cast<float>(sum[static_cast<std::size_t>(c)] / std::max(1L, count));
        }
    }

    std::uint32_t seed = 7;
    std::size_t nextNoise = 0;
    for (const auto& recording : recordings) {
        AddRecording(recording.samples, recording.truth, recording.gainDb, initialMean.data(),
                     data);
        for (int copy = 0; copy < kNoisyCopies; ++copy) {
            const NoiseCondition& condition = kNoises[nextNoise++ % kNoises.size()];
            std::vector<std::int16_t> noisy = recording.samples;
            AddNoise(noisy, condition.snrDb, seed++, condition.colour);
            AddRecording(noisy, recording.truth, recording.gainDb, initialMean.data(), data);
        }
    }

    const std::size_t rows = data.labels.size();
    std::vector<float> mean(kInputs, 0.0f), scale(kInputs, 1.0f);
    for (int i = 0; i < kInputs; ++i) {
        double sum = 0.0, squares = 0.0;
        for (std::size_t r = 0; r < rows; ++r) {
            const double x = data.inputs[r * kInputs + static_cast<std::size_t>(i)];
            sum += x;
            squares += x * x;
        }
        const double m = sum / static_cast<double>(rows);
        const double variance = squares / static_cast<double>(rows) - m * m;
        mean[static_cast<std::size_t>(i)] = static_cast<float>(m);
        scale[static_cast<std::size_t>(i)] =
            static_cast<float>(1.0 / std::sqrt(std::max(variance, 1e-6)));
    }
    std::fprintf(stderr, "syncrt-train: %zu steps from %zu voices\n", rows, kVoices.size());

    Network net;
    Train(data, mean, scale, net);

    const std::string temporary = std::string(outputPath) + ".part";
    std::ofstream out(temporary);
    out << "// Made by syncrt-train at build time from synthesised speech. Do not edit.\n"
        << "#include \"components/syncrt/analysis/VisemeModel.h\"\n\n"
        << "namespace zo::syncrt {\n\nnamespace {\n\n";
    WriteArray(out, "kCepstralMean", initialMean);
    WriteArray(out, "kInputMean", mean);
    WriteArray(out, "kInputScale", scale);
    WriteArray(out, "kHiddenWeights", net.w1);
    WriteArray(out, "kHiddenBias", net.b1);
    WriteArray(out, "kOutputWeights", net.w2);
    WriteArray(out, "kOutputBias", net.b2);
    out << "}  // namespace\n\n"
        << "extern const VisemeModel kVisemeModel = {" << kHidden
        << ", kCepstralMean, kInputMean, kInputScale, kHiddenWeights, kHiddenBias,\n"
        << "                                     kOutputWeights, kOutputBias};\n\n"
        << "}  // namespace zo::syncrt\n";
    out.close();
    if (!out || std::rename(temporary.c_str(), outputPath) != 0) {
        std::fprintf(stderr, "syncrt-train: cannot write %s\n", outputPath);
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace zo::syncrt

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: syncrt-train OUTPUT.cpp\n");
        return 2;
    }
    return zo::syncrt::Run(argv[1]);
}
