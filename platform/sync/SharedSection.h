#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zo {

// A block of memory shared by every process of this user that attaches to the
// same name, like a module's shared data section: it lives while any process
// is attached, and when the last one detaches (or dies) the next attach starts
// again from the initial values.
//
// Backed by a POSIX shared-memory object. Each attached process holds a shared
// file lock on it, which the kernel drops when the process ends in any way;
// so an attach that can take the lock exclusively knows it is alone and
// initialises the memory. Attaching and detaching are serialised by a second,
// empty object (the gate), which makes two processes starting together safe.
//
// Both objects are the user's own: each is created exclusively (mode 0600)
// or, when it exists, used only if it is owned by this user and nobody else
// can reach it; a link in its place is never followed. A gate that stays
// locked makes an attach fail after a bounded wait rather than hang. An
// existing section must have the size asked for before it is mapped, and
// users check Intact() before touching the memory, so a section shortened
// behind their back is refused instead of faulting.
class SharedSection {
public:
    // Fills fresh memory (already zeroed) with its initial values.
    using Initialiser = std::function<void(void* data, size_t size)>;

    // Attaches to the section `name` of `size` bytes. Returns null (and traces
    // why) when the section cannot be made or exists with another size.
    static std::unique_ptr<SharedSection> Attach(std::string_view name, size_t size,
                                                 const Initialiser& initialise);

    // The object name the section uses: the user id keeps users apart.
    static std::string ObjectName(std::string_view name);

    ~SharedSection();
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    void* Data() const { return data_; }
    size_t Size() const { return size_; }
    // Whether this attach found nobody else and started from initial values.
    bool Initialised() const { return initialised_; }
    // Whether the object still has the whole size mapped (one seek); false,
    // traced, when it was shortened and the memory must not be touched.
    bool Intact() const;

private:
    SharedSection(std::string objectName, int fd, void* data, size_t size, bool initialised);

    std::string objectName_;
    int fd_;
    void* data_;
    size_t size_;
    bool initialised_;
};

}  // namespace zo
