/*
 * Tests that drive the main window the way Skype and the shell would. Lines are fed in as Skype
 * notifications (Line), the commands the dialog sends back are collected and drained (skype.Take),
 * and the face, voice and camera actions are checked through a journal (Has, TakeJournal). Each
 * test builds a fresh rig. AttachedRig first runs the attach exchange so that a user is logged in
 * and Skype's own devices are learnt; the bare ControllerRig stays at the state just after Start.
 * User folders persist under the application data folder between rigs, which some tests rely on by
 * writing a user's pref.ini before the handle arrives.
 */
#include "app/controller/SkypeVXDlg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/Folders.h"
#include "app/PackageFile.h"
#include "app/controller/ControllerTestRig.h"
#include "app/controller/OpenFileRules.h"
#include "app/settings/AutoStart.h"
#include "app/view/OpenFileMessage.h"
#include "platform/profile/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Folders.h"

namespace zo {
namespace {

using testing::ControllerRig;
using testing::RigOptions;
using Commands = std::vector<std::string>;

// Faces and scripts written by the open tests go under its root.
const testing::PrivateFolders folders;

// Start sends exactly these six commands on attach, in this order.
const Commands kAttachBurst = {"GET SKYPEVERSION", "GET AUDIO_IN",       "GET AUDIO_OUT",
                               "GET VIDEO_IN",     "SEARCH ACTIVECALLS", "GET CURRENTUSERHANDLE"};

// What an INPROGRESS line produces: OnCall's virtual microphone, then OnCallStarted's five
// commands, the last of which sets the virtual microphone again.
Commands CallStartCommands(const std::string& id) {
    return {
        "SET AUDIO_IN Ze Dederur Avazi Didoro 1 In", "GET VIDEO_IN",
        "ALTER CALL " + id + " STOP_VIDEO_SEND",     "SET VIDEO_IN ZoRazAro",
        "ALTER CALL " + id + " START_VIDEO_SEND",    "SET AUDIO_IN Ze Dederur Avazi Didoro 1 In"};
}

// A rig attached to Skype, with Skype's own devices learnt and the user named.
class AttachedRig : public ControllerRig {
public:
    // Answers every question of the burst. The dialog learns a version new enough (2 × 10 + 5),
    // "Real Mic" and "Real Cam" as Skype's own devices, no active call, and the user. The commands
    // and journal those answers caused are then dropped, so each test starts empty.
    explicit AttachedRig(RigOptions options = {}, const std::string& user = "echo123")
        : ControllerRig(std::move(options)) {
        EXPECT_TRUE(Start());
        EXPECT_EQ(skype.Take(), kAttachBurst);
        Line("SKYPEVERSION 2.5.0.154");
        Line("AUDIO_IN Real Mic");
        Line("VIDEO_IN Real Cam");
        // With nothing after "CALLS", the first entry is empty and OnActiveCalls returns at once.
        Line("CALLS ");
        Line("CURRENTUSERHANDLE " + user);
        skype.Take();
        TakeJournal();
    }
};

// Creates the folder first. Fails the calling test if the package cannot be created.
std::string MakeFace(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    PackageFile package;
    EXPECT_TRUE(package.Create(path, "xm0"));
    return path;
}

TEST(ControllerStartTest, InitialisesTheFaceAndWaitsForSkypeToNameTheUser) {
    ControllerRig rig;
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(rig.dialog->attached());
    // The face view's start-up settings, in order, after its face.
    const testing::Journal expected = {"rate -1",       "idle 1",      "option 8003=1",
                                       "option 8002=1", "option 0=10", "option 8004=1",
                                       "back 0"};
    // Only the seven entries starting at the first "rate -1" are compared, so earlier journal
    // lines do not matter.
    auto first = std::find(rig.journal.begin(), rig.journal.end(), "rate -1");
    ASSERT_NE(first, rig.journal.end());
    EXPECT_EQ(testing::Journal(first, first + 7), expected);
    EXPECT_TRUE(rig.Has("voice setup"));
    EXPECT_TRUE(rig.Has("blank frame"));
    for (ToolButton button :
         {ToolButton::Mana, ToolButton::MyFaces, ToolButton::New, ToolButton::HotKey}) {
        EXPECT_FALSE(rig.view.buttonEnabled(button)) << int(button);
    }
    EXPECT_TRUE(rig.view.buttonEnabled(ToolButton::Camera));
    EXPECT_TRUE(rig.view.mainVisible());
    EXPECT_TRUE(rig.view.trayCreated());
    // Attach success shows the connected balloon.
    ASSERT_FALSE(rig.view.balloons().empty());
    // No user is known yet, so the preference store must not write.
    EXPECT_FALSE(rig.dialog->preferences().writingEnabled());
}

TEST(ControllerStartTest, AMissingComponentEndsThePrograms) {
    // Whether or not the face works, a voice that fails ends the program before Skype is
    // contacted.
    for (bool faceWorks : {false, true}) {
        RigOptions options;
        options.faceWorks = faceWorks;
        options.voiceWorks = false;
        ControllerRig rig(std::move(options));
        rig.Start();
        EXPECT_FALSE(IsWindow(rig.dialog->handle())) << faceWorks;
        ASSERT_FALSE(rig.view.messageBoxes().empty());
        EXPECT_EQ(rig.view.messageBoxes().front().stringId, kMessageBoxComponentMissing);
        EXPECT_TRUE(rig.skype.commands.empty()) << "no Skype contact after a failed start";
    }
}

TEST(ControllerStartTest, AutoStartStaysHiddenUntilTheTrayOpensIt) {
    RigOptions options;
    options.autoStart = true;
    ControllerRig rig(std::move(options));
    ASSERT_TRUE(rig.Start());
    EXPECT_FALSE(IsWindowVisible(rig.dialog->handle()));
    // A starting call would show the window, but not while it is in the tray.
    rig.Line("CALL 5 STATUS INPROGRESS");
    EXPECT_FALSE(IsWindowVisible(rig.dialog->handle()));
    // The tray's open command is what makes the window visible.
    SendMessage(rig.dialog->handle(), WM_COMMAND, kCommandOpen, 0);
    EXPECT_TRUE(IsWindowVisible(rig.dialog->handle()));
    EXPECT_TRUE(rig.view.mainVisible());
}

TEST(ControllerStartTest, TheCloseBoxAndExitHideAndNeverQuit) {
    ControllerRig rig;
    ASSERT_TRUE(rig.Start());
    // The close box only hides the window; the later WM_CLOSE and Exit do not destroy it either.
    // Only kCommandQuit does.
    SendMessage(rig.dialog->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    rig.Pump();
    EXPECT_TRUE(IsWindow(rig.dialog->handle()));
    EXPECT_FALSE(IsWindowVisible(rig.dialog->handle()));
    SendMessage(rig.dialog->handle(), WM_COMMAND, kCommandOpen, 0);
    SendMessage(rig.dialog->handle(), WM_COMMAND, ToolButtonCommand(ToolButton::Exit), 0);
    EXPECT_FALSE(IsWindowVisible(rig.dialog->handle()));
    EXPECT_GE(rig.view.trayShown(), 1);
    SendMessage(rig.dialog->handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(rig.dialog->handle()));
    SendMessage(rig.dialog->handle(), WM_COMMAND, kCommandQuit, 0);
    EXPECT_FALSE(IsWindow(rig.dialog->handle()));
}

TEST(ControllerCallTest, ACallUnderWayBeforeTheUserIsNamedTakesTheUsersLipSyncSwitch) {
    // Skype may report a call before it answers who the user is; the voice
    // starts with lip-sync off then, and follows the user's own switch once
    // it is read.
    for (const bool userWantsLipSync : {true, false}) {
        ControllerRig rig;
        ASSERT_TRUE(rig.Start());
        // lipSync_ is still off because no user settings have been read.
        rig.Line("CALL 5 STATUS INPROGRESS");
        EXPECT_TRUE(rig.Has("voice start 0"));
        const std::string user = userWantsLipSync ? "early_on" : "early_off";
        if (!userWantsLipSync) {
            const std::string folder = AppDataFolder() + "/Kestovan/VX4Skype/" + user;
            std::filesystem::create_directories(folder);
            // RTSync is the key the user's lip-sync switch is read from, as the check below shows.
            ASSERT_TRUE(
                WritePrivateProfileString("Preference", "RTSync", "0", folder + "/pref.ini"));
        }
        rig.TakeJournal();
        rig.Line("CURRENTUSERHANDLE " + user);
        EXPECT_EQ(rig.dialog->lipSync(), userWantsLipSync);
        // inCall_ is set, so LoadUserSettings passes the freshly read switch to the voice.
        EXPECT_TRUE(rig.Has("voice lipsync " + std::to_string(userWantsLipSync)));
    }
    // Outside a call the log-in leaves the voice alone: it starts with the
    // switch when a call does.
    ControllerRig rig;
    ASSERT_TRUE(rig.Start());
    rig.TakeJournal();
    rig.Line("CURRENTUSERHANDLE no_call_yet");
    // No journal line may start with "voice " after a log-in outside a call.
    EXPECT_FALSE(std::any_of(rig.journal.begin(), rig.journal.end(), [](const std::string& line) {
        return line.rfind("voice ", 0) == 0;
    })) << ::testing::PrintToString(rig.journal);
}

TEST(ControllerCallTest, ACallTakesSkypesDevicesInOrderAndGivesThemBack) {
    AttachedRig rig;
    EXPECT_EQ(rig.dialog->savedAudioIn(), "Real Mic");
    // RINGING records the call id but sends nothing.
    rig.Line("CALL 17 STATUS RINGING");
    EXPECT_EQ(rig.dialog->callId(), "17");
    EXPECT_TRUE(rig.skype.Take().empty());
    // Hidden first, so the visibility check below shows that the call start restored the window.
    SendMessage(rig.dialog->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);

    rig.Line("CALL 17 STATUS INPROGRESS");
    EXPECT_EQ(rig.skype.Take(), (Commands{"SET AUDIO_IN Ze Dederur Avazi Didoro 1 In",
                                          "GET VIDEO_IN", "ALTER CALL 17 STOP_VIDEO_SEND",
                                          "SET VIDEO_IN ZoRazAro", "ALTER CALL 17 START_VIDEO_SEND",
                                          "SET AUDIO_IN Ze Dederur Avazi Didoro 1 In"}));
    EXPECT_TRUE(rig.dialog->inCall());
    EXPECT_TRUE(IsWindowVisible(rig.dialog->handle()));
    EXPECT_TRUE(rig.Has("voice start 1"));
    EXPECT_TRUE(rig.Has("option 8001=1")) << "the face feeds the camera during the call";
    // The answer to GET VIDEO_IN names our camera now: it is not learnt.
    rig.Line("VIDEO_IN ZoRazAro");
    EXPECT_EQ(rig.dialog->savedVideoIn(), "Real Cam");

    rig.Line("CALL 17 STATUS FINISHED");
    // Only the two devices learnt from Skype are handed back, audio then video.
    EXPECT_EQ(rig.skype.Take(), (Commands{"SET AUDIO_IN Real Mic", "SET VIDEO_IN Real Cam"}));
    EXPECT_FALSE(rig.dialog->inCall());
    EXPECT_TRUE(rig.dialog->callId().empty());
    EXPECT_FALSE(IsWindowVisible(rig.dialog->handle()));
    // StopAudio runs after the devices are handed back, so its "voice stop" is the last journal
    // entry.
    EXPECT_EQ(rig.journal.back(), "voice stop");
}

TEST(ControllerCallTest, ActiveCallsFoundAtAttachStartTheSequence) {
    struct Case {
        const char* line;
        const char* callId;
        bool starts;
    };
    for (const Case& c :
         {Case{"CALLS 55, 66", "55", true}, Case{"CALLS ", "", false}, Case{"CALLS", "", false},
          Case{"CALLS ,7", "", false}, Case{"CALLS 8", "8", true}}) {
        ControllerRig rig;
        ASSERT_TRUE(rig.Start());
        rig.skype.Take();
        rig.Line(c.line);
        EXPECT_EQ(rig.dialog->callId(), c.callId) << c.line;
        EXPECT_EQ(rig.dialog->inCall(), c.starts) << c.line;
        // Five rather than six commands, because OnActiveCalls calls OnCallStarted directly
        // without OnCall's leading SET AUDIO_IN.
        EXPECT_EQ(rig.skype.Take().size(), c.starts ? 5u : 0u) << c.line;
    }
}

TEST(ControllerCallTest, ALateEmptyActiveCallListKeepsTheCallInProgress) {
    ControllerRig rig;
    ASSERT_TRUE(rig.Start());
    rig.Line("AUDIO_IN Real Mic");
    rig.Line("VIDEO_IN Real Cam");
    rig.Line("CALL 8 STATUS INPROGRESS");
    // The empty list arrives after the event and must not clear call 8.
    rig.Line("CALLS ");  // the burst's answer, overtaken by the event
    EXPECT_EQ(rig.dialog->callId(), "8");
    rig.skype.Take();
    SendMessage(rig.dialog->handle(), WM_COMMAND, kCommandQuit, 0);
    // Quitting then runs RestoreSkypeDevices with call 8, so the video is restarted around the
    // camera change.
    EXPECT_EQ(rig.skype.Take(),
              (Commands{"SET AUDIO_IN Real Mic", "ALTER CALL 8 STOP_VIDEO_SEND",
                        "SET VIDEO_IN Real Cam", "ALTER CALL 8 START_VIDEO_SEND"}));
}

TEST(ControllerCallTest, AnEmptyActiveCallListArrivingInsideTheCallStartKeepsItsId) {
    ControllerRig rig;
    ASSERT_TRUE(rig.Start());
    rig.Line("AUDIO_IN Real Mic");
    bool answered = false;
    // Injects "CALLS " while OnCall's first SET AUDIO_IN is being sent, before OnCallStarted
    // copies the id.
    rig.skype.onCommand = [&](const std::string& command) {
        if (!answered && command.rfind("SET AUDIO_IN Ze", 0) == 0) {
            answered = true;
            rig.skype.Send(rig.dialog->handle(), "CALLS ");
        }
    };
    rig.skype.Take();
    rig.Line("CALL 90 STATUS INPROGRESS");
    // All six commands must still name call 90.
    EXPECT_EQ(rig.skype.Take(), CallStartCommands("90"));
    EXPECT_EQ(rig.dialog->callId(), "90");
}

TEST(ControllerCallTest, ASecondCallIdRunsTheWholeStartAgain) {
    AttachedRig rig;
    rig.Line("CALL 1 STATUS INPROGRESS");
    rig.skype.Take();
    // A new id runs the whole start again, so its third command stops video on call 2.
    rig.Line("CALL 2 STATUS INPROGRESS");
    const Commands commands = rig.skype.Take();
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(commands[2], "ALTER CALL 2 STOP_VIDEO_SEND");
}

TEST(ControllerCallTest, CallInFaceModeDecidesWhetherTheLiveCameraStays) {
    for (bool callInFace : {true, false}) {
        AttachedRig rig;
        const std::string pref = rig.dialog->preferences().path();
        // Written straight into the user's file. The log-out and log-in below make
        // LoadUserSettings read it.
        ASSERT_EQ(WritePrivateProfileString("Preference", "CallInAvatarMode",
                                            callInFace ? "1" : "0", pref),
                  1);
        // Log out and in again so the setting is read.
        rig.Line("CONNSTATUS LOGGEDOUT");
        rig.Line("CURRENTUSERHANDLE echo123");
        // The Camera button leaves face mode and starts the live camera.
        SendMessage(rig.dialog->handle(), WM_COMMAND, ToolButtonCommand(ToolButton::Camera), 0);
        ASSERT_FALSE(rig.dialog->faceMode());
        EXPECT_TRUE(rig.Has("camera live USB Camera"));
        // The face area shows the camera's picture exactly while live.
        EXPECT_TRUE(rig.view.livePicture());
        rig.TakeJournal();
        // With calls in face mode, face mode is forced on and SetCameraMode stops the camera.
        // Otherwise the live camera and its picture stay.
        rig.Line("CALL 3 STATUS INPROGRESS");
        EXPECT_EQ(rig.dialog->faceMode(), callInFace);
        EXPECT_EQ(rig.Has("camera live USB Camera"), !callInFace);
        EXPECT_EQ(rig.view.livePicture(), !callInFace);
    }
}

TEST(ControllerCallTest, QuittingDuringACallRestartsItsVideoWithSkypesCamera) {
    AttachedRig rig;
    rig.Line("CALL 9 STATUS INPROGRESS");
    rig.skype.Take();
    // During a call, quitting gives back Skype's microphone, then restarts the call's video around
    // setting its camera.
    SendMessage(rig.dialog->handle(), WM_COMMAND, kCommandQuit, 0);
    EXPECT_EQ(rig.skype.Take(),
              (Commands{"SET AUDIO_IN Real Mic", "ALTER CALL 9 STOP_VIDEO_SEND",
                        "SET VIDEO_IN Real Cam", "ALTER CALL 9 START_VIDEO_SEND"}));
    EXPECT_TRUE(rig.Has("voice stop"));
    EXPECT_FALSE(IsWindow(rig.dialog->handle()));
}

TEST(ControllerSkypeTest, VersionsBelowTwoOrWithoutADotQuit) {
    struct Case {
        const char* version;
        bool quits;
    };
    for (const Case& c : {Case{"1.4.0.84", true}, Case{"2.0.0.90", false}, Case{"1.9", true},
                          Case{"3", true}, Case{"", true}, Case{"x.y", true}, Case{"2.0", false},
                          Case{"0.20", false}, Case{"429496729.0", false}, Case{"-5.0", true}}) {
        ControllerRig rig;
        ASSERT_TRUE(rig.Start());
        rig.Line(std::string("SKYPEVERSION ") + c.version);
        EXPECT_EQ(!IsWindow(rig.dialog->handle()), c.quits) << c.version;
        const bool boxShown = !rig.view.messageBoxes().empty() &&
                              rig.view.messageBoxes().back().stringId == kMessageBoxOldSkype;
        EXPECT_EQ(boxShown, c.quits) << c.version;
    }
}

TEST(ControllerSkypeTest, SkypeAlreadyOnTheVirtualMicrophoneIsResetAndItsNextDeviceLearnt) {
    ControllerRig rig;
    ASSERT_TRUE(rig.Start());
    rig.skype.Take();
    rig.Line("AUDIO_IN Ze Dederur Avazi Didoro 1 In");
    // The virtual microphone is reset to the empty name and asked for again, and nothing is learnt
    // yet.
    EXPECT_EQ(rig.skype.Take(), (Commands{"SET AUDIO_IN ", "GET AUDIO_IN"}));
    EXPECT_TRUE(rig.dialog->savedAudioIn().empty());
    rig.Line("AUDIO_IN Headset");
    // The learnt flag is set by "Headset", so this answer is ignored.
    rig.Line("AUDIO_IN Another");  // learnt once per run
    EXPECT_EQ(rig.dialog->savedAudioIn(), "Headset");
    EXPECT_TRUE(rig.skype.Take().empty());
}

TEST(ControllerSkypeTest, EmoticonsFromTheUsersOwnHandlePlayOncePerMessage) {
    AttachedRig rig;
    rig.Line("MESSAGE 40 STATUS SENT");
    // A SENT status asks for the partner handle and then the body.
    EXPECT_EQ(rig.skype.Take(), (Commands{"GET MESSAGE 40 PARTNER_HANDLE", "GET MESSAGE 40 BODY"}));
    // Answers in either order; a repeated answer plays nothing more.
    rig.Line("MESSAGE 40 BODY hello :)");
    // A body alone does not complete the message.
    EXPECT_FALSE(rig.Has("play 0"));
    rig.Line("MESSAGE 40 PARTNER_HANDLE echo123");
    // The repeated handle and body complete message 40 again, but the id check lets it play only
    // once.
    rig.Line("MESSAGE 40 PARTNER_HANDLE echo123");
    rig.Line("MESSAGE 40 BODY hello :)");
    const auto plays = std::count(rig.journal.begin(), rig.journal.end(), "play 0");
    ASSERT_TRUE(FileExists(ProgramFolder() + "vxs/_skype_01.vxs"));
    EXPECT_EQ(plays, 1);

    rig.TakeJournal();
    // The partner is not the logged-in user, so nothing plays.
    rig.Line("MESSAGE 41 PARTNER_HANDLE someone_else");
    rig.Line("MESSAGE 41 BODY :) :)");
    EXPECT_FALSE(rig.Has("play 0"));
    // Other statuses and properties ask nothing.
    rig.Line("MESSAGE 42 STATUS RECEIVED");
    rig.Line("MESSAGE 42 CHATNAME #x");
    EXPECT_TRUE(rig.skype.Take().empty());
}

TEST(ControllerToolTest, TheFaceManagerRefreshesTheListOnlyWhenItChangedFacesAndClosedWithOk) {
    struct Case {
        int result;
        bool changed;
        int refreshes;
    };
    // The list refreshes only for OK together with a change: once for the first case, none for the
    // other two.
    for (const Case c : {Case{IDOK, true, 1}, Case{IDOK, false, 0}, Case{IDCANCEL, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.result) + (c.changed ? " changed" : " unchanged"));
        AttachedRig rig;
        rig.view.SetDialogResult(ModalDialog::FaceManager, c.result);
        rig.view.SetFaceManagerChanged(c.changed);
        const int before = rig.view.faceListRefreshes();
        SendMessage(rig.dialog->handle(), WM_COMMAND, ToolButtonCommand(ToolButton::Mana), 0);
        EXPECT_EQ(rig.view.dialogsRun().back(), ModalDialog::FaceManager);
        EXPECT_EQ(rig.view.faceListRefreshes() - before, c.refreshes);
    }
}

TEST(ControllerToolTest, NewPicksFromTheFaceEditorsFoldersOrOpensTheHelpWithoutIt) {
    const std::string key = "Software\\Kestovan\\Mumbry\\4.0";
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        testing::TempFolder editor{"zo-face-editor"};
        const std::string templates = editor.File("Template Data");
        const std::string custom = editor.File("Custom Data");
        std::filesystem::create_directories(templates);
        std::filesystem::create_directories(custom);
        auto& registry = Registry::Default();
        // With the three values present, New runs the avatar picker. Without the key, New opens
        // the help page instead.
        if (installed) {
            for (const auto& [name, value] :
                 {std::pair{"Install Path", editor.Path().string()},
                  std::pair{"Template Data", templates}, std::pair{"Custom Data", custom}}) {
                ASSERT_EQ(registry.WriteString(RegistryHive::LocalMachine, key, name, value),
                          RegStatus::Success);
            }
        } else {
            // The key may not exist, so the result is ignored.
            static_cast<void>(registry.DeleteTree(RegistryHive::LocalMachine, key));
        }
        AttachedRig rig;
        SendMessage(rig.dialog->handle(), WM_COMMAND, ToolButtonCommand(ToolButton::New), 0);
        if (installed) {
            ASSERT_FALSE(rig.view.dialogsRun().empty());
            EXPECT_EQ(rig.view.dialogsRun().back(), ModalDialog::AvatarPicker);
            EXPECT_EQ(rig.view.pickerFolders(), (std::vector<std::string>{templates, custom}));
            EXPECT_NE(rig.view.pickerUserFaces().find("/echo123/MyAvatar"), std::string::npos)
                << rig.view.pickerUserFaces();
            EXPECT_EQ(rig.view.helpOpened(), "");
        } else {
            EXPECT_TRUE(rig.view.dialogsRun().empty());
            EXPECT_EQ(rig.view.helpOpened(), ProgramFolder() + "help/VX4Skype.html");
        }
    }
}

TEST(ControllerSkypeTest, LogOutThenAnotherNameReadsThatNamesOwnPreferences) {
    AttachedRig rig;
    const std::string echoPref = rig.dialog->preferences().path();
    // Lip-sync is toggled off while echo123's file is writable, so RTSync 0 lands there.
    SendMessage(rig.dialog->handle(), WM_COMMAND, ToolButtonCommand(ToolButton::Lip), 0);
    EXPECT_FALSE(rig.dialog->lipSync());
    rig.Line("CONNSTATUS loggedout");
    EXPECT_FALSE(rig.dialog->preferences().writingEnabled());
    EXPECT_FALSE(rig.view.buttonEnabled(ToolButton::HotKey));
    // Outside a call the log-out sends each device twice: once from RestoreSkypeDevices and once
    // from OnSkypeLoggedOut itself.
    EXPECT_EQ(rig.skype.Take(), (Commands{"SET AUDIO_IN Real Mic", "SET VIDEO_IN Real Cam",
                                          "SET AUDIO_IN Real Mic", "SET VIDEO_IN Real Cam"}));
    // Toggled while nobody is logged in: the running state changes, no file.
    SendMessage(rig.dialog->handle(), WM_COMMAND, ToolButtonCommand(ToolButton::Eye), 0);

    rig.Line("CURRENTUSERHANDLE alice");
    const std::string alicePref = rig.dialog->preferences().path();
    EXPECT_NE(alicePref, echoPref);
    EXPECT_NE(alicePref.find("/Kestovan/VX4Skype/alice/pref.ini"), std::string::npos);
    // alice has no file yet, so the default of 1 applies.
    EXPECT_TRUE(rig.dialog->lipSync()) << "alice has her own default";
    EXPECT_TRUE(rig.view.buttonEnabled(ToolButton::HotKey));
    EXPECT_EQ(GetPrivateProfileInt("Preference", "RTSync", 7, echoPref), 0);
    // 7 is the fallback, so the Eye toggle made while logged out wrote nothing to echo123's file.
    EXPECT_EQ(GetPrivateProfileInt("Preference", "MouseTracking", 7, echoPref), 7);
    // A second handle line while logged in changes nothing.
    rig.Line("CURRENTUSERHANDLE bob");
    EXPECT_EQ(rig.dialog->preferences().path(), alicePref);
}

TEST(ControllerSkypeTest, AfterLogInTheFaceTabNamesTheFolderTheListShows) {
    // A user without faces of their own sees the shipped ones under their
    // tab; one with faces sees those under "My faces".
    for (const bool hasFaces : {false, true}) {
        SCOPED_TRACE(hasFaces);
        const std::string user = hasFaces ? "tab_owner" : "tab_newcomer";
        const std::string mine = AppDataFolder() + "/Kestovan/VX4Skype/" + user + "/MyAvatar";
        if (hasFaces) {
            MakeFace(mine, "own.vxm");
        }
        AttachedRig rig({}, user);
        // The face folder shown is the user's MyAvatar only when it already holds a face;
        // otherwise it is the shipped folder.
        EXPECT_EQ(rig.view.faceFolder(), hasFaces ? mine : ShippedFacesFolder());
        EXPECT_EQ(rig.view.buttonSelected(ToolButton::MyFaces), hasFaces);
        EXPECT_EQ(rig.view.buttonSelected(ToolButton::ShippedFaces), !hasFaces);
        // The tabs switch folder and selection together.
        SendMessage(rig.dialog->handle(), WM_COMMAND,
                    ToolButtonCommand(hasFaces ? ToolButton::ShippedFaces : ToolButton::MyFaces),
                    0);
        EXPECT_EQ(rig.view.faceFolder(), hasFaces ? ShippedFacesFolder() : mine);
        EXPECT_EQ(rig.view.buttonSelected(ToolButton::MyFaces), !hasFaces);
    }
}

TEST(ControllerSkypeTest, UserHandlesThatWouldLeaveTheProductFolderAreRefused) {
    for (const char* handle : {"..", "../x", "a/b", ".hidden", ""}) {
        ControllerRig rig;
        ASSERT_TRUE(rig.Start());
        // A refused handle leaves settingsLoaded_ clear, so the good handle sent next still loads.
        rig.Line(std::string("CURRENTUSERHANDLE ") + handle);
        EXPECT_TRUE(rig.dialog->preferences().path().empty()) << handle;
        rig.Line("CURRENTUSERHANDLE good");
        EXPECT_EQ(rig.dialog->userHandle(), "good") << handle;
    }
}

TEST(ControllerSkypeTest, MalformedAndOutOfOrderLinesNeverHandBackAWrongDevice) {
    ControllerRig rig;
    ASSERT_TRUE(rig.Start());
    rig.skype.Take();
    // Longer than a 16-bit length can hold, both as a line on its own and as a call id.
    const std::string huge(70000, 'A');
    for (const std::string& line :
         {std::string("CALL"), std::string("CALL  STATUS"), std::string("CALL 5 STATUS FINISHED"),
          std::string("MESSAGE"), std::string("MESSAGE x BODY"),
          std::string("MESSAGE 99999999999999999999 PARTNER_HANDLE z"), std::string("AUDIO_IN"),
          std::string("CONNSTATUS"), std::string("\xff\xfe\x80"), std::string(""), huge,
          "CALL " + huge + " STATUS INPROGRESS", std::string("VIDEO_IN"),
          std::string("SKYPEVERSION 2.5"), std::string("CALL 5 STATUS FINISHED")}) {
        // Each line must leave the window alive. "SKYPEVERSION 2.5" gives 25 and does not quit.
        rig.Line(line);
        ASSERT_TRUE(IsWindow(rig.dialog->handle())) << line.substr(0, 40);
    }
    // Nothing was learnt from the empty answers, so nothing but empty names
    // (Skype's defaults) was ever given back.
    for (const std::string& command : rig.skype.Take()) {
        if (command.rfind("SET AUDIO_IN", 0) == 0 || command.rfind("SET VIDEO_IN", 0) == 0) {
            EXPECT_TRUE(command == "SET AUDIO_IN " || command == "SET VIDEO_IN " ||
                        command.find("Didoro") != std::string::npos ||
                        command.find("ZoRazAro") != std::string::npos)
                << command;
        }
    }
}

TEST(ControllerOpenTest, PathsOpenByTheirExactEnding) {
    const struct {
        const char* path;
        OpenFileKind kind;
    } cases[] = {{"/a/face.vxm", OpenFileKind::Face},
                 {"/a/s.vxs", OpenFileKind::Script},
                 {"/a/FACE.VXM", OpenFileKind::None},
                 {"/a/x.vxmx", OpenFileKind::None},
                 {"vxm", OpenFileKind::Face},
                 {"xm", OpenFileKind::None},
                 {"", OpenFileKind::None},
                 {"/a/b.pak", OpenFileKind::None}};
    for (const auto& c : cases) {
        // The ending must match exactly and case-sensitively: "FACE.VXM" and "x.vxmx" are nothing,
        // while the bare "vxm" is a face.
        EXPECT_EQ(ClassifyOpenPath(c.path), c.kind) << c.path;
    }
}

TEST(ControllerOpenTest, AFaceOfferedByPathIsAskedForCheckedCopiedAndShown) {
    AttachedRig rig;
    const std::string folder = folders.root + "/offered";
    const std::string good = MakeFace(folder, "good.vxm");
    const std::string bad = folder + "/bad.vxm";
    std::ofstream(bad) << "not a package";
    const std::string before = rig.dialog->currentFace();

    struct Case {
        std::string path;
        int answer;
        bool loads;
        bool refused;
    };
    // In order: declined, a file that is not a package, a missing file, a relative path, an empty
    // path, an upper-case ending, and finally a good face accepted. The first two refused cases
    // show a box; the others pass silently.
    const Case cases[] = {{good, IDNO, false, false},
                          {bad, IDYES, false, true},
                          {folder + "/missing.vxm", IDYES, false, true},
                          {"relative/good.vxm", IDYES, false, false},
                          {"", IDYES, false, false},
                          {folder + "/GOOD.VXM", IDYES, false, false},
                          {good, IDYES, true, false}};
    for (const Case& c : cases) {
        rig.view.SetMessageBoxAnswer(kMessageBoxLoadFace, c.answer);
        const std::size_t boxes = rig.view.messageBoxes().size();
        SendOpenFileMessage(rig.dialog->handle(), c.path);
        const bool refused = rig.view.messageBoxes().size() > boxes &&
                             rig.view.messageBoxes().back().stringId == kMessageBoxFaceRefused;
        EXPECT_EQ(refused, c.refused) << c.path;
        if (!c.loads) {
            EXPECT_EQ(rig.dialog->currentFace(), before) << c.path;
        }
    }
    // The loaded face is the scratch copy in the user's tmp folder, stored as the last face, and
    // only this one load opens the preview.
    const std::string copy = rig.dialog->userFolder() + "/tmp/good.vxm";
    EXPECT_EQ(rig.dialog->currentFace(), copy);
    EXPECT_TRUE(FileExists(copy));
    EXPECT_EQ(rig.dialog->preferences().ReadText(kPrefLastFace, ""), copy);
    EXPECT_EQ(rig.view.previewOpened(), 1);
    // Offering the scratch copy itself keeps it.
    SendOpenFileMessage(rig.dialog->handle(), copy);
    EXPECT_TRUE(FileExists(copy));
}

TEST(ControllerOpenTest, AFaceTheControlRefusesLeavesTheCurrentFace) {
    AttachedRig rig;
    const std::string face = MakeFace(folders.root + "/refused", "odd.vxm");
    const std::string before = rig.dialog->currentFace();
    rig.face->acceptFaces = false;
    rig.view.SetMessageBoxAnswer(kMessageBoxLoadFace, IDYES);
    SendOpenFileMessage(rig.dialog->handle(), face);
    EXPECT_EQ(rig.view.messageBoxes().back().stringId, kMessageBoxFaceRefused);
    EXPECT_EQ(rig.dialog->currentFace(), before);
    // The previous face is loaded again after the refusal.
    EXPECT_EQ(rig.journal.back(), "face " + before);
}

TEST(ControllerOpenTest, ScriptsPlayAndOpenThePreviewOnlyOutsideACall) {
    AttachedRig rig;
    const std::string script = folders.root + "/wave.vxs";
    std::ofstream(script) << "x";
    rig.Line("CALL 4 STATUS INPROGRESS");
    SendOpenFileMessage(rig.dialog->handle(), script);
    // During a call the script plays without opening the preview.
    EXPECT_EQ(rig.view.previewOpened(), 0);
    EXPECT_EQ(rig.dialog->currentScript(), "wave.vxs");
    EXPECT_TRUE(rig.Has("script " + script));
    rig.Line("CALL 4 STATUS FINISHED");
    SendOpenFileMessage(rig.dialog->handle(), script);
    EXPECT_EQ(rig.view.previewOpened(), 1);
    // A missing script opens no preview.
    SendOpenFileMessage(rig.dialog->handle(), folders.root + "/none.vxs");
    EXPECT_EQ(rig.view.previewOpened(), 1);
}

TEST(ControllerOpenTest, OnlyPathsHandedOverProperlyAreFollowed) {
    AttachedRig rig;
    const std::string script = folders.root + "/other.vxs";
    std::ofstream(script) << "x";
    // A raw 2025 carries no path this window can trust.
    SendMessage(rig.dialog->handle(), kOpenFileMessage, 0x1234, 0);
    PostMessage(rig.dialog->handle(), kOpenFileMessage, 0x5678, 0);
    rig.Pump();
    EXPECT_TRUE(rig.dialog->currentScript().empty());
    // Another process hands a path over as copy data tagged 2025.
    Window sender({"Sender", ""}, nullptr);
    COPYDATASTRUCT data;
    data.dwData = kOpenFileMessage;
    // The length includes the terminating NUL.
    data.cbData = static_cast<std::uint32_t>(script.size() + 1);
    data.lpData = script.c_str();
    SendMessage(rig.dialog->handle(), WM_COPYDATA, sender.handle().value(),
                reinterpret_cast<LParam>(&data));
    EXPECT_EQ(rig.dialog->currentScript(), "other.vxs");
}

TEST(ControllerToolTest, MouseTrackingFollowsThePointerOnlyWhileOn) {
    AttachedRig rig;
    ASSERT_TRUE(rig.dialog->mouseTracking());
    rig.view.SetDisplay(1920, 0, 1920, 1080);
    SendMessage(rig.dialog->handle(), WM_TIMER, kMouseTimerId, 0);
    // One timer tick while tracking is on gives one look and one head entry for this display.
    EXPECT_EQ(rig.TakeJournal(), (testing::Journal{"look 64,67,64,67", "head 512,-337,-7"}));
    SendMessage(rig.dialog->handle(), WM_COMMAND, ToolButtonCommand(ToolButton::Eye), 0);
    SendMessage(rig.dialog->handle(), WM_TIMER, kMouseTimerId, 0);
    // Once Eye has turned tracking off, a tick does nothing.
    EXPECT_TRUE(rig.TakeJournal().empty());
}

TEST(ControllerToolTest, HotKeysPlayTheirScriptUnlessTheHotKeyPageIsOpen) {
    AttachedRig rig;
    const std::string script = ProgramFolder() + "vxs/_skype_02.vxs";
    SendMessage(rig.dialog->handle(), WM_HOTKEY, 0xC001, 0);
    ASSERT_TRUE(FileExists(script));
    EXPECT_TRUE(rig.Has("script " + script));
    rig.TakeJournal();
    rig.view.SetDialogOpen(ModalDialog::HotKeys, true);
    SendMessage(rig.dialog->handle(), WM_HOTKEY, 0xC001, 0);
    // With the hot-key page open, the key is forwarded to it instead of playing.
    EXPECT_TRUE(rig.TakeJournal().empty());
    EXPECT_EQ(rig.view.hotKeysForwarded(), (std::vector<WParam>{0xC001}));
}

TEST(ControllerToolTest, ConfirmedSettingsAreStoredAndApplied) {
    AttachedRig rig;
    // OpenSettings stores the choice only when the dialog returns 2.
    rig.view.SetDialogResult(ModalDialog::Settings, 2);
    rig.view.SetSettingsEditor([](SettingsChoice& choice) {
        choice.audioDevice = "Desk Mic";
        choice.videoDevice = "USB Camera";
        choice.callInAvatarMode = false;
        choice.autoStart = true;
    });
    SendMessage(rig.dialog->handle(), WM_COMMAND, kCommandSettings, 0);
    const PreferenceStore& prefs = rig.dialog->preferences();
    EXPECT_EQ(prefs.ReadText(kPrefAudioDevice, ""), "Desk Mic");
    EXPECT_EQ(prefs.ReadFlag(kPrefCallInAvatarMode, 1), 0);
    EXPECT_FALSE(rig.dialog->callInFaceMode());
    // Capture restarts with the id looked up for "Desk Mic", which is -1 here.
    EXPECT_TRUE(rig.Has("voice capture -1"));
    EXPECT_TRUE(AutoStartEnabled());
    rig.view.SetSettingsEditor([](SettingsChoice& choice) { choice.autoStart = false; });
    SendMessage(rig.dialog->handle(), WM_COMMAND, kCommandSettings, 0);
    // A second confirmed run turns auto start off again.
    EXPECT_FALSE(AutoStartEnabled());
}

}  // namespace
}  // namespace zo
