/*
 * Starts Xvfb in a child process and learns its display number through a pipe (-displayfd). The
 * constructor waits for that number. Any failure sets error_ and leaves pid_ at -1, so running()
 * is false.
 */
#include "platform/shell/hotkeys/PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace zo {

PrivateXServer::PrivateXServer(int width, int height) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    // Taken before fork: if the parent dies before the death signal is set, the child's parent id
    // differs and the child exits.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = std::string("no process: ") + std::strerror(errno);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(1);
        }
        // The write end is the one descriptor the server keeps.
        const int fd = ::dup(pipeEnds[1]);
        const std::string fdText = std::to_string(fd);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-screen", "0",
                 screen.c_str(), "-nocursor", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The parent closes its write end, so the read sees end of file when the child exits without
    // writing.
    pid_ = pid;
    ::close(pipeEnds[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    // One character is read at a time until the newline: "99\n" gives ":99".
    for (;;) {
        pollfd wait{pipeEnds[0], POLLIN, 0};
        // If 20 seconds pass with no data, or poll fails, the wait ends.
        if (::poll(&wait, 1, 20000) <= 0) {
            break;
        }
        char c = 0;
        if (::read(pipeEnds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number.push_back(c);
    }
    ::close(pipeEnds[0]);
    // An empty number means exec failed or Xvfb never became ready, so the child is stopped and
    // reaped.
    if (number.empty()) {
        error_ = "Xvfb did not start (is it installed?)";
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace zo
