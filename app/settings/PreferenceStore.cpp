/*
 * Reads and writes the preference section through the profile functions. Each call is guarded by
 * the store's path and writing flag, so an unset path gives defaults and refuses writes.
 */
#include "app/settings/PreferenceStore.h"

#include <string>

#include "platform/profile/Profile.h"

namespace zo {

std::string PreferenceStore::ReadText(const char* key, std::string_view defaultValue) const {
    if (path_.empty()) {
        return std::string(defaultValue);
    }
    // The extra byte holds the terminator, so a read keeps at most kTextLimit, 1023 characters.
    char buffer[kTextLimit + 1];
    // Copied because a string_view need not end in a NUL.
    const std::string fallback(defaultValue);
    GetPrivateProfileString(kSection, key, fallback.c_str(), buffer, sizeof buffer, path_);
    return buffer;
}

int PreferenceStore::ReadFlag(const char* key, int defaultValue) const {
    // With an empty default, a missing key reads as "", which is neither "1" nor "0" and so falls
    // to defaultValue.
    const std::string text = ReadText(key, "");
    if (text == "1") {
        return 1;
    }
    if (text == "0") {
        return 0;
    }
    return defaultValue;
}

int PreferenceStore::WriteText(const char* key, std::string_view text) const {
    if (!writingEnabled_ || path_.empty()) {
        return 0;
    }
    return WritePrivateProfileString(kSection, key, std::string(text).c_str(), path_);
}

int PreferenceStore::WriteInt(const char* key, int value) const {
    return WriteText(key, std::to_string(value));
}

}  // namespace zo
