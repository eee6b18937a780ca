// The application and skype-sim in separate processes, on simulated sound
// devices: what Skype sees of the application from attach to quit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/view/AppView.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "tests/app_Session.h"
#include "tools/demo-call/DemoMeasure.h"

namespace zo {
namespace {

using test::AppProcess;
using test::SimProcess;

const test::AppSessionFolders session;

constexpr const char* kMic = "Ze Dederur Avazi Didoro 1 In";

// The commands the application sent, from log line `from` on.
std::vector<std::string> Commands(SimProcess& sim, std::size_t from = 0) {
    std::vector<std::string> commands;
    for (const std::string& line : sim.Lines("COMMAND ", from)) {
        commands.push_back(line.substr(8));
    }
    return commands;
}

// Waits until the sim has logged `count` commands (from line `from` on).
bool WaitForCommands(SimProcess& sim, std::size_t count, std::size_t from = 0) {
    return test::PumpUntil([&] { return Commands(sim, from).size() >= count; });
}

SimProcess StartSim(const std::string& user, std::vector<std::string> extra = {}) {
    std::vector<std::string> options = {"--register", "--user",     user,      "--audio-in",
                                        "Real Mic",   "--video-in", "Real Cam"};
    options.insert(options.end(), extra.begin(), extra.end());
    return SimProcess(options);
}

const std::vector<std::string> kBurst = {"GET SKYPEVERSION",   "GET AUDIO_IN",
                                         "GET AUDIO_OUT",      "GET VIDEO_IN",
                                         "SEARCH ACTIVECALLS", "GET CURRENTUSERHANDLE"};

std::vector<std::string> CallStart(const std::string& id) {
    return {"SET AUDIO_IN " + std::string(kMic),      "GET VIDEO_IN",
            "ALTER CALL " + id + " STOP_VIDEO_SEND",  "SET VIDEO_IN ZoRazAro",
            "ALTER CALL " + id + " START_VIDEO_SEND", "SET AUDIO_IN " + std::string(kMic)};
}

WindowHandle AppWindow() {
    WindowHandle window;
    test::PumpUntil([&] { return bool(window = FindWindow(nullptr, "VX4Skype")); });
    return window;
}

TEST(AppEndToEnd, ACallFromAttachToItsEnd) {
    ASSERT_TRUE(session.registered);
    SimProcess sim = StartSim("e2e_call");
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size()));
    EXPECT_EQ(Commands(sim), kBurst);

    const std::size_t mark = sim.Log().size();
    sim.Step("call 77 RINGING");
    sim.Step("call 77 INPROGRESS");
    ASSERT_TRUE(WaitForCommands(sim, 6, mark));
    EXPECT_EQ(Commands(sim, mark), CallStart("77"));

    // A video-call client opening the camera now sees the face, moving (the
    // face's first pictures may take a moment: it is asked again until then).
    const std::string frames = session.root + "/frames";
    bool moving = false;
    for (int attempt = 0; attempt < 15 && !moving; ++attempt) {
        std::filesystem::remove_all(frames);
        std::filesystem::create_directories(frames);
        ASSERT_EQ(test::RunProgram({std::string(ZO_BUILD_DIR) + "/bin/vcam-capture", "--frames",
                                    "12", "--out", frames}),
                  0);
        const std::string first = test::ReadFile(frames + "/frame_0000.png");
        const std::string last = test::ReadFile(frames + "/frame_0011.png");
        ASSERT_FALSE(first.empty());
        moving = first != last;
    }
    EXPECT_TRUE(moving) << "the camera's pictures do not change";

    const std::size_t end = sim.Log().size();
    sim.Step("call 77 FINISHED");
    ASSERT_TRUE(WaitForCommands(sim, 2, end));
    EXPECT_EQ(Commands(sim, end),
              (std::vector<std::string>{"SET AUDIO_IN Real Mic", "SET VIDEO_IN Real Cam"}));
    app.Signal(SIGTERM);
    EXPECT_EQ(app.WaitForExit(), 0);
}

// Counts the trace lines that hold the text.
std::size_t TraceCount(const std::string& text) {
    const std::string trace = session.Trace();
    std::size_t count = 0;
    for (std::size_t at = trace.find(text); at != std::string::npos;
         at = trace.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// Watches the virtual camera for `seconds` as a call program does; how much
// the mouth's part of the picture changed from each picture to the next.
std::vector<double> MouthMotionOnTheCamera(const char* seconds) {
    const std::string folder = session.root + "/capture";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    demo::Pictures pictures;
    if (test::RunProgram({std::string(ZO_BUILD_DIR) + "/bin/demo-capture", "--seconds", seconds,
                          "--out", folder, "--voice", "", "--mic", ""}) != 0 ||
        !demo::ReadPictures(folder, pictures)) {
        return {};
    }
    return demo::MouthMotion(pictures);
}

// The share of pictures in which the mouth moved: changed by more than a
// blink of the rest of the face or the camera's noise would change it.
double MovingShare(const std::vector<double>& motion) {
    if (motion.size() < 2) {
        return 0;
    }
    const auto moving =
        std::count_if(motion.begin() + 1, motion.end(), [](double change) { return change > 2.0; });
    return static_cast<double>(moving) / static_cast<double>(motion.size() - 1);
}

TEST(AppEndToEnd, SpeechOnTheMicrophoneReachesTheVirtualDeviceAndTheMouth) {
    SimProcess sim = StartSim("e2e_voice");
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size()));
    const std::size_t before = TraceCount(" blocks passed");
    sim.Step("call 12 INPROGRESS");
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size() + 6));

    // The simulated microphone speaks without end: with lip-sync on, the
    // mouth in the camera's pictures moves with it.
    const std::vector<double> speaking = MouthMotionOnTheCamera("4");
    ASSERT_GE(speaking.size(), 20u) << "the camera gave too few pictures";

    // Lip-sync off (the "lip" button): the voice goes on, the mouth rests.
    const std::string preferences = session.root + "/data/Kestovan/VX4Skype/e2e_voice/pref.ini";
    SendMessage(AppWindow(), WM_COMMAND, ToolButtonCommand(ToolButton::Lip), 0);
    ASSERT_TRUE(test::PumpUntil(
        [&] { return test::ReadFile(preferences).find("RTSync=0") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last keys play out
    const std::vector<double> resting = MouthMotionOnTheCamera("4");
    ASSERT_GE(resting.size(), 20u) << "the camera gave too few pictures";

    // The mouth holds a shape for a phone or more, and a busy machine draws
    // fewer new faces, so far from every picture changes while it speaks; at
    // rest hardly any does (a blink is outside the mouth's part).
    EXPECT_GE(MovingShare(speaking), 0.05) << ::testing::PrintToString(speaking);
    EXPECT_LE(MovingShare(resting), 0.03) << ::testing::PrintToString(resting);

    sim.Step("call 12 FINISHED");
    ASSERT_TRUE(test::PumpUntil([&] { return TraceCount(" blocks passed") > before; }));
    const std::string trace = session.Trace();
    const std::size_t line = trace.rfind("voice: ");
    ASSERT_NE(line, std::string::npos);
    unsigned passed = 0;
    unsigned analysed = 0;
    ASSERT_EQ(std::sscanf(trace.c_str() + line, "voice: %u blocks passed, %u analysed", &passed,
                          &analysed),
              2);
    // Every block reaches the virtual microphone; only those while lip-sync
    // was on are analysed.
    EXPECT_GE(passed, 50u);
    EXPECT_GE(analysed, 20u) << trace;
    EXPECT_LT(analysed, passed);
    app.Signal(SIGTERM);
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST(AppEndToEnd, EmoticonsFromTheUsersOwnHandlePlayOncePerMessage) {
    SimProcess sim = StartSim("e2e_chat");
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size()));
    const std::string script = std::string(ZO_BUILD_DIR) + "/bin/vxs/_skype_01.vxs";
    const std::size_t before = TraceCount("script: " + script);
    sim.Step("chat 501 e2e_chat hello :)");
    ASSERT_TRUE(test::PumpUntil([&] { return TraceCount("script: " + script) > before; }));
    // The same message again, and a message from someone else.
    const std::size_t mark = sim.Log().size();
    sim.Step("send MESSAGE 501 STATUS READ");
    sim.Step("chat 502 someone_else :) :)");
    ASSERT_TRUE(WaitForCommands(sim, 4, mark));
    sim.Step("send PING");
    ASSERT_GE(sim.WaitFor("SEND PING", mark), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(TraceCount("script: " + script), before + 1);
}

TEST(AppEndToEnd, AnActiveCallFoundAtAttachStartsTheSequence) {
    SimProcess sim = StartSim("e2e_active", {"--calls", "31,32"});
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size() + 5));
    const auto commands = Commands(sim);
    const auto start = CallStart("31");
    EXPECT_TRUE(std::search(commands.begin(), commands.end(), start.begin() + 1, start.end()) !=
                commands.end());
}

TEST(AppEndToEnd, SkypesMicrophoneAlreadyVirtualAtAttachIsReset) {
    SimProcess sim({"--register", "--user", "e2e_mic", "--audio-in", kMic});
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size() + 2));
    const auto commands = Commands(sim);
    const auto reset = std::find(commands.begin(), commands.end(), "SET AUDIO_IN ");
    ASSERT_NE(reset, commands.end());
    ASSERT_NE(reset + 1, commands.end());
    EXPECT_EQ(*(reset + 1), "GET AUDIO_IN");
}

TEST(AppEndToEnd, OldSkypeQuitsAndTwoPointZeroIsAccepted) {
    {
        SimProcess sim = StartSim("e2e_old", {"--version", "1.4.0.84"});
        ASSERT_GE(sim.WaitFor("READY"), 0);
        AppProcess app;
        EXPECT_EQ(app.WaitForExit(), 0);
        EXPECT_NE(session.Trace().find("view: message box 125"), std::string::npos);
    }
    SimProcess sim = StartSim("e2e_new", {"--version", "2.0.0.90"});
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size()));
    // A later line still reaches a running application.
    sim.Step("send PING");
    EXPECT_EQ(app.WaitForExit(std::chrono::milliseconds(500)), -1);
    EXPECT_TRUE(app.Running());
}

TEST(AppEndToEnd, QuittingDuringACallRestartsItsVideoWithSkypesCamera) {
    SimProcess sim = StartSim("e2e_quit");
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size()));
    sim.Step("call 90 INPROGRESS");
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size() + 6));
    const std::size_t mark = sim.Log().size();
    app.Signal(SIGTERM);
    EXPECT_EQ(app.WaitForExit(), 0);
    ASSERT_TRUE(WaitForCommands(sim, 4, mark)) << ::testing::PrintToString(sim.Log());
    EXPECT_EQ(Commands(sim, mark), (std::vector<std::string>{
                                       "SET AUDIO_IN Real Mic", "ALTER CALL 90 STOP_VIDEO_SEND",
                                       "SET VIDEO_IN Real Cam", "ALTER CALL 90 START_VIDEO_SEND"}));
}

TEST(AppEndToEnd, LogOutThenAnotherNameReadsThatNamesOwnPreferences) {
    const std::string product = session.root + "/data/Kestovan/VX4Skype/";
    SimProcess sim = StartSim("e2e_first");
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size()));
    ASSERT_TRUE(
        test::PumpUntil([&] { return std::filesystem::exists(product + "e2e_first/pref.ini"); }));
    sim.Step("send CONNSTATUS LOGGEDOUT");
    sim.Step("send CURRENTUSERHANDLE e2e_second");
    ASSERT_TRUE(
        test::PumpUntil([&] { return std::filesystem::exists(product + "e2e_second/pref.ini"); }));
    const std::string trace = session.Trace();
    EXPECT_NE(trace.find("user settings: " + product + "e2e_second/pref.ini"), std::string::npos);
    EXPECT_NE(test::ReadFile(product + "e2e_second/pref.ini").find("LastVXMFile="),
              std::string::npos);
}

TEST(AppEndToEnd, ASecondInstanceBringsTheFirstToTheFront) {
    SimProcess sim = StartSim("e2e_twice");
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess first({"IMODE"});
    ASSERT_TRUE(WaitForCommands(sim, kBurst.size()));
    const WindowHandle window = AppWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(IsWindowVisible(window)) << "started hidden by the auto-start word";

    AppProcess second;
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(test::PumpUntil([&] { return IsWindowVisible(window); }));
    EXPECT_EQ(GetForegroundWindow(), window);

    // The close box hides the window; the program keeps running.
    SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(first.Running());
    first.Signal(SIGINT);
    EXPECT_EQ(first.WaitForExit(), 0);
}

}  // namespace
}  // namespace zo
