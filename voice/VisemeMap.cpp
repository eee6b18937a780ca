/*
 * Implements the process-wide viseme map as a chained hash table of 63 buckets whose nodes come
 * from blocks of ten and return to a free list when cleared. Set and Clear take the lock
 * exclusively, Find and size share it. Load empties the map once the file opens and then calls Set
 * for each parsed line.
 */
#include "voice/VisemeMap.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// The next whitespace-separated word of the line, or an empty view.
std::string_view NextWord(std::string_view& line) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t start = 0;
    // The blanks are those of isspace in the C locale; the view is advanced past the word, so
    // repeated calls walk the line.
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) {
        ++end;
    }
    const std::string_view word = line.substr(start, end - start);
    line.remove_prefix(end);
    return word;
}

// A decimal integer from the start of the word: sign, digits, then anything.
// Values beyond 32 bits are held at the nearest end.
std::int32_t DecimalValue(std::string_view word) {
    const std::string text(word);
    errno = 0;
    // strtoll skips leading blanks, reads an optional sign and digits and stops at the first other
    // character; no digits give 0, and overflow saturates at the long long limits, which the
    // checks below narrow to 32 bits.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

VisemeMap& VisemeMap::Instance() {
    static VisemeMap map;
    return map;
}

int VisemeMap::Lookup(const char* name) {
    return name == nullptr ? 0 : Instance().Find(name);
}

std::size_t VisemeMap::Bucket(std::string_view name) {
    std::size_t hash = 0;
    for (const char c : name) {
        // Multiplies by 31 and adds each byte as unsigned, wrapping in size_t; the remainder picks
        // one of 63 buckets.
        hash = hash * 31 + static_cast<unsigned char>(c);
    }
    return hash % kBuckets;
}

VisemeMap::Node* VisemeMap::NewNode() {
    if (free_ == nullptr) {
        // An empty free list gets a new block of ten, all threaded onto it; blocks stay in blocks_
        // until the map is destroyed.
        blocks_.push_back(std::make_unique<Node[]>(kNodesPerBlock));
        Node* block = blocks_.back().get();
        for (std::size_t i = 0; i < kNodesPerBlock; ++i) {
            block[i].next = free_;
            free_ = &block[i];
        }
    }
    Node* node = free_;
    free_ = node->next;
    node->next = nullptr;
    return node;
}

void VisemeMap::Set(std::string_view name, std::int32_t number) {
    std::unique_lock lock(mutex_);
    Node*& head = buckets_[Bucket(name)];
    for (Node* node = head; node != nullptr; node = node->next) {
        // An existing name only has its number replaced, so count_ counts distinct names.
        if (node->name == name) {
            node->number = number;
            return;
        }
    }
    Node* node = NewNode();
    node->name.assign(name);
    node->number = number;
    node->next = head;
    head = node;
    ++count_;
}

std::int32_t VisemeMap::Find(std::string_view name) const {
    std::shared_lock lock(mutex_);
    for (const Node* node = buckets_[Bucket(name)]; node != nullptr; node = node->next) {
        if (node->name == name) {
            return node->number;
        }
    }
    return 0;
}

void VisemeMap::ClearLocked() {
    for (Node*& head : buckets_) {
        while (head != nullptr) {
            Node* node = head;
            head = node->next;
            // The name is emptied but the node's storage is kept for NewNode to reuse.
            node->name.clear();
            node->next = free_;
            free_ = node;
        }
    }
    count_ = 0;
}

void VisemeMap::Clear() {
    std::unique_lock lock(mutex_);
    ClearLocked();
}

std::size_t VisemeMap::size() const {
    std::shared_lock lock(mutex_);
    return count_;
}

bool VisemeMap::Load(const std::string& path) {
    // Reading and update: a file the user cannot change is not taken either.
    std::FILE* file = std::fopen(path.c_str(), "r+");
    if (file == nullptr) {
        Trace("VisemeMap: \"" + path + "\" cannot be opened: " + std::strerror(errno));
        return false;
    }
    // Emptied only after the open succeeds, so a file that fails to open leaves the map untouched.
    Clear();
    std::string line;
    bool tooLong = false;
    for (int c = std::getc(file);; c = std::getc(file)) {
        if (c != EOF && c != '\n') {
            // Characters past 199 are dropped and the whole line is marked too long, so no part of
            // it is used.
            if (line.size() < kMaxLine) {
                line.push_back(static_cast<char>(c));
            } else {
                tooLong = true;
            }
            continue;
        }
        if (!tooLong) {
            std::string_view rest(line);
            const std::string_view name = NextWord(rest);
            const std::string_view number = NextWord(rest);
            // A line of one word or none leaves number empty and sets nothing.
            if (!number.empty()) {
                Set(name, DecimalValue(number));
            }
        }
        // A last line without a line break is still parsed before the loop ends at EOF.
        if (c == EOF) {
            break;
        }
        line.clear();
        tooLong = false;
    }
    std::fclose(file);
    return true;
}

bool VisemeMap::LoadFromProgramFolder() {
    const std::string program = ExecutablePath();
    // rfind gives npos for a path without a slash; adding 1 wraps to 0, leaving just the file
    // name.
    return Load(program.substr(0, program.rfind('/') + 1) + "Viseme.txt");
}

}  // namespace zo
