#pragma once

// The settings window ("settings.cnt", layout section "edit" of
// "settings.ini"): the microphone and the webcam by their friendly names,
// whether a call switches to the face ("%auto"), whether the program starts
// with the desktop ("%run"), and the desktop's recording device ("#selaud")
// beside the button ("bt2") that opens the desktop's sound settings.
//
// "ok" stores the chosen microphone as the preferred recording device and
// ends with 2, the choice filled in; "cancel", "exit", Escape and the close
// box end with 1, the choice untouched. While the sound settings are open
// the window reads the preferred recording device again every 500 ms, so a
// choice made there shows within half a second.
//
// Threads: the user-interface thread; the thread's messages keep being
// handled while the window waits.

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "app/view/AppView.h"
#include "ui/ModalRun.h"

class QComboBox;
class QTimer;

namespace zo {

class SkinWindow;

class SettingsWindow {
public:
    // What the window reaches outside itself; the defaults are the
    // program's own (voice/AudioDevices.h and the desktop's sound settings).
    struct System {
        std::function<std::string()> readRecordingDevice;
        std::function<bool(std::string_view)> writeRecordingDevice;
        // Starts the desktop's sound settings; false when none is installed.
        std::function<bool()> openSoundSettings;
    };
    static System DefaultSystem();

    SettingsWindow(const std::string& skinFolder, QWidget* parent, System system);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Null when the skin cannot be read.
    SkinWindow* window() const { return window_.get(); }
    QComboBox* microphones() const { return microphones_; }
    QComboBox* cameras() const { return cameras_; }
    bool refreshing() const;

    // Shows the window over its parent and waits for its end; 2 with
    // `choice` filled when confirmed, else 1. At most one run at a time.
    int Run(SettingsChoice& choice);
    // Ends a run as "cancel" would, when one is waiting.
    void End(int result);

private:
    void Clicked(const std::string& name);
    void ShowRecordingDevice();

    System system_;
    std::unique_ptr<SkinWindow> window_;
    QComboBox* microphones_ = nullptr;  // owned by the window's area
    QComboBox* cameras_ = nullptr;      // owned by the window's area
    std::unique_ptr<QTimer> refresh_;
    ModalRun modal_{1};
};

}  // namespace zo
