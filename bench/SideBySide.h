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

template <class Call>
double SecondsOf(Call& call) {
    auto started = std::chrono::steady_clock::now();
    call();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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
    // One call of each first, so that neither pays for cold caches and pages.
    subject();
    reference();
    for (auto _ : state) {
        double taken = SecondsOf(subject);
        referenceTimes.push_back(SecondsOf(reference));
        subjectTimes.push_back(taken);
        state.SetIterationTime(taken);
    }
    double subjectMedian = MedianOf(subjectTimes);
    double referenceMedian = MedianOf(referenceTimes);
    state.counters["subject_us"] = subjectMedian * 1e6;
    state.counters["reference_us"] = referenceMedian * 1e6;
    if (subjectMedian > 0 && referenceMedian > 0) {
        state.counters[ratioName] = ratio == Ratio::kTimeOverReference
                                        ? subjectMedian / referenceMedian
                                        : referenceMedian / subjectMedian;
    }
}

}  // namespace zo::bench
