/*
 * Backs HeadlessView: each AppView call stores its arguments or bumps a counter, and message boxes
 * and modal dialogs return at once with answers set beforehand. The view's only outgoing event is
 * kPreviewClosedMessage, sent from ClosePreviewByUser to the last controller handle it was given.
 */
#include "app/view/HeadlessView.h"

#include <charconv>

#include "platform/trace/Trace.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SplitString.h"

namespace zo {

namespace {

// True only when the whole non-empty text is one decimal int, so "x", "6=7" or any trailing
// character fails; a leading '-' is accepted.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && !text.empty();
}

}  // namespace

// Parses every pair into a local map and merges it into answers_ only once all are valid, so a
// malformed list changes nothing. Empty pieces, such as a trailing comma, are skipped. A repeated
// id keeps its last answer, and ids not named keep their earlier answers.
bool HeadlessView::SetMessageBoxAnswers(const std::string& answers) {
    std::map<int, int> parsed;
    for (const std::string& pair : SplitString(answers, ",", 0)) {
        if (pair.empty()) {
            continue;
        }
        const auto parts = SplitString(pair, "=", 1);
        int id = 0;
        int answer = 0;
        if (parts.size() != 2 || !ParseInt(parts[0], id) || !ParseInt(parts[1], answer)) {
            return false;
        }
        parsed[id] = answer;
    }
    for (const auto& [id, answer] : parsed) {
        answers_[id] = answer;
    }
    return true;
}

void HeadlessView::SetDisplay(int cursorX, int cursorY, int width, int height) {
    hasDisplay_ = true;
    cursorX_ = cursorX;
    cursorY_ = cursorY;
    desktopWidth_ = width;
    desktopHeight_ = height;
}

// Clears the flag before sending, so the controller already sees PreviewExists() false while it
// handles the message; a second call sends nothing.
void HeadlessView::ClosePreviewByUser() {
    if (previewExists_) {
        previewExists_ = false;
        SendMessage(controller_, kPreviewClosedMessage, 0, 0);
    }
}

bool HeadlessView::CreateMainWindow(WindowHandle controller, const std::string&) {
    controller_ = controller;
    return true;
}

void HeadlessView::MainWindowShown(bool visible, bool minimized) {
    mainVisible_ = visible && !minimized;
    Trace(std::string("view: main window ") + (mainVisible_ ? "shown" : "hidden"));
}

void HeadlessView::SetTitle(const std::string& title) {
    title_ = title;
}

void HeadlessView::SetButtonEnabled(ToolButton button, bool enabled) {
    enabled_[Index(button)] = enabled;
}

void HeadlessView::SetButtonSelected(ToolButton button, bool selected) {
    selected_[Index(button)] = selected;
}

void HeadlessView::SetEmotionList(const std::string& folder, const std::string&) {
    emotionFolder_ = folder;
}

void HeadlessView::SetFaceList(const std::string& folder, const std::string&) {
    faceFolder_ = folder;
    // Pointing the list at a folder counts as a refresh too, so faceListRefreshes() counts both
    // this and RefreshFaceList.
    ++faceListRefreshes_;
}

int HeadlessView::MessageBox(int stringId, const std::string& text, int style) {
    // Only the low four style bits choose the button set: MB_YESNO | MB_ICONWARNING (0x34) masks
    // to 4 and defaults to IDNO. A configured answer replaces the default whatever the style.
    int answer = (style & 0xF) == MB_YESNO ? IDNO : IDOK;
    if (auto found = answers_.find(stringId); found != answers_.end()) {
        answer = found->second;
    }
    messageBoxes_.push_back({stringId, text, style, answer});
    Trace("view: message box " + std::to_string(stringId) + " \"" + text + "\" -> " +
          std::to_string(answer));
    return answer;
}

bool HeadlessView::CreateTrayIcon(WindowHandle controller, const std::string& tooltip) {
    controller_ = controller;
    trayCreated_ = true;
    trayTooltip_ = tooltip;
    return true;
}

void HeadlessView::ShowTrayBalloon(const std::string& text, const std::string& title, int iconKind,
                                   int seconds) {
    balloons_.push_back({text, title, iconKind, seconds});
    Trace("view: balloon \"" + text + "\"");
}

void HeadlessView::OpenPreview(WindowHandle controller, const PreferenceStore&) {
    controller_ = controller;
    previewExists_ = true;
    ++previewOpened_;
}

// Records the run and returns the configured result without marking the dialog open or running
// messages; unless set, Settings and HotKeys give 1 and the other two IDCANCEL.
int HeadlessView::RunDialog(ModalDialog dialog) {
    dialogsRun_.push_back(dialog);
    return dialogResults_[Index(dialog)];
}

int HeadlessView::RunSettings(SettingsChoice& choice) {
    const int result = RunDialog(ModalDialog::Settings);
    if (settingsEditor_) {
        // Runs whatever the result was.
        settingsEditor_(choice);
    }
    return result;
}

int HeadlessView::RunHotKeys(const std::string&, const std::string&, HotKeyEditor&) {
    return RunDialog(ModalDialog::HotKeys);
}

int HeadlessView::RunFaceManager(const std::string&, const std::string&, const PreferenceStore&,
                                 bool& changed) {
    changed = faceManagerChanged_;
    return RunDialog(ModalDialog::FaceManager);
}

int HeadlessView::RunAvatarPicker(const std::vector<std::string>& folders,
                                  const std::string& userFacesFolder) {
    pickerFolders_ = folders;
    pickerUserFaces_ = userFacesFolder;
    return RunDialog(ModalDialog::AvatarPicker);
}

void HeadlessView::EndDialog(ModalDialog dialog, int) {
    open_[Index(dialog)] = false;
}

// Writes the stored values, zero until SetDisplay, even when it returns false.
bool HeadlessView::CursorPosition(int& x, int& y) const {
    x = cursorX_;
    y = cursorY_;
    return hasDisplay_;
}

bool HeadlessView::DesktopSize(int& width, int& height) const {
    width = desktopWidth_;
    height = desktopHeight_;
    return hasDisplay_;
}

}  // namespace zo
