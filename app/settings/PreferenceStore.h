#pragma once

#include <string>
#include <string_view>

namespace zo {

// The per-user preferences: section "Preference" of the Skype account's
// "pref.ini". One store per process, owned by the main window.
//
// The store has no path until Skype names its user; then the path is the user
// folder's "pref.ini" and writing is enabled. A log-out disables writing (the
// path stays), so toggles made while no user is known change the running state
// only. Reads go to the current path and never fail: a missing or unreadable
// file, or a missing key, gives the caller's default. Writes are atomic (the
// profile layer replaces the file whole), so a full disk or a read-only file
// makes a write fail with nothing already stored lost.
class PreferenceStore {
public:
    static constexpr const char* kSection = "Preference";
    // Texts longer than this are cut when read.
    static constexpr unsigned kTextLimit = 1023;

    void SetPath(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }
    void SetWritingEnabled(bool enabled) { writingEnabled_ = enabled; }
    bool writingEnabled() const { return writingEnabled_; }

    std::string ReadText(const char* key, std::string_view defaultValue) const;
    // 1 when the stored text is "1", 0 when it is "0", else the default.
    int ReadFlag(const char* key, int defaultValue) const;
    // 1 when written; 0 while writing is disabled or when the file cannot be
    // written.
    int WriteText(const char* key, std::string_view text) const;
    int WriteInt(const char* key, int value) const;

private:
    std::string path_;
    bool writingEnabled_ = false;
};

// Key names.
inline constexpr const char* kPrefLastFace = "LastVXMFile";
inline constexpr const char* kPrefMouseTracking = "MouseTracking";
inline constexpr const char* kPrefSoundEffect = "SoundEffect";
inline constexpr const char* kPrefLipSync = "RTSync";
inline constexpr const char* kPrefUseVCamera = "UseVCamera";
inline constexpr const char* kPrefVideoDevice = "VideoDevice";
inline constexpr const char* kPrefAudioDevice = "AudioDevice";
inline constexpr const char* kPrefCallInAvatarMode = "CallInAvatarMode";
inline constexpr const char* kPrefPreviewX = "PreviewWndX";
inline constexpr const char* kPrefPreviewY = "PreviewWndY";
inline constexpr const char* kPrefImportDir = "ImportVXMDir";

}  // namespace zo
