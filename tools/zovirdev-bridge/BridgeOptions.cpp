/*
 * Turns the bridge's argument list into BridgeOptions, starting from the struct's defaults and
 * applying options left to right, so a repeated option keeps its last value. Options that take a
 * value are checked for one before anything is consumed, and the size accepts exactly two
 * spellings. Any refusal returns nullopt with a one-line reason in error, which is left untouched
 * on success; turning off both outputs is refused only after every option has parsed.
 */
#include "tools/zovirdev-bridge/BridgeOptions.h"

namespace zo::bridge {

std::optional<BridgeOptions> ParseBridgeOptions(const std::vector<std::string>& arguments,
                                                std::string* error) {
    BridgeOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool takesValue =
            option == "--module" || option == "--v4l2-device" || option == "--v4l2-size";
        // "--module" as the last argument gives "--module needs a value".
        if (takesValue && i + 1 >= arguments.size()) {
            *error = option + " needs a value";
            return std::nullopt;
        }
        if (option == "--module") {
            options.modulePath = arguments[++i];
        } else if (option == "--v4l2-device") {
            options.v4l2Device = arguments[++i];
        } else if (option == "--v4l2-size") {
            const std::string& value = arguments[++i];
            // Compared as whole strings with no number parsing, so "320X240" or " 320x240" is
            // refused.
            if (value == "320x240") {
                options.v4l2Size = {320, 240};
            } else if (value == "640x480") {
                options.v4l2Size = {640, 480};
            } else {
                *error = "--v4l2-size takes 320x240 or 640x480, not \"" + value + "\"";
                return std::nullopt;
            }
        } else if (option == "--no-pipewire") {
            options.pipewire = false;
        } else if (option == "--no-v4l2") {
            options.v4l2 = false;
        } else if (option == "--exit-with-parent") {
            options.exitWithParent = true;
        } else {
            *error = "unknown option \"" + option + "\"";
            return std::nullopt;
        }
    }
    if (!options.pipewire && !options.v4l2) {
        *error = "--no-pipewire and --no-v4l2 leave nothing to publish";
        return std::nullopt;
    }
    return options;
}

}  // namespace zo::bridge
