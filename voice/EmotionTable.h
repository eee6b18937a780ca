#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread/Message.h"
#include "voice/EmotionList.h"

namespace zo {

// The atom name of a key combination:
// "D24718C5-51C3-40AB-8A3D-2695EC024F36-" and (modifiers << 16 | key) in 8
// upper-case hexadecimal digits.
std::string HotKeyAtomName(std::int32_t modifiers, std::int32_t virtualKey);

// The emoticon list (for chat text) and the hot-key list (for global hot keys)
// with everything that fills, changes and searches them. The hot-key list,
// its registrations and "hotkey.ini" change together, through SetHotKey.
//
// Threads: the main window's thread only. Hot-key messages reach the window
// given to LoadHotKeys through its queue.
class EmotionTables {
public:
    // The 25 built-in emoticons, "_skype_01.vxs" to "_skype_25.vxs".
    void BuildDefaults();
    // Replaces the emoticon list with the sections of "emotion.ini" (section =
    // script, key "emoticon"); a file with no section leaves it as it was.
    void LoadEmoticons(const std::string& iniPath);
    // Unregisters the hot keys, reads "hotkey.ini" (section = script, keys
    // "emoticon", "modi", "vkey") into the hot-key list and registers every
    // entry with both values set and non-zero on the window. The path and the
    // window are kept for SetHotKey.
    void LoadHotKeys(const std::string& iniPath, WindowHandle window);

    // The script of the first emoticon-list entry whose emoticon occurs in the
    // text, in list order; empty when none does. Entries without an emoticon
    // never match.
    std::string FindScriptForText(std::string_view text) const;
    // The script of the hot-key entry registered under that id; empty if none.
    std::string FindScriptForHotKey(std::uint16_t hotKeyId) const;

    // Binds the script (found letter case aside, else appended while the
    // hot-key list is shorter than the emoticon list) to the combination, or
    // clears its binding when either value is -1, and writes "modi" and "vkey"
    // to its section of "hotkey.ini". Fails, changing nothing, when another
    // entry holds the same combination or there is no room. When the
    // combination cannot be registered (another program holds it) the values
    // are still stored and written, the entry gets id 0, and the result is false.
    bool SetHotKey(std::string_view script, std::int32_t modifiers, std::int32_t virtualKey);
    // The settings page's text of the script's combination ("Ctrl + ",
    // "Shift + ", "Alt + ", then " X " for key X); empty when unset or unknown.
    std::string HotKeyText(std::string_view script) const;
    // Unregisters every registered hot key of the list and deletes its atom;
    // those entries become unset.
    void UnregisterAll(WindowHandle window);

    const EmotionList& emoticons() const { return emoticons_; }
    const EmotionList& hotKeys() const { return hotKeys_; }

private:
    std::uint16_t Register(std::int32_t modifiers, std::int32_t virtualKey) const;
    void Unregister(EmotionEntry& entry) const;
    EmotionEntry* FindHotKeyEntry(std::string_view script);
    const EmotionEntry* FindHotKeyEntry(std::string_view script) const;

    EmotionList emoticons_;
    EmotionList hotKeys_;
    std::string hotKeyIniPath_;
    WindowHandle window_;
};

}  // namespace zo
