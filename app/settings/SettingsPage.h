#pragma once

#include <string>

namespace zo {

// The audio logic of the settings page; the page's window (ui/) calls it for
// its children. The page's choice of microphone is the system's preferred
// recording device, so other programs see the same choice.
class SettingsPageAudio {
public:
    // Dialog results: "ok" closes with 2, "exit" and "cancel" with 1.
    static constexpr int kConfirmed = 2;
    static constexpr int kCancelled = 1;

    // "ok": the chosen device becomes the preferred recording device (a
    // failure to store it is not reported); the page then closes with
    // kConfirmed.
    int Confirm(const std::string& chosenDevice);

    // "bt2": opens the desktop's sound settings on their input page, as a
    // program of its own. Returns whether one was started; the page then
    // polls SelectedDevice every 500 ms.
    bool OpenSoundSettings();

    // What the page shows in "#selaud" on each tick of its 500 ms timer.
    std::string SelectedDevice() const;
};

}  // namespace zo
