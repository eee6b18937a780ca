#pragma once

// The simulated Skype client: a main window of class
// "tSkMainForm.UnicodeClass" and an API window that answers the discover
// broadcast with attach codes and takes commands as WM_COPYDATA. Windows
// live on the thread that runs Run(); the scenario runs on another thread and
// reaches them through the thread-safe calls below.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread/Message.h"
#include "tools/skype-sim/SimCommands.h"

namespace zo::sim {

struct AttachStep {
    std::int64_t code = 0;
    std::uint32_t delayMs = 0;  // Before this code is sent.
};

struct SimOptions {
    std::string title = "Skype";
    bool minimized = false;
    std::vector<AttachStep> attach = {{0, 0}};
    bool replyInline = false;  // Reply inside the command's handling (a nested send).
    std::string refuseOnce;    // The first command equal to this is answered 0.
    SimState state;
};

class SimClient {
public:
    SimClient(SimOptions options, std::FILE* log);

    // Runs the windows' message loop on the calling thread until Quit.
    int Run();

    // --- Any thread ---
    // Blocks until Run has made the windows.
    void WaitUntilReady();
    void Log(const std::string& event, const std::string& text = {});
    // Runs the function on the windows' thread and waits for it.
    void OnWindowThread(const std::function<void()>& task);
    // Sends a notification line to the attached client; returns the answer.
    bool SendLine(const std::string& line);
    // The same from the main window, which is not the API window.
    bool SendLineFromMain(const std::string& line);
    bool SendAttach(std::int64_t code);
    void OpenApi();
    void CloseApi();
    void Quit();
    // Waits for a command equal to the text (a trailing '*' matches any rest)
    // received after the previous wait's match; false on time-out.
    bool WaitForCommand(const std::string& pattern, std::chrono::milliseconds timeout);
    bool WaitForDiscover(std::chrono::milliseconds timeout);
    // Changes the state under the client's lock.
    void WithState(const std::function<void(SimState&)>& change);

private:
    LResult MainProcedure(WindowHandle self, std::uint32_t message, WParam wParam, LParam lParam);
    LResult ApiProcedure(WindowHandle self, std::uint32_t message, WParam wParam, LParam lParam);
    void StartAttachSequence();
    void SendNextAttach(bool delayDone);
    void FlushReplies();
    bool SendText(WindowHandle client, WindowHandle from, const std::string& line);

    SimOptions options_;
    std::FILE* log_;
    std::uint32_t discoverMessage_ = 0;
    std::uint32_t attachMessage_ = 0;
    ThreadId windowThread_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    WindowHandle main_;
    WindowHandle api_;
    WindowHandle client_;
    std::deque<std::string> commands_;  // Received and not yet matched by a wait.
    int discovers_ = 0;
    int discoversSeen_ = 0;
    bool ready_ = false;

    // Windows' thread only.
    std::size_t nextAttach_ = 0;
    std::deque<std::string> replies_;
};

}  // namespace zo::sim
