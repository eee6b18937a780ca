#pragma once

// Measuring a routine against a reference in one run, on a shared and noisy
// machine: the two are timed alternately, call for call, so that whatever else
// the machine does falls on both alike, and each side is summed up by its
// median, which a few preempted calls do not move. The benchmark's own time is
// the subject's; the counters give both medians and their ratio.
//
// bench/compare runs every benchmark named Compare* and prints these ratios,
// one line each.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace zo::bench {

inline double MedianOf(std::vector<double>& samples) {
    if (samples.empty()) {
        return 0.0;
    }
    auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// Processor time of the calling thread: what a call costs without the time
// other processes held the processor meanwhile.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A call's elapsed time and the processor time its thread spent on it.
struct Timing {
    double elapsed;
    double processor;
};

template <class Call>
Timing TimingOf(Call& call) {
    double startedOnProcessor = ThreadSeconds();
    auto started = std::chrono::steady_clock::now();
    call();
    benchmark::ClobberMemory();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return Timing{elapsed, ThreadSeconds() - startedOnProcessor};
}

template <class Call>
double SecondsOf(Call& call) {
    return TimingOf(call).elapsed;
}

// How the ratio is put: the subject's time over the reference's ("1.8 x
// memcpy"), or the reference's time over the subject's (the subject's speed,
// "2.3 x ImageMagick").
enum class Ratio { kTimeOverReference, kSpeedOverReference };

// Register with UseManualTime(). `ratioName` names the counter that holds the
// ratio, as bench/compare prints it ("x_memcpy", "speed_x_ImageMagick").
template <class Subject, class Reference>
void CompareSideBySide(benchmark::State& state, Subject subject, Reference reference,
                       const std::string& ratioName, Ratio ratio = Ratio::kTimeOverReference) {
    std::vector<double> subjectTimes;
    std::vector<double> referenceTimes;
    std::vector<double> subjectProcessor;
    std::vector<double> referenceProcessor;
    // One call of each first, so that neither pays for cold caches and pages.
    subject();
    reference();
    for (auto _ : state) {
        Timing taken = TimingOf(subject);
        Timing referenceTaken = TimingOf(reference);
        subjectTimes.push_back(taken.elapsed);
        referenceTimes.push_back(referenceTaken.elapsed);
        subjectProcessor.push_back(taken.processor);
        referenceProcessor.push_back(referenceTaken.processor);
        state.SetIterationTime(taken.elapsed);
    }
    auto put = [&](const std::string& name, double subjectMedian, double referenceMedian) {
        if (subjectMedian > 0 && referenceMedian > 0) {
            state.counters[name] = ratio == Ratio::kTimeOverReference
                                       ? subjectMedian / referenceMedian
                                       : referenceMedian / subjectMedian;
        }
    };
    double subjectMedian = MedianOf(subjectTimes);
    double referenceMedian = MedianOf(referenceTimes);
    state.counters["subject_us"] = subjectMedian * 1e6;
    state.counters["reference_us"] = referenceMedian * 1e6;
    put(ratioName, subjectMedian, referenceMedian);
    // The same ratio from the thread's processor time, which a busy machine
    // moves less: a long call is interrupted by other processes more often
    // than a short one, and so loses more elapsed time to them.
    put("cpu_" + ratioName, MedianOf(subjectProcessor), MedianOf(referenceProcessor));
}

}  // namespace zo::bench
