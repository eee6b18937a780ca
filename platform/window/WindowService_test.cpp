/*
 * Tests the shared window-service folder, the record file format, the wire frames of requests and
 * replies, the request reader's one-frame limit, and a live socket's handling of pipelined
 * requests. A global object points VX4SKYPE_WINDOW_DIR at a fresh temporary folder before any test
 * runs. This matters because WindowService::Get sets itself up only once and caches the folder it
 * finds on that first call. The service and transport tests then create real windows and check
 * what appears in that folder.
 */
#include "platform/window/WindowService.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/window/RegisteredMessages.h"
#include "platform/window/RequestReader.h"
#include "platform/window/Window.h"
#include "platform/window/WireFrame.h"
#include "testsupport/TempFolder.h"

namespace zo::window_internal {
namespace {

// Every run of this program publishes its windows in a folder of its own, so
// that runs side by side (and the user's own programs) never see each other.
struct PrivateWindowFolder {
    // The temporary folder is made before the constructor body runs, so its path exists when it is
    // put in the environment.
    PrivateWindowFolder() { setenv("VX4SKYPE_WINDOW_DIR", temp.Path().c_str(), 1); }
    const zo::testing::TempFolder temp{"zo-window-test"};
    // Stored without a trailing slash; the test below expects the service to add one.
    const std::string folder = temp.Path().string();
};
const PrivateWindowFolder privateFolder;

TEST(WindowService, RecordsSurviveTheirFileFormatWithAnyTitle) {
    PublishedWindow window;
    window.handle = WindowHandle(0x00300007);
    window.socketName = "s-3-1234";
    window.className = "tSkMainForm.UnicodeClass";
    // The explicit length of 28 keeps the NUL and the text after it, which a string literal
    // constructor would cut off.
    window.title = std::string("two\nlines and a NUL \0 inside", 28);
    window.visible = true;
    window.minimized = true;
    window.stamp = 123456789012345;
    auto decoded = DecodeWindowRecord(EncodeWindowRecord(window));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->handle, window.handle);
    EXPECT_EQ(decoded->socketName, window.socketName);
    EXPECT_EQ(decoded->className, window.className);
    EXPECT_EQ(decoded->title, window.title);
    EXPECT_TRUE(decoded->visible);
    EXPECT_TRUE(decoded->minimized);
    EXPECT_EQ(decoded->stamp, window.stamp);

    const std::string good = EncodeWindowRecord(window);
    // Malformed inputs: empty, one byte short, one byte extra, hand-written lines, and a copy
    // whose leading four bytes are changed. Each must decode to nothing.
    const std::string bads[] = {
        std::string(),          good.substr(0, good.size() - 1),  good + "x",
        "ZOW1 0 0 0 0 0 0 0\n", "ZOW1 5 0 0 0 99999999999 0 0\n", "XOW1" + good.substr(4)};
    for (const std::string& bad : bads) {
        EXPECT_FALSE(DecodeWindowRecord(bad)) << bad;
    }
}

TEST(WindowService, ClaimsATagAndSharesRegisteredNumbersThroughItsFolder) {
    WindowService* service = WindowService::Get();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->folder(), privateFolder.folder + "/");
    EXPECT_GE(service->tag(), 1u);
    // Tags claimed by Start always fall within 1..4095.
    EXPECT_LE(service->tag(), 4095u);
    struct stat info {};
    ASSERT_EQ(stat(service->folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is private to the user";

    Window window({"Tagged", "t"}, nullptr);
    // The handle's upper bits, above the 20 number bits, must equal the tag the service claimed.
    EXPECT_EQ(window.handle().value() >> 20, service->tag());

    // A number another process registered first is taken over, not re-made.
    const auto first = service->RegisterMessage("written by another process", 0xC000, 0xFFFF);
    EXPECT_EQ(service->RegisterMessage("written by another process", 0xC000, 0xFFFF), first);
    // RegisterWindowMessage folds the letter case, so a name differing only in case gets the same
    // number.
    EXPECT_EQ(RegisterWindowMessage("Written By Another Process"), first);
    EXPECT_NE(RegisterWindowMessage("a later name"), first);
    // A name containing a newline cannot be stored in the line-based table, so it gets 0.
    EXPECT_EQ(service->RegisterMessage("two\nlines", 0xC000, 0xFFFF), 0u);
}

TEST(WireFrame, RequestsAndRepliesDecodeOnlyWhenWholeAndWellFormed) {
    Request request;
    request.kind = RequestKind::Send;
    request.message = Message{WindowHandle(0x00500001), 0x004A, 0x00600002, 0, 0};
    request.hasCopyData = true;
    request.copyDataTag = 7;
    // The explicit length keeps the trailing NUL in the copied block.
    request.copyData = std::string("GET SKYPEVERSION\0", 17);
    const std::string bytes = EncodeRequest(request);

    Request decoded;
    // Every strict prefix must read as incomplete (0), never as a frame and never as an error.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        ASSERT_EQ(DecodeRequest(std::string_view(bytes).substr(0, cut), decoded), 0) << cut;
    }
    // With trailing bytes present, the result is the frame's own length, and the bytes after it
    // are left unread.
    ASSERT_EQ(DecodeRequest(bytes + "next", decoded), static_cast<long>(bytes.size()));
    EXPECT_EQ(decoded.message.hwnd, request.message.hwnd);
    EXPECT_EQ(decoded.message.message, 0x004Au);
    EXPECT_EQ(decoded.message.wParam, 0x00600002u);
    EXPECT_TRUE(decoded.hasCopyData);
    EXPECT_EQ(decoded.copyDataTag, 7u);
    EXPECT_EQ(decoded.copyData, request.copyData);

    // Overwrites four bytes at the offset in native byte order, giving a frame that is whole but
    // wrong.
    auto corrupt = [&](std::size_t offset, std::uint32_t value) {
        std::string changed = bytes;
        std::memcpy(changed.data() + offset, &value, sizeof value);
        return changed;
    };
    const std::string malformed[] = {
        corrupt(0, 0x12345678),             // not a request
        corrupt(4, 9),                      // unknown kind
        corrupt(8, 2),                      // unknown flag
        corrupt(20, kMaxCopyDataBytes + 1)  // a block larger than any peer may send
    };
    for (const auto& bad : malformed) {
        EXPECT_EQ(DecodeRequest(bad, decoded), -1);
    }
    Request plain;
    plain.message = Message{WindowHandle(1), 0x0400, 1, -1, 0};
    std::string withoutFlag = EncodeRequest(plain);
    const std::uint32_t size = 4;
    // Offset 20 is the field the corrupt cases above treat as the block size. Setting it to 4 on a
    // request with no copy data, then adding four bytes, must be refused.
    std::memcpy(withoutFlag.data() + 20, &size, sizeof size);
    EXPECT_EQ(DecodeRequest(withoutFlag + "abcd", decoded), -1) << "bytes without copy data";

    Reply reply;
    const std::string answer = EncodeReply(Reply{true, -5});
    // One byte short of the 16-byte reply reads as incomplete.
    EXPECT_EQ(DecodeReply(answer.substr(0, 15), reply), 0);
    ASSERT_EQ(DecodeReply(answer, reply), 16);
    EXPECT_TRUE(reply.delivered);
    EXPECT_EQ(reply.result, -5);
    EXPECT_EQ(DecodeReply(bytes, reply), -1) << "a request is no reply";
}

TEST(RequestReader, HoldsOneFrameAtMostAndRefusesWhatFollowsIt) {
    Request post;
    post.kind = RequestKind::Post;
    post.message = Message{WindowHandle(0x00100001), 0x0401, 1, 2, 0};
    Request big;
    big.message = Message{WindowHandle(0x00100001), 0x004A, 0, 0, 0};
    big.hasCopyData = true;
    big.copyData.assign(1 << 20, 'x');
    const std::string one = EncodeRequest(post);
    const std::string large = EncodeRequest(big);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t piece;  // bytes per read
        int ready;          // requests handed out
        bool refused;
    };
    const Case cases[] = {
        {"one request in one read", one, 4096, 1, false},
        {"one request a byte at a time", one, 1, 1, false},
        {"two pipelined in one read", one + one, 4096, 0, true},
        {"two pipelined, the second read apart", one + one, one.size(), 1, true},
        {"a request and one stray byte", one + "x", 4096, 0, true},
        {"a large block, then another request", large + one, large.size(), 1, true},
        {"not a request", "ZOWX" + one.substr(4), 4096, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestReader reader;
        int ready = 0;
        bool refused = false;
        std::size_t mostHeld = 0;
        // The data is fed piece by piece, and feeding stops at the first refusal.
        for (std::size_t at = 0; at < c.bytes.size() && !refused; at += c.piece) {
            Request request;
            const auto status = reader.Feed(std::string_view(c.bytes).substr(at, c.piece), request);
            ready += status == RequestReader::Status::Ready;
            refused = status == RequestReader::Status::Refused;
            mostHeld = std::max(mostHeld, reader.Held());
        }
        EXPECT_EQ(ready, c.ready);
        EXPECT_EQ(refused, c.refused);
        // Bounds what the reader ever buffers to one header plus the largest block the test sends.
        EXPECT_LE(mostHeld, kRequestHeaderSize + big.copyData.size());
    }
}

TEST(WindowTransport, ASecondRequestOnOneConnectionClosesIt) {
    Window window({"Pipelined", "p"}, nullptr);
    const auto record = WindowService::Get()->Read(window.handle());
    ASSERT_TRUE(record);
    const std::string path = WindowService::Get()->PathOf(record->socketName);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Request post;
    post.kind = RequestKind::Post;
    post.message = Message{window.handle(), 0x0401, 0, 0, 0};
    // Both requests go out in one send, so the peer sees the second one following the first on the
    // same connection.
    const std::string two = EncodeRequest(post) + EncodeRequest(post);
    ASSERT_EQ(send(fd, two.data(), two.size(), MSG_NOSIGNAL), static_cast<ssize_t>(two.size()));
    // The peer closes the connection; at most the first request was answered.
    std::string answers;
    // Reads until the peer closes (0) or reports an error. The 30-second poll turns a connection
    // that never closes into a failure instead of a hang.
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 30000), 1) << "the connection stayed open";
        char buffer[64];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        answers.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    // No more than one reply's bytes may come back before the close.
    EXPECT_LE(answers.size(), kReplySize);
}

}  // namespace
}  // namespace zo::window_internal
