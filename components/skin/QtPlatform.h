#pragma once

namespace zo {

// Whether the process has no display to draw on: neither DISPLAY nor
// WAYLAND_DISPLAY is set.
bool IsHeadless();

// Call before the QApplication is made. Without a display, Qt's offscreen
// platform is chosen (unless QT_QPA_PLATFORM already names one), so the
// application runs headless with every window working and nothing drawn;
// with a display, X11 is preferred because the tray, global hot keys and the
// test harness's input all go through the X server. Returns IsHeadless().
bool ChooseQtPlatform();

}  // namespace zo
