/*
 * Simulates the far end of a window-message control API for tests. A main window answers discover
 * broadcasts and then sends a configured attach sequence to the discovering client. A separate API
 * window receives commands as copy-data messages and answers them from a scripted state. Run owns
 * the window thread and its message loop; calls from other threads reach window work through
 * OnWindowThread, which posts a task and waits for it. Handles, received commands, the discover
 * count, the state and the ready flag are guarded by mutex_, and changed_ wakes WaitUntilReady,
 * WaitForCommand and WaitForDiscover when these change.
 */
#include "tools/skype-sim/SimClient.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <memory>

#include "platform/thread/MessageQueue.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/RegisteredMessages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeText.h"

namespace zo::sim {

namespace {

// Message numbers above WM_APP that the main window uses for posted tasks, delayed replies and the
// start of an attach sequence; kAttachTimer is the timer ID for attach delays.
constexpr std::uint32_t kRunTask = WM_APP + 1;
constexpr std::uint32_t kFlushReplies = WM_APP + 2;
constexpr std::uint32_t kStartAttach = WM_APP + 3;
constexpr std::uint64_t kAttachTimer = 1;

// Local time of day with milliseconds, such as "14:03:07.042", put at the start of every log line.
std::string TimeStamp() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(now.tv_usec / 1000));
    return text;
}

// A trailing '*' turns the pattern into a prefix, so "GET USER*" matches "GET USER x PROPERTY" and
// "*" alone matches any command. Without the '*', the command must be equal to the pattern.
bool Matches(const std::string& pattern, const std::string& command) {
    if (!pattern.empty() && pattern.back() == '*') {
        return command.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    return command == pattern;
}

}  // namespace

SimClient::SimClient(SimOptions options, std::FILE* log)
    : options_(std::move(options)), log_(log) {}

void SimClient::Log(const std::string& event, const std::string& text) {
    // The lock keeps log lines from the window thread and other threads whole, and the flush makes
    // each line show at once through a pipe.
    std::lock_guard lock(mutex_);
    std::fprintf(log_, "%s %s%s%s\n", TimeStamp().c_str(), event.c_str(), text.empty() ? "" : " ",
                 text.c_str());
    std::fflush(log_);
}

int SimClient::Run() {
    // Recorded so that OnWindowThread can tell whether it is already running on this thread.
    windowThread_ = MessageQueue::Current()->threadId();
    discoverMessage_ = RegisterWindowMessage("SkypeControlAPIDiscover");
    attachMessage_ = RegisterWindowMessage("SkypeControlAPIAttach");
    const WindowHandle main =
        CreateWindow({"tSkMainForm.UnicodeClass", options_.title},
                     [this](WindowHandle self, std::uint32_t message, WParam w, LParam l) {
                         return MainProcedure(self, message, w, l);
                     });
    ShowWindow(main, options_.minimized ? SW_SHOWMINIMIZED : SW_SHOW);
    {
        std::lock_guard lock(mutex_);
        // Published under the lock because OnWindowThread, called from other threads, reads main_
        // to post its tasks.
        main_ = main;
    }
    OpenApi();
    Log("READY", std::to_string(main.value()));
    {
        std::lock_guard lock(mutex_);
        // ready_ is set only after the API window exists, so a thread released by WaitUntilReady
        // finds both windows in place.
        ready_ = true;
    }
    changed_.notify_all();
    Message message;
    // The loop ends on a quit message or an error; the API window is then closed before the main
    // window is destroyed.
    while (GetMessage(message) > 0) {
        DispatchMessage(message);
    }
    CloseApi();
    DestroyWindow(main);
    Log("END");
    return 0;
}

void SimClient::WaitUntilReady() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
}

// On the window thread the task runs at once. Otherwise it is posted to the main window and the
// caller blocks until it has run, which is what lets the posted work hold `task` by reference. If
// the post fails, the task is dropped and never runs.
void SimClient::OnWindowThread(const std::function<void()>& task) {
    if (MessageQueue::Current()->threadId() == windowThread_) {
        task();
        return;
    }
    // The done flag is shared, so it stays valid for both threads; Wake rouses the caller's queue
    // once the flag is set.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto caller = MessageQueue::Current();
    auto* work = new std::function<void()>([&task, done, caller] {
        task();
        done->store(true);
        caller->Wake();
    });
    WindowHandle main;
    {
        std::lock_guard lock(mutex_);
        main = main_;
    }
    if (!PostMessage(main, kRunTask, 0, reinterpret_cast<LParam>(work))) {
        delete work;
        return;
    }
    // The waiting thread keeps handling sent messages until the task reports done.
    caller->WaitHandlingSent([&done] { return done->load(); });
}

LResult SimClient::MainProcedure(WindowHandle self, std::uint32_t message, WParam wParam,
                                 LParam lParam) {
    if (message == kRunTask) {
        // Takes ownership of the function allocated in OnWindowThread and frees it after it runs.
        std::unique_ptr<std::function<void()>> task(
            reinterpret_cast<std::function<void()>*>(lParam));
        (*task)();
        return 0;
    }
    if (message == kFlushReplies) {
        FlushReplies();
        return 0;
    }
    if (message == kStartAttach) {
        StartAttachSequence();
        return 0;
    }
    // The timer is killed before the delayed step is sent, so it fires once per delay.
    if (message == WM_TIMER && wParam == kAttachTimer) {
        KillTimer(self, kAttachTimer);
        SendNextAttach(true);
        return 0;
    }
    // The zero check keeps an unregistered message ID from matching. wParam carries the client's
    // window. Every discover replaces the client and raises the count that WaitForDiscover
    // watches.
    if (message == discoverMessage_ && discoverMessage_ != 0) {
        const WindowHandle client(static_cast<std::uint32_t>(wParam));
        bool apiOpen = false;
        {
            std::lock_guard lock(mutex_);
            client_ = client;
            ++discovers_;
            apiOpen = static_cast<bool>(api_);
        }
        changed_.notify_all();
        Log("DISCOVER", "from " + std::to_string(client.value()) + (apiOpen ? "" : " (no API)"));
        // Skype answers later, not inside the broadcast.
        if (apiOpen) {
            // Posted rather than called, so the attach sequence starts after this handler has
            // returned.
            PostMessage(self, kStartAttach, 0, 0);
        }
        return 0;
    }
    if (message == WM_SHOWWINDOW || message == WM_WINDOWPOSCHANGED) {
        if (message == WM_WINDOWPOSCHANGED) {
            Log("SHOW", std::string(IsWindowVisible(self) ? "visible" : "hidden") +
                            (IsIconic(self) ? " minimized" : ""));
        }
        return 0;
    }
    return DefWindowProc(self, message, wParam, lParam);
}

void SimClient::StartAttachSequence() {
    // Each discover restarts the sequence from its first step.
    nextAttach_ = 0;
    SendNextAttach(false);
}

// Sends the steps in order. A step with a delay starts the timer and returns; the timer handler
// calls back with delayDone true, so that step is then sent without waiting again. For example,
// steps of 0 ms and 1000 ms send the first code at once and the second about a second later.
void SimClient::SendNextAttach(bool delayDone) {
    while (nextAttach_ < options_.attach.size()) {
        const AttachStep& step = options_.attach[nextAttach_];
        if (step.delayMs > 0 && !delayDone) {
            // The timer comes back for the same step once the delay is over.
            SetTimer(main_, kAttachTimer, step.delayMs);
            return;
        }
        delayDone = false;
        ++nextAttach_;
        SendAttach(step.code);
    }
}

bool SimClient::SendAttach(std::int64_t code) {
    WindowHandle client;
    WindowHandle api;
    {
        std::lock_guard lock(mutex_);
        client = client_;
        api = api_;
    }
    // Blocks until the client's window procedure returns; any non-zero answer counts as accepted.
    const LResult answer = SendMessage(client, attachMessage_, api.value(), code);
    Log("ATTACH", std::to_string(code) + " -> " + std::to_string(answer));
    return answer != 0;
}

LResult SimClient::ApiProcedure(WindowHandle self, std::uint32_t message, WParam wParam,
                                LParam lParam) {
    if (message != WM_COPYDATA) {
        return DefWindowProc(self, message, wParam, lParam);
    }
    const WindowHandle sender(static_cast<std::uint32_t>(wParam));
    const std::string command = ReceivedText(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    std::string reply;
    {
        std::lock_guard lock(mutex_);
        // Checked under the lock because a discover can replace client_ at any time.
        if (sender != client_) {
            // Skype talks only to the application that attached.
            return 0;
        }
        commands_.push_back(command);
        // The reply is computed under the same lock that WithState takes, so changes made by
        // scenario steps and answers to commands happen in a single order.
        reply = AnswerCommand(options_.state, command);
    }
    changed_.notify_all();
    Log("COMMAND", command);
    // An inline reply goes out before this message returns. Otherwise the reply is queued and a
    // flush is posted, so it arrives after the client's send has returned.
    if (options_.replyInline) {
        SendText(sender, self, reply);
    } else {
        replies_.push_back(reply);
        PostMessage(main_, kFlushReplies, 0, 0);
    }
    // The matching command is still recorded and answered, but the message returns 0. The option
    // is then cleared, so later copies of the command get 1.
    if (!options_.refuseOnce.empty() && command == options_.refuseOnce) {
        options_.refuseOnce.clear();
        Log("REFUSED", command);
        return 0;
    }
    return 1;
}

void SimClient::FlushReplies() {
    WindowHandle client;
    WindowHandle api;
    {
        std::lock_guard lock(mutex_);
        client = client_;
        api = api_;
    }
    // Replies that arrive while the API window is closed are dropped, not kept.
    while (!replies_.empty()) {
        const std::string line = std::move(replies_.front());
        replies_.pop_front();
        if (api) {
            SendText(client, api, line);
        }
    }
}

bool SimClient::SendText(WindowHandle client, WindowHandle from, const std::string& line) {
    COPYDATASTRUCT data;
    // The size includes the terminating NUL, so the receiver gets a C string.
    data.cbData = static_cast<std::uint32_t>(line.size() + 1);
    data.lpData = line.c_str();
    const LResult answer =
        SendMessage(client, WM_COPYDATA, from.value(), reinterpret_cast<LParam>(&data));
    Log("SEND", line + " -> " + std::to_string(answer));
    return answer != 0;
}

bool SimClient::SendLine(const std::string& line) {
    WindowHandle client;
    WindowHandle api;
    {
        std::lock_guard lock(mutex_);
        client = client_;
        api = api_;
    }
    // Sending needs both an attached client and an open API window; SendLineFromMain sends from
    // the main window and needs only the client.
    if (!client || !api) {
        Log("SEND", line + " (no client attached)");
        return false;
    }
    return SendText(client, api, line);
}

bool SimClient::SendLineFromMain(const std::string& line) {
    WindowHandle client;
    WindowHandle main;
    {
        std::lock_guard lock(mutex_);
        client = client_;
        main = main_;
    }
    return client && SendText(client, main, line);
}

void SimClient::OpenApi() {
    OnWindowThread([this] {
        // A second OpenApi while the window is open does nothing.
        if (api_) {
            return;
        }
        const WindowHandle api =
            CreateWindow({"tSkypeApiWindow", ""},
                         [this](WindowHandle self, std::uint32_t message, WParam w, LParam l) {
                             return ApiProcedure(self, message, w, l);
                         });
        {
            std::lock_guard lock(mutex_);
            api_ = api;
        }
        Log("API-OPEN", std::to_string(api.value()));
    });
}

void SimClient::CloseApi() {
    OnWindowThread([this] {
        WindowHandle api;
        {
            std::lock_guard lock(mutex_);
            api = api_;
            // api_ is cleared under the lock before the window is destroyed, so senders on other
            // threads stop using the old handle.
            api_ = WindowHandle();
        }
        if (api) {
            DestroyWindow(api);
            Log("API-CLOSED");
        }
    });
}

void SimClient::Quit() {
    // Posted on the window thread so that its own message loop receives the quit.
    OnWindowThread([] { PostQuitMessage(0); });
}

bool SimClient::WaitForCommand(const std::string& pattern, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Commands are used up as they are checked. Non-matching ones ahead of a match are dropped, so
    // a later expect cannot match them; commands after the match stay queued.
    return changed_.wait_for(lock, timeout, [&] {
        while (!commands_.empty()) {
            const std::string command = std::move(commands_.front());
            commands_.pop_front();
            if (Matches(pattern, command)) {
                return true;
            }
        }
        return false;
    });
}

bool SimClient::WaitForDiscover(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Any discover since the last call counts, even one that came before this wait. All discovers
    // are marked seen, even on a timeout.
    const bool seen = changed_.wait_for(lock, timeout, [&] { return discovers_ > discoversSeen_; });
    discoversSeen_ = discovers_;
    return seen;
}

void SimClient::WithState(const std::function<void(SimState&)>& change) {
    std::lock_guard lock(mutex_);
    change(options_.state);
}

}  // namespace zo::sim
