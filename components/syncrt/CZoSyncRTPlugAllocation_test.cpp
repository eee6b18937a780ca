// Counts heap allocations while the component analyses blocks: the capture
// thread runs at time-critical priority and must not wait on the allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "components/syncrt/CZoSyncRTPlug.h"
#include "components/syncrt/hostsim/HostDriver.h"
#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace {
// Only allocations made while this flag is set are counted, which keeps the test framework's own
// allocations outside the measured loop.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
}  // namespace

namespace {
// A zero-byte request still gets a distinct block through malloc(1). Failure throws, as the
// ordinary operator new must.
void* CountedAllocation(std::size_t size) {
    if (g_counting.load()) {
        ++g_allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return CountedAllocation(size);
}

void* operator new[](std::size_t size) {
    return CountedAllocation(size);
}

// The nothrow forms share the counter and turn the exception into nullptr, so the component's new
// (std::nothrow) is counted too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Every replaced new takes its memory from malloc, so each delete form returns it with free.
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace zo::syncrt {
namespace {

TEST(SyncRTAllocation, BlocksAreAnalysedWithoutTouchingTheHeap) {
    SpeechSynthesizer synthesizer;
    Utterance speech;
    ASSERT_TRUE(synthesizer.Speak("Bob, please move the blue boat.", {"en-us", 175, 50}, speech));
    CZoSyncRTPlug plug;
    ASSERT_EQ(plug.Init(), 1);
    // The list is allocated before counting starts, so only the component's work is measured.
    auto list = std::make_unique<unsigned char[]>(CZoSyncRTPlug::kListBytes);
    const std::int32_t setting0 = 100, setting3 = -15;
    int blocksWithKeys = 0;

    g_counting = true;
    // Each step is 1600 samples, or 3200 bytes, or 100 ms; a final partial block is left out.
    for (std::size_t at = 0; at + 1600 <= speech.samples.size(); at += 1600) {
        plug.Configure(100, 64000, 65537);
        plug.SetSetting(0, &setting0, 4);
        plug.SetSetting(3, &setting3, 4);
        plug.Process(speech.samples.data() + at, 3200);
        std::uint32_t handle = 0;
        plug.GetResult(&handle);
        void* pointer = list.get();
        // Adds 1 for each block whose keys were written.
        blocksWithKeys += plug.GetVisemes(handle, &pointer, LookupVisemeNumber);
    }
    g_counting = false;

    EXPECT_GT(blocksWithKeys, 5);
    EXPECT_EQ(g_allocations.load(), 0);
    plug.Close();
}

}  // namespace
}  // namespace zo::syncrt
