#include "components/skin/QtPlatform.h"

#include <cstdlib>

namespace zo {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool IsHeadless() {
    return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

bool ChooseQtPlatform() {
    const bool headless = IsHeadless();
    if (!IsSet("QT_QPA_PLATFORM")) {
        // setenv before any thread of Qt exists; nothing else reads it yet.
        setenv("QT_QPA_PLATFORM", headless ? "offscreen" : (IsSet("DISPLAY") ? "xcb" : "wayland"),
               1);
    }
    return headless;
}

}  // namespace zo
