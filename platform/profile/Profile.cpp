#include "platform/profile/Profile.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/profile/AtomicFile.h"
#include "platform/profile/FileLock.h"
#include "platform/profile/IniDocument.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

IniDocument LoadDocument(const std::string& path) {
    std::string text;
    if (ReadWholeFile(path, text) != FileReadResult::Ok) {
        return IniDocument();
    }
    return IniDocument::Parse(text);
}

unsigned CopyText(std::string_view text, char* buffer, unsigned size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    size_t count = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = '\0';
    return static_cast<unsigned>(count);
}

// Each name followed by NUL, the list ended by one more NUL. A list that does not fit
// keeps the names that fit whole, then as much of the next name as leaves room for the
// two closing NULs.
unsigned CopyNameList(const std::vector<std::string>& names, char* buffer, unsigned size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t used = 0;
    for (const std::string& name : names) {
        if (used + name.size() + 1 > size - 1) {
            // `used` may already reach size - 1 when the names before this one fit exactly.
            if (used < size - 2) {
                std::copy_n(name.data(), size - 2 - used, buffer + used);
            }
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::copy(name.begin(), name.end(), buffer + used);
        used += name.size();
        buffer[used++] = '\0';
    }
    buffer[used] = '\0';
    if (used == 0) {
        buffer[1] = '\0';
    }
    return static_cast<unsigned>(used);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

bool StorableSection(std::string_view section) {
    return !section.empty() && !HasLineBreak(section) && section.find(']') == section.npos;
}

bool StorableKey(std::string_view key) {
    return !key.empty() && !HasLineBreak(key) && key.find('=') == key.npos && key.front() != '[' &&
           key.front() != ';' && key.front() != '#';
}

std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, unsigned size, const std::string& path) {
    IniDocument document = LoadDocument(path);
    if (section == nullptr) {
        return CopyNameList(document.SectionNames(), buffer, size);
    }
    std::string_view sectionName = TrimBlanks(section);
    if (key == nullptr) {
        return CopyNameList(document.KeyNames(sectionName), buffer, size);
    }
    if (std::optional<std::string> value = document.Value(sectionName, TrimBlanks(key))) {
        return CopyText(*value, buffer, size);
    }
    std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) {
        fallback.remove_suffix(1);
    }
    return CopyText(fallback, buffer, size);
}

unsigned GetPrivateProfileSectionNames(char* buffer, unsigned size, const std::string& path) {
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, path);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                         const std::string& path) {
    if (section == nullptr || key == nullptr) {
        return defaultValue;
    }
    std::optional<std::string> value =
        LoadDocument(path).Value(TrimBlanks(section), TrimBlanks(key));
    if (!value) {
        return defaultValue;
    }
    std::string_view text = TrimBlanks(*value);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Accumulate in 64 bits and clamp, so that a long run of digits cannot overflow.
    long long magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = std::min(magnitude * 10 + (c - '0'), 1LL << 32);
    }
    long long result = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<long long>(result, INT32_MIN, INT32_MAX));
}

int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const std::string& path) {
    std::string_view sectionName = section != nullptr ? TrimBlanks(section) : std::string_view();
    std::string_view keyName = key != nullptr ? TrimBlanks(key) : std::string_view();
    if (!StorableSection(sectionName) || (key != nullptr && !StorableKey(keyName)) ||
        (value != nullptr && HasLineBreak(value))) {
        Trace("WritePrivateProfileString: a name or value cannot be stored in " + path);
        return 0;
    }

    // Writers go one at a time, from any thread of any process, so that two changes
    // to one file made at once both survive. The threads of this process also queue
    // on a mutex, which keeps them apart when the folder cannot take a lock file.
    std::lock_guard threads(WriteMutex());
    const FileLock processes(path + ".lock");
    std::string text;
    FileReadResult read = ReadWholeFile(path, text);
    if (read == FileReadResult::Failed) {
        // Writing now would replace a file whose content we never saw.
        Trace("WritePrivateProfileString: cannot read " + path);
        return 0;
    }
    IniDocument document = IniDocument::Parse(text);
    bool changed = true;
    if (key == nullptr) {
        changed = document.DeleteSection(sectionName);
    } else if (value == nullptr) {
        changed = document.DeleteKey(sectionName, keyName);
    } else {
        document.SetValue(sectionName, keyName, value);
    }
    if (!changed) {
        return 1;
    }
    return WriteFileAtomically(path, document.Serialize()) ? 1 : 0;
}

}  // namespace zo
