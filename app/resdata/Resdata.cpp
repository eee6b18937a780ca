// The resource module resdata.so: the texts, the tray menu and the icons the
// application shows, by their numbers. The program asks this module first
// (see platform/resource/ResourceModule.h).

#include "ResdataIcons.h"
#include "platform/resource/ResourceModule.h"

// C linkage keeps the exported names unmangled, and default visibility keeps them exported even in
// a build with hidden symbols, so the program can look them up by these names.
#define ZO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each item is a command number and its label; the item with command 0 and label "-" is the
// separator, which the tests skip when they list commands.
const zo::ZoResMenuItem kTrayMenu[] = {
    {40001, "Open VX4Skype"},
    {40002, "Settings..."},
    {0, "-"},
    {40004, "Quit"},
};

}  // namespace

// A known number gives a static string that lives as long as the module; any other number gives
// null, which the tests see as a missing text (157 loads as 0).
ZO_EXPORT const char* ZoResString(unsigned id) {
    switch (id) {
        case 104:
            // Where "new" leads when the face editor is not installed.
            return "help/VX4Skype.html";
        case 106:
            return "This file is not a face VX4Skype can show. The face you had stays.";
        case 109:
            return "The face could not be added to your faces. Nothing was changed.";
        case 114:
            return "Skype did not allow VX4Skype to connect. To use VX4Skype, allow it in "
                   "Skype (Tools > Options > Privacy > Manage other programs' access to "
                   "Skype), then start VX4Skype again.";
        case 119:
            return "VX4Skype";
        case 125:
            return "This Skype is too old for VX4Skype. Please install Skype 2.0 or later, "
                   "then start VX4Skype again.";
        case 126:
            return "help/VX4Skype.html";
        case 128:
            return "A part VX4Skype needs is missing or cannot be used (the face view or the "
                   "sound devices), so VX4Skype has to close. Installing it again usually "
                   "helps.";
        case 147:
            return "help/banner.html";
        case 149:
            return "Show this face in your calls from now on?";
        case 150:
            return "Skype is not running or nobody is logged in. VX4Skype connects as soon "
                   "as Skype is ready.";
        case 151:
            return "Skype is not available just now (busy or logged out). VX4Skype connects "
                   "again when it is back.";
        case 152:
            return "Skype asks whether VX4Skype may use it: please choose \"Allow\" in Skype.";
        case 153:
            return "Connected to Skype";
        case 154:
            return "Not connected to Skype";
        case 155:
            return "There is news about VX4Skype. Read it now?";
        case 156:
            // No notice service is asked unless an address is set here.
            return "";
        default:
            return nullptr;
    }
}

// size is written only for a known number and left untouched otherwise, so a caller must check the
// returned pointer before reading it.
ZO_EXPORT const unsigned char* ZoResIcon(unsigned id, unsigned* size) {
    switch (id) {
        case 102:
            *size = sizeof zo::resdata::kIcon102;
            // sizeof on the array itself gives its whole byte count, which the tests expect to
            // exceed 100 for both icons.
            return zo::resdata::kIcon102;
        case 105:
            *size = sizeof zo::resdata::kIcon105;
            return zo::resdata::kIcon105;
        default:
            return nullptr;
    }
}

// Only menu number 104, the tray menu, exists; count is left untouched for any other number.
ZO_EXPORT const zo::ZoResMenuItem* ZoResMenu(unsigned id, unsigned* count) {
    if (id != 104) {
        return nullptr;
    }
    *count = sizeof kTrayMenu / sizeof kTrayMenu[0];
    // count is 4 here, separator included.
    return kTrayMenu;
}
