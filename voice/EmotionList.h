#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Fills the list from an emotion INI file ("emotion.ini", "hotkey.ini"): one
// entry per section, in file order, named by its position, the section name
// as script and its "emoticon" value (at most 259 characters); with keys also
// "modi" and "vkey" (decimal, at most 9 characters, default -1). An entry is
// enabled when neither number is -1. The section names are read through a
// buffer of 4096 bytes: sections past it, and a name it cut, are not read. A
// file with no section (or none at all) leaves the list as it was.
void ReadEmotionIni(const std::string& iniPath, bool withKeys, EmotionList& list);

}  // namespace zo
