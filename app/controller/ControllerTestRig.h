/*
 * Gives tests a CSkypeVXDlg whose parts all write to one shared Journal, plus a FakeSkype window
 * that answers discovery and records commands. PrivateFolders points the program's registry,
 * window, data, configuration and temporary directories at a fresh TempFolder through environment
 * variables. ControllerRig wires the recorders into ControllerParts and creates the dialog. After
 * each step it runs the thread's posted messages through Pump, so a test calls Start, then Line
 * for each Skype line, and then reads journal, face and skype.Take().
 */
#pragma once

#include "testsupport/TempFolder.h"

// A main controller on the test's thread with recorders behind every part and
// a Skype API window of its own, so that every send is a direct call and the
// order of what happens is exact.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/SkypeVXDlg.h"
#include "app/view/HeadlessView.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/RegisteredMessages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeText.h"

namespace zo::testing {

// Folders of this run only: registry, window service, data, configuration,
// temporary files; simulated sound devices.
struct PrivateFolders {
    // The body runs after the members are initialised, so the folder already exists when its
    // subfolders are made. Each subfolder gets exactly owner read, write and execute (0700),
    // replacing whatever the umask gave.
    PrivateFolders() {
        for (const char* sub : {"registry", "windows", "data", "config", "tmp"}) {
            std::filesystem::create_directory(folder.File(sub));
            std::filesystem::permissions(folder.File(sub), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
        // Overwrite 1 replaces any value inherited from the test's environment. Nothing here
        // resets these variables, so they stay set after this object goes.
        setenv("VX4SKYPE_REGISTRY_DIR", folder.File("registry").c_str(), 1);
        setenv("VX4SKYPE_WINDOW_DIR", folder.File("windows").c_str(), 1);
        setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
        setenv("TMPDIR", folder.File("tmp").c_str(), 1);
        setenv("VX4SKYPE_WAVE", "sim", 1);
    }
    // folder is declared before root, so root reads the path of an already created TempFolder.
    TempFolder folder{"zo-app-test"};
    std::string root = folder.Path().string();
};

// Everything the parts were asked, in order, one line each.
using Journal = std::vector<std::string>;

class RecordingFace final : public FaceView {
public:
    explicit RecordingFace(Journal& journal) : journal_(journal) {}
    // Records the face path whatever the answer; acceptFaces decides what the controller is told.
    bool SetFaceFile(const std::string& path) override {
        Log("face " + path);
        return acceptFaces;
    }
    bool SetScriptFile(const std::string& path) override { return Log("script " + path); }
    bool Play(std::int32_t start) override { return Log("play " + std::to_string(start)); }
    bool Stop() override { return Log("stop"); }
    bool SetLookAt(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) override {
        return Log("look " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                   "," + std::to_string(d));
    }
    bool SetHeadPose(std::int16_t a, std::int16_t b, std::int16_t c) override {
        return Log("head " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
    }
    bool SetOption(std::int32_t option, std::int32_t value) override {
        return Log("option " + std::to_string(option) + "=" + std::to_string(value));
    }
    bool SetHold(std::int16_t hold) override { return Log("hold " + std::to_string(hold)); }
    bool SetFrameRate(std::int32_t rate) override { return Log("rate " + std::to_string(rate)); }
    bool SetIdleLife(std::int32_t on) override { return Log("idle " + std::to_string(on)); }
    bool SetBackColor(std::uint32_t colour) override {
        return Log("back " + std::to_string(colour));
    }
    // Follows the interface's contract except that busy is never called and no shown face is
    // required. A missing file returns false with nothing journaled; otherwise stop, script and
    // play 0 are journaled in that order.
    bool PlayScript(const std::string& path, const std::function<void(bool)>&) override {
        if (!std::filesystem::exists(path)) {
            return false;
        }
        Stop();
        SetScriptFile(path);
        return Play(0);
    }
    bool acceptFaces = true;

private:
    // Every journaled call answers true.
    bool Log(std::string line) {
        journal_.push_back(std::move(line));
        return true;
    }
    Journal& journal_;
};

class RecordingVoice final : public VoiceEngine {
public:
    explicit RecordingVoice(Journal& journal, bool setUpWorks)
        : journal_(journal), setUpWorks_(setUpWorks) {}
    // The attempt is journaled even when setUpWorks_ makes it fail.
    bool SetUp(FaceView&) override {
        journal_.push_back("voice setup");
        return setUpWorks_;
    }
    void Start(bool lipSync) override {
        journal_.push_back("voice start " + std::to_string(lipSync));
    }
    void Stop() override { journal_.push_back("voice stop"); }
    void SetEnabled(bool lipSync) override {
        journal_.push_back("voice lipsync " + std::to_string(lipSync));
    }
    void StartCapture(int id) override {
        journal_.push_back("voice capture " + std::to_string(id));
    }

private:
    Journal& journal_;
    bool setUpWorks_;
};

class RecordingCameras final : public CameraDevices {
public:
    RecordingCameras(Journal& journal, std::vector<std::string> devices)
        : journal_(journal), devices_(std::move(devices)) {}
    std::vector<std::string> VideoDevices() override { return devices_; }
    bool FirstRealCamera(std::string& name) override {
        if (devices_.empty()) {
            return false;
        }
        name = devices_.front();
        return true;
    }
    bool IsVideoDevicePresent(const std::string& name) override {
        for (const auto& device : devices_) {
            if (device == name) {
                return true;
            }
        }
        return false;
    }
    // The attempt is journaled even for an unknown device, which then returns false.
    bool StartLive(const std::string& name, WindowHandle) override {
        journal_.push_back("camera live " + name);
        return IsVideoDevicePresent(name);
    }
    void StopLive() override { journal_.push_back("camera stop"); }

private:
    Journal& journal_;
    std::vector<std::string> devices_;
};

class TableEmotions final : public EmotionLookup {
public:
    explicit TableEmotions(Journal& journal) : journal_(journal) {}
    void LoadEmoticons(const std::string& path) override {
        journal_.push_back("emoticons " + path);
    }
    void LoadHotKeys(const std::string& path, WindowHandle) override {
        journal_.push_back("hotkeys " + path);
    }
    void UnregisterAll(WindowHandle) override {}
    std::string FindScriptForText(const std::string& text) override {
        // Any text containing ":)" maps to "_skype_01.vxs", and only hot key 0xC001 maps to
        // "_skype_02.vxs". Everything else gives the empty name.
        return text.find(":)") != std::string::npos ? "_skype_01.vxs" : "";
    }
    std::string FindScriptForHotKey(WParam id) override {
        return id == 0xC001 ? "_skype_02.vxs" : "";
    }
    bool SetHotKey(const std::string& script, std::int32_t modifiers, std::int32_t key) override {
        journal_.push_back("set hotkey " + script + " " + std::to_string(modifiers) + "+" +
                           std::to_string(key));
        return true;
    }
    std::string HotKeyText(const std::string&) override { return {}; }

private:
    Journal& journal_;
};

class CountingCamera final : public VirtualCamera {
public:
    explicit CountingCamera(Journal& journal) : journal_(journal) {}
    bool PushBlankFrame() override {
        journal_.push_back("blank frame");
        return true;
    }

private:
    Journal& journal_;
};

// The Skype client's API window, answering the discover broadcast at once
// with an attach code and keeping every command.
class FakeSkype {
public:
    // window_ is declared after discover_ and attach_, so both registered message numbers exist
    // before the window procedure can read them.
    FakeSkype()
        : discover_(RegisterWindowMessage("SkypeControlAPIDiscover")),
          attach_(RegisterWindowMessage("SkypeControlAPIAttach")),
          window_({"SkypeApiTest", ""},
                  [this](WindowHandle self, std::uint32_t message, WParam wParam,
                         LParam lParam) -> LResult {
                      if (message == discover_ && answerDiscover) {
                          // The discovering application's handle arrives in wParam. The reply is
                          // sent synchronously and carries this window's handle and attachCode as
                          // the attach answer.
                          SendMessage(WindowHandle(static_cast<std::uint32_t>(wParam)), attach_,
                                      self.value(), attachCode);
                          return 1;
                      }
                      if (message == WM_COPYDATA) {
                          // Each WM_COPYDATA command is stored before onCommand sees it.
                          commands.push_back(
                              ReceivedText(reinterpret_cast<const COPYDATASTRUCT*>(lParam)));
                          if (onCommand) {
                              onCommand(commands.back());
                          }
                          return 1;
                      }
                      return 0;
                  }) {}

    WindowHandle handle() const { return window_.handle(); }
    // Skype sends one line to the application.
    LResult Send(WindowHandle application, const std::string& line) const {
        COPYDATASTRUCT data;
        // cbData counts the terminating zero, so the receiver gets a complete C string. line
        // outlives the synchronous SendMessage that reads it.
        data.cbData = static_cast<std::uint32_t>(line.size() + 1);
        data.lpData = line.c_str();
        return SendMessage(application, WM_COPYDATA, handle().value(),
                           reinterpret_cast<LParam>(&data));
    }
    // The commands since the last call.
    std::vector<std::string> Take() { return std::exchange(commands, {}); }

    // Runs inside the handling of each command, so lines it sends arrive
    // while the application's send still waits, as Skype's may.
    std::function<void(const std::string&)> onCommand;
    bool answerDiscover = true;
    LParam attachCode = 0;
    std::vector<std::string> commands;

private:
    std::uint32_t discover_;
    std::uint32_t attach_;
    Window window_;
};

struct RigOptions {
    bool autoStart = false;
    bool faceWorks = true;
    bool voiceWorks = true;
    // One device unless a test changes it; an empty list leaves FirstRealCamera with nothing to
    // return.
    std::vector<std::string> cameras = {"USB Camera"};
    std::unique_ptr<NoticeFetcher> notice;
    std::string noticeAddress;
};

class ControllerRig {
public:
    // createFace stays empty when faceWorks is false. Otherwise each creation journals into the
    // shared journal.
    explicit ControllerRig(RigOptions options = {}) {
        ControllerParts parts;
        if (options.faceWorks) {
            // The lambda captures this, so face is set when the controller creates its face, not
            // when the rig is built.
            parts.createFace = [this] {
                auto made = std::make_unique<RecordingFace>(journal);
                face = made.get();
                return std::unique_ptr<FaceView>(std::move(made));
            };
        }
        parts.voice = std::make_unique<RecordingVoice>(journal, options.voiceWorks);
        parts.cameras = std::make_unique<RecordingCameras>(journal, options.cameras);
        parts.emotions = std::make_unique<TableEmotions>(journal);
        parts.virtualCamera = std::make_unique<CountingCamera>(journal);
        parts.notice = std::move(options.notice);
        parts.noticeAddress = options.noticeAddress;
        // All parts move into the dialog, which owns them from here. The rig keeps only the raw
        // face pointer, and the recorders keep references to journal.
        dialog = std::make_unique<CSkypeVXDlg>(view, std::move(parts), options.autoStart);
        dialog->SetQuitWait(0);
    }
    // Resets the dialog before any other member goes, while the journal the recorders write to
    // still exists.
    ~ControllerRig() { dialog.reset(); }

    // Create's result is returned only after the messages posted during creation have run.
    bool Start() {
        const bool created = dialog->Create();
        Pump();
        return created;
    }
    // Runs what was posted to the thread.
    void Pump() {
        Message message;
        // Removes and dispatches messages until the queue is empty, including messages posted by
        // the handlers it runs.
        while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
            DispatchMessage(message);
        }
    }
    // Skype's line is delivered synchronously; whatever its handling posted is then run before the
    // result returns.
    LResult Line(const std::string& line) {
        const LResult result = skype.Send(dialog->handle(), line);
        Pump();
        return result;
    }
    bool Has(const std::string& entry) const {
        for (const auto& line : journal) {
            if (line == entry) {
                return true;
            }
        }
        return false;
    }
    // The journal's lines since the last call.
    Journal TakeJournal() { return std::exchange(journal, {}); }

    Journal journal;
    HeadlessView view;
    FakeSkype skype;
    // Null until the dialog creates its face; it then points into an object the dialog owns.
    RecordingFace* face = nullptr;
    std::unique_ptr<CSkypeVXDlg> dialog;
};

}  // namespace zo::testing
