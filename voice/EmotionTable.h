#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread/Message.h"

namespace zo {

// One emotion script and what triggers it: an emoticon in chat text, or a
// global hot key.
struct EmotionEntry {
    static constexpr std::uint16_t kNoHotKey = 0xFFFF;

    std::string name;                    // the entry's index as decimal text
    std::string emoticon;                // the chat text that plays the script
    std::string script;                  // the script's file name in the "vxs" folder
    std::int32_t enabled = 0;            // 1 while the hot key is meant to be registered
    std::uint16_t hotKeyId = kNoHotKey;  // the global atom of the registered key; 0 after a
                                         // failed registration, kNoHotKey when none
    std::int32_t modifiers = -1;         // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4; -1 none set
    std::int32_t virtualKey = -1;        // -1 none set
};

// A list of at most 4096 entries; lastIndex() is -1 while it is empty.
class EmotionList {
public:
    static constexpr int kCapacity = 4096;

    const std::vector<EmotionEntry>& entries() const { return entries_; }
    std::vector<EmotionEntry>& entries() { return entries_; }
    int lastIndex() const { return static_cast<int>(entries_.size()) - 1; }
    int size() const { return static_cast<int>(entries_.size()); }
    void Clear() { entries_.clear(); }
    // Appends an entry named by its index; false (nothing added) when full.
    bool Append(std::string emoticon, std::string script);

private:
    std::vector<EmotionEntry> entries_;
};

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
    static constexpr std::size_t kSectionNamesBytes = 4096;
    static constexpr unsigned kEmoticonBytes = 260;
    static constexpr unsigned kNumberBytes = 10;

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
    void LoadList(EmotionList& list, const std::string& iniPath, bool withKeys);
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
