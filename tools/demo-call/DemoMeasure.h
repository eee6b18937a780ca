#pragma once

// The figures of the demo call, from what its other party received: the
// pictures with their arrival times, the sound of the virtual microphone and,
// on the same clock, the sound of the microphone the application listened to.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wave/WavFile.h"

namespace zo::demo {

struct PictureFigures {
    std::size_t count = 0;
    double rate = 0;          // pictures per second, first to last
    double longestGapMs = 0;  // includes the wait for the first picture
};

// Arrival times in milliseconds from the start of the capture, in order.
PictureFigures MeasurePictures(const std::vector<double>& arrivalsMs);

struct VoiceFigures {
    bool found = false;
    double delayMs = 0;                     // of the whole recording
    double wholeCorrelation = 0;            // of the whole recording at that delay
    double correlation = 0;                 // the mean over the seconds of speech
    int seconds = 0;                        // how many seconds of speech were compared
    double minDelayMs = 0, maxDelayMs = 0;  // their delays
};

// Where the microphone's sound lies in the virtual microphone's (the voice
// arrives later, never earlier, by up to `maxDelayMs`); both at one rate.
// Beside the whole recording, each second that holds speech is found on its
// own near that delay: a voice path that slips by a few milliseconds once
// (a block late on a loaded machine) still carries every second intact, and
// the spread of the delays shows the slips.
VoiceFigures MeasureVoice(const MonoSound& mic, const MonoSound& voice, double maxDelayMs = 1500);

// How loud each block of `blockMs` is: its RMS, 0 to 1 of full scale.
std::vector<double> BlockLevels(const MonoSound& sound, double blockMs);

// The pictures, each a top-row-first 24-bit picture of one size.
struct Pictures {
    int width = 0, height = 0;
    std::vector<double> arrivalsMs;
    std::vector<std::uint8_t> pixels;  // every picture, one after another
    const std::uint8_t* Picture(std::size_t i) const {
        return pixels.data() + i * static_cast<std::size_t>(width) * height * 3;
    }
};

// Reads what demo-capture wrote (frames.txt and frames.bgr); false when the
// files are missing or do not agree.
bool ReadPictures(const std::string& folder, Pictures& pictures);

// The mouth's part of the picture, as fractions of the picture's size.
struct Box {
    double left = 0.30, top = 0.58, right = 0.70, bottom = 0.86;
};

// How much the mouth's part changes from each picture to the next: the mean
// absolute difference of its pixels, 0 to 255; entry i compares picture i
// with i - 1 (entry 0 is 0).
std::vector<double> MouthMotion(const Pictures& pictures, const Box& box = {});

struct MouthFigures {
    int speechBlocks = 0, speechMoving = 0;
    int silentBlocks = 0, silentResting = 0;
};

// Sorts the blocks of the microphone's sound into speech (above a tenth of the
// loudest block) and silence (below a hundredth, and at least one block away
// from speech, where the mouth is still closing or opening), then asks for
// each whether the mouth's part changed by more than `threshold` in the
// pictures that came during it, `delayMs` later (the voice path's delay).
MouthFigures MeasureMouth(const std::vector<double>& blockLevels, double blockMs,
                          const std::vector<double>& arrivalsMs, const std::vector<double>& motion,
                          double delayMs, double threshold);

// The delay of the mouth behind the microphone, 0 to `maxDelayMs` in steps of
// `stepMs`: the one at which the most speech blocks show the mouth moving and
// silent blocks show it at rest (the shares of both added). Set beside the
// voice's delay it tells how far picture and sound are apart for the other
// party.
double BestMouthDelay(const std::vector<double>& blockLevels, double blockMs,
                      const std::vector<double>& arrivalsMs, const std::vector<double>& motion,
                      double threshold, double maxDelayMs = 1500, double stepMs = 50);

// The pictures at a steady rate from the start of the capture: for each
// tick the last picture that had arrived by then (the first before any had),
// as a player of the call would show them.
std::vector<std::size_t> SteadyPictures(const std::vector<double>& arrivalsMs, int rate,
                                        double durationMs);

}  // namespace zo::demo
