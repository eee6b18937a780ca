// demo-measure: the figures of the demo call from what demo-capture wrote.
//
//   demo-measure DIR [--rate N] [--threshold T]
//
// Prints the figures, one "name: value" line each, and writes DIR/steady.bgr:
// the pictures at N a second (20 by default) from the start of the capture,
// as the other party's screen showed them, for the video file; and
// DIR/mouth.txt, the mouth's motion per picture, for whoever tunes the
// threshold (2.0 by default). Exit status: 0 done, 1 the capture's files are
// missing or unreadable, 2 bad options.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/demo-call/DemoMeasure.h"

using namespace zo;
using namespace zo::demo;

namespace {

// Length of the blocks, in milliseconds, into which the microphone's level is cut. The same length
// goes to BlockLevels, BestMouthDelay and MeasureMouth, so the three agree on block boundaries.
constexpr double kBlockMs = 100;

// Percentage of part in whole, or 0 when whole is zero or less, so an empty category prints 0%
// instead of dividing by zero; 7 of 20 gives 35.
double Share(int part, int whole) {
    return whole > 0 ? 100.0 * part / whole : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: demo-measure DIR [--rate N] [--threshold T]\n");
        return 2;
    }
    const std::string folder = argv[1];
    int rate = 20;
    double threshold = 2.0;
    // Options come in pairs after DIR. A trailing option with no value is never read here; the
    // odd-argc test below rejects it.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rate") {
            // atoi yields 0 for text that is not a number, which the range check below then
            // refuses; the threshold is taken as given.
            rate = std::atoi(argv[i + 1]);
        } else if (option == "--threshold") {
            threshold = std::atof(argv[i + 1]);
        } else {
            std::fprintf(stderr, "demo-measure: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // argv holds the program, DIR and then pairs, so a good command line has an even argc;
    // "demo-measure DIR --rate" has argc 3 and is refused.
    if (rate <= 0 || rate > 60 || argc % 2 != 0) {
        std::fprintf(stderr, "demo-measure: bad options\n");
        return 2;
    }
    Pictures pictures;
    if (!ReadPictures(folder, pictures)) {
        std::fprintf(stderr, "demo-measure: no pictures in %s\n", folder.c_str());
        return 1;
    }
    const PictureFigures seen = MeasurePictures(pictures.arrivalsMs);
    std::printf("picture size: %dx%d\n", pictures.width, pictures.height);
    std::printf("pictures received: %zu\n", seen.count);
    std::printf("picture rate: %.2f per second\n", seen.rate);
    std::printf("longest gap between pictures: %.0f ms\n", seen.longestGapMs);

    const auto mic = ReadWavFile(folder + "/mic.wav");
    const auto voice = ReadWavFile(folder + "/voice.wav");
    // The steady output first spans up to the last picture's arrival; a longer voice recording
    // stretches it further below.
    double durationMs = pictures.arrivalsMs.empty() ? 0 : pictures.arrivalsMs.back();
    // Voice and mouth figures need both recordings; with either one unreadable, only the picture
    // figures and the steady file are made.
    if (mic && voice) {
        const VoiceFigures heard = MeasureVoice(*mic, *voice);
        // The delay lines appear only when MeasureVoice found a match, but the correlations and
        // the seconds compared are printed either way.
        if (heard.found) {
            std::printf("delay from the microphone to the virtual microphone: %.0f ms\n",
                        heard.delayMs);
            std::printf("delay over the seconds of speech: %.0f to %.0f ms\n", heard.minDelayMs,
                        heard.maxDelayMs);
        }
        std::printf("voice correlation: %.3f\n", heard.correlation);
        std::printf("voice correlation of the whole recording at one delay: %.3f\n",
                    heard.wholeCorrelation);
        std::printf("seconds of speech compared: %d\n", heard.seconds);
        const auto motion = MouthMotion(pictures);
        const auto levels = BlockLevels(*mic, kBlockMs);
        const double mouthDelay =
            BestMouthDelay(levels, kBlockMs, pictures.arrivalsMs, motion, threshold);
        std::printf("delay from the microphone to the mouth: %.0f ms\n", mouthDelay);
        // Positive when the mouth moves before the voice is heard: a voice delay of 180 ms and a
        // mouth delay of 120 ms print 60 ms.
        std::printf("the mouth ahead of the voice by: %.0f ms\n", heard.delayMs - mouthDelay);
        // The blocks are judged at the mouth delay just found, so speech and motion are lined up
        // before being counted.
        const MouthFigures mouth =
            MeasureMouth(levels, kBlockMs, pictures.arrivalsMs, motion, mouthDelay, threshold);
        std::printf("speech blocks with the mouth moving: %.0f%% (%d of %d)\n",
                    Share(mouth.speechMoving, mouth.speechBlocks), mouth.speechMoving,
                    mouth.speechBlocks);
        std::printf("silent blocks with the mouth at rest: %.0f%% (%d of %d)\n",
                    Share(mouth.silentResting, mouth.silentBlocks), mouth.silentResting,
                    mouth.silentBlocks);
        if (std::FILE* file = std::fopen((folder + "/mouth.txt").c_str(), "w")) {
            // One line per picture: its arrival time, then its motion value, for tuning the
            // threshold by hand.
            for (std::size_t i = 0; i < motion.size(); ++i) {
                std::fprintf(file, "%.1f %.2f\n", pictures.arrivalsMs[i], motion[i]);
            }
            std::fclose(file);
        }
        // Voice length in milliseconds: 480000 samples at 48000 a second make 10000 ms.
        durationMs =
            std::max(durationMs, 1000.0 * static_cast<double>(voice->samples.size()) / voice->rate);
    } else {
        std::printf("voice: not recorded (no sound server)\n");
    }

    std::FILE* steady = std::fopen((folder + "/steady.bgr").c_str(), "wb");
    if (steady == nullptr) {
        return 1;
    }
    // Three bytes per pixel with no row padding; 320 x 240 gives 230400 bytes per written picture.
    const std::size_t bytes = static_cast<std::size_t>(pictures.width) * pictures.height * 3;
    bool written = true;
    // SteadyPictures gives, for each slot at `rate` a second over durationMs, the index of the
    // picture to write. Once a write falls short, the && skips every later write.
    for (std::size_t index : SteadyPictures(pictures.arrivalsMs, rate, durationMs)) {
        written = written && std::fwrite(pictures.Picture(index), 1, bytes, steady) == bytes;
    }
    // fclose comes first in the && so the file is always closed, and a failed close also counts as
    // a failed write.
    written = std::fclose(steady) == 0 && written;
    return written ? 0 : 1;
}
