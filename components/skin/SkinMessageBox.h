#pragma once

// The skinned message box: a text, an icon and the buttons a style asks for,
// drawn in the skin's look; returns the button pressed.

#include <QWidget>
#include <string>

namespace zo {

// Styles: the buttons (low four bits), the icon and the default button, with
// the values the system's callers pass. In a namespace of their own, since
// callers keep their own copies of the few they use.
namespace skinbox {
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;

// Answers: the button pressed.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

}  // namespace skinbox

// Shows the message box modally over `parent` (centred on it, or on the
// screen when null) and returns the button pressed. Escape, or closing the
// window, answers Cancel where the box has it, otherwise No, otherwise OK
// (a box without a way out other than its buttons would trap the user).
// Each button also answers to its key ("Y", "N"...) and Enter presses the
// default button.
//
// `contentPath` names the message box's content file: its [window] gives the
// title and look, and sections named after the buttons ("ok", "cancel",
// "yes", "no", "abort", "retry", "ignore") give their label, tip and key. A
// missing file leaves the skin's own look and English labels.
//
// Threads: the user-interface thread; the window queue keeps being served
// while the box waits (QueueEventLoop.h).
int SkinMessageBox(QWidget* parent, const std::string& contentPath, const std::string& text,
                   unsigned style);

}  // namespace zo
