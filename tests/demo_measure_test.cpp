// The demo call's figures from known recordings: a delay hidden in noise,
// pictures with a gap, a mouth that moves only while the voice speaks.

#include <gtest/gtest.h>

#include <random>

#include "tools/demo-call/DemoMeasure.h"

namespace zo::demo {
namespace {

MonoSound Noise(std::size_t samples, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0, 3000);
    MonoSound sound{48000, {}};
    for (std::size_t i = 0; i < samples; ++i) {
        sound.samples.push_back(static_cast<std::int16_t>(normal(random)));
    }
    return sound;
}

// The microphone's sound reaching the virtual microphone `lag` samples later,
// scaled, with a little noise of its own.
MonoSound Delayed(const MonoSound& mic, std::size_t lag, double gain, double noise) {
    const MonoSound hiss = Noise(mic.samples.size(), 99);
    MonoSound voice{mic.rate, std::vector<std::int16_t>(lag, 0)};
    for (std::size_t i = 0; i < mic.samples.size(); ++i) {
        voice.samples.push_back(
            static_cast<std::int16_t>(gain * mic.samples[i] + noise * hiss.samples[i]));
    }
    return voice;
}

TEST(DemoMeasure, FindsTheVoicesDelayToTheSample) {
    const MonoSound mic = Noise(48000, 1);
    struct Case {
        std::size_t lag;
        double gain, noise;
    };
    for (const Case c :
         {Case{0, 1.0, 0.0}, Case{7, 0.5, 0.0}, Case{4801, 1.0, 0.1}, Case{33333, 0.8, 0.2}}) {
        const VoiceFigures figures = MeasureVoice(mic, Delayed(mic, c.lag, c.gain, c.noise));
        ASSERT_TRUE(figures.found) << c.lag;
        EXPECT_NEAR(figures.delayMs, c.lag / 48.0, 0.01) << c.lag;
        EXPECT_GT(figures.correlation, c.noise > 0 ? 0.95 : 0.999) << c.lag;
    }
}

TEST(DemoMeasure, AVoiceThatSlipsOnceStaysIntactSecondBySecond) {
    // Three seconds; 150 samples of silence slip into the voice path after
    // the first 1.5 s.
    const MonoSound mic = Noise(3 * 48000, 3);
    MonoSound voice = Delayed(mic, 9600, 1.0, 0.0);
    voice.samples.insert(voice.samples.begin() + 9600 + 72000, 150, 0);
    const VoiceFigures figures = MeasureVoice(mic, voice);
    ASSERT_TRUE(figures.found);
    EXPECT_LT(figures.wholeCorrelation, 0.8) << "one delay cannot fit both halves";
    EXPECT_EQ(figures.seconds, 3);
    EXPECT_GT(figures.correlation, 0.8);
    EXPECT_NEAR(figures.minDelayMs, 200, 0.01);
    EXPECT_NEAR(figures.maxDelayMs, 200 + 150 / 48.0, 0.01);
}

TEST(DemoMeasure, UnrelatedOrMissingSoundIsNotTheVoice) {
    const MonoSound mic = Noise(24000, 1);
    const VoiceFigures unrelated = MeasureVoice(mic, Noise(24000, 2));
    EXPECT_LT(unrelated.correlation, 0.2);
    EXPECT_FALSE(MeasureVoice(mic, MonoSound{48000, {}}).found);
    EXPECT_FALSE(MeasureVoice(mic, MonoSound{22050, Noise(24000, 1).samples}).found)
        << "recordings at different rates cannot be compared";
}

TEST(DemoMeasure, PicturesCountTheirRateAndTheLongestGapFromTheStart) {
    const PictureFigures steady = MeasurePictures({100, 150, 200, 250, 300});
    EXPECT_EQ(steady.count, 5u);
    EXPECT_DOUBLE_EQ(steady.rate, 20);
    EXPECT_DOUBLE_EQ(steady.longestGapMs, 100) << "the wait for the first picture counts";
    EXPECT_DOUBLE_EQ(MeasurePictures({10, 60, 560, 610}).longestGapMs, 500);
    const PictureFigures none = MeasurePictures({});
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.rate, 0);
}

TEST(DemoMeasure, SteadyPicturesHoldTheLastArrivedOne) {
    EXPECT_EQ(SteadyPictures({20, 70, 300}, 20, 350),
              (std::vector<std::size_t>{0, 0, 1, 1, 1, 1, 2}));
    EXPECT_TRUE(SteadyPictures({}, 20, 1000).empty());
}

TEST(DemoMeasure, MouthIsJudgedInTheBlocksOfSpeechAndSilenceAfterTheDelay) {
    // Ten blocks of 100 ms: silence, speech in blocks 4 to 6, silence. The
    // pictures come every 50 ms, 200 ms behind the sound.
    const std::vector<double> levels = {0, 0, 0, 0, 0.5, 0.4, 0.5, 0, 0, 0};
    std::vector<double> arrivals, motion;
    for (int i = 0; i < 24; ++i) {
        const double at = 50.0 * i;
        arrivals.push_back(at);
        const bool speaking = at >= 600 && at < 900;
        motion.push_back(speaking ? 6.0 : 0.5);
    }
    const MouthFigures right = MeasureMouth(levels, 100, arrivals, motion, 200, 2.0);
    EXPECT_EQ(right.speechBlocks, 3);
    EXPECT_EQ(right.speechMoving, 3);
    // Blocks 1 and 2, and 8 (block 7 is beside speech, 9 the last).
    EXPECT_EQ(right.silentBlocks, 3);
    EXPECT_EQ(right.silentResting, 3);

    // Judged without the delay, the mouth lags the voice: its motion falls on
    // the silence after the speech.
    const MouthFigures early = MeasureMouth(levels, 100, arrivals, motion, 0, 2.0);
    EXPECT_LT(early.speechMoving, 3);
    EXPECT_LT(early.silentResting, early.silentBlocks);
    // The delay is found from the pictures themselves, to within their spacing.
    EXPECT_NEAR(BestMouthDelay(levels, 100, arrivals, motion, 2.0, 1000, 50), 200, 50);
    // The delay is found from the pictures themselves, to within their spacing.
    EXPECT_NEAR(BestMouthDelay(levels, 100, arrivals, motion, 2.0, 1000, 50), 200, 50);
}

TEST(DemoMeasure, MouthMotionLooksOnlyAtTheMouthsPart) {
    Pictures pictures;
    pictures.width = 10;
    pictures.height = 10;
    pictures.arrivalsMs = {0, 50, 100};
    pictures.pixels.assign(3 * 10 * 10 * 3, 100);
    auto pixel = [&](std::size_t picture, int x, int y) -> std::uint8_t& {
        return pictures.pixels[picture * 300 + static_cast<std::size_t>(y * 10 + x) * 3];
    };
    pixel(1, 0, 0) = 255;  // an eye blinks: outside the mouth
    pixel(2, 5, 7) = 200;  // the lips part
    const auto motion = MouthMotion(pictures, Box{0.3, 0.6, 0.7, 0.9});
    ASSERT_EQ(motion.size(), 3u);
    EXPECT_EQ(motion[0], 0);
    EXPECT_EQ(motion[1], 0);
    EXPECT_NEAR(motion[2], 100.0 / (4 * 3 * 3), 1e-9);
}

}  // namespace
}  // namespace zo::demo
