#include "voice/EmotionList.h"

#include <cstdlib>

#include "platform/profile/AtomicFile.h"
#include "platform/profile/IniDocument.h"
#include "platform/profile/Profile.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

constexpr unsigned kSectionNamesBytes = 4096;
constexpr unsigned kEmoticonBytes = 260;
constexpr unsigned kNumberBytes = 10;

// A value as the profile calls give it into a buffer of `size` characters:
// the default when the key is missing, cut to size - 1 characters.
std::string ReadValue(const IniDocument& ini, const std::string& section, const char* key,
                      const char* defaultValue, unsigned size) {
    std::string value = ini.Value(section, key).value_or(defaultValue);
    if (value.size() > size - 1) {
        value.resize(size - 1);
    }
    return value;
}

std::int32_t ReadNumber(const IniDocument& ini, const std::string& section, const char* key) {
    const std::string text = ReadValue(ini, section, key, "-1", kNumberBytes);
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

bool EmotionList::Append(std::string emoticon, std::string script) {
    if (size() >= kCapacity) {
        return false;
    }
    EmotionEntry entry;
    entry.name = std::to_string(size());
    entry.emoticon = std::move(emoticon);
    entry.script = std::move(script);
    entries_.push_back(std::move(entry));
    return true;
}

void ReadEmotionIni(const std::string& iniPath, bool withKeys, EmotionList& list) {
    std::string names(kSectionNamesBytes, '\0');
    const unsigned length =
        GetPrivateProfileSectionNames(names.data(), kSectionNamesBytes, iniPath);
    if (length == 0 || names[0] == '\0') {
        return;
    }
    // A list cut at the end of the buffer may end in part of a name: that
    // name is not taken for a script.
    const bool cut = length == kSectionNamesBytes - 2;
    // The file is read once for all its sections' values.
    std::string text;
    if (ReadWholeFile(iniPath, text) != FileReadResult::Ok) {
        return;
    }
    const IniDocument ini = IniDocument::Parse(text);
    list.Clear();
    std::size_t at = 0;
    while (at < length && names[at] != '\0') {
        const std::string section(names.c_str() + at);
        at += section.size() + 1;
        if (cut && at > length) {
            break;
        }
        if (!list.Append(ReadValue(ini, section, "emoticon", "", kEmoticonBytes), section)) {
            Trace("Emotions: " + iniPath + " has more sections than the list holds");
            break;
        }
        EmotionEntry& entry = list.entries().back();
        if (withKeys) {
            entry.modifiers = ReadNumber(ini, section, "modi");
            entry.virtualKey = ReadNumber(ini, section, "vkey");
        }
        entry.enabled = entry.modifiers != -1 && entry.virtualKey != -1 ? 1 : 0;
    }
}

}  // namespace zo
