/*
 * Maps tool buttons to skin names and back through one table indexed by the enum's value.
 */
#include <array>

#include "app/view/AppView.h"

namespace zo {

namespace {

// The order must follow ToolButton's members, since a button's value is its index here.
constexpr std::array<std::string_view, kToolButtonCount> kButtonNames = {
    "lip",  "sound", "preview", "camera", "eye",      "exit", "hotkey",
    "mana", "set",   "new",     "@1my",   "@1avatar", "help", "face"};

}  // namespace

std::string_view ToolButtonName(ToolButton button) {
    return kButtonNames[static_cast<std::size_t>(button)];
}

bool ToolButtonByName(std::string_view name, ToolButton& button) {
    for (std::size_t i = 0; i < kButtonNames.size(); ++i) {
        if (kButtonNames[i] == name) {
            button = static_cast<ToolButton>(i);
            return true;
        }
    }
    return false;
}

}  // namespace zo
