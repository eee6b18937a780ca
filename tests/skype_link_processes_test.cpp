// The application side of the Skype link against skype-sim in a process of
// its own: every message here crosses a process boundary.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeCommands.h"
#include "skype/SkypeMessageHandler.h"
#include "skype/SkypeNames.h"
#include "tests/skype_SimProcess.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

using test::PumpUntil;
using test::SimProcess;

// Window service and registry folders of this test process and its sims only.
struct PrivateFolders {
    // Runs during static initialisation, before any test, so each sim started later inherits these
    // variables through the environment passed to posix_spawn.
    PrivateFolders() {
        std::filesystem::create_directories(root + "/registry");
        setenv("VX4SKYPE_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        setenv("VX4SKYPE_WINDOW_DIR", (root + "/windows").c_str(), 1);
    }
    const zo::testing::TempFolder temp{"zo-skype-link"};
    const std::string root = temp.Path().string();
};
// A single global object, so every test and every sim shares the same private folders for the
// process's whole run.
const PrivateFolders folders;

// Stands in for the main window's part: records what the link asks of the
// application and the lines Skype sends; a test may add a reaction to a line.
class Application : public SkypeLinkHost, public NotificationHandlers {
public:
    // Members are built in declaration order, so link exists before handler refers to it, and the
    // window's procedure can use handler once it is running.
    Application()
        : handler(link, *this, *this),
          main({"CSkypeVXDlg", "VX4Skype"},
               [this](WindowHandle self, std::uint32_t message, WParam w, LParam l) -> LResult {
                   LResult result = 0;
                   if (handler.Handle(self, message, w, l, result)) {
                       return result;
                   }
                   // Copy data the link handler does not take is answered with 77, which a later
                   // test looks for in the sim's log to show the application's own handling
                   // replied.
                   return message == WM_COPYDATA ? 77 : DefWindowProc(self, message, w, l);
               }) {
        // Registers only once the main window exists.
        link.Register();
    }

    void Discover() { SendMessage(main.handle(), kDiscoverAgainMessage, 0, 0); }

    void ShowTrayBalloon(int id) override { events.push_back("balloon " + std::to_string(id)); }
    void ShowMessageBox(int id) override { events.push_back("box " + std::to_string(id)); }
    void Quit() override { events.push_back("quit"); }

    void OnCall(const NotificationRecord& r) override { Line("CALL", r); }
    void OnChatMessage(const NotificationRecord& r) override { Line("MESSAGE", r); }
    void OnConnectionStatus(const NotificationRecord& r) override { Line("CONNSTATUS", r); }
    void OnCurrentUserHandle(const NotificationRecord& r) override { Line("CURRENTUSERHANDLE", r); }
    void OnActiveCalls(const NotificationRecord& r) override { Line("CALLS", r); }
    void OnSkypeVersion(const NotificationRecord& r) override { Line("SKYPEVERSION", r); }
    void OnAudioIn(const NotificationRecord& r) override { Line("AUDIO_IN", r); }
    void OnVideoIn(const NotificationRecord& r) override { Line("VIDEO_IN", r); }

    bool Saw(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    SkypeLink link;
    SkypeMessageHandler handler;
    Window main;
    std::vector<std::string> events;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> onLine;

private:
    // Joins the word with the record's id and value, skipping empty parts, e.g. a call with id 10
    // and value RINGING gives "CALL 10 RINGING".
    void Line(const std::string& word, const NotificationRecord& record) {
        std::string line = word;
        for (const std::string* part : {&record.id, &record.value}) {
            if (!part->empty()) {
                line += " " + *part;
            }
        }
        lines.push_back(line);
        if (onLine) {
            onLine(line);
        }
    }
};

// The 8 characters dropped are the "COMMAND " prefix, leaving the command text.
std::vector<std::string> Commands(SimProcess& sim, std::size_t from = 0) {
    std::vector<std::string> commands;
    for (const auto& line : sim.Lines("COMMAND ", from)) {
        commands.push_back(line.substr(8));
    }
    return commands;
}

// Attaches and waits until the query burst has been answered.
void Attach(Application& app, SimProcess& sim) {
    ASSERT_GE(sim.WaitFor("READY"), 0);
    app.Discover();
    // The current user's handle is the last answer of the burst, so seeing it means all earlier
    // answers were handled.
    ASSERT_TRUE(PumpUntil([&] { return app.Saw("CURRENTUSERHANDLE echo123"); }));
}

TEST(SkypeLinkProcesses, PendingThenSuccessAttachesAndSendsTheQueryBurstInOrder) {
    // Scripts an attach answered first with one status and then, after a delay, with another, and
    // an active-call list holding 42.
    SimProcess sim({"--attach", "1,0@200", "--calls", "42"});
    Application app;
    ASSERT_GE(sim.WaitFor("READY"), 0);
    app.Discover();
    ASSERT_TRUE(PumpUntil([&] { return app.Saw("CURRENTUSERHANDLE echo123"); }));
    EXPECT_TRUE(app.handler.attached());
    // One balloon for each of the two attach statuses, in the order they arrived.
    EXPECT_EQ(app.events, (std::vector<std::string>{"balloon 152", "balloon 153"}));
    EXPECT_EQ(Commands(sim), AttachQueryBurst());
    EXPECT_EQ(app.lines, (std::vector<std::string>{
                             "SKYPEVERSION 2.5.0.154", "AUDIO_IN Built-in Microphone",
                             "VIDEO_IN Built-in Camera", "CALLS 42", "CURRENTUSERHANDLE echo123"}))
        << "the AUDIO_OUT answer is read and ignored";
    // The check expects the handle bits above the low 20 to differ between windows of the two
    // processes.
    EXPECT_NE(app.link.skypeWindow().value() >> 20, app.main.handle().value() >> 20)
        << "Skype's window belongs to the other process";
}

TEST(SkypeLinkProcesses, RefusalShowsTheMessageBoxAndQuits) {
    SimProcess sim({"--attach", "2"});
    Application app;
    ASSERT_GE(sim.WaitFor("READY"), 0);
    app.Discover();
    ASSERT_GE(sim.WaitFor("ATTACH 2"), 0);
    EXPECT_EQ(app.events, (std::vector<std::string>{"box 114", "quit"}));
    EXPECT_FALSE(app.handler.attached());
    // Once refused, a command is not sent and the call returns 0.
    EXPECT_EQ(app.link.SendSkypeCommand("PING"), 0);
}

TEST(SkypeLinkProcesses, LongestCommandIsSentWholeAndOneMoreIsRefused) {
    SimProcess sim({});
    Application app;
    Attach(app, sim);
    const std::size_t before = sim.Log().size();
    // A command one character shorter than the limit is sent whole; one of exactly the limit's
    // length is refused with 0 and never reaches the sim.
    const std::string longest(SkypeLink::kCommandLimit - 1, 'x');
    EXPECT_EQ(app.link.SendSkypeCommand(longest), 1);
    EXPECT_EQ(app.link.SendSkypeCommand(std::string(SkypeLink::kCommandLimit, 'y')), 0);
    EXPECT_EQ(app.link.SendSkypeCommand("PING"), 1);
    // Waits for either the answer to PING or both commands to be logged, so the check below sees
    // the full list.
    ASSERT_TRUE(PumpUntil([&] { return app.Saw("PONG") || Commands(sim, before).size() >= 2; }));
    EXPECT_EQ(Commands(sim, before), (std::vector<std::string>{longest, "PING"}));
}

TEST(SkypeLinkProcesses, AfterTheApiWindowVanishesOneRediscoveryThenSilenceUntilReattach) {
    SimProcess sim({});
    Application app;
    Attach(app, sim);
    sim.Step("close-api");
    ASSERT_GE(sim.WaitFor("API-CLOSED"), 0);
    const std::size_t closed = sim.Log().size();

    // The first send after the close finds the window gone, forgets it and rebroadcasts discover
    // once; later sends return 0 without further broadcasts.
    EXPECT_EQ(app.link.SendSkypeCommand("GET USER first FULLNAME"), 0);
    EXPECT_FALSE(app.link.skypeWindow()) << "the Skype window is forgotten";
    EXPECT_EQ(app.link.SendSkypeCommand("GET USER second FULLNAME"), 0);
    EXPECT_EQ(app.link.SendSkypeCommand("GET USER third FULLNAME"), 0);
    sim.Step("log quiet until here");
    // The note line is written when the sim reads the step, which marks where this test's sends
    // ended in the log.
    const int marker = sim.WaitFor("NOTE quiet until here", closed);
    ASSERT_GE(marker, 0);
    // Index closed + 1 means exactly one log line, the discover, came between the close and the
    // marker.
    EXPECT_EQ(static_cast<std::size_t>(marker), closed + 1)
        << "nothing but the one discover between the close and the marker";
    EXPECT_EQ(sim.Lines("DISCOVER", closed).size(), 1u) << "one re-broadcast";
    EXPECT_TRUE(Commands(sim, closed).empty());

    // Skype comes back and attaches: commands flow again.
    sim.Step("open-api");
    // Reopening the window and attaching again restores the link, followed by a new query burst.
    sim.Step("attach 0");
    ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(app.link.skypeWindow()); }));
    EXPECT_EQ(app.link.SendSkypeCommand("PING"), 1);
    ASSERT_TRUE(PumpUntil([&] {
        return app.Saw("CURRENTUSERHANDLE echo123") && sim.Lines("COMMAND PING").size() == 1;
    }));
}

TEST(SkypeLinkProcesses, NestedSendsDoNotChangeWhatTheOuterSendResends) {
    // The sim answers inside the command's handling, and refuses the outer
    // command once after that answer: the answer's handler sends a command of
    // its own while the outer send still waits.
    SimProcess sim({"--reply", "inline", "--refuse-once", "SET VIDEO_IN ZoRazAro"});
    Application app;
    Attach(app, sim);
    const std::size_t before = sim.Log().size();
    // The reaction clears itself before sending, so the nested command's own answers cannot set it
    // off a second time.
    app.onLine = [&](const std::string& line) {
        if (line.starts_with("VIDEO_IN")) {
            app.onLine = nullptr;
            EXPECT_EQ(app.link.SendSkypeCommand("GET USER nested FULLNAME"), 1);
        }
    };
    // The outer send counts as sent even though the sim refuses it once and it is later sent
    // again.
    EXPECT_EQ(app.link.SendSkypeCommand(SetDeviceCommand(kCmdVideoIn, "ZoRazAro")), 1);
    // Two logged SET VIDEO_IN commands mean the refused command has been sent a second time.
    ASSERT_TRUE(PumpUntil([&] { return sim.Lines("COMMAND SET VIDEO_IN", before).size() == 2; }));
    // The discover makes the sim attach again, possibly while the outer send
    // still waits; the query burst that follows is left out of the order.
    const auto burst = AttachQueryBurst();
    std::vector<std::string> order;
    const auto log = sim.Log();
    // Keeps commands outside the query burst, refusals and discovers, with discover's details
    // dropped, so the order can be compared exactly.
    for (std::size_t i = before; i < log.size(); ++i) {
        const std::string& line = log[i];
        if (line.starts_with("COMMAND ") &&
            std::find(burst.begin(), burst.end(), line.substr(8)) == burst.end()) {
            order.push_back(line);
        } else if (line.starts_with("REFUSED") || line.starts_with("DISCOVER")) {
            order.push_back(line.starts_with("DISCOVER") ? "DISCOVER" : line);
        }
    }
    // The resend repeats the outer command, not the nested one that was sent while the outer send
    // waited.
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "COMMAND SET VIDEO_IN ZoRazAro", "COMMAND GET USER nested FULLNAME",
                  "REFUSED SET VIDEO_IN ZoRazAro", "DISCOVER", "COMMAND SET VIDEO_IN ZoRazAro"}));
}

TEST(SkypeLinkProcesses, CopyDataFromAnyOtherWindowFallsThrough) {
    SimProcess sim({});
    Application app;
    Attach(app, sim);
    const std::size_t linesBefore = app.lines.size();
    // The first line is sent from the sim's main window, not its API window, so the link handler
    // leaves it to the application.
    sim.Step("send-from-main CALL 9 STATUS INPROGRESS");
    sim.Step("send CALL 10 STATUS RINGING");
    ASSERT_TRUE(PumpUntil([&] { return app.Saw("CALL 10 RINGING"); }));
    // Only the second line was read as a notification.
    EXPECT_EQ(app.lines.size(), linesBefore + 1) << "the main window's line was not read";
    EXPECT_EQ(sim.Lines("SEND CALL 9 STATUS INPROGRESS -> 77").size(), 1u)
        << "the application's own handling answered it";
}

TEST(SkypeLinkProcesses, APeerThatHangsOrDiesNeverBlocks) {
    SimProcess sim({});
    Application app;
    Attach(app, sim);
    // A short timeout so that the send to the stopped sim gives up quickly instead of blocking the
    // test.
    SetRemoteSendTimeout(300);
    kill(sim.pid(), SIGSTOP);
    int status = 0;
    // WUNTRACED makes waitpid report the stop, confirming the sim is frozen before the send.
    ASSERT_EQ(waitpid(sim.pid(), &status, WUNTRACED), sim.pid()) << "the sim has stopped";
    ASSERT_TRUE(WIFSTOPPED(status));
    const WindowHandle skype = app.link.skypeWindow();
    const std::string line = "PING";
    COPYDATASTRUCT data;
    // Five bytes: the four characters of PING and the string's terminating null.
    data.cbData = 5;
    data.lpData = line.c_str();
    EXPECT_EQ(
        SendMessage(skype, WM_COPYDATA, app.main.handle().value(), reinterpret_cast<LParam>(&data)),
        0)
        << "a hung peer's answer times out";
    kill(sim.pid(), SIGCONT);
    // The peer that woke up answers again: however long a busy machine keeps
    // it (it first throws away the request given up on), the next command is
    // taken. The limit only ends a broken test.
    SetRemoteSendTimeout(60000);
    EXPECT_EQ(app.link.SendSkypeCommand("GET USER after FULLNAME"), 1);
    SetRemoteSendTimeout(5000);
    ASSERT_TRUE(PumpUntil([&] {
        // The version line comes from the query burst after rediscovery, and the last command
        // logged must be the one sent after the wake.
        return app.Saw("SKYPEVERSION 2.5.0.154") &&
               Commands(sim).back() == "GET USER after FULLNAME";
    }));
    // The send given up on while the sim was stopped was dropped, not queued and delivered after
    // the wake.
    EXPECT_EQ(sim.Lines("COMMAND PING").size(), 0u) << "given up on, never delivered later";

    sim.Kill();
    // Killing the process removes its windows, so the saved handle and a search by class name both
    // find nothing.
    EXPECT_FALSE(IsWindow(skype));
    EXPECT_FALSE(FindWindow("tSkMainForm.UnicodeClass", nullptr));
    // With Skype gone, a command returns 0 instead of blocking.
    EXPECT_EQ(app.link.SendSkypeCommand("PING"), 0);
}

TEST(SkypeLinkProcesses, ASecondInstanceBringsTheFirstToTheFront) {
    const std::string title = "VX4Skype first instance";
    // Only a first instance is started; the test itself plays the second instance.
    SimProcess first({"--title", title, "--minimized"});
    ASSERT_GE(first.WaitFor("READY"), 0);
    // What a second instance does: find the first by its title, bring it to
    // the front and restore it.
    const WindowHandle found = FindWindow(nullptr, title.c_str());
    ASSERT_TRUE(found);
    EXPECT_EQ(GetClassName(found), "tSkMainForm.UnicodeClass");
    EXPECT_TRUE(IsIconic(found));
    EXPECT_TRUE(SetForegroundWindow(found));
    ShowWindow(found, SW_RESTORE);
    EXPECT_EQ(GetForegroundWindow(), found);
    EXPECT_FALSE(IsIconic(found));
    EXPECT_TRUE(IsWindowVisible(found));
    // The sim logs its window as visible, showing the restore reached the owning process.
    EXPECT_GE(first.WaitFor("SHOW visible"), 0) << "the owner restored its own window";
}

}  // namespace
}  // namespace zo
