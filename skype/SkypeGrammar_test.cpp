/*
 * Pins the text grammar from end to end: how NotificationParser splits lines into records, how
 * SplitString honours its limit, how the word tables resolve, the exact composed commands, and
 * which record kinds DispatchNotification routes to a handler. Each table-driven test prints its
 * failing input, so a broken case names itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skype/NotificationDispatcher.h"
#include "skype/NotificationParser.h"
#include "skype/SkypeCommands.h"
#include "skype/SkypeNames.h"
#include "skype/SplitString.h"

namespace zo {
namespace {

TEST(SkypeGrammar, LinesParseIntoTheirRecords) {
    struct Case {
        std::string line;
        NotificationRecord expected;
    };
    // Each expected record reads kind, property, value, id. Values keep inner runs of spaces but
    // lose outer ones, so "hello  there  :)" survives while "AUDIO_OUT  Speakers " gives
    // "Speakers". An empty line gives kind -1 even though CommandIndexOf("") is 30.
    const Case cases[] = {
        {"CALL 1234 STATUS INPROGRESS", {1, 1, "INPROGRESS", "1234"}},
        {"MESSAGE 77 BODY hello  there  :)", {2, 0, "hello  there  :)", "77"}},
        {"AUDIO_IN Ze Dederur Avazi Didoro 1 In", {19, -1, "Ze Dederur Avazi Didoro 1 In", ""}},
        {"CALLS 12, 15", {9, -1, "12, 15", ""}},
        {"CALL 12 STATUS", {1, 1, "", "12"}},  // no value
        {"CALL 12", {1, -1, "", "12"}},        // no property
        {"USER echo123 FULLNAME Echo Test", {0, 13, "Echo Test", "echo123"}},
        {"CALL 12 NOSUCHPROPERTY x", {1, -1, "x", "12"}},             // unknown property
        {"CALL 12 TYPE INCOMING_P2P", {1, 5, "INCOMING_P2P", "12"}},  // first TYPE
        {"   CALL   1234   STATUS   FINISHED   ", {1, 1, "FINISHED", "1234"}},
        {"CHATMESSAGE 5 STATUS READ", {}},  // vocabulary only
        {"CHAT #a/$b;1 STATUS OPEN", {}},
        {"_CMD_ACK 1 2", {}},
        {"", {}},  // the empty word
        {"   ", {}},
        {"call 1 STATUS INPROGRESS", {}},  // words are exact
        {"CONNSTATUS LOGGEDOUT", {6, -1, "LOGGEDOUT", ""}},
        {"CURRENTUSERHANDLE echo123", {7, -1, "echo123", ""}},
        {"SKYPEVERSION 2.0.0.90", {11, -1, "2.0.0.90", ""}},
        {"VIDEO_IN", {21, -1, "", ""}},
        {"AUDIO_OUT  Speakers ", {20, -1, "Speakers", ""}},
        {"USERSTATUS ONLINE", {5, -1, "ONLINE", ""}},
    };
    // One parser serves every case, which relies on Parse keeping no state between lines.
    NotificationParser parser;
    for (const auto& c : cases) {
        EXPECT_EQ(parser.Parse(c.line), c.expected) << '"' << c.line << '"';
    }
}

TEST(SkypeGrammar, SplitStringTrimsAndKeepsTheRestAfterTheLimit) {
    struct Case {
        std::string text;
        std::string separator;
        int limit;
        std::vector<std::string> expected;
    };
    // Limit 0 splits everywhere; a positive limit makes that many cuts and leaves the remainder
    // untouched, so "a b  c   d" with limit 2 ends in "c   d". An empty piece survives at the
    // start (",15") but not at the end ("12,").
    const Case cases[] = {
        {"a b c", " ", 0, {"a", "b", "c"}},
        {"a   b  c ", " ", 0, {"a", "b", "c"}},
        {"a b  c   d", " ", 1, {"a", "b  c   d"}},
        {"a b  c   d", " ", 2, {"a", "b", "c   d"}},
        {"12, 15", ",", 1, {"12", "15"}},
        {"12,", ",", 1, {"12"}},  // separator at the end
        {",15", ",", 1, {"", "15"}},
        {"", " ", 1, {""}},
        {"2.0.0.90", ".", 1, {"2", "0.0.90"}},
        {"one", ".", 1, {"one"}},
        {"a::b::c", "::", 0, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitString(c.text, c.separator, c.limit), c.expected)
            << '"' << c.text << "\" on \"" << c.separator << "\" limit " << c.limit;
    }
}

// These probe both table edges: CommandName(40) and PropertyName(33) are one past the last index,
// and STATUS and TYPE resolve to 1 and 5 rather than to their later copies at 7 and 9.
TEST(SkypeGrammar, WordTablesResolveToTheFirstMatch) {
    EXPECT_EQ(CommandIndexOf("AUDIO_IN"), 19);
    EXPECT_EQ(CommandIndexOf(""), 30);
    EXPECT_EQ(CommandIndexOf("_CMD_DISCONNECT"), 39);
    EXPECT_EQ(CommandIndexOf("audio_in"), -1);
    EXPECT_EQ(CommandName(40), "");
    EXPECT_EQ(CommandName(-1), "");
    EXPECT_EQ(PropertyIndexOf("STATUS"), 1);
    EXPECT_EQ(PropertyIndexOf("TYPE"), 5);
    EXPECT_EQ(PropertyIndexOf("STREAMS"), 32);
    EXPECT_EQ(PropertyIndexOf("AUDIO_IN"), 10);
    EXPECT_EQ(PropertyName(33), "");
}

TEST(SkypeGrammar, ComposedCommands) {
    EXPECT_EQ(
        AttachQueryBurst(),
        (std::vector<std::string>{"GET SKYPEVERSION", "GET AUDIO_IN", "GET AUDIO_OUT",
                                  "GET VIDEO_IN", "SEARCH ACTIVECALLS", "GET CURRENTUSERHANDLE"}));
    EXPECT_EQ(SetDeviceCommand(kCmdVideoIn, "ZoRazAro"), "SET VIDEO_IN ZoRazAro");
    // An empty device name still keeps the separating space.
    EXPECT_EQ(SetDeviceCommand(kCmdAudioIn, ""), "SET AUDIO_IN ");
    EXPECT_EQ(GetMessagePropertyCommand("77", kPropPartnerHandle), "GET MESSAGE 77 PARTNER_HANDLE");
    EXPECT_EQ(VideoSendCommand("1234", true), "ALTER CALL 1234 START_VIDEO_SEND");
    EXPECT_EQ(VideoSendCommand("1234", false), "ALTER CALL 1234 STOP_VIDEO_SEND");
}

// Appends one word per routed call, so the string records both which handlers ran and in what
// order.
class RecordingHandlers : public NotificationHandlers {
public:
    void OnCall(const NotificationRecord&) override { seen += "call "; }
    void OnChatMessage(const NotificationRecord&) override { seen += "message "; }
    void OnConnectionStatus(const NotificationRecord&) override { seen += "connstatus "; }
    void OnCurrentUserHandle(const NotificationRecord&) override { seen += "user "; }
    void OnActiveCalls(const NotificationRecord&) override { seen += "calls "; }
    void OnSkypeVersion(const NotificationRecord&) override { seen += "version "; }
    void OnAudioIn(const NotificationRecord&) override { seen += "audioin "; }
    void OnVideoIn(const NotificationRecord&) override { seen += "videoin "; }
    std::string seen;
};

TEST(SkypeGrammar, DispatcherRoutesByKindAndIgnoresTheRest) {
    NotificationParser parser;
    RecordingHandlers handlers;
    // Of these fourteen lines only eight reach a handler: the AUDIO_OUT, USER, USERSTATUS, USERS,
    // CHATMESSAGE and nonsense lines produce nothing.
    for (const char* line :
         {"CALL 1 STATUS RINGING", "MESSAGE 2 STATUS READ", "CONNSTATUS OFFLINE",
          "CURRENTUSERHANDLE me", "CALLS 3", "SKYPEVERSION 2.0", "AUDIO_IN Mic", "VIDEO_IN Cam",
          "AUDIO_OUT Speakers", "USER x HANDLE x", "USERSTATUS ONLINE", "USERS a, b",
          "CHATMESSAGE 4 STATUS SENT", "nonsense"}) {
        DispatchNotification(parser.Parse(line), handlers);
    }
    // The MESSAGE line arrives through OnChatMessage, which records "message".
    EXPECT_EQ(handlers.seen, "call message connstatus user calls version audioin videoin ");
}

}  // namespace
}  // namespace zo
