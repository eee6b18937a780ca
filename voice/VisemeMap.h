#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

// The process-wide map from a mouth-shape name of the lip-sync component
// (case-sensitive) to the number the face player takes for it, filled from
// "Viseme.txt" in the program folder. A name that is not in the map yields 0.
//
// Threads: the lip-sync worker looks names up while the analysis runs; Load
// and Clear come from the main thread. A reader-writer lock keeps a lookup
// from ever seeing a half-filled map.
class VisemeMap {
public:
    static constexpr std::size_t kBuckets = 63;
    static constexpr std::size_t kNodesPerBlock = 10;
    static constexpr std::size_t kMaxLine = 199;

    // The one map of the process.
    static VisemeMap& Instance();
    // The lookup handed to the lip-sync component: Instance().Find(name); 0
    // for a null name.
    static int Lookup(const char* name);

    VisemeMap() = default;
    VisemeMap(const VisemeMap&) = delete;
    VisemeMap& operator=(const VisemeMap&) = delete;

    // Reads the file, which must open for reading and update: otherwise the map
    // stays as it was and false is returned. Once it opens, the map is emptied
    // and each line sets map[first word] = second word as a decimal integer
    // (blanks, sign, digits; "7x" reads 7, "x" reads 0), a later line winning.
    // Lines of at most 199 characters count; the rest of a longer line is
    // skipped, and a line with fewer than two words sets nothing.
    bool Load(const std::string& path);
    // "Viseme.txt" in the folder of the running program.
    bool LoadFromProgramFolder();

    void Set(std::string_view name, std::int32_t number);
    std::int32_t Find(std::string_view name) const;
    void Clear();
    std::size_t size() const;

private:
    struct Node {
        std::string name;
        std::int32_t number = 0;
        Node* next = nullptr;
    };

    static std::size_t Bucket(std::string_view name);
    Node* NewNode();
    void ClearLocked();

    mutable std::shared_mutex mutex_;
    Node* buckets_[kBuckets] = {};
    // Nodes come in blocks of ten; cleared nodes go back to the free list.
    std::vector<std::unique_ptr<Node[]>> blocks_;
    Node* free_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace zo
