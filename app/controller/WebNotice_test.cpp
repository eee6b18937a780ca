/*
 * Tests the query and answer rules directly, then runs the whole start-up through ControllerRig
 * against a real HTTP server on loopback. LoopbackServer serves one fixed body from its own thread
 * and records the last request, which tests read after the fetch. RunWithNotice puts a
 * CurlNoticeFetcher into the rig, answers the notice box with yes, and returns the boxes shown and
 * the address opened. The cases cover a matching answer, a wrong first line, an over-long body, a
 * silent server and a closed port.
 */
#include "app/controller/WebNotice.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/controller/ControllerTestRig.h"
#include "platform/registry/Registry.h"

namespace zo {
namespace {

const testing::PrivateFolders folders;

// An HTTP server on a free loopback port that answers every request with one
// body (or, when silent, never answers), and keeps the requests it got.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string body, bool silent = false)
        : body_(std::move(body)), silent_(silent) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the system choose a free port, which getsockname then
        // reads back into address.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback port";
        }
        port_ = ntohs(address.sin_port);
        // The thread starts only after port_ is set, so Address() is ready as soon as the
        // constructor returns.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        // Serve checks stop_ at least every 20 ms, so the join ends shortly after; the listener is
        // closed only once the thread no longer uses it.
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/notice"; }
    std::string Request() {
        // request_ is written by the server thread, hence the lock.
        std::lock_guard lock(mutex_);
        return request_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // A short poll instead of a blocking accept lets the loop notice stop_.
            if (poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            std::string request;
            char buffer[1024];
            // Reads only up to the blank line that ends the request headers.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard lock(mutex_);
                request_ = request;
            }
            // A silent server holds the connection open without answering until the destructor
            // runs, so the client reaches its time-out.
            while (silent_ && !stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Content-Length tells the client where the body ends.
            const std::string answer =
                "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n" +
                body_;
            [[maybe_unused]] ssize_t sent = write(client, answer.data(), answer.size());
            close(client);
        }
    }

    std::string body_;
    bool silent_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string request_;
    std::thread thread_;
};

TEST(WebNoticeTest, QueryValuesCannotAddParameters) {
    EXPECT_EQ(BuildNoticeQuery("http://n.example/q", "OEM1", "1033", "2.0.154"),
              "http://n.example/q?poid=OEM1&ppid=35&plid=1033&pvid=2.0.154");
    // Separators inside a value are encoded, so "a&ppid=1" cannot add a parameter, and an empty
    // build leaves pvid empty.
    EXPECT_EQ(BuildNoticeQuery("b", "a&ppid=1", "x y", ""),
              "b?poid=a%26ppid%3D1&ppid=35&plid=x%20y&pvid=");
}

TEST(WebNoticeTest, OnlyThreeLinesStartingWithOneAsk) {
    const struct {
        const char* answer;
        bool asks;
    } cases[] = {{"1\r\nNews\r\nhttp://n.example/a", true},
                 {"1\r\nNews\r\nhttps://n.example/a\r\nmore", true},
                 {"0\r\nNews\r\nhttp://n.example/a", false},
                 {"1\r\nhttp://n.example/a", false},
                 {"1\nNews\nhttp://n.example/a", false},
                 {"", false},
                 {"1\r\nNews\r\nfile:///etc/passwd", false},
                 {"1\r\nNews\r\n/usr/bin/xterm", false}};
    for (const auto& c : cases) {
        std::string address;
        EXPECT_EQ(NoticeAsks(c.answer, address), c.asks) << c.answer;
    }
}

struct NoticeRun {
    std::vector<int> boxes;
    std::string opened;
};

NoticeRun RunWithNotice(const std::string& address, long timeoutMs = 2000) {
    testing::RigOptions options;
    options.notice = std::make_unique<CurlNoticeFetcher>(timeoutMs);
    options.noticeAddress = address;
    testing::ControllerRig rig(std::move(options));
    // Answering yes to the notice box is what lets the rig open the offered address.
    rig.view.SetMessageBoxAnswer(kMessageBoxNotice, IDYES);
    EXPECT_TRUE(rig.Start());
    NoticeRun run;
    for (const auto& box : rig.view.messageBoxes()) {
        run.boxes.push_back(box.stringId);
    }
    run.opened = rig.view.helpOpened();
    return run;
}

TEST(WebNoticeTest, AnAnswerThatAsksIsShownAndItsAddressOpened) {
    // The OEM value written here reaches the query as poid=acme.
    ASSERT_EQ(
        Registry::Default().WriteString(RegistryHive::LocalMachine,
                                        "Software\\Kestovan\\Mumbry for Skype\\2.0", "OEM", "acme"),
        RegStatus::Success);
    LoopbackServer server("1\r\nNews\r\nhttp://n.example/read");
    const NoticeRun run = RunWithNotice(server.Address());
    EXPECT_EQ(run.boxes, (std::vector<int>{kMessageBoxNotice}));
    EXPECT_EQ(run.opened, "http://n.example/read");
    const std::string request = server.Request();
    // plid and pvid come out empty in this rig.
    EXPECT_EQ(request.rfind("GET /notice?poid=acme&ppid=35&plid=&pvid= HTTP/1.1\r\n", 0), 0u)
        << request;
}

TEST(WebNoticeTest, AnyOtherAnswerOrNoServerShowsNothing) {
    {
        LoopbackServer server("2\r\nNews\r\nhttp://n.example/read");
        EXPECT_TRUE(RunWithNotice(server.Address()).boxes.empty());
    }
    {
        // Past the read limit the rest is never read: the third line is cut
        // but still there.
        LoopbackServer server("1\r\nNews\r\nhttp://n.example/" + std::string(8000, 'x'));
        // 5120 bytes are kept: the 9 of "1\r\nNews\r\n" and 5111 of the address, which is still
        // offered.
        const NoticeRun run = RunWithNotice(server.Address());
        EXPECT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.opened.size(), kNoticeReadLimit - std::string("1\r\nNews\r\n").size());
    }
    {
        // A server that never answers: start-up goes on after the time-out.
        LoopbackServer server("1\r\nNews\r\nhttp://n.example/read", true);
        // The 300 ms time-out bounds how long start-up waits on the silent server.
        EXPECT_TRUE(RunWithNotice(server.Address(), 300).boxes.empty());
    }
    std::string closedPort;
    {
        // Once gone is destroyed its listener is closed, so this port finds no server and no box
        // is shown.
        LoopbackServer gone("");
        closedPort = gone.Address();
    }
    EXPECT_TRUE(RunWithNotice(closedPort, 300).boxes.empty());
}

}  // namespace
}  // namespace zo
