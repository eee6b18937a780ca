/*
 * Parses Festival segment text into phones in 16 kHz samples, each phone starting at the end time
 * of the line before it.
 */
#include "components/syncrt/corpus/SegmentFile.h"

#include <sstream>
#include <string>

namespace zo::syncrt {

namespace {

constexpr int kOutputRate = 16000;
constexpr std::size_t kLongestPhoneName = 16;
constexpr double kLongestUtteranceSeconds = 3600.0;

}  // namespace

bool ParseSegments(std::string_view text, std::vector<Phone>& out) {
    out.clear();
    std::istringstream in{std::string(text)};
    std::string line;
    bool header = false;
    double start = 0.0;
    while (std::getline(in, line)) {
        // Lines before the "#" line are skipped.
        if (!header) {
            header = line == "#";
            continue;
        }
        std::istringstream fields(line);
        double end = 0.0;
        int colour = 0;
        std::string name;
        // The middle field is read but not used. An end before the previous end, or past an hour,
        // refuses the whole file.
        if (!(fields >> end >> colour >> name) || name.size() > kLongestPhoneName || end < start ||
            end > kLongestUtteranceSeconds) {
            return false;
        }
        out.push_back({static_cast<int>(start * kOutputRate + 0.5), name});
        start = end;
    }
    return header && !out.empty();
}

}  // namespace zo::syncrt
