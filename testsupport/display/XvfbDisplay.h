#pragma once

// For tests of real windows: a private X server (Xvfb) on a display number
// the server picks itself (-displayfd), so parallel test runs never collide,
// and the X tools that drive it (xdotool for XTest input, ImageMagick's
// import for screenshots).
//
// Making an XvfbDisplay sets DISPLAY for the process (and for the tools it
// runs); make it before the QApplication. The server ends with the object.

#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/shell/hotkeys/PrivateXServer.h"

namespace zo {

class XvfbDisplay {
public:
    // Starts Xvfb with one screen of width x height at 24 bits and waits
    // until it serves. IsRunning tells whether it did; Failure says why not.
    XvfbDisplay(int width = 1280, int height = 800);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool IsRunning() const { return server_.running(); }
    const std::string& Failure() const { return server_.error(); }
    // ":N".
    const std::string& name() const { return server_.display(); }

    // Runs a program on this display and waits for it; returns its exit
    // status (-1 when it could not run or was killed). Its output goes to
    // *output when given.
    int Run(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // xdotool with these arguments.
    int Xdotool(const std::vector<std::string>& arguments) const;
    // Writes a PNG of the whole screen.
    bool Screenshot(const std::string& path) const;

    // A window shown on this display, by its exact name, and its place.
    struct ScreenWindow {
        std::string id;  // as xdotool names it
        int x = 0;
        int y = 0;
    };
    // Waits up to `seconds` for a shown window named exactly `name`.
    bool FindWindow(const std::string& name, ScreenWindow& window, int seconds = 20) const;
    // Waits up to `seconds` until no window of that name is shown.
    bool WaitUntilGone(const std::string& name, int seconds = 20) const;

private:
    PrivateXServer server_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
};

// Starts a program on the display in the background; the object ends it
// (SIGTERM, then waits).
class BackgroundProgram {
public:
    // `environment` entries ("NAME=value") are added to the program's;
    // its standard output goes to `outputFile` when one is named.
    BackgroundProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment = {},
                      const std::string& outputFile = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool IsRunning() const;

private:
    pid_t pid_ = -1;
};

}  // namespace zo
