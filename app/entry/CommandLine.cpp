/*
 * Turns the program's arguments into a StartRequest, checking the auto-start word first, then the
 * desktop install switch, then a single face or script path.
 */
#include "app/entry/CommandLine.h"

#include <cctype>
#include <filesystem>

namespace zo {

namespace {

bool IsAutoStartWord(const std::string& tail) {
    constexpr std::string_view kWord = "imode";
    if (tail.size() != kWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != kWord[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

StartRequest ParseCommandLine(const std::vector<std::string>& arguments) {
    StartRequest request;
    std::string tail;
    for (const std::string& argument : arguments) {
        // Arguments are joined with single spaces, so {"IMODE"} matches but {"i", "mode"} gives "i
        // mode" and does not.
        tail += (tail.empty() ? "" : " ") + argument;
    }
    if (IsAutoStartWord(tail)) {
        request.autoStart = true;
        return request;
    }
    if (arguments.size() == 1 && arguments[0] == "--install-desktop") {
        request.installDesktop = true;
        return request;
    }
    // Only a face or a script is opened; any other word is not a request.
    const auto opens = [](const std::string& path) {
        // The path needs more than four characters and no leading dash, so neither ".vxm" alone
        // nor "-x.vxs" is opened.
        return path.size() > 4 && path.front() != '-' &&
               (path.ends_with(".vxm") || path.ends_with(".vxs"));
    };
    if (arguments.size() == 1 && opens(arguments[0])) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(arguments[0], error);
        // If the path cannot be made absolute, openPath stays empty.
        if (!error) {
            request.openPath = absolute.lexically_normal().string();
        }
    }
    return request;
}

}  // namespace zo
