// ui-screenshots [OUT_DIR]
//
// Writes pictures of the user interface's windows at 100 % and 200 % scale
// into OUT_DIR/100 and OUT_DIR/200 (default: the build's run/screenshots):
// the main window idle and in a call (face lists with their thumbnails, the
// face rendered by the face player in its area, the banner page), the preview showing the
// face, the settings, the hot keys (a conflict refused), the face manager, the avatar picker, a
// message box and the tray menu. Each
// scale runs in a process of its own on Qt's offscreen platform, so no display is needed and the
// pictures do not depend on the desktop's theme.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/PackageJobs.h"
#include "components/browser/CZoFMWnd.h"
#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinMessageBox.h"
#include "components/skin/SkinWindow.h"
#include "ui/AvatarImport.h"
#include "ui/BannerView.h"
#include "ui/FaceManagerWindow.h"
#include "ui/FacePictureView.h"
#include "ui/HotKeyWindow.h"
#include "ui/MainWindowLists.h"
#include "ui/SettingsWindow.h"
#include "ui/TrayIcon.h"

namespace zo {
namespace {

// Resolves /proc/self/exe and keeps the trailing slash, so callers can append names such as
// "content/" straight onto it.
std::string ProgramFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
}

// The face as the face player draws it, through its renderer tool.
QImage RenderedFace(const std::string& face) {
    // The scratch folder is cleared before the render and removed after it. If no frame file
    // appears within the 60 s wait, the image is null, and Shoot counts that as a failure.
    QDir scratch(QDir::temp().filePath("ui-screenshots-face"));
    scratch.removeRecursively();
    QDir().mkpath(scratch.path());
    QProcess render;
    render.start(QString::fromStdString(ProgramFolder() + "faceplayer-render"),
                 {QString::fromStdString(face), "--frames", "1", "--out", scratch.path()});
    render.waitForFinished(60000);
    QImage picture(scratch.filePath("frame-0000.png"));
    scratch.removeRecursively();
    return picture;
}

// Sets the info, the label mode, the filter and the folder before placing the list in the named
// skin area. Sorting by name is applied only when asked for.
CZoFMWnd* MakeList(SkinWindow& window, const std::string& area, const std::string& folder,
                   const std::string& filter, const CZoFMInfo& info, bool sorted) {
    auto* list = new CZoFMWnd;
    list->SetInfo(info);
    list->SetLabelDisplayMode(0);
    list->SetFilter(filter);
    list->SetFolder(folder);
    if (sorted) {
        list->Sort(CZoFMInfo::kSortByName, 0);
    }
    window.SetAreaContent(area, list);
    return list;
}

// Pumps events for up to 400 rounds of about 10 ms of processing plus a 5 ms sleep, roughly 6 s at
// most. With a predicate that is always false it takes the whole time, which gives painting a
// fixed wait.
void Settle(const std::function<bool()>& done) {
    for (int round = 0; round < 400 && !done(); ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    QApplication::processEvents();
}

// grab paints the widget into an image, so this works on the offscreen platform. One "wrote" or
// "FAILED" line is printed per picture.
bool Save(QWidget& widget, const QString& path) {
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
    return saved;
}

// Save is placed before "&& ok" each time, so a failed picture does not short-circuit the rest;
// every picture is still tried, and the final status reports any failure.
int Shoot(const QString& out) {
    QDir().mkpath(out);
    const std::string program = ProgramFolder();
    const std::string skin = program + "content/";
    const QImage face = RenderedFace(program + "vxm/Mira.vxm");
    bool ok = !face.isNull();
    QueueEventLoop joined;

    // Two passes build a fresh main window, one idle and one in a call; only the status text and
    // the selected face row differ.
    for (const bool inCall : {false, true}) {
        auto main = SkinWindow::Create(skin + "main.cnt", skin + "main.ini", "main", {});
        // A main skin that does not load ends the run at once with 1, and no other picture is
        // taken.
        if (!main) {
            return 1;
        }
        auto* faces =
            MakeList(*main, "^face", program + "vxm", "*.vxm", FaceListInfo(), kFaceListSorted);
        auto* scripts =
            MakeList(*main, "^emotion", program + "vxs", "*.vxs", EmotionListInfo(), false);
        auto* view = new FacePictureView;
        view->SetPicture(face);
        main->SetAreaContent("^player", view);
        auto* banner = new BannerView;
        banner->ShowAddress(program + "help/banner.html");
        main->SetAreaContent("^banner", banner);
        main->SetSelected("@1avatar", true);
        main->SetSelected("lip", true);
        main->SetSelected("sound", true);
        main->SetSelected("eye", true);
        main->SetText("#status", inCall ? "In a call with Alex: your face is on the camera"
                                        : "Connected to Skype as alex.example");
        if (inCall) {
            faces->setCurrentRow(3);
        }
        main->show();
        // Waits until both lists have no thumbnails pending, or until Settle's round limit runs
        // out.
        Settle(
            [&] { return faces->PendingThumbnails() == 0 && scripts->PendingThumbnails() == 0; });
        ok = Save(*main, out + (inCall ? "/main-in-call.png" : "/main-idle.png")) && ok;
    }

    auto preview = SkinWindow::Create(skin + "preview.cnt", skin + "preview.ini", "edit", {});
    if (preview) {
        auto* view = new FacePictureView;
        view->SetPicture(face);
        preview->SetAreaContent("^area", view);
        preview->show();
        Settle([] { return false; });
        ok = Save(*preview, out + "/preview.png") && ok;
    }

    {
        SettingsWindow settings(skin, nullptr,
                                {[] { return std::string("Built-in Audio Analog Stereo"); },
                                 [](std::string_view) { return true; }, [] { return true; }});
        SettingsChoice choice;
        choice.audioDevices = {"Built-in Audio Analog Stereo", "USB Headset Mono"};
        choice.videoDevices = {"Integrated Camera", "USB Webcam C270"};
        choice.audioDevice = "USB Headset Mono";
        choice.videoDevice = "Integrated Camera";
        // Scheduled before Run because Run does not return until End is called. The timer fires
        // inside Run's loop, saves the window, then ends it with 1, which the check below expects.
        QTimer::singleShot(100, [&] {
            ok = Save(*settings.window(), out + "/settings.png") && ok;
            settings.End(1);
        });
        // A window that did not load, or a Run that ends with anything other than 1, counts as a
        // failure.
        if (settings.window() == nullptr || settings.Run(choice) != 1) {
            ok = false;
        }
    }

    {
        // Bindings as the emotion tables give them, one refused by a conflict.
        struct Editor : HotKeyEditor {
            std::map<std::string, std::string> texts;
            // Always refuses, so the binding made below shows the window's refusal of a conflict.
            bool SetHotKey(const std::string&, std::int32_t, std::int32_t) override {
                return false;
            }
            // operator[] gives an empty text for scripts not in the map.
            std::string HotKeyText(const std::string& script) override { return texts[script]; }
        } editor;
        editor.texts = {{"_skype_01.vxs", "Ctrl + Shift +  1 "},
                        {"_skype_02.vxs", "Ctrl + Shift +  2 "},
                        {"_skype_05.vxs", "Alt +  F5 "}};
        HotKeyWindow hotKeys(skin, nullptr, program + "vxs", editor);
        QTimer::singleShot(100, [&] {
            if (hotKeys.table() != nullptr) {
                hotKeys.table()->setCurrentCell(3, 0);
                // Applies to row 3 the modifier flags and key as given. The editor refuses them,
                // because SetHotKey returns false.
                hotKeys.Bind(0x0002 | 0x0004, '1');
            }
            QApplication::processEvents();
            ok = Save(*hotKeys.window(), out + "/hot-keys.png") && ok;
            hotKeys.End(1);
        });
        if (hotKeys.window() == nullptr || hotKeys.Run() != 1) {
            ok = false;
        }
    }

    {
        // The user's faces as the picker leaves them (under their identities),
        // one of them renamed; the picker over the face editor's folders.
        QTemporaryDir scratch;
        // Every folder lies inside the QTemporaryDir, which is removed with its contents when this
        // block ends.
        const std::string faces = scratch.filePath("MyAvatar").toStdString();
        const std::string templates = scratch.filePath("Template Data").toStdString();
        const std::string custom = scratch.filePath("Custom Data").toStdString();
        std::filesystem::create_directories(templates);
        std::filesystem::create_directories(custom);
        std::string renamed;
        for (const char* name : {"Mira", "Kofi", "Hana", "Leo"}) {
            const std::string shipped = program + "vxm/" + name + ".vxm";
            const auto added = ImportAvatar(shipped, faces);
            ok = added.ok && ok;
            if (std::string(name) == "Kofi") {
                renamed = added.facePath;
                ok = StampEntry(renamed, "Mdsc", "Kofi at the beach") && ok;
            }
            std::error_code ignored;
            // Leo goes to the custom folder and the other faces to the templates folder. Copy
            // errors are ignored, so a failed copy just leaves that face out of the picker.
            std::filesystem::copy_file(
                shipped, (std::string(name) == "Leo" ? custom : templates) + "/" + name + ".vxm",
                ignored);
        }
        // The manager lists the imported faces; the picker lists the templates folder, then the
        // custom folder.
        for (const auto mode :
             {FaceManagerWindow::Mode::Manager, FaceManagerWindow::Mode::Picker}) {
            const bool manager = mode == FaceManagerWindow::Mode::Manager;
            FaceManagerWindow window(skin, nullptr, mode,
                                     manager ? std::vector<std::string>{faces}
                                             : std::vector<std::string>{templates, custom},
                                     "*.vxm");
            if (window.window() == nullptr) {
                ok = false;
                continue;
            }
            // Selects the stamped Kofi face in the manager, or folder 0 and row 1 in the picker.
            // It then waits for thumbnails, saves, and cancels, so Run returns.
            QTimer::singleShot(100, [&] {
                if (manager) {
                    window.list()->SetCurrentPath(renamed);
                } else {
                    window.ShowFolder(0);
                    window.list()->setCurrentRow(1);
                }
                Settle([&] { return window.list()->PendingThumbnails() == 0; });
                ok = Save(*window.window(),
                          out + (manager ? "/face-manager.png" : "/avatar-picker.png")) &&
                     ok;
                window.End(IDCANCEL);
            });
            window.Run();
        }
    }

    // Set before the blocking message box call. If no modal widget is active when it fires, no
    // picture is taken, and ok is left as it was.
    QTimer::singleShot(100, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ok = Save(*box, out + "/message-box.png") && ok;
            box->close();
        }
    });
    SkinMessageBox(nullptr, skin + "message.cnt",
                   "Load the face \"Kofi\" now? The face you use now is put aside.",
                   skinbox::MB_YESNO | skinbox::MB_ICONQUESTION);

    auto menu =
        BuildTrayMenu({{"Open VX4Skype", 40001}, {"Settings...", 40002}, {"", 0}, {"Quit", 40004}},
                      [](std::uint32_t) {});
    // Opened at a fixed point, then given Settle's full fixed wait so it is painted before the
    // grab.
    menu->popup(QPoint(40, 40));
    Settle([] { return false; });
    ok = Save(*menu, out + "/tray-menu.png") && ok;
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace zo

int main(int argc, char** argv) {
    const std::string self = argv[0];
    // Child mode: the scale and the offscreen platform go into the environment before QApplication
    // is made, because Qt reads them when it starts.
    if (argc >= 4 && std::string(argv[1]) == "--scale") {
        setenv("QT_SCALE_FACTOR", argv[2], 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication app(argc, argv);
        return zo::Shoot(QString::fromLocal8Bit(argv[3]));
    }
    // The default goes two levels up from the program folder, e.g. "/x/build/bin/" becomes
    // "/x/build", then "/x/build/run/screenshots".
    const std::string out =
        argc >= 2 ? argv[1]
                  : (std::filesystem::path(zo::ProgramFolder()).parent_path().parent_path() /
                     "run" / "screenshots")
                        .string();
    int result = 0;
    // Runs this program once per scale, "1" into 100 and "2" into 200, so each scale gets a fresh
    // Qt process with its own environment.
    for (const char* scale : {"1", "2"}) {
        const std::string folder = out + "/" + (std::string(scale) == "1" ? "100" : "200");
        const std::string command = "'" + self + "' --scale " + scale + " '" + folder + "'";
        // A nonzero result from either child makes the status 1, but the other scale still runs.
        if (std::system(command.c_str()) != 0) {
            result = 1;
        }
    }
    return result;
}
