// face-to-camera: hosts the face player control the way the application does
// and lets it feed the virtual camera "ZoRazAro" for a while: the face loads,
// the eyes wander as if following the mouse, and emotion scripts play one
// after another. Any process that opens the camera meanwhile sees the face.
//
//   face-to-camera [--face FILE.vxm] [--seconds N]
//
// The control and the device module must be registered (regsvr).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Folders.h"
#include "voice/FacePlayerControl.h"

namespace {

namespace fs = std::filesystem;

std::string FirstShippedFace() {
    std::vector<std::string> faces;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(zo::ShippedFacesFolder(), error)) {
        if (entry.path().extension() == ".vxm") {
            faces.push_back(entry.path().string());
        }
    }
    if (faces.empty()) {
        return zo::ProgramFolder() + "empty.vxm";
    }
    std::sort(faces.begin(), faces.end());
    return faces.front();
}

int Usage() {
    std::fprintf(stderr, "usage: face-to-camera [--face FILE.vxm] [--seconds N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string face;
    int seconds = 10;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--face" && i + 1 < argc) {
            face = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
            if (seconds <= 0) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    if (face.empty()) {
        face = FirstShippedFace();
    }

    zo::HRESULT result = 0;
    auto control = zo::FacePlayerControl::Create(&result);
    if (!control) {
        std::fprintf(stderr,
                     "face-to-camera: the face player control cannot be created (0x%08X); "
                     "register it with: regsvr build/lib/FacePlayer.so\n",
                     static_cast<unsigned>(result));
        return 1;
    }
    // The control's start-up settings, as the main window gives them.
    if (!control->SetFaceFile(face)) {
        std::fprintf(stderr, "face-to-camera: %s is not a face the control can show\n",
                     face.c_str());
        return 1;
    }
    control->SetHold(0);
    control->SetFrameRate(-1);
    control->SetIdleLife(1);
    control->SetOption(8003, 1);
    control->SetOption(8002, 1);
    control->SetOption(0, 10);
    control->SetOption(8004, 1);
    control->SetBackColor(0);
    control->SetOption(2, 1);     // no script sound here
    control->SetOption(8001, 1);  // feed the virtual camera
    std::printf("face-to-camera: %s goes to the camera \"ZoRazAro\" for %d s\n", face.c_str(),
                seconds);

    const std::string scripts = zo::ShippedScriptsFolder() + "/";
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    int script = 0;
    auto nextScript = start + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        // The eyes and head follow an imagined mouse that circles the screen,
        // with the values the mouse-tracking tick would send.
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto dx = static_cast<float>(48.0 * std::sin(t * 0.9));
        auto dy = static_cast<float>(24.0 * std::cos(t * 0.7));
        control->SetLookAt(static_cast<int16_t>(dx), static_cast<int16_t>(-dy),
                           static_cast<int16_t>(dx), static_cast<int16_t>(-dy));
        control->SetHeadPose(static_cast<int16_t>(dx * 8), static_cast<int16_t>(dy * 5),
                             static_cast<int16_t>(2 * (dx + dy)));
        if (std::chrono::steady_clock::now() >= nextScript) {
            char name[32];
            std::snprintf(name, sizeof name, "_skype_%02d.vxs", script % 25 + 1);
            if (fs::exists(scripts + name)) {
                control->Stop();
                control->SetScriptFile(scripts + name);
                control->Play(0);
                std::printf("face-to-camera: playing %s\n", name);
            }
            ++script;
            nextScript += std::chrono::seconds(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    control->SetOption(8001, 0);
    control->Stop();
    return 0;
}
