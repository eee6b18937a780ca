// The lip-sync component loaded from its module file, with its public settings
// written the way the host writes them: by word number after the table
// pointer. Each word must reach the setting the component's header names.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "components/syncrt/CZoSyncRTPlug.h"
#include "tests/voice_Speech.h"

namespace zo {
namespace {

struct Key {
    int viseme;
    int start;
    int end;
    int weight;
    bool operator==(const Key&) const = default;
};

// The names' numbers: 1 + the position in the component's list of names.
int Lookup(const char* name) {
    static const char* const kNames[] = {"sil", "PP", "FF", "TH", "DD", "kk", "CH", "SS",
                                         "nn",  "RR", "aa", "E",  "ih", "oh", "ou"};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (std::strcmp(name, kNames[i]) == 0) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

class PlugLayout : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::dlopen(ZO_BUILD_DIR "/lib/ZoSyncRTPlug.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << ::dlerror();
        create_ = reinterpret_cast<decltype(create_)>(::dlsym(module_, "ZoSyncRTPlug_Create"));
        destroy_ = reinterpret_cast<decltype(destroy_)>(::dlsym(module_, "ZoSyncRTPlug_Destroy"));
        ASSERT_NE(create_, nullptr);
        ASSERT_NE(destroy_, nullptr);
        const auto folder = std::filesystem::path(::testing::TempDir()) /
                            ("plug-layout-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        speech_ = testing::Speak("Papa, open the door.", folder.string(), 16000);
        std::filesystem::remove_all(folder);
        ASSERT_GT(speech_.size(), 16000u);
    }
    void TearDown() override {
        if (module_ != nullptr) {
            ::dlclose(module_);
        }
    }

    // Every key of the speech, with the four words set to `words` by number.
    std::vector<Key> KeysWith(const std::int32_t (&words)[4]) {
        CZoSyncRTPlug* plug = create_();
        EXPECT_EQ(plug->Init(), 1);
        for (int word = kPlugFirstPublicWord; word <= kPlugLastPublicWord; ++word) {
            *PlugPublicWord(plug, word) = words[word - kPlugFirstPublicWord];
        }
        std::vector<Key> keys;
        auto list = std::make_unique<unsigned char[]>(CZoSyncRTPlug::kListBytes);
        std::vector<std::int16_t> block(1600);
        for (std::size_t first = 0; first < speech_.size(); first += block.size()) {
            std::fill(block.begin(), block.end(), std::int16_t{0});
            std::copy(speech_.begin() + static_cast<std::ptrdiff_t>(first),
                      speech_.begin() + static_cast<std::ptrdiff_t>(
                                            std::min(first + block.size(), speech_.size())),
                      block.begin());
            const std::int32_t weight = 100, range = -15;
            plug->Configure(100, 64000, 65537);
            plug->SetSetting(0, &weight, 4);
            plug->SetSetting(3, &range, 4);
            plug->Process(block.data(), 3200);
            std::uint32_t handle = 0;
            plug->GetResult(&handle);
            if (handle == 0) {
                continue;
            }
            std::memset(list.get(), 0, CZoSyncRTPlug::kListBytes);
            void* pointer = list.get();
            plug->GetVisemes(handle, &pointer, Lookup);
            std::uint16_t count = 0;
            std::memcpy(&count, list.get() + CZoSyncRTPlug::kCountOffset, 2);
            for (int r = 0; r < count; ++r) {
                const unsigned char* record = list.get() + r * CZoSyncRTPlug::kRecordSize;
                Key key{};
                std::uint16_t viseme = 0, weight16 = 0;
                std::memcpy(&viseme, record, 2);
                std::memcpy(&key.start, record + 4, 4);
                std::memcpy(&key.end, record + 8, 4);
                std::memcpy(&weight16, record + 12, 2);
                key.viseme = viseme;
                key.weight = weight16;
                keys.push_back(key);
            }
        }
        destroy_(plug);
        return keys;
    }

    void* module_ = nullptr;
    CZoSyncRTPlug* (*create_)() = nullptr;
    void (*destroy_)(CZoSyncRTPlug*) = nullptr;
    std::vector<std::int16_t> speech_;
};

TEST_F(PlugLayout, EachWordReachesItsSetting) {
    const auto host = KeysWith(kPlugHostSettings);
    ASSERT_FALSE(host.empty());
    const auto open = std::count_if(host.begin(), host.end(), [](const Key& k) {
        return k.viseme == Lookup("aa") || k.viseme == Lookup("oh") || k.viseme == Lookup("E");
    });
    EXPECT_GT(open, 0) << "speech opens the mouth";

    // Word 2: the key time offset moves every key and changes nothing else.
    const auto shifted = KeysWith({250, 65536, 0, 1});
    ASSERT_EQ(shifted.size(), host.size());
    for (std::size_t i = 0; i < host.size(); ++i) {
        EXPECT_EQ(shifted[i],
                  (Key{host[i].viseme, host[i].start + 250, host[i].end + 250, host[i].weight}))
            << i;
    }
    // Word 3: no input gain, no voice: the lips stay shut.
    const auto muted = KeysWith({0, 0, 0, 1});
    EXPECT_FALSE(muted.empty());
    EXPECT_TRUE(std::all_of(muted.begin(), muted.end(),
                            [](const Key& k) { return k.viseme == Lookup("sil"); }));
    // Word 5: without merging there is a key per 10 ms step.
    const auto steps = KeysWith({0, 65536, 0, 0});
    EXPECT_GE(steps.size(), speech_.size() / 160 - 10);
    EXPECT_GT(steps.size(), host.size());
    // Word 4 only traces: the keys stay the same.
    EXPECT_EQ(KeysWith({0, 65536, 1, 1}), host);
}

}  // namespace
}  // namespace zo
