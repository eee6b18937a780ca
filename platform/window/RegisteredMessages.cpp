/*
 * Hands out message numbers for names from one process-wide table under a mutex, counting up from
 * 0xC000 in order of first registration.
 */
#include "platform/window/RegisteredMessages.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/trace/Trace.h"

namespace zo {

namespace {

constexpr std::uint32_t kFirstRegistered = 0xC000;
constexpr std::uint32_t kLastRegistered = 0xFFFF;

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

}  // namespace

std::uint32_t RegisterWindowMessage(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    // Registered names stay for the life of the process, as their numbers may
    // be in any queue.
    static std::mutex mutex;
    // The map is never deleted, so calls made while the process exits still find it.
    static auto* numbers = new std::unordered_map<std::string, std::uint32_t>;
    static std::uint32_t next = kFirstRegistered;

    std::lock_guard lock(mutex);
    auto [entry, added] = numbers->try_emplace(Folded(name), 0);
    if (added) {
        // Once all 16384 numbers are taken, the new entry is removed again. The name stays
        // unregistered, and every later attempt also returns 0.
        if (next > kLastRegistered) {
            numbers->erase(entry);
            Trace("RegisterWindowMessage: no message number left for \"" + std::string(name) +
                  "\"");
            return 0;
        }
        entry->second = next++;
    }
    return entry->second;
}

}  // namespace zo
