/*
 * Computes the demo call's figures from what the other party received. These are the picture rate
 * and gaps, the voice's delay found by correlation, loudness per block, motion inside the mouth's
 * box, and how far that motion lags the speech. MeasureVoice uses FindPart twice: first for the
 * whole recording, then for each loud second near the delay found. BestMouthDelay repeats
 * MeasureMouth over candidate delays, using levels from BlockLevels and motion that MouthMotion
 * computes from the pictures ReadPictures loads. No state is kept between calls.
 */
#include "tools/demo-call/DemoMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace zo::demo {

// Rate counts intervals, not pictures: arrivals at 0, 100, 200 and 300 give 3 * 1000 / 300 = 10
// per second. With fewer than two arrivals, or a last arrival no later than the first, the rate
// stays 0.
PictureFigures MeasurePictures(const std::vector<double>& arrivalsMs) {
    PictureFigures figures;
    figures.count = arrivalsMs.size();
    double previous = 0;
    for (double at : arrivalsMs) {
        figures.longestGapMs = std::max(figures.longestGapMs, at - previous);
        previous = at;
    }
    if (arrivalsMs.size() >= 2 && arrivalsMs.back() > arrivalsMs.front()) {
        figures.rate = static_cast<double>(arrivalsMs.size() - 1) * 1000.0 /
                       (arrivalsMs.back() - arrivalsMs.front());
    }
    return figures;
}

namespace {

// Each output value is the sum, not the mean, of one group of samples. A tail shorter than a group
// is dropped, so 35 samples at factor 16 give 2 values.
std::vector<double> Decimated(const std::vector<std::int16_t>& samples, std::size_t factor) {
    std::vector<double> out(samples.size() / factor);
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (std::size_t k = 0; k < factor; ++k) {
            out[i] += samples[i * factor + k];
        }
    }
    return out;
}

// The normalised correlation of a[i] with b[i + lag] where both exist; 0
// where they overlap on less than half of `a`, which correlates well by chance.
template <typename A, typename B>
double CorrelationAt(const std::vector<A>& a, const std::vector<B>& b, std::size_t lag) {
    // The overlap is min(a.size, b.size - lag). With 100 values in a, 150 in b and lag 110 it is
    // 40, under half of a, so the result is 0.
    if (lag >= b.size() || 2 * std::min(a.size(), b.size() - lag) < a.size()) {
        return 0;
    }
    double product = 0, energyA = 0, energyB = 0;
    for (std::size_t i = 0; i < a.size() && i + lag < b.size(); ++i) {
        const double x = a[i], y = b[i + lag];
        product += x * y;
        energyA += x * x;
        energyB += y * y;
    }
    // The sums are not taken about the means, so the result is the cosine of the two stretches,
    // from -1 to 1. Silence on either side gives 0.
    return energyA > 0 && energyB > 0 ? product / std::sqrt(energyA * energyB) : 0;
}

}  // namespace

namespace {

struct Found {
    std::size_t lag = 0;
    double correlation = 0;
};

// The best lag of `part` in `voice` from `from` to `to` (samples): a coarse
// search on sound summed in groups, then a sample-exact one around its best.
Found FindPart(const std::vector<std::int16_t>& part, const std::vector<std::int16_t>& voice,
               std::size_t from, std::size_t to) {
    constexpr std::size_t kFactor = 16;
    const auto coarsePart = Decimated(part, kFactor);
    const auto coarseVoice = Decimated(voice, kFactor);
    Found coarse;
    // Only a positive correlation replaces coarse. A part that matches nowhere returns lag 0 with
    // correlation 0, which callers read as not found.
    for (std::size_t lag = from / kFactor; lag <= to / kFactor && lag < coarseVoice.size(); ++lag) {
        const double c = CorrelationAt(coarsePart, coarseVoice, lag);
        if (c > coarse.correlation) {
            coarse = {lag, c};
        }
    }
    Found best;
    if (coarse.correlation <= 0) {
        return best;
    }
    // Covers 32 samples on either side of the coarse best, clamped at 0, so it may reach slightly
    // past from or to.
    const std::size_t centre = coarse.lag * kFactor;
    for (std::size_t lag = centre > 2 * kFactor ? centre - 2 * kFactor : 0;
         lag <= centre + 2 * kFactor; ++lag) {
        const double c = CorrelationAt(part, voice, lag);
        if (c > best.correlation) {
            best = {lag, c};
        }
    }
    return best;
}

}  // namespace

VoiceFigures MeasureVoice(const MonoSound& mic, const MonoSound& voice, double maxDelayMs) {
    VoiceFigures figures;
    if (mic.rate == 0 || mic.rate != voice.rate || mic.samples.empty() || voice.samples.empty()) {
        return figures;
    }
    // The rate is taken as samples per second: 1500 ms at 48000 gives lags up to 72000 samples.
    const auto maxLag = static_cast<std::size_t>(maxDelayMs * mic.rate / 1000.0);
    const Found whole = FindPart(mic.samples, voice.samples, 0, maxLag);
    if (whole.correlation <= 0) {
        return figures;
    }
    figures.found = true;
    figures.delayMs = 1000.0 * static_cast<double>(whole.lag) / mic.rate;
    figures.wholeCorrelation = whole.correlation;

    // Each second of speech (a tenth of the loudest second's level or more),
    // within 50 ms of the whole recording's delay.
    const std::size_t second = mic.rate;
    // One-second blocks hold exactly `second` samples, and only whole blocks are made, so every
    // part copied below lies inside the microphone's sound.
    const auto levels = BlockLevels(mic, 1000);
    const double loudest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
    const std::size_t slack = mic.rate / 20;
    double sum = 0;
    for (std::size_t s = 0; s < levels.size(); ++s) {
        if (levels[s] < 0.1 * loudest) {
            continue;
        }
        const std::size_t at = s * second;
        const std::vector<std::int16_t> part(mic.samples.begin() + at,
                                             mic.samples.begin() + at + second);
        const std::size_t centre = at + whole.lag;
        const Found found =
            FindPart(part, voice.samples, centre > slack ? centre - slack : 0, centre + slack);
        // found.lag is where the part lies in the voice; subtracting the part's own start gives
        // that second's delay.
        const double delay = 1000.0 * (static_cast<double>(found.lag) - at) / mic.rate;
        figures.minDelayMs = figures.seconds == 0 ? delay : std::min(figures.minDelayMs, delay);
        figures.maxDelayMs = figures.seconds == 0 ? delay : std::max(figures.maxDelayMs, delay);
        sum += found.correlation;
        ++figures.seconds;
    }
    figures.correlation = figures.seconds > 0 ? sum / figures.seconds : 0;
    return figures;
}

std::vector<double> BlockLevels(const MonoSound& sound, double blockMs) {
    std::vector<double> levels;
    // The block size is in samples, truncated: 20 ms at 48000 gives 960. A size of 0 yields no
    // levels, and a tail shorter than a block is left out. Dividing by 32768 makes full negative
    // scale 1.
    const auto size = static_cast<std::size_t>(sound.rate * blockMs / 1000.0);
    if (size == 0) {
        return levels;
    }
    for (std::size_t at = 0; at + size <= sound.samples.size(); at += size) {
        double energy = 0;
        for (std::size_t i = at; i < at + size; ++i) {
            const double x = sound.samples[i] / 32768.0;
            energy += x * x;
        }
        levels.push_back(std::sqrt(energy / static_cast<double>(size)));
    }
    return levels;
}

bool ReadPictures(const std::string& folder, Pictures& pictures) {
    std::ifstream times(folder + "/frames.txt");
    // frames.txt holds the width and height, each 1 to 4096, then arrival times up to the first
    // entry that is not a number.
    if (!(times >> pictures.width >> pictures.height) || pictures.width <= 0 ||
        pictures.height <= 0 || pictures.width > 4096 || pictures.height > 4096) {
        return false;
    }
    pictures.arrivalsMs.clear();
    for (double ms; times >> ms;) {
        pictures.arrivalsMs.push_back(ms);
    }
    // The file is opened at its end, so tellg gives its size. That size must equal one picture's
    // bytes times the number of arrivals before the file is read from the start.
    std::ifstream data(folder + "/frames.bgr", std::ios::binary | std::ios::ate);
    const std::size_t pictureBytes = static_cast<std::size_t>(pictures.width) * pictures.height * 3;
    if (!data ||
        static_cast<std::size_t>(data.tellg()) != pictureBytes * pictures.arrivalsMs.size()) {
        return false;
    }
    pictures.pixels.resize(pictureBytes * pictures.arrivalsMs.size());
    data.seekg(0);
    return static_cast<bool>(data.read(reinterpret_cast<char*>(pictures.pixels.data()),
                                       static_cast<std::streamsize>(pictures.pixels.size())));
}

std::vector<double> MouthMotion(const Pictures& pictures, const Box& box) {
    std::vector<double> motion(pictures.arrivalsMs.size(), 0.0);
    const int x0 = static_cast<int>(box.left * pictures.width);
    const int x1 = static_cast<int>(box.right * pictures.width);
    // Fractions become pixel bounds by truncation: on a 480-row picture the default box covers
    // rows 278 to 411.
    const int y0 = static_cast<int>(box.top * pictures.height);
    const int y1 = static_cast<int>(box.bottom * pictures.height);
    const std::size_t count = static_cast<std::size_t>(x1 - x0) * (y1 - y0) * 3;
    for (std::size_t i = 1; i < motion.size() && count > 0; ++i) {
        const std::uint8_t* before = pictures.Picture(i - 1);
        const std::uint8_t* now = pictures.Picture(i);
        double sum = 0;
        for (int y = y0; y < y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * pictures.width * 3;
            for (std::size_t k = row + x0 * 3; k < row + x1 * 3; ++k) {
                sum += std::abs(static_cast<int>(now[k]) - static_cast<int>(before[k]));
            }
        }
        motion[i] = sum / static_cast<double>(count);
    }
    return motion;
}

MouthFigures MeasureMouth(const std::vector<double>& blockLevels, double blockMs,
                          const std::vector<double>& arrivalsMs, const std::vector<double>& motion,
                          double delayMs, double threshold) {
    MouthFigures figures;
    const double loudest =
        blockLevels.empty() ? 0 : *std::max_element(blockLevels.begin(), blockLevels.end());
    if (loudest <= 0) {
        return figures;
    }
    // Speech needs more than a tenth of the loudest level. Silence needs less than a hundredth in
    // the block and in both neighbours, so the first and last blocks are never sorted.
    auto speech = [&](std::size_t b) { return blockLevels[b] > 0.1 * loudest; };
    auto silent = [&](std::size_t b) { return blockLevels[b] < 0.01 * loudest; };
    for (std::size_t b = 1; b + 1 < blockLevels.size(); ++b) {
        const bool isSpeech = speech(b);
        const bool isSilent = silent(b - 1) && silent(b) && silent(b + 1);
        if (!isSpeech && !isSilent) {
            continue;
        }
        // With 100 ms blocks and a 200 ms delay, block 3 is judged by pictures that arrived from
        // 500 up to 600 ms. Picture 0 is skipped, since its motion is 0 by definition.
        const double from = static_cast<double>(b) * blockMs + delayMs;
        const double to = from + blockMs;
        double most = -1;
        for (std::size_t i = 1; i < arrivalsMs.size() && i < motion.size(); ++i) {
            if (arrivalsMs[i] >= from && arrivalsMs[i] < to) {
                most = std::max(most, motion[i]);
            }
        }
        if (most < 0) {
            continue;  // no picture came during it: the picture figures tell that
        }
        if (isSpeech) {
            ++figures.speechBlocks;
            figures.speechMoving += most > threshold ? 1 : 0;
        } else {
            ++figures.silentBlocks;
            figures.silentResting += most <= threshold ? 1 : 0;
        }
    }
    return figures;
}

double BestMouthDelay(const std::vector<double>& blockLevels, double blockMs,
                      const std::vector<double>& arrivalsMs, const std::vector<double>& motion,
                      double threshold, double maxDelayMs, double stepMs) {
    // A later delay must score strictly higher, so ties keep the earliest. The score runs from 0
    // to 2. A step of 0 or less tries nothing and returns 0.
    double best = 0, bestScore = -1;
    for (double delay = 0; delay <= maxDelayMs && stepMs > 0; delay += stepMs) {
        const MouthFigures f =
            MeasureMouth(blockLevels, blockMs, arrivalsMs, motion, delay, threshold);
        const double score =
            (f.speechBlocks > 0 ? static_cast<double>(f.speechMoving) / f.speechBlocks : 0) +
            (f.silentBlocks > 0 ? static_cast<double>(f.silentResting) / f.silentBlocks : 0);
        if (score > bestScore) {
            best = delay;
            bestScore = score;
        }
    }
    return best;
}

std::vector<std::size_t> SteadyPictures(const std::vector<double>& arrivalsMs, int rate,
                                        double durationMs) {
    std::vector<std::size_t> chosen;
    if (arrivalsMs.empty() || rate <= 0) {
        return chosen;
    }
    std::size_t next = 0;
    // At rate 25 and 100 ms, ticks fall at 0, 40 and 80 ms. With arrivals at 30 and 70 ms they
    // pick pictures 0, 0 and 1. next only moves forward, which relies on the arrivals being in
    // order.
    for (int tick = 0; tick * 1000.0 / rate < durationMs; ++tick) {
        const double at = tick * 1000.0 / rate;
        while (next + 1 < arrivalsMs.size() && arrivalsMs[next + 1] <= at) {
            ++next;
        }
        chosen.push_back(next);
    }
    return chosen;
}

}  // namespace zo::demo
