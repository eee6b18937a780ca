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
// Environment: VX4SKYPE_TRACE (stderr or a file) shows the trace;
// VX4SKYPE_HEADLESS_ANSWERS ("149=6,155=7") answers message boxes while the
// program runs without windows.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/controller/SkypeVXDlg.h"
#include "app/entry/CameraBridge.h"
#include "app/entry/CommandLine.h"
#include "app/entry/DesktopIntegration.h"
#include "app/entry/ProductParts.h"
#include "app/entry/SignalQuit.h"
#include "app/entry/SingleInstance.h"
#include "app/view/HeadlessView.h"
#include "platform/resource/ResourceModules.h"
#include "platform/shell/Folders.h"

namespace {

std::atomic<std::uint32_t> mainWindow{0};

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

    zo::HeadlessView view;
    if (const char* answers = std::getenv("VX4SKYPE_HEADLESS_ANSWERS");
        answers != nullptr && !view.SetMessageBoxAnswers(answers)) {
        std::fprintf(stderr, "VX4Skype: VX4SKYPE_HEADLESS_ANSWERS is not ID=ANSWER,...\n");
    }
    {
        zo::CSkypeVXDlg dialog(view, zo::MakeProductParts(), request.autoStart, request.openPath);
        dialog.SetWindowObserver([](zo::WindowHandle window) { mainWindow.store(window.value()); });
        dialog.DoModal();
    }
    return 0;
}
