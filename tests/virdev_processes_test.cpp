// The module's two mutexes and its shared area between real processes.

#include <cstring>
#include <sstream>

#include "picture/PictureRoutines.h"
#include "platform/sync/NamedMutex.h"
#include "tests/virdev_ModuleProcess.h"

namespace zo::test {
namespace {

// Fills every byte of an owned 320 x 240 format 1 picture with value, so any one byte read back
// identifies the picture.
void PushColour(VirDevApi& api, uint8_t value) {
    ImageContext picture{};
    pictureCreate(&picture, 320, 240, kFormatBgr24);
    std::memset(picture.pixels, value, static_cast<size_t>(picture.stride * picture.height));
    api.UpdateImage(&picture, 0);
    pictureFree(&picture);
}

// The first byte of a 320 x 240 read-back.
char FirstByte(VirDevApi& api, uint8_t withLayer = 0) {
    // 320 * 240 * 3 = 230400, with rows of 960 bytes and no padding.
    uint8_t sample[230400];
    ImageContext ctx;
    pictureInit(&ctx, 320, 240, kFormatBgr24, true, sample);
    // Set after pictureInit, so a fill that writes nothing leaves 0xEE as the first byte.
    sample[0] = 0xEE;
    api.FillImageContext(&ctx, 0, withLayer);
    return static_cast<char>(sample[0]);
}

// One line with the buffer size, layer enable, opacity, rectangle and first frame byte, read
// without the layer.
std::string State(VirDevApi& api) {
    int32_t rect[4] = {};
    api.GetLayerRect(rect);
    std::ostringstream text;
    text << api.GetBufferWidth() << "x" << api.GetBufferHeight() << " on "
         << int{api.GetLayerEnable()} << " opacity " << int{api.GetLayerOpacity()} << " rect "
         << rect[0] << "," << rect[1] << "," << rect[2] << "," << rect[3] << " pixel "
         << int{static_cast<uint8_t>(FirstByte(api))};
    return text.str();
}

// Values a namespace starts with: layer off, opacity 200, a 128 x 96 rectangle at the corner, and
// a black frame.
const std::string kInitialState = "320x240 on 0 opacity 200 rect 0,0,127,95 pixel 0";

// While another process holds the frame, a reader gets the previous
// composite exactly as it was: with a layer, the layer is not laid over it a
// second time.
TEST(VirDevProcesses, ReaderDeliversThePreviousPictureWhileTheFrameIsHeld) {
    for (const uint8_t withLayer : {0, 1}) {
        SCOPED_TRACE(int{withLayer});
        std::string nameSpace = UniqueNamespace();
        Signal pushed, readOnce, held, readHeld, released;
        ModuleProcess holder(nameSpace, [&](VirDevApi& api) {
            PushColour(api, 0x11);
            if (withLayer != 0) {
                ImageContext layer{};
                pictureCreate(&layer, 128, 96, kFormatBgr24);
                std::memset(layer.pixels, 0xFF, static_cast<size_t>(layer.stride * layer.height));
                api.UpdateLayer(&layer, 0);
                pictureFree(&layer);
                api.SetLayerOpacity(128);
                api.EnableLayer(1);
            }
            pushed.Post();
            // Opens the same named object the module guards the frame with, using the namespace
            // prefix.
            auto mutex = NamedMutex::Open(nameSpace + "KestovanVirDevImageMutex");
            readOnce.Wait();
            // kWaitObject0 means the mutex was obtained within the 1000 ms wait.
            if (mutex == nullptr || mutex->Wait(1000) != kWaitObject0) {
                return std::string("!not obtained");
            }
            // Written while the mutex is held, so the reader's next fill cannot show it yet.
            PushColour(api, 0x22);  // the holding thread may still write
            held.Post();
            // Holding until the reader has finished its second read makes the reader's one-second
            // wait run out while the mutex is still held.
            readHeld.Wait();  // so the reader's wait of a second runs out first
            mutex->Release();
            released.Post();
            return std::string("ok");
        });
        ModuleProcess reader(nameSpace, [&](VirDevApi& api) {
            pushed.Wait();
            std::string seen(1, FirstByte(api, withLayer));
            readOnce.Post();
            held.Wait();
            // This read happens while the frame is held, so it must return the picture from the
            // first read.
            seen += FirstByte(api, withLayer);
            readHeld.Post();
            released.Wait();
            seen += FirstByte(api, withLayer);
            return seen;
        });
        const std::string seen = reader.Result();
        ASSERT_EQ(seen.size(), 3u) << seen;
        if (withLayer == 0) {
            // Before the hold, during it, and after release.
            EXPECT_EQ(seen, "\x11\x11\x22");
        } else {
            EXPECT_NE(seen[0], '\x11') << "the layer shows";
            EXPECT_EQ(seen[1], seen[0]) << "the previous composite, as it was";
            EXPECT_NE(seen[2], seen[0]) << "the new frame under the layer";
        }
        EXPECT_EQ(holder.Result(), "ok");
    }
}

// While another process holds the layer mutex, SetLayerRect returns 0x102 and leaves the rectangle
// as it was.
TEST(VirDevProcesses, SetLayerRectReportsATimeOut) {
    std::string nameSpace = UniqueNamespace();
    Signal held, done;
    ModuleProcess holder(nameSpace, [&](VirDevApi&) {
        auto mutex = NamedMutex::Open(nameSpace + "KestovanVirDevLayerMutex");
        if (mutex == nullptr || mutex->Wait(1000) != kWaitObject0) {
            return std::string("!not obtained");
        }
        held.Post();
        done.Wait();
        mutex->Release();
        return std::string("ok");
    });
    ASSERT_TRUE(held.Wait());
    ModuleProcess setter(nameSpace, [](VirDevApi& api) {
        const int32_t rect[4] = {1, 2, 3, 4};
        std::string result = std::to_string(api.SetLayerRect(rect));
        int32_t stored[4] = {};
        api.GetLayerRect(stored);
        return result + " " + std::to_string(stored[0]) + "," + std::to_string(stored[3]);
    });
    // 0 and 95 are the left and bottom of the initial rectangle 0, 0, 127, 95.
    EXPECT_EQ(setter.Result(), std::to_string(0x102) + " 0,95");
    done.Post();
    EXPECT_EQ(holder.Result(), "ok");
}

TEST(VirDevProcesses, KilledHolderDoesNotWedgeOthers) {
    struct Case {
        const char* mutex;
        std::function<std::string(VirDevApi&)> use;
        std::string expected;
    };
    const Case cases[] = {
        {"KestovanVirDevImageMutex",
         [](VirDevApi& api) {
             PushColour(api, 0x33);
             std::string seen(1, FirstByte(api));
             PushColour(api, 0x44);
             return seen + FirstByte(api);
         },
         "\x33\x44"},
        {"KestovanVirDevLayerMutex",
         [](VirDevApi& api) {
             const int32_t rect[4] = {5, 6, 7, 8};
             uint32_t first = api.SetLayerRect(rect);
             uint32_t second = api.SetLayerRect(rect);
             int32_t stored[4] = {};
             api.GetLayerRect(stored);
             return std::to_string(first) + std::to_string(second) + " " +
                    std::to_string(stored[0]) + "," + std::to_string(stored[3]);
         },
         "11 5,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mutex);
        std::string nameSpace = UniqueNamespace();
        Signal held, finish;
        // While this process is loaded, the namespace's shared area outlives the killed holder.
        ModuleProcess survivor(nameSpace, [&](VirDevApi&) {
            finish.Wait();
            return std::string("ok");
        });  // keeps the shared area alive across the kill
        ModuleProcess victim(nameSpace, [&](VirDevApi&) {
            auto mutex = NamedMutex::Open(nameSpace + c.mutex);
            if (mutex != nullptr && mutex->Wait(1000) == kWaitObject0) {
                held.Post();
            }
            // Blocks with the mutex held until Kill ends the process.
            pause();
            return std::string();
        });
        ASSERT_TRUE(held.Wait());
        victim.Kill();
        // Runs only after the kill, against a mutex whose holder died; the expected results are
        // those of normal use.
        ModuleProcess user(nameSpace, c.use);
        EXPECT_EQ(user.Result(), c.expected);
        finish.Post();
        EXPECT_EQ(survivor.Result(), "ok");
    }
}

TEST(VirDevProcesses, LastProcessOutStartsTheNextFromInitialValues) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "last one killed" : "last one unloaded");
        std::string nameSpace = UniqueNamespace();
        Signal changed, seen;
        ModuleProcess first(nameSpace, [&](VirDevApi& api) {
            api.EnableLayer(1);
            api.SetLayerOpacity(7);
            const int32_t rect[4] = {1, 2, 3, 4};
            api.SetLayerRect(rect);
            PushColour(api, 0x55);
            changed.Post();
            seen.Wait();
            if (killed) {
                // When killed is true, the process stays here so it ends by Kill rather than by
                // returning.
                pause();
            }
            return std::string("ok");
        });
        ASSERT_TRUE(changed.Wait());
        ModuleProcess meanwhile(nameSpace, [](VirDevApi& api) { return State(api); });
        // 85 is 0x55, the colour pushed by the first process.
        EXPECT_EQ(meanwhile.Result(), "320x240 on 1 opacity 7 rect 1,2,3,4 pixel 85");
        seen.Post();
        if (killed) {
            first.Kill();
        } else {
            EXPECT_EQ(first.Result(), "ok");
        }
        ModuleProcess next(nameSpace, [](VirDevApi& api) { return State(api); });
        // Once the last process is gone, the next one sees the initial values again rather than
        // the first process's changes.
        EXPECT_EQ(next.Result(), kInitialState);

        // Nothing of the namespace is left in the system once all are gone.
        for (const char* name :
             {"KestovanVirDevShared", "KestovanVirDevImageMutex", "KestovanVirDevLayerMutex"}) {
            // Each object is looked for under /dev/shm by the name SharedSection builds; access
            // must fail for every one.
            std::string object = "/dev/shm" + SharedSection::ObjectName(nameSpace + name);
            EXPECT_NE(access(object.c_str(), F_OK), 0) << object;
        }
    }
}

}  // namespace
}  // namespace zo::test
