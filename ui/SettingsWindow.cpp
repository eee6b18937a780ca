#include "ui/SettingsWindow.h"

#include <memory>

#include <QComboBox>
#include <QTimer>

#include "app/settings/SettingsPage.h"
#include "components/skin/SkinWindow.h"
#include "platform/trace/Trace.h"
#include "voice/AudioDevices.h"

namespace zo {

namespace {

constexpr int kRefreshMs = 500;

// A device list: the names offered, the chosen one current. A chosen name
// that is not offered (a device unplugged since) is kept at the top, so
// confirming without touching the list changes nothing.
QComboBox* MakeDeviceList(SkinWindow& window, const char* area,
                          const std::vector<std::string>& names, const std::string& chosen) {
    auto* list = new QComboBox;
    for (const auto& name : names) {
        list->addItem(QString::fromStdString(name));
    }
    if (!chosen.empty()) {
        int index = list->findText(QString::fromStdString(chosen));
        if (index < 0) {
            list->insertItem(0, QString::fromStdString(chosen));
            index = 0;
        }
        list->setCurrentIndex(index);
    }
    if (!window.SetAreaContent(area, list)) {
        delete list;
        return nullptr;
    }
    return list;
}

std::string Current(const QComboBox* list, const std::string& before) {
    return list != nullptr && list->currentIndex() >= 0 ? list->currentText().toStdString()
                                                        : before;
}

}  // namespace

SettingsWindow::System SettingsWindow::DefaultSystem() {
    // One page for the window's life: it remembers what the desktop's
    // default input was when its sound settings were opened.
    auto page = std::make_shared<SettingsPageAudio>();
    return {[page] { return page->SelectedDevice(); },
            [](std::string_view name) { return WritePreferredRecordingDevice(name); },
            [page] { return page->OpenSoundSettings(); }};
}

SettingsWindow::SettingsWindow(const std::string& skinFolder, QWidget* parent, System system)
    : system_(std::move(system)), refresh_(std::make_unique<QTimer>()) {
    std::string folder = skinFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    window_ =
        SkinWindow::Create(folder + "settings.cnt", folder + "settings.ini", "edit", {}, parent);
    if (!window_) {
        Trace("settings: the skin cannot be read in " + folder);
        return;
    }
    window_->SetClickHandler([this](const std::string& name) { Clicked(name); });
    refresh_->setInterval(kRefreshMs);
    QObject::connect(refresh_.get(), &QTimer::timeout, [this] { ShowRecordingDevice(); });
}

SettingsWindow::~SettingsWindow() = default;

bool SettingsWindow::refreshing() const {
    return refresh_->isActive();
}

void SettingsWindow::ShowRecordingDevice() {
    if (window_ && system_.readRecordingDevice) {
        window_->SetText("#selaud", system_.readRecordingDevice());
    }
}

void SettingsWindow::Clicked(const std::string& name) {
    if (name == "ok") {
        End(2);
    } else if (name == "cancel" || name == "exit") {
        End(1);
    } else if (name == "bt2") {
        if (system_.openSoundSettings && !system_.openSoundSettings()) {
            window_->SetText("#selaud", "(no sound settings program is installed)");
        }
        if (!refresh_->isActive()) {
            refresh_->start();
        }
    }
    // "%auto" and "%run" flip themselves; they are read when the run ends.
}

void SettingsWindow::End(int result) {
    modal_.End(result);
}

int SettingsWindow::Run(SettingsChoice& choice) {
    if (!window_ || modal_.running()) {
        return 1;
    }
    microphones_ = MakeDeviceList(*window_, "^mic", choice.audioDevices, choice.audioDevice);
    cameras_ = MakeDeviceList(*window_, "^cam", choice.videoDevices, choice.videoDevice);
    window_->SetSelected("%auto", choice.callInAvatarMode);
    window_->SetSelected("%run", choice.autoStart);
    ShowRecordingDevice();

    const int result = modal_.Exec(*window_);
    refresh_->stop();

    if (result == 2) {
        choice.audioDevice = Current(microphones_, choice.audioDevice);
        choice.videoDevice = Current(cameras_, choice.videoDevice);
        choice.callInAvatarMode = window_->IsSelected("%auto").value_or(choice.callInAvatarMode);
        choice.autoStart = window_->IsSelected("%run").value_or(choice.autoStart);
        // The chosen microphone becomes the desktop's recording device for
        // this program; a failure to store it is only traced.
        if (system_.writeRecordingDevice && !system_.writeRecordingDevice(choice.audioDevice)) {
            Trace("settings: the recording device cannot be stored");
        }
    }
    return result;
}

}  // namespace zo
