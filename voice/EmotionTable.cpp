/*
 * Keeps two emotion lists: the emoticon list, searched by substring to pick a script for chat
 * text, and the hot-key list, which maps global hot keys to scripts. Each hot key is registered
 * under a global atom named after its combination, so every registration pairs an atom add with a
 * delete. LoadHotKeys drops all registrations, reads the INI file and registers what it can,
 * storing the path and window that SetHotKey later uses. SetHotKey changes one entry, its
 * registration and its INI section together.
 */
#include "voice/EmotionTable.h"

#include <strings.h>

#include <cstdio>

#include "platform/profile/Profile.h"
#include "platform/shell/hotkeys/GlobalAtoms.h"
#include "platform/shell/hotkeys/HotKeys.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// Modifier bits as stored in an entry's modifiers field; HotKeyText tests them in Ctrl, Shift, Alt
// order.
constexpr std::uint32_t kModAlt = 1;
constexpr std::uint32_t kModControl = 2;
constexpr std::uint32_t kModShift = 4;

struct BuiltIn {
    const char* emoticon;
    const char* script;
};
// Order matters: FindScriptForText takes the first entry that matches, so ":)" at index 0 wins
// over "]:)" at index 14.
constexpr BuiltIn kBuiltIns[] = {
    {":)", "_skype_01.vxs"},     {":(", "_skype_02.vxs"},      {":D", "_skype_03.vxs"},
    {"8)", "_skype_04.vxs"},     {":O", "_skype_05.vxs"},      {";)", "_skype_06.vxs"},
    {";(", "_skype_07.vxs"},     {":|", "_skype_08.vxs"},      {":*", "_skype_09.vxs"},
    {":P", "_skype_10.vxs"},     {"(blush)", "_skype_11.vxs"}, {":^)", "_skype_12.vxs"},
    {"|-)", "_skype_13.vxs"},    {"(|-(", "_skype_14.vxs"},    {"]:)", "_skype_15.vxs"},
    {"(talk)", "_skype_16.vxs"}, {"(yawn)", "_skype_17.vxs"},  {"(puke)", "_skype_18.vxs"},
    {"(doh)", "_skype_19.vxs"},  {":@", "_skype_20.vxs"},      {"(wasntme)", "_skype_21.vxs"},
    {":S", "_skype_22.vxs"},     {"(mm)", "_skype_23.vxs"},    {"8-|", "_skype_24.vxs"},
    {":x", "_skype_25.vxs"},
};

// Script names compare letter case aside; the length test comes first, so strncasecmp never reads
// past the shorter name.
bool SameScript(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Both 0 (a failed registration) and kNoHotKey (never registered) mean there is no registration to
// undo.
bool Registered(const EmotionEntry& entry) {
    return entry.hotKeyId != EmotionEntry::kNoHotKey && entry.hotKeyId != 0;
}

}  // namespace

std::string HotKeyAtomName(std::int32_t modifiers, std::int32_t virtualKey) {
    // Modifiers fill the upper 16 bits and the key only the lower 16: modifiers 2 with key 0x12345
    // give 0x00022345, and the key's high bits are dropped.
    const std::uint32_t value = static_cast<std::uint32_t>(modifiers) << 16 |
                                (static_cast<std::uint32_t>(virtualKey) & 0xFFFF);
    char name[64];
    std::snprintf(name, sizeof name, "D24718C5-51C3-40AB-8A3D-2695EC024F36-%08X", value);
    return name;
}

void EmotionTables::BuildDefaults() {
    emoticons_.Clear();
    for (const BuiltIn& row : kBuiltIns) {
        emoticons_.Append(row.emoticon, row.script);
    }
}

void EmotionTables::LoadEmoticons(const std::string& iniPath) {
    ReadEmotionIni(iniPath, false, emoticons_);
}

void EmotionTables::LoadHotKeys(const std::string& iniPath, WindowHandle window) {
    UnregisterAll(window);
    hotKeyIniPath_ = iniPath;
    window_ = window;
    ReadEmotionIni(iniPath, true, hotKeys_);
    for (EmotionEntry& entry : hotKeys_.entries()) {
        // Entries with 0 in either value stay in the list but are not registered.
        if (entry.enabled != 0 && entry.modifiers != 0 && entry.virtualKey != 0) {
            entry.hotKeyId = Register(entry.modifiers, entry.virtualKey);
        }
    }
}

std::uint16_t EmotionTables::Register(std::int32_t modifiers, std::int32_t virtualKey) const {
    const std::string name = HotKeyAtomName(modifiers, virtualKey);
    // Adding finds a name that is already there and counts this use, which the
    // delete on unregistering gives back.
    std::uint16_t atom = GlobalAddAtom(name);
    // When adding fails, an atom of that name already present is looked up instead; 0 from both
    // gives id 0.
    if (atom == 0) {
        atom = GlobalFindAtom(name);
    }
    if ((modifiers == 0 && virtualKey == 0) || atom == 0) {
        return 0;
    }
    if (!RegisterHotKey(window_, atom, static_cast<std::uint32_t>(modifiers),
                        static_cast<std::uint32_t>(virtualKey))) {
        Trace("Emotions: the hot key " + name + " belongs to another program");
        // A refused registration gives back the atom use taken above.
        GlobalDeleteAtom(atom);
        return 0;
    }
    return atom;
}

void EmotionTables::Unregister(EmotionEntry& entry) const {
    // Uses the stored window_, unlike UnregisterAll, which uses the window it is given; SetHotKey
    // resets the entry's fields itself afterwards.
    UnregisterHotKey(window_, entry.hotKeyId);
    GlobalDeleteAtom(entry.hotKeyId);
}

void EmotionTables::UnregisterAll(WindowHandle window) {
    for (EmotionEntry& entry : hotKeys_.entries()) {
        if (!Registered(entry)) {
            continue;
        }
        UnregisterHotKey(window, entry.hotKeyId);
        GlobalDeleteAtom(entry.hotKeyId);
        // Resetting to the unset values makes Registered false, so a second UnregisterAll skips
        // the entry instead of deleting its atom twice.
        entry.enabled = 0;
        entry.hotKeyId = EmotionEntry::kNoHotKey;
        entry.modifiers = -1;
        entry.virtualKey = -1;
    }
}

std::string EmotionTables::FindScriptForText(std::string_view text) const {
    for (const EmotionEntry& entry : emoticons_.entries()) {
        // A plain case-sensitive substring search; an empty emoticon would be found in every text,
        // hence the empty test.
        if (!entry.emoticon.empty() && text.find(entry.emoticon) != std::string_view::npos) {
            return entry.script;
        }
    }
    return {};
}

std::string EmotionTables::FindScriptForHotKey(std::uint16_t hotKeyId) const {
    for (const EmotionEntry& entry : hotKeys_.entries()) {
        if (Registered(entry) && entry.hotKeyId == hotKeyId) {
            return entry.script;
        }
    }
    return {};
}

EmotionEntry* EmotionTables::FindHotKeyEntry(std::string_view script) {
    for (EmotionEntry& entry : hotKeys_.entries()) {
        if (SameScript(entry.script, script)) {
            return &entry;
        }
    }
    return nullptr;
}

const EmotionEntry* EmotionTables::FindHotKeyEntry(std::string_view script) const {
    return const_cast<EmotionTables*>(this)->FindHotKeyEntry(script);
}

bool EmotionTables::SetHotKey(std::string_view script, std::int32_t modifiers,
                              std::int32_t virtualKey) {
    EmotionEntry* entry = FindHotKeyEntry(script);
    // Only a real combination can be taken: unset (-1) values are shared by
    // every unbound script.
    const bool combination =
        modifiers != 0 && virtualKey != 0 && modifiers != -1 && virtualKey != -1;
    if (combination) {
        for (const EmotionEntry& other : hotKeys_.entries()) {
            // An entry may keep its own combination; any other entry holding the same pair stops
            // the call before anything changes.
            if (&other != entry && other.modifiers == modifiers && other.virtualKey == virtualKey) {
                return false;
            }
        }
    }
    if (entry == nullptr) {
        // A new script is appended only while the hot-key list is shorter than the emoticon list,
        // and Append refuses at 4096 entries.
        if (hotKeys_.size() >= emoticons_.size() || !hotKeys_.Append("", std::string(script))) {
            return false;
        }
        entry = &hotKeys_.entries().back();
    }
    if (Registered(*entry)) {
        Unregister(*entry);
    }
    bool registered = true;
    // Either value at -1 means unbound: the entry is disabled, nothing is registered, and the call
    // succeeds.
    if (modifiers == -1 || virtualKey == -1) {
        entry->enabled = 0;
        entry->hotKeyId = EmotionEntry::kNoHotKey;
    } else {
        entry->enabled = 1;
        entry->hotKeyId = Register(modifiers, virtualKey);
        registered = entry->hotKeyId != 0;
    }
    entry->modifiers = modifiers;
    entry->virtualKey = virtualKey;
    // Both values are written even when registration failed, so the next LoadHotKeys reads the
    // entry as enabled and tries to register it again.
    if (!hotKeyIniPath_.empty()) {
        WritePrivateProfileString(entry->script.c_str(), "vkey", std::to_string(virtualKey).c_str(),
                                  hotKeyIniPath_);
        WritePrivateProfileString(entry->script.c_str(), "modi", std::to_string(modifiers).c_str(),
                                  hotKeyIniPath_);
    }
    return registered;
}

std::string EmotionTables::HotKeyText(std::string_view script) const {
    const EmotionEntry* entry = FindHotKeyEntry(script);
    if (entry == nullptr || entry->modifiers == -1 || entry->virtualKey == -1) {
        return {};
    }
    const auto modifiers = static_cast<std::uint32_t>(entry->modifiers);
    std::string text;
    if (modifiers & kModControl) {
        text += "Ctrl + ";
    }
    if (modifiers & kModShift) {
        text += "Shift + ";
    }
    if (modifiers & kModAlt) {
        text += "Alt + ";
    }
    // The key code is appended as one character, so 65 shows as " A "; modifiers with key 0 give,
    // for example, "Ctrl + ".
    if (entry->virtualKey != 0) {
        text += ' ';
        text += static_cast<char>(entry->virtualKey);
        text += ' ';
    }
    return text;
}

}  // namespace zo
