// VX4Skype: the application's process entry.
//
//   VX4Skype                 starts the application (one per user session)
//   VX4Skype iMode           the same, hidden in the tray (auto-start)
//   VX4Skype FILE.vxm|.vxs   opens a face or an emotion script, in the
//                            running instance when there is one
//   VX4Skype --install-desktop
//                            registers the program and its file types with
//                            the desktop
//
// With a display (DISPLAY or WAYLAND_DISPLAY) the program shows its windows;
// without one it runs headless, drawing nothing.
//
// Environment: VX4SKYPE_TRACE (stderr or a file) shows the trace;
// VX4SKYPE_HEADLESS_ANSWERS ("149=6,155=7") answers message boxes while the
// program runs without windows.

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/SkypeVXDlg.h"
#include "app/entry/CameraBridge.h"
#include "app/entry/CommandLine.h"
#include "app/entry/DesktopIntegration.h"
#include "app/entry/FacePlayerFaceView.h"
#include "app/entry/ProductParts.h"
#include "app/entry/SignalQuit.h"
#include "app/entry/SingleInstance.h"
#include "app/view/HeadlessView.h"
#include "components/skin/QtPlatform.h"
#include "components/skin/QueueEventLoop.h"
#include "picture/Picture.h"
#include "platform/resource/ResourceModules.h"
#include "platform/shell/Folders.h"
#include "ui/QtView.h"
#include "ui/UiWatchdog.h"

// The font library under Qt keeps its caches for the life of the process;
// the leak checker of a sanitised build is told so.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

std::atomic<std::uint32_t> mainWindow{0};

// Runs the controller until it ends; `ended` runs after its loop, while the
// controller and its parts still exist.
void RunController(zo::AppView& view, zo::ControllerParts parts, const zo::StartRequest& request,
                   const std::function<void()>& ended = {}) {
    zo::CSkypeVXDlg dialog(view, std::move(parts), request.autoStart, request.openPath);
    dialog.SetWindowObserver([](zo::WindowHandle window) { mainWindow.store(window.value()); });
    dialog.DoModal();
    if (ended) {
        ended();
    }
}

void RunHeadless(const zo::StartRequest& request) {
    zo::HeadlessView view;
    if (const char* answers = std::getenv("VX4SKYPE_HEADLESS_ANSWERS");
        answers != nullptr && !view.SetMessageBoxAnswers(answers)) {
        std::fprintf(stderr, "VX4Skype: VX4SKYPE_HEADLESS_ANSWERS is not ID=ANSWER,...\n");
    }
    RunController(view, zo::MakeProductParts(), request);
}

void RunWithWindows(const zo::StartRequest& request, int argc, char** argv) {
    zo::ChooseQtPlatform();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const zo::QueueEventLoop joined;
    zo::QtView view;
    // Measures how long the interface thread is kept busy (a diagnostic):
    // blocks over the variable's milliseconds go to the trace.
    std::optional<zo::UiWatchdog> watchdog;
    if (const char* over = std::getenv("VX4SKYPE_UI_WATCHDOG"); over != nullptr && *over != '\0') {
        const long ms = std::strtol(over, nullptr, 10);
        watchdog.emplace(std::chrono::milliseconds(10),
                         std::chrono::milliseconds(ms > 0 && ms < 60000 ? ms : 50));
    }
    // The face area shows the face player's pictures; the control belongs to
    // the controller, so the source is cleared before the controller goes.
    zo::ControllerParts parts = zo::MakeProductParts();
    zo::FacePlayerControl* control = nullptr;
    auto createFace = std::move(parts.createFace);
    parts.createFace = [&control, createFace]() -> std::unique_ptr<zo::FaceView> {
        auto face = createFace();
        if (auto* player = dynamic_cast<zo::FacePlayerFaceView*>(face.get())) {
            control = &player->control();
        }
        return face;
    };
    auto picture = std::make_shared<zo::Picture>();
    auto shown = std::make_shared<std::uint32_t>(0);
    view.SetFaceSource([&control, picture, shown](QImage& image) {
        std::uint32_t sequence = 0;
        if (control == nullptr || !control->GetPicture(picture->get(), &sequence) ||
            sequence == *shown) {
            return false;
        }
        *shown = sequence;
        return zo::PictureToImage(*picture->get(), image);
    });
    RunController(view, std::move(parts), request, [&] {
        view.SetFaceSource(nullptr);
        control = nullptr;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const zo::StartRequest request =
        zo::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (request.installDesktop) {
        return zo::InstallDesktopIntegration(zo::ExecutablePath()) ? 0 : 1;
    }
    zo::SingleInstance instance;
    char title[256];
    zo::LoadResString(zo::kTitleStringId, title, sizeof title);
    if (!instance.first()) {
        zo::HandOverToFirstInstance(title, request.openPath);
        return 0;
    }
    zo::RunQuitOnSignals(mainWindow);
    const std::string executable = zo::ExecutablePath();
    const zo::CameraBridge bridge(executable.substr(0, executable.rfind('/') + 1));

    if (zo::IsHeadless()) {
        RunHeadless(request);
    } else {
        RunWithWindows(request, argc, argv);
    }
    return 0;
}
