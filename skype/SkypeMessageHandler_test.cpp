/*
 * Drives SkypeMessageHandler and SkypeLink through real windows on the test thread. A fixture
 * builds a main window whose procedure defers to the handler, and a fake Skype window that logs
 * each command it receives. FakeHost logs balloons, message boxes, quits and calls into the same
 * list. Registry and window storage are redirected to a temporary folder for the run.
 */
#include "skype/SkypeMessageHandler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeText.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

// Registry and window folders of this run only.
struct PrivateFolders {
    // Runs during static initialisation, so the variables are set before any test body runs.
    PrivateFolders() {
        std::filesystem::create_directories(temp.File("registry"));
        setenv("VX4SKYPE_REGISTRY_DIR", temp.File("registry").c_str(), 1);
        setenv("VX4SKYPE_WINDOW_DIR", temp.File("windows").c_str(), 1);
    }
    const zo::testing::TempFolder temp{"zo-skype-test"};
    const std::string root = temp.Path().string();
};
const PrivateFolders folders;

class FakeHost : public SkypeLinkHost, public NotificationHandlers {
public:
    void ShowTrayBalloon(int id) override { events.push_back("balloon " + std::to_string(id)); }
    void ShowMessageBox(int id) override { events.push_back("box " + std::to_string(id)); }
    void Quit() override { events.push_back("quit"); }
    void OnCall(const NotificationRecord& r) override { events.push_back("call " + r.value); }
    void OnChatMessage(const NotificationRecord&) override {}
    void OnConnectionStatus(const NotificationRecord&) override {}
    void OnCurrentUserHandle(const NotificationRecord&) override {}
    void OnActiveCalls(const NotificationRecord&) override {}
    void OnSkypeVersion(const NotificationRecord&) override {}
    void OnAudioIn(const NotificationRecord&) override {}
    void OnVideoIn(const NotificationRecord&) override {}
    std::vector<std::string> events;
};

// The main window and a Skype API window on the test's thread, so every send
// is a direct call and the order of events is exact.
struct AttachFixture {
    // Members initialise in declaration order (link, host, handler, skype, main), so the handler's
    // references and the main window's lambda refer to objects that already exist.
    AttachFixture()
        : handler(link, host, host),
          skype({"SkypeApi", ""},
                [this](WindowHandle, std::uint32_t message, WParam, LParam lParam) -> LResult {
                    if (message != WM_COPYDATA) {
                        return 0;
                    }
                    host.events.push_back(
                        "command " + ReceivedText(reinterpret_cast<const COPYDATASTRUCT*>(lParam)));
                    return 1;
                }),
          main({"CSkypeVXDlg", "VX4Skype"},
               [this](WindowHandle self, std::uint32_t message, WParam w, LParam l) -> LResult {
                   LResult result = 0;
                   if (handler.Handle(self, message, w, l, result)) {
                       return result;
                   }
                   // 77 marks a WM_COPYDATA that the handler declined, so tests can tell
                   // fall-through from a handled answer of 1.
                   return message == WM_COPYDATA ? 77 : DefWindowProc(self, message, w, l);
               }) {
        link.Register();
        // Broadcasting stores the link's own window, which SendSkypeCommand requires.
        link.BroadcastDiscover(main.handle());
    }
    LResult Attach(LParam code) {
        // The Skype window's handle travels in wParam, where Handle reads it for OnAttach.
        return SendMessage(main.handle(), link.attachMessage(), skype.handle().value(), code);
    }

    SkypeLink link;
    FakeHost host;
    SkypeMessageHandler handler;
    Window skype;
    Window main;
};

TEST(SkypeAttach, EachStatusCodeHasItsAction) {
    // A successful attach shows balloon 153, then the six burst queries arrive in AttachQueryBurst
    // order.
    const std::vector<std::string> burst = {
        "balloon 153",
        "command GET SKYPEVERSION",
        "command GET AUDIO_IN",
        "command GET AUDIO_OUT",
        "command GET VIDEO_IN",
        "command SEARCH ACTIVECALLS",
        "command GET CURRENTUSERHANDLE",
    };
    struct Case {
        std::vector<LParam> codes;
        std::vector<std::string> events;
        bool attached;
    };
    // Codes 0x8001 and 7 leave no events: the first only broadcasts again, and the second is
    // traced and ignored.
    const Case cases[] = {
        {{1}, {"balloon 152"}, false},
        {{3}, {"balloon 151"}, false},
        {{2}, {"box 114", "quit"}, false},
        {{0}, burst, true},
        {{0, 1}, burst, true},  // pending after success leaves the tray alone
        {{0x8001}, {}, false},
        {{7}, {}, false},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case keeps the attach flag and event list from leaking between
        // cases.
        AttachFixture fixture;
        for (LParam code : c.codes) {
            EXPECT_EQ(fixture.Attach(code), 1) << "every status is handled";
        }
        EXPECT_EQ(fixture.host.events, c.events) << "first code " << c.codes.front();
        EXPECT_EQ(fixture.handler.attached(), c.attached);
        // Only success stores the Skype window; every other code leaves it empty.
        EXPECT_EQ(fixture.link.skypeWindow(), c.attached ? fixture.skype.handle() : WindowHandle());
    }
}

TEST(SkypeAttach, OnlyTheAttachedWindowsCopyDataIsRead) {
    AttachFixture fixture;
    fixture.Attach(0);
    fixture.host.events.clear();
    Window stranger({"Stranger", ""}, nullptr);
    const std::string line = "CALL 5 STATUS INPROGRESS";
    COPYDATASTRUCT data;
    data.cbData = static_cast<std::uint32_t>(line.size() + 1);
    data.lpData = line.c_str();
    const auto lParam = reinterpret_cast<LParam>(&data);
    EXPECT_EQ(SendMessage(fixture.main.handle(), WM_COPYDATA, stranger.handle().value(), lParam),
              77)
        << "falls through to the window's own handling";
    // A zero sender is refused too, even though the link holds a Skype window.
    EXPECT_EQ(SendMessage(fixture.main.handle(), WM_COPYDATA, 0, lParam), 77);
    EXPECT_TRUE(fixture.host.events.empty());
    EXPECT_EQ(
        SendMessage(fixture.main.handle(), WM_COPYDATA, fixture.skype.handle().value(), lParam), 1);
    // Only the attached window's line is parsed and routed, and it reaches OnCall with the status
    // value.
    EXPECT_EQ(fixture.host.events, std::vector<std::string>{"call INPROGRESS"});
}

TEST(SkypeLink, CommandLimitsAndSendsBeforeAttach) {
    AttachFixture fixture;
    // Fails because no Skype window is stored yet, although the own window is.
    EXPECT_EQ(fixture.link.SendSkypeCommand("GET SKYPEVERSION"), 0) << "not attached yet";
    fixture.Attach(0);
    fixture.host.events.clear();
    // kCommandLimit - 1 bytes is the longest command sent; one of exactly kCommandLimit bytes is
    // refused.
    EXPECT_EQ(fixture.link.SendSkypeCommand(std::string(SkypeLink::kCommandLimit - 1, 'a')), 1);
    EXPECT_EQ(fixture.link.SendSkypeCommand(std::string(SkypeLink::kCommandLimit, 'a')), 0);
    EXPECT_EQ(fixture.link.SendSkypeCommand(""), 0);
    // 0xE9 opens a three-byte sequence with no bytes after it, so validation fails and nothing
    // goes out.
    EXPECT_EQ(fixture.link.SendSkypeCommand("SET AUDIO_IN caf\xE9"), 0) << "not UTF-8";
    ASSERT_EQ(fixture.host.events.size(), 1u) << "only the first command went out";
    // The received text is 66559 bytes, because ReceivedText drops the terminator.
    EXPECT_EQ(fixture.host.events[0].size(), std::string("command ").size() + 66559);
}

TEST(SkypeIsInstalled, ThePathMustNameAnExistingFile) {
    const std::string key = "Software\\Skype\\Phone";
    const std::string existing = folders.root + "/Skype";
    // Creates the file that the "Skype" values point to; "missing" names no file.
    std::ofstream(existing) << "x";
    struct Case {
        const char* user;
        const char* machine;
        int expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0},   {nullptr, "Skype", 1},
        {"Skype", nullptr, 1},   {"missing", "Skype", 0},  // the user's value counts first
        {nullptr, "missing", 0},
    };
    auto& registry = Registry::Default();
    for (const auto& c : cases) {
        // Both hives are cleared before each case. CantWrite is the only status that stops the
        // test, so a tree that is already absent is fine.
        ASSERT_NE(registry.DeleteTree(RegistryHive::CurrentUser, "Software"), RegStatus::CantWrite);
        ASSERT_NE(registry.DeleteTree(RegistryHive::LocalMachine, "Software"),
                  RegStatus::CantWrite);
        if (c.user) {
            ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, key, "SkypePath",
                                           folders.root + "/" + c.user),
                      RegStatus::Success);
        }
        if (c.machine) {
            ASSERT_EQ(registry.WriteString(RegistryHive::LocalMachine, key, "SkypePath",
                                           folders.root + "/" + c.machine),
                      RegStatus::Success);
        }
        EXPECT_EQ(SkypeIsInstalled(), c.expected)
            << (c.user ? c.user : "-") << " / " << (c.machine ? c.machine : "-");
    }
    // In the "missing" case a readable user path that names no file gives 0. Here the result is 1,
    // so the long user value must not read back as Success, and the machine value decides.
    ASSERT_EQ(registry.WriteString(RegistryHive::LocalMachine, key, "SkypePath", existing),
              RegStatus::Success);
    ASSERT_EQ(registry.WriteString(RegistryHive::CurrentUser, key, "SkypePath",
                                   existing + std::string(300, 'x')),
              RegStatus::Success);
    EXPECT_EQ(SkypeIsInstalled(), 1) << "a user value longer than 260 bytes counts as missing";
}

}  // namespace
}  // namespace zo
