#include "platform/window/RemoteTransport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/thread/MessageQueue.h"
#include "platform/thread/SentMessage.h"
#include "platform/trace/Trace.h"
#include "platform/window/RequestReader.h"
#include "platform/window/Window.h"
#include "platform/window/WindowRegistry.h"
#include "platform/window/WindowService.h"
#include "platform/window/WireFrame.h"

namespace zo::window_internal {

namespace {

using Clock = MessageQueue::Clock;

std::atomic<std::uint32_t> remoteTimeoutMs{5000};

std::string Describe(WindowHandle hwnd) {
    return std::to_string(hwnd.value());
}

// The sending end of one request: the transport thread reads the answer and
// wakes whoever waits.
struct Exchange {
    int fd = -1;  // Owned by the transport thread once the exchange is started.
    WindowHandle target;
    std::string input;
    std::shared_ptr<MessageQueue> waker;  // Woken on the answer; may be null.
    std::mutex mutex;
    std::condition_variable answered;
    std::atomic<bool> done{false};
    bool abandoned = false;  // Guarded by the transport's mutex.
    Reply reply;             // Written before done is set.

    void Finish(const Reply& answer) {
        {
            std::lock_guard lock(mutex);
            reply = answer;
            done.store(true, std::memory_order_release);
        }
        answered.notify_all();
        if (waker) {
            waker->Wake();
        }
    }

    bool WaitWithoutMessages(Clock::time_point deadline) {
        std::unique_lock lock(mutex);
        return answered.wait_until(lock, deadline, [this] { return done.load(); });
    }
};

// The receiving end of one connection.
struct Incoming {
    int fd = -1;
    RequestReader reader;  // Transport thread only.
    std::mutex mutex;
    bool closed = false;                              // Guarded by mutex.
    std::vector<std::weak_ptr<SentMessage>> pending;  // Transport thread only.

    // Any thread; never blocks: a reply is small and the socket is
    // non-blocking, so a sender that stopped reading only loses its answer.
    void Answer(const Reply& reply) {
        const std::string bytes = EncodeReply(reply);
        std::lock_guard lock(mutex);
        if (!closed) {
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
};

// A message from another process, waiting in the owning thread's queue.
class RemoteSent : public SentMessage {
public:
    RemoteSent(Request request, std::shared_ptr<Incoming> connection)
        : SentMessage(request.message), kind_(request.kind), connection_(std::move(connection)) {
        if (request.hasCopyData) {
            // One byte more than the sender gave, always zero: a reader that
            // takes the block as text stops there at the latest.
            bytes_.assign(request.copyData.begin(), request.copyData.end());
            bytes_.push_back('\0');
            copyData_.dwData = request.copyDataTag;
            copyData_.cbData = static_cast<std::uint32_t>(request.copyData.size());
            copyData_.lpData = bytes_.data();
            hasCopyData_ = true;
        }
    }

    LResult Deliver() override {
        const Message& sent = message();
        auto window = WindowRegistry::Instance().Find(sent.hwnd);
        if (!window || !window->owner->IsCurrentThread()) {
            return 0;
        }
        if (kind_ == RequestKind::Show) {
            return ShowWindow(sent.hwnd, static_cast<int>(sent.wParam)) ? 1 : 0;
        }
        const LParam lParam = hasCopyData_ ? reinterpret_cast<LParam>(&copyData_) : sent.lParam;
        return CallProcedure(window, sent.message, sent.wParam, lParam);
    }

    void Complete(LResult result, bool delivered) override {
        connection_->Answer(Reply{delivered, result});
    }

private:
    RequestKind kind_;
    std::shared_ptr<Incoming> connection_;
    std::vector<char> bytes_;
    COPYDATASTRUCT copyData_;
    bool hasCopyData_ = false;
};

bool SendWithin(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t wrote = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            pollfd waitFor{fd, POLLOUT, 0};
            if (left <= 0 || poll(&waitFor, 1, static_cast<int>(left)) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        Trace("Window transport: socket path too long: " + path);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

class Transport {
public:
    // The transport of this process, started on first use; null without the
    // window service.
    static Transport* Get() {
        static Transport* const transport = Start();
        return transport;
    }

    // The socket file name of the thread, listening from now on; empty when
    // it cannot listen.
    std::string ListenerFor(ThreadId thread) {
        std::lock_guard lock(mutex_);
        if (listeners_.contains(thread)) {
            return SocketName(service_->tag(), thread);
        }
        const std::string name = SocketName(service_->tag(), thread);
        const std::string path = service_->PathOf(name);
        sockaddr_un address;
        if (!FillAddress(path, address)) {
            return {};
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        unlink(path.c_str());
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd, 64) != 0) {
            Trace("Window transport: cannot listen on " + path + ": " + std::strerror(errno));
            if (fd >= 0) {
                close(fd);
            }
            return {};
        }
        listeners_[thread] = fd;
        WakeLocked();
        return name;
    }

    void DropListener(ThreadId thread) {
        std::lock_guard lock(mutex_);
        auto found = listeners_.find(thread);
        if (found == listeners_.end()) {
            return;
        }
        unlink(service_->PathOf(SocketName(service_->tag(), thread)).c_str());
        closing_.push_back(found->second);
        listeners_.erase(found);
        WakeLocked();
    }

    // Connects to the socket and writes the request. Null when that fails;
    // otherwise the answer arrives on the exchange.
    std::shared_ptr<Exchange> Start(const std::string& socketName, const Request& request,
                                    std::shared_ptr<MessageQueue> waker,
                                    Clock::time_point deadline) {
        sockaddr_un address;
        if (!FillAddress(service_->PathOf(socketName), address)) {
            return nullptr;
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return nullptr;
        }
        // The socket must be one that a process of this user listens on: a
        // socket another user put in its place never gets the request.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            !PeerIsThisUser(fd) || !SendWithin(fd, EncodeRequest(request), deadline)) {
            Trace("Window transport: window " + Describe(request.message.hwnd) +
                  " cannot be reached: " + std::strerror(errno));
            close(fd);
            return nullptr;
        }
        auto exchange = std::make_shared<Exchange>();
        exchange->fd = fd;
        exchange->target = request.message.hwnd;
        exchange->waker = std::move(waker);
        std::lock_guard lock(mutex_);
        exchanges_.push_back(exchange);
        WakeLocked();
        return exchange;
    }

    // The sender gives up: the connection closes, and the peer drops the
    // message if it has not begun to handle it.
    void Abandon(const std::shared_ptr<Exchange>& exchange) {
        std::lock_guard lock(mutex_);
        if (std::find(exchanges_.begin(), exchanges_.end(), exchange) != exchanges_.end()) {
            // The peer sees the end at once, not when this thread gets round
            // to closing the descriptor.
            shutdown(exchange->fd, SHUT_RDWR);
        }
        exchange->abandoned = true;
        WakeLocked();
    }

    // Removes what this process published when it exits normally; a process
    // that is killed leaves them to the next one that meets them.
    void RemoveOwnFiles() {
        std::lock_guard lock(mutex_);
        for (const auto& [thread, fd] : listeners_) {
            unlink(service_->PathOf(SocketName(service_->tag(), thread)).c_str());
        }
        SweepTag(service_->folder(), service_->tag());
    }

private:
    explicit Transport(WindowService* service) : service_(service) {}

    static Transport* Start() {
        WindowService* service = WindowService::Get();
        if (service == nullptr) {
            return nullptr;
        }
        auto* transport = new Transport(service);
        transport->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (transport->wakeFd_ < 0) {
            Trace("Window transport: no event descriptor");
            delete transport;
            return nullptr;
        }
        // The transport lives as long as the process; its thread is never joined.
        std::thread([transport] { transport->Loop(); }).detach();
        std::atexit([] { Transport::Get()->RemoveOwnFiles(); });
        return transport;
    }

    void WakeLocked() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = write(wakeFd_, &one, sizeof one);
    }

    void Loop() {
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<int> listening;
            std::vector<std::shared_ptr<Exchange>> exchanges;
            {
                std::lock_guard lock(mutex_);
                for (int fd : closing_) {
                    close(fd);
                }
                closing_.clear();
                std::erase_if(exchanges_, [](const std::shared_ptr<Exchange>& exchange) {
                    if (exchange->abandoned) {
                        close(exchange->fd);
                    }
                    return exchange->abandoned;
                });
                for (const auto& [thread, fd] : listeners_) {
                    listening.push_back(fd);
                }
                exchanges = exchanges_;
            }
            fds.push_back({wakeFd_, POLLIN, 0});
            for (int fd : listening) {
                fds.push_back({fd, POLLIN, 0});
            }
            for (const auto& connection : incoming_) {
                fds.push_back({connection->fd, POLLIN, 0});
            }
            for (const auto& exchange : exchanges) {
                fds.push_back({exchange->fd, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            std::size_t index = 0;
            if (fds[index++].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto ignored = read(wakeFd_, &count, sizeof count);
            }
            // Connections accepted below join the list behind the polled ones.
            const std::size_t polledIncoming = incoming_.size();
            for (int fd : listening) {
                if (fds[index++].revents != 0) {
                    Accept(fd);
                }
            }
            std::vector<std::shared_ptr<Incoming>> connections;
            connections.swap(incoming_);
            for (std::size_t i = 0; i < connections.size(); ++i) {
                const bool ready = i < polledIncoming && fds[index++].revents != 0;
                if (ready && !ReadIncoming(connections[i])) {
                    CloseIncoming(*connections[i]);
                    continue;
                }
                incoming_.push_back(std::move(connections[i]));
            }
            for (const auto& exchange : exchanges) {
                if (fds[index++].revents != 0) {
                    ReadAnswer(exchange);
                }
            }
        }
    }

    void Accept(int listener) {
        for (;;) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                return;
            }
            if (!PeerIsThisUser(fd)) {
                Trace("Window transport: connection from another user refused");
                close(fd);
                continue;
            }
            auto connection = std::make_shared<Incoming>();
            connection->fd = fd;
            incoming_.push_back(std::move(connection));
        }
    }

    // Returns false once the connection is finished with. The reader holds at
    // most one frame, and a peer that writes past its one request loses the
    // connection, so no peer can make this process hold more than that per
    // connection.
    //
    // Every sender waits for its answer, so a request followed by the end of
    // its connection was given up on before this process got to it: it is
    // dropped, never delivered late. Reading on to the end of what has
    // arrived before handing the request on is what tells the two apart.
    bool ReadIncoming(const std::shared_ptr<Incoming>& shared) {
        Incoming& connection = *shared;
        char buffer[65536];
        std::optional<Request> ready;
        for (;;) {
            const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (ready) {
                    Handle(shared, std::move(*ready));
                }
                return true;
            }
            if (got <= 0) {
                if (ready) {
                    Trace("Window transport: a request its sender gave up on was dropped");
                }
                return false;  // The sender closed or the connection broke.
            }
            Request request;
            const auto status = connection.reader.Feed(
                std::string_view(buffer, static_cast<std::size_t>(got)), request);
            if (status == RequestReader::Status::Refused) {
                Trace(std::string("Window transport: connection closed: ") +
                      connection.reader.why());
                return false;
            }
            if (status == RequestReader::Status::Ready) {
                ready = std::move(request);
            }
        }
    }

    void Handle(const std::shared_ptr<Incoming>& shared, Request request) {
        Incoming& connection = *shared;
        auto window = WindowRegistry::Instance().Find(request.message.hwnd);
        if (!window) {
            connection.Answer(Reply{false, 0});
            return;
        }
        if (request.kind == RequestKind::Post) {
            const bool posted =
                request.message.message != WM_COPYDATA && window->owner->Post(request.message);
            connection.Answer(Reply{posted, posted ? 1 : 0});
            return;
        }
        auto sent = std::make_shared<RemoteSent>(std::move(request), shared);
        if (!window->owner->PostSent(sent)) {
            connection.Answer(Reply{false, 0});
            return;
        }
        std::erase_if(connection.pending, [](const auto& weak) { return weak.expired(); });
        connection.pending.push_back(sent);
    }

    void CloseIncoming(Incoming& connection) {
        for (const auto& weak : connection.pending) {
            if (auto sent = weak.lock()) {
                sent->Cancel();
            }
        }
        std::lock_guard lock(connection.mutex);
        connection.closed = true;
        close(connection.fd);
    }

    void ReadAnswer(const std::shared_ptr<Exchange>& exchange) {
        char buffer[256];
        bool broken = false;
        // A reply is one small frame: reading stops there, whatever else the
        // peer writes.
        while (exchange->input.size() < kReplySize) {
            const ssize_t got = recv(exchange->fd, buffer, kReplySize - exchange->input.size(), 0);
            if (got > 0) {
                exchange->input.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            broken = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
        Reply reply;
        const long used = DecodeReply(exchange->input, reply);
        if (used == 0 && !broken) {
            return;
        }
        if (used <= 0) {
            Trace("Window transport: window " + Describe(exchange->target) +
                  " went away before answering");
            reply = Reply{false, 0};
        }
        std::lock_guard lock(mutex_);
        std::erase(exchanges_, exchange);
        close(exchange->fd);
        exchange->Finish(reply);
    }

    WindowService* const service_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::map<ThreadId, int> listeners_;
    std::vector<int> closing_;
    std::vector<std::shared_ptr<Exchange>> exchanges_;
    std::vector<std::shared_ptr<Incoming>> incoming_;  // Transport thread only.
};

Clock::time_point DeadlineOf(std::optional<std::uint32_t> timeoutMs) {
    const std::uint32_t limit = RemoteSendTimeoutMs();
    const std::uint32_t ms = timeoutMs ? std::min(*timeoutMs, limit) : limit;
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Builds the request; false when the copy-data block cannot be read.
bool MakeRequest(RequestKind kind, WindowHandle hwnd, std::uint32_t message, WParam wParam,
                 LParam lParam, Request& request) {
    request.kind = kind;
    request.message = Message{hwnd, message, wParam, lParam, 0};
    if (message != WM_COPYDATA || kind != RequestKind::Send) {
        return true;
    }
    request.message.lParam = 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data == nullptr) {
        return true;
    }
    if ((data->lpData == nullptr && data->cbData != 0) || data->cbData > kMaxCopyDataBytes) {
        Trace("WM_COPYDATA: block of " + std::to_string(data->cbData) + " bytes cannot be sent");
        return false;
    }
    request.hasCopyData = true;
    request.copyDataTag = data->dwData;
    request.copyData.assign(static_cast<const char*>(data->lpData), data->cbData);
    return true;
}

// Starts one exchange with a window of another process; null when it failed
// at once (no such window, its process gone, its socket closed).
std::shared_ptr<Exchange> Begin(const Request& request, std::shared_ptr<MessageQueue> waker,
                                Clock::time_point deadline,
                                const std::string* knownSocket = nullptr) {
    Transport* transport = Transport::Get();
    if (transport == nullptr) {
        return nullptr;
    }
    std::string socketName;
    if (knownSocket != nullptr) {
        socketName = *knownSocket;
    } else {
        auto window = WindowService::Get()->Read(request.message.hwnd);
        if (!window) {
            return nullptr;
        }
        socketName = window->socketName;
    }
    return transport->Start(socketName, request, std::move(waker), deadline);
}

// Waits for the answer, handling messages sent to this thread meanwhile.
bool Await(const std::shared_ptr<Exchange>& exchange, const std::shared_ptr<MessageQueue>& queue,
           Clock::time_point deadline, LResult& result) {
    queue->WaitHandlingSent([&exchange] { return exchange->done.load(); }, deadline);
    if (!exchange->done.load()) {
        Trace("Window transport: window " + Describe(exchange->target) + " did not answer in time");
        Transport::Get()->Abandon(exchange);
        return false;
    }
    result = exchange->reply.result;
    return exchange->reply.delivered;
}

std::mutex publishMutex;

PublishedWindow Snapshot(const std::shared_ptr<WindowRecord>& window, std::string socketName) {
    PublishedWindow published;
    published.handle = window->handle;
    published.socketName = std::move(socketName);
    published.className = window->className;
    published.stamp = window->stamp;
    std::lock_guard lock(WindowRegistry::Instance().mutex());
    published.title = window->title;
    published.visible = window->visible;
    published.minimized = window->minimized;
    return published;
}

}  // namespace

bool IsRemote(WindowHandle hwnd) {
    const std::uint32_t tag = ProcessTagOf(hwnd);
    return tag != 0 && tag != LocalProcessTag();
}

std::uint32_t RemoteSendTimeoutMs() {
    return remoteTimeoutMs.load();
}

bool RemoteSend(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam,
                std::optional<std::uint32_t> timeoutMs, LResult& result) {
    result = 0;
    Request request;
    if (!MakeRequest(RequestKind::Send, hwnd, message, wParam, lParam, request)) {
        return false;
    }
    const auto deadline = DeadlineOf(timeoutMs);
    auto queue = MessageQueue::Current();
    auto exchange = Begin(request, queue, deadline);
    return exchange && Await(exchange, queue, deadline, result);
}

void RemoteBroadcastSend(std::uint32_t message, WParam wParam, LParam lParam,
                         std::optional<std::uint32_t> timeoutMs) {
    WindowService* service = WindowService::Get();
    if (service == nullptr) {
        return;
    }
    const auto deadline = DeadlineOf(timeoutMs);
    auto queue = MessageQueue::Current();
    std::vector<std::shared_ptr<Exchange>> exchanges;
    for (const auto& window : service->OtherProcessesWindows()) {
        Request request;
        if (!MakeRequest(RequestKind::Send, window.handle, message, wParam, lParam, request)) {
            return;
        }
        if (auto exchange = Begin(request, queue, deadline, &window.socketName)) {
            exchanges.push_back(std::move(exchange));
        }
    }
    queue->WaitHandlingSent(
        [&exchanges] {
            return std::all_of(exchanges.begin(), exchanges.end(),
                               [](const auto& exchange) { return exchange->done.load(); });
        },
        deadline);
    for (const auto& exchange : exchanges) {
        if (!exchange->done.load()) {
            Trace("Broadcast: window " + Describe(exchange->target) + " did not answer in time");
            Transport::Get()->Abandon(exchange);
        }
    }
}

bool RemotePost(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    Request request;
    MakeRequest(RequestKind::Post, hwnd, message, wParam, lParam, request);
    const auto deadline = DeadlineOf(std::nullopt);
    // A post does not handle sent messages: it only waits for the peer's
    // transport thread, which never waits for anyone.
    auto exchange = Begin(request, nullptr, deadline);
    if (!exchange) {
        return false;
    }
    if (!exchange->WaitWithoutMessages(deadline)) {
        Transport::Get()->Abandon(exchange);
        return false;
    }
    return exchange->reply.delivered;
}

void RemoteBroadcastPost(std::uint32_t message, WParam wParam, LParam lParam) {
    WindowService* service = WindowService::Get();
    if (service == nullptr) {
        return;
    }
    // Every post is under way before any answer is awaited, so a hung peer
    // costs one time-out in all, not one each.
    const auto deadline = DeadlineOf(std::nullopt);
    std::vector<std::shared_ptr<Exchange>> exchanges;
    for (const auto& window : service->OtherProcessesWindows()) {
        Request request;
        MakeRequest(RequestKind::Post, window.handle, message, wParam, lParam, request);
        if (auto exchange = Begin(request, nullptr, deadline, &window.socketName)) {
            exchanges.push_back(std::move(exchange));
        }
    }
    for (const auto& exchange : exchanges) {
        if (!exchange->WaitWithoutMessages(deadline)) {
            Trace("Broadcast: window " + Describe(exchange->target) +
                  " did not take the post in time");
            Transport::Get()->Abandon(exchange);
        }
    }
}

bool RemoteShowWindow(WindowHandle hwnd, int command) {
    Request request;
    MakeRequest(RequestKind::Show, hwnd, 0, static_cast<WParam>(command), 0, request);
    const auto deadline = DeadlineOf(std::nullopt);
    auto queue = MessageQueue::Current();
    auto exchange = Begin(request, queue, deadline);
    LResult wasVisible = 0;
    return exchange && Await(exchange, queue, deadline, wasVisible) && wasVisible != 0;
}

void PublishWindow(const std::shared_ptr<WindowRecord>& window) {
    Transport* transport = Transport::Get();
    if (transport == nullptr || window->parent) {
        return;
    }
    const std::string socketName = transport->ListenerFor(window->owner->threadId());
    if (socketName.empty()) {
        return;
    }
    if (window->owner->IsCurrentThread()) {
        MarkThreadListening(window->owner->threadId());
    }
    std::lock_guard lock(publishMutex);
    if (window->destroyed) {
        return;
    }
    window->socketName = socketName;
    WindowService::Get()->Publish(Snapshot(window, socketName));
}

void RepublishWindow(const std::shared_ptr<WindowRecord>& window) {
    std::lock_guard lock(publishMutex);
    if (window->socketName.empty() || window->destroyed) {
        return;
    }
    WindowService::Get()->Publish(Snapshot(window, window->socketName));
}

void UnpublishWindow(const std::shared_ptr<WindowRecord>& window) {
    std::lock_guard lock(publishMutex);
    if (!window->socketName.empty()) {
        WindowService::Get()->Unpublish(window->handle);
    }
}

void ThreadLeaves(ThreadId thread) {
    if (Transport* transport = Transport::Get()) {
        transport->DropListener(thread);
    }
}

}  // namespace zo::window_internal

namespace zo {

void SetRemoteSendTimeout(std::uint32_t timeoutMs) {
    window_internal::remoteTimeoutMs.store(timeoutMs);
}

}  // namespace zo
