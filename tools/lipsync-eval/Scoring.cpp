/*
 * Converts timed viseme keys into one viseme per 10 ms step, then scores an output step sequence
 * against a truth sequence. Score finds the shift within ±100 ms that agrees best. It then counts
 * open/closed hits, exact and coarse-shape agreement, a confusion table and switch rates, and
 * checks each run of PP in the truth against the output around it. Every value in both sequences
 * indexes the confusion table, so each must lie in [0, kVisemeCount).
 */
#include "tools/lipsync-eval/Scoring.h"

#include <algorithm>

#include "components/syncrt/analysis/Visemes.h"

namespace zo::syncrt {

namespace {

constexpr int kStepMs = 10;
// Lags searched span ±10 steps, that is ±100 ms.
constexpr int kMaxLagSteps = 10;
constexpr int kClosureToleranceSteps = 2;

}  // namespace

std::vector<int> StepsFromKeys(const std::vector<TimedKey>& keys, int steps) {
    std::vector<int> out(static_cast<std::size_t>(steps), kSil);
    for (const auto& key : keys) {
        // Starts at the step holding key.start, with negative starts clamped to 0. A key from 23
        // to 57 ms marks steps 2 to 5, because step 6's middle, 65 ms, is past its end. Later keys
        // overwrite earlier ones on shared steps.
        for (int s = std::max(0, key.start / kStepMs); s < steps; ++s) {
            const int middle = s * kStepMs + kStepMs / 2;
            if (middle >= key.end) {
                break;
            }
            // A key starting at 27 ms begins at step 2, whose middle (25 ms) is before it, so that
            // step is skipped. Out-of-range visemes leave the step unchanged.
            if (middle >= key.start && key.viseme >= 0 && key.viseme < kVisemeCount) {
                out[static_cast<std::size_t>(s)] = key.viseme;
            }
        }
    }
    return out;
}

Scores Score(const std::vector<int>& output, const std::vector<int>& truth) {
    Scores scores;
    // Extra steps in the longer sequence are ignored.
    const int n = static_cast<int>(std::min(output.size(), truth.size()));
    scores.steps = n;
    if (n == 0) {
        return scores;
    }
    auto at = [&](int s) { return output[static_cast<std::size_t>(s)]; };
    auto want = [&](int s) { return truth[static_cast<std::size_t>(s)]; };

    // Starting below zero lets the first lag always win; ties keep the earlier, more negative lag.
    int bestAgree = -1;
    for (int lag = -kMaxLagSteps; lag <= kMaxLagSteps; ++lag) {
        int agree = 0;
        // Skips ten steps at each end so s + lag stays in range. With 20 or fewer steps nothing is
        // compared, and bestLagMs ends at -100.
        for (int s = kMaxLagSteps; s < n - kMaxLagSteps; ++s) {
            agree += at(s + lag) == want(s);
        }
        if (agree > bestAgree) {
            bestAgree = agree;
            scores.bestLagMs = lag * kStepMs;
        }
    }

    long closedRight = 0, closedAll = 0, openRight = 0, openAll = 0, same = 0, sameShape = 0;
    int outSwitches = 0, truthSwitches = 0;
    for (int s = 0; s < n; ++s) {
        if (IsClosed(want(s))) {
            ++closedAll;
            closedRight += IsClosed(at(s));
        } else {
            ++openAll;
            openRight += !IsClosed(at(s));
        }
        ++scores.confusion[static_cast<std::size_t>(want(s))][static_cast<std::size_t>(at(s))];
        same += at(s) == want(s);
        sameShape += ShapeOf(at(s)) == ShapeOf(want(s));
        if (s > 0) {
            outSwitches += at(s) != at(s - 1);
            truthSwitches += want(s) != want(s - 1);
        }
    }
    // A class with no truth steps counts as fully right, so no closed steps and 80% open hits give
    // 0.9.
    const double closedRate = closedAll ? static_cast<double>(closedRight) / closedAll : 1.0;
    const double openRate = openAll ? static_cast<double>(openRight) / openAll : 1.0;
    scores.openClosedBalanced = (closedRate + openRate) / 2.0;
    scores.fifteenWay = static_cast<double>(same) / n;
    scores.coarse = static_cast<double>(sameShape) / n;
    const double seconds = n * kStepMs / 1000.0;
    scores.switchesPerSecond = outSwitches / seconds;
    scores.truthSwitchesPerSecond = truthSwitches / seconds;

    // Each maximal run of PP steps in the truth counts as one closure.
    int hitsClosed = 0, hitsPP = 0;
    for (int s = 0; s < n;) {
        if (want(s) != kPP) {
            ++s;
            continue;
        }
        int end = s;
        while (end < n && want(end) == kPP) {
            ++end;
        }
        bool closed = false, pp = false;
        // The window runs two steps either side of the run: a PP run over steps 10 to 12 checks
        // output steps 8 to 14.
        for (int k = std::max(0, s - kClosureToleranceSteps);
             k < std::min(n, end + kClosureToleranceSteps); ++k) {
            closed = closed || IsClosed(at(k));
            pp = pp || at(k) == kPP;
        }
        ++scores.closures;
        hitsClosed += closed;
        hitsPP += pp;
        s = end;
    }
    if (scores.closures > 0) {
        scores.closureHitsClosed = static_cast<double>(hitsClosed) / scores.closures;
        scores.closureHitsPP = static_cast<double>(hitsPP) / scores.closures;
    }
    return scores;
}

}  // namespace zo::syncrt
