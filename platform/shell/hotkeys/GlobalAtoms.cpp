/*
 * Keeps case-insensitive names with use counts, each mapped to a 16-bit atom from kFirstGlobalAtom
 * up, shared by a session's processes through the file "atoms" in the session folder. Every call
 * goes through WithTable, which parses the file under a lock, lets the caller change the table,
 * and writes it back only when the caller reports a change; without a session folder a table
 * private to the process is used instead. Format writes the lines Parse reads.
 */
#include "platform/shell/hotkeys/GlobalAtoms.h"

#include <strings.h>

#include <charconv>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/profile/AtomicFile.h"
#include "platform/profile/FileLock.h"
#include "platform/trace/Trace.h"
#include "platform/window/SessionFolder.h"

namespace zo {

namespace {

struct AtomEntry {
    std::uint32_t uses = 0;
    std::string name;
};
using AtomTable = std::map<std::uint16_t, AtomEntry>;

bool SameName(std::string_view a, std::string_view b) {
    // AcceptableName keeps NUL out of every name, so strncasecmp compares all the equal-length
    // bytes.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool AcceptableName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxAtomName &&
           name.find_first_of("\n\r") == std::string_view::npos && name.find('\0') == name.npos;
}

// One "ATOM USES NAME" line per atom, the atom in hexadecimal. Lines that do
// not read so are dropped.
AtomTable Parse(const std::string& text) {
    AtomTable table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(' ');
        // A line needs two spaces; everything after the second is the name, which may itself
        // contain spaces.
        const std::size_t second = first == line.npos ? line.npos : line.find(' ', first + 1);
        if (second == line.npos) {
            continue;
        }
        unsigned atom = 0;
        std::uint32_t uses = 0;
        const char* begin = line.data();
        // The atom is read as hexadecimal and the use count as decimal; zero uses or an atom
        // outside kFirstGlobalAtom..0xFFFF drops the line.
        if (std::from_chars(begin, begin + first, atom, 16).ec != std::errc() ||
            std::from_chars(begin + first + 1, begin + second, uses).ec != std::errc() ||
            atom < kFirstGlobalAtom || atom > 0xFFFF || uses == 0) {
            continue;
        }
        const std::string_view name = std::string_view(line).substr(second + 1);
        if (AcceptableName(name)) {
            // A later line with the same atom replaces the earlier one.
            table[static_cast<std::uint16_t>(atom)] = {uses, std::string(name)};
        }
    }
    return table;
}

std::string Format(const AtomTable& table) {
    std::string text;
    char number[8];
    for (const auto& [atom, entry] : table) {
        const auto end = std::to_chars(number, number + sizeof number, atom, 16).ptr;
        text.append(number, end).append(" ").append(std::to_string(entry.uses));
        text.append(" ").append(entry.name).append("\n");
    }
    return text;
}

AtomTable::iterator FindName(AtomTable& table, std::string_view name) {
    // The map is keyed by atom, so names are searched in atom order; the lowest atom with a
    // matching name is found first.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (SameName(it->second.name, name)) {
            return it;
        }
    }
    return table.end();
}

// Runs `change` on the session's table under its lock and writes the table
// back when `change` says it changed. Returns false when the table cannot be
// read or written.
template <typename Change>
bool WithTable(Change change) {
    static std::mutex mutex;
    // Never destroyed, so it stays usable during static destruction.
    static AtomTable* own = new AtomTable;  // for a process without the session folder
    // The mutex orders the threads of this process; the file lock below orders the processes of
    // the session.
    std::lock_guard guard(mutex);
    const std::string folder = SessionFolder();
    if (folder.empty()) {
        change(*own);
        return true;
    }
    const std::string path = folder + "atoms";
    FileLock lock(path + ".lock");
    std::string text;
    // A lock that is not held counts as a failed read, so the file is never rewritten without it.
    const FileReadResult read = lock.held() ? ReadWholeFile(path, text) : FileReadResult::Failed;
    if (read == FileReadResult::Failed) {
        Trace("Global atoms: the table " + path + " cannot be read");
        return false;
    }
    AtomTable table = Parse(text);
    if (change(table) && !WriteFileAtomically(path, Format(table))) {
        return false;
    }
    return true;
}

}  // namespace

std::uint16_t GlobalAddAtom(std::string_view name) {
    if (!AcceptableName(name)) {
        return 0;
    }
    std::uint16_t atom = 0;
    const bool ok = WithTable([&](AtomTable& table) {
        if (auto it = FindName(table, name); it != table.end()) {
            ++it->second.uses;
            atom = it->first;
            return true;
        }
        // The counter is 32-bit so the loop ends after 0xFFFF, where a 16-bit one would wrap to 0;
        // with every atom taken the lambda returns false and the result is 0.
        for (std::uint32_t candidate = kFirstGlobalAtom; candidate <= 0xFFFF; ++candidate) {
            if (table.count(static_cast<std::uint16_t>(candidate)) == 0) {
                atom = static_cast<std::uint16_t>(candidate);
                table[atom] = {1, std::string(name)};
                return true;
            }
        }
        return false;
    });
    return ok ? atom : 0;
}

std::uint16_t GlobalFindAtom(std::string_view name) {
    if (!AcceptableName(name)) {
        return 0;
    }
    std::uint16_t atom = 0;
    WithTable([&](AtomTable& table) {
        if (auto it = FindName(table, name); it != table.end()) {
            atom = it->first;
        }
        // Returning false means a lookup never rewrites the file.
        return false;
    });
    return atom;
}

bool GlobalDeleteAtom(std::uint16_t atom) {
    bool found = false;
    const bool ok = WithTable([&](AtomTable& table) {
        auto it = table.find(atom);
        if (it == table.end()) {
            return false;
        }
        found = true;
        // Each add raises the count, so a name added twice needs two deletes before its atom is
        // freed for reuse.
        if (--it->second.uses == 0) {
            table.erase(it);
        }
        return true;
    });
    // True only when the atom was in the table and the change was written.
    return ok && found;
}

}  // namespace zo
