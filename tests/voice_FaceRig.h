#pragma once

// For the voice tests: the real face player control, loaded from its module
// and registered in a private registry, showing a shipped face still (no
// blinking, no sway), and the box of its picture that the mouth moves in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "picture/Picture.h"
#include "picture/PictureRoutines.h"
#include "platform/com/InprocModule.h"
#include "voice/FacePlayerControl.h"

namespace zo::testing {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// Mean absolute difference of two pictures over a box, per channel.
inline double Difference(const Picture& a, const Picture& b, const Box& box) {
    double sum = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
            }
        }
    }
    return box.empty() ? 0 : sum / ((box.right - box.left) * (box.bottom - box.top) * 3);
}

// Where the mouth moves: the pixels that differ between the face at rest and
// with the mouth open wide, with a margin.
inline Box ChangedBox(const Picture& rest, const Picture& open) {
    Box box{320, 240, 0, 0};
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            int change = 0;
            for (int c = 0; c < 3; ++c) {
                change += std::abs(int(rest.At(x, y)[c]) - int(open.At(x, y)[c]));
            }
            if (change > 60) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        }
    }
    if (!box.empty()) {
        box = {std::max(0, box.left - 4), std::max(0, box.top - 4), std::min(320, box.right + 4),
               std::min(240, box.bottom + 4)};
    }
    return box;
}

class FaceRig {
public:
    // Sets up the registry and virtual camera names of this process; call
    // before anything reads them.
    static void Isolate(const std::string& folder) {
        ::setenv("VX4SKYPE_REGISTRY_DIR", (folder + "/registry").c_str(), 1);
        ::setenv("ZOVIRDEV_NAMESPACE", ("voice-test-" + std::to_string(::getpid())).c_str(), 1);
    }

    // Loads the control and shows the face; check ok() afterwards.
    explicit FaceRig(const std::string& face) {
        HRESULT result = S_OK;
        module_ = InprocModule::Load(ZO_BUILD_DIR "/lib/FacePlayer.so", &result);
        if (!module_ || module_->RegisterServer() != S_OK) {
            return;
        }
        control_ = FacePlayerControl::Create(&result);
        if (!control_ || !control_->SetFaceFile(face)) {
            control_.reset();
            return;
        }
        control_->SetIdleLife(0);
        control_->SetOption(0, 0);     // no sway
        control_->SetOption(8002, 1);  // pictures for the host
    }
    ~FaceRig() { control_.reset(); }

    bool ok() const { return control_ != nullptr; }
    FacePlayerControl* control() const { return control_.get(); }

    // A picture rendered after the call.
    void NextPicture(Picture* picture, std::chrono::milliseconds settle) const {
        std::uint32_t before = 0;
        control_->GetPicture(picture->get(), &before);
        std::this_thread::sleep_for(settle);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::uint32_t now = before;
        while (now <= before + 1 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            control_->GetPicture(picture->get(), &now);
        }
    }

    // Where the mouth moves: the pixels that change when the mouth opens wide
    // (shape number `openShape` on the mouth track), with a margin.
    Box MouthBox(int openShape, Picture* rest) const {
        NextPicture(rest, std::chrono::milliseconds(200));
        control_->SetOption(1, 1);
        control_->AddVisemeKey(0, 3000, 6, static_cast<std::int16_t>(openShape), 255);
        Picture open;
        NextPicture(&open, std::chrono::milliseconds(300));
        control_->AddVisemeKey(-1, 0, 6, -1, 255);
        control_->SetOption(1, 0);
        const Box box = ChangedBox(*rest, open);
        // Back at rest before the test goes on.
        NextPicture(&open, std::chrono::milliseconds(200));
        return box;
    }

private:
    std::unique_ptr<InprocModule> module_;
    std::unique_ptr<FacePlayerControl> control_;
};

}  // namespace zo::testing
