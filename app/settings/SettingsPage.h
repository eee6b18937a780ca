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

    // "bt2": opens the first installed of the desktop's sound settings
    // programs, on its input page where it has one, as a program of its own.
    // Returns whether one was started; the page then polls SelectedDevice
    // every 500 ms.
    bool OpenSoundSettings();

    // What the page shows in "#selaud" on each tick of its 500 ms timer: the
    // preferred recording device. Once the sound settings were opened, an
    // input the user makes the desktop's default there becomes the preferred
    // device first, so the page shows the choice within a tick. The
    // product's own virtual input never does: capturing it would feed the
    // voice back into itself.
    std::string SelectedDevice();

private:
    bool followingDesktop_ = false;
    std::string desktopDefault_;
};

}  // namespace zo
