#pragma once

// For tests: a second X client that presses keys through the XTest extension,
// as a user would, and can hold grabs of its own.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Xlib's macros would take these names from every header that follows.
#undef Bool
#undef True
#undef False
#undef None
#undef Status
#undef Success

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/hotkeys/HotKeys.h"

namespace zo::testing {

class XTestKeyboard {
public:
    explicit XTestKeyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~XTestKeyboard() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool open() const { return display_ != nullptr; }

    // Presses the modifiers (MOD_ flags) and the virtual key, then lets go, in
    // reverse order; returns once the server has taken the events.
    void Press(std::uint32_t modifiers, std::uint32_t virtualKey) {
        std::vector<KeyCode> codes;
        for (const auto& [flag, sym] :
             {std::pair{MOD_CONTROL, XK_Control_L}, std::pair{MOD_ALT, XK_Alt_L},
              std::pair{MOD_SHIFT, XK_Shift_L}}) {
            if (modifiers & flag) {
                codes.push_back(XKeysymToKeycode(display_, sym));
            }
        }
        codes.push_back(XKeysymToKeycode(display_, KeySymOfVirtualKey(virtualKey)));
        for (const KeyCode code : codes) {
            XTestFakeKeyEvent(display_, code, 1, CurrentTime);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            XTestFakeKeyEvent(display_, *it, 0, CurrentTime);
        }
        XSync(display_, 0);
    }

    // Takes the combination on the root window for this client, as another
    // program's hot key would (without lock variants).
    void Grab(std::uint32_t modifiers, std::uint32_t virtualKey) {
        unsigned mask = 0;
        mask |= (modifiers & MOD_CONTROL) ? ControlMask : 0;
        mask |= (modifiers & MOD_ALT) ? Mod1Mask : 0;
        mask |= (modifiers & MOD_SHIFT) ? ShiftMask : 0;
        XGrabKey(display_, XKeysymToKeycode(display_, KeySymOfVirtualKey(virtualKey)), mask,
                 DefaultRootWindow(display_), 1, GrabModeAsync, GrabModeAsync);
        XSync(display_, 0);
    }

private:
    Display* display_;
};

}  // namespace zo::testing
