#include "app/settings/SettingsPage.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <vector>

#include "platform/trace/Trace.h"
#include "voice/AudioDevices.h"

extern char** environ;

namespace zo {

namespace {

bool InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Started without waiting for it: "setsid -f" forks the program away into a
// session of its own and returns at once, so no child is left to reap.
bool StartDetached(const std::vector<std::string>& command) {
    if (!InPath(command.front())) {
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("setsid"));
    argv.push_back(const_cast<char*>("-f"));
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "setsid", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int SettingsPageAudio::Confirm(const std::string& chosenDevice) {
    if (!WritePreferredRecordingDevice(chosenDevice)) {
        Trace("settings: the preferred recording device cannot be stored");
    }
    return kConfirmed;
}

bool SettingsPageAudio::OpenSoundSettings() {
    // Only a change from what is the default now is the user's choice.
    followingDesktop_ = true;
    desktopDefault_ = DesktopDefaultInputName();
    // The sound server's volume control on its input tab, else the desktops'
    // own panels.
    const std::vector<std::vector<std::string>> candidates = {
        {"pavucontrol", "--tab=4"},
        {"gnome-control-center", "sound"},
        {"systemsettings", "kcm_pulseaudio"},
        {"xfce4-pulseaudio-plugin"},
    };
    for (const auto& command : candidates) {
        if (StartDetached(command)) {
            Trace("settings: started " + command.front());
            return true;
        }
    }
    Trace("settings: no sound settings program could be started");
    return false;
}

std::string SettingsPageAudio::SelectedDevice() {
    if (followingDesktop_) {
        const std::string now = DesktopDefaultInputName();
        if (!now.empty() && now != desktopDefault_ && !IsVirtualAudioDeviceName(now) &&
            !WritePreferredRecordingDevice(now)) {
            Trace("settings: the preferred recording device cannot be stored");
        }
        desktopDefault_ = now;
    }
    return ReadPreferredRecordingDevice();
}

}  // namespace zo
