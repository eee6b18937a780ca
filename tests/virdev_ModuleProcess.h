#pragma once

// Child processes that load the real device module, for tests that cross
// processes. The test process itself never loads the module; each child sets
// ZOVIRDEV_NAMESPACE first, so tests never meet a running product or each
// other.

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "virdev/ZoVirDev.h"

namespace zo::test {

// The exports, looked up by name as any client of the module does.
struct VirDevApi {
    void* handle = nullptr;
    decltype(&ZoVirDev_GetBufferWidth) GetBufferWidth = nullptr;
    decltype(&ZoVirDev_GetBufferHeight) GetBufferHeight = nullptr;
    decltype(&ZoVirDev_GetLayerEnable) GetLayerEnable = nullptr;
    decltype(&ZoVirDev_GetLayerOpacity) GetLayerOpacity = nullptr;
    decltype(&ZoVirDev_GetLayerRect) GetLayerRect = nullptr;
    decltype(&ZoVirDev_EnableLayer) EnableLayer = nullptr;
    decltype(&ZoVirDev_SetLayerRect) SetLayerRect = nullptr;
    decltype(&ZoVirDev_SetLayerOpacity) SetLayerOpacity = nullptr;
    decltype(&ZoVirDev_UpdateImage) UpdateImage = nullptr;
    decltype(&ZoVirDev_UpdateLayer) UpdateLayer = nullptr;
    decltype(&ZoVirDev_FillImageContext) FillImageContext = nullptr;

    bool Load() {
        handle = dlopen(ZO_BUILD_DIR "/lib/ZoVirDev.so", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return false;
        }
        return Find(GetBufferWidth, "ZoVirDev_GetBufferWidth") &&
               Find(GetBufferHeight, "ZoVirDev_GetBufferHeight") &&
               Find(GetLayerEnable, "ZoVirDev_GetLayerEnable") &&
               Find(GetLayerOpacity, "ZoVirDev_GetLayerOpacity") &&
               Find(GetLayerRect, "ZoVirDev_GetLayerRect") &&
               Find(EnableLayer, "ZoVirDev_EnableLayer") &&
               Find(SetLayerRect, "ZoVirDev_SetLayerRect") &&
               Find(SetLayerOpacity, "ZoVirDev_SetLayerOpacity") &&
               Find(UpdateImage, "ZoVirDev_UpdateImage") &&
               Find(UpdateLayer, "ZoVirDev_UpdateLayer") &&
               Find(FillImageContext, "ZoVirDev_FillImageContext");
    }

    template <typename F>
    bool Find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle, name));
        return function != nullptr;
    }
};

// One step of an exchange between processes: a pipe carrying single bytes.
class Signal {
public:
    Signal() { EXPECT_EQ(pipe(fds_), 0); }
    ~Signal() {
        close(fds_[0]);
        close(fds_[1]);
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void Post() {
        char byte = 1;
        EXPECT_EQ(write(fds_[1], &byte, 1), 1);
    }
    bool Wait() {
        char byte = 0;
        return read(fds_[0], &byte, 1) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

// A unique namespace for one test (or one case of it).
inline std::string UniqueNamespace(const std::string& suffix = "") {
    static int counter = 0;
    return "test" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(++counter) + suffix + "-";
}

// A child process that loads the module under a namespace, runs the body and
// hands the body's result back to the parent. The module is unloaded (which
// ends it in that process) before the child exits.
class ModuleProcess {
public:
    using Body = std::function<std::string(VirDevApi&)>;

    ModuleProcess(const std::string& nameSpace, const Body& body) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            setenv("ZOVIRDEV_NAMESPACE", nameSpace.c_str(), 1);
            VirDevApi api;
            if (!api.Load()) {
                std::string error = std::string("!cannot load the module: ") + dlerror();
                (void)!write(fds[1], error.data(), error.size());
                _exit(2);
            }
            std::string result = body(api);
            dlclose(api.handle);
            for (size_t done = 0; done < result.size();) {
                ssize_t written = write(fds[1], result.data() + done, result.size() - done);
                if (written <= 0) {
                    _exit(3);
                }
                done += static_cast<size_t>(written);
            }
            _exit(0);
        }
        close(fds[1]);
        result_ = fds[0];
    }

    ~ModuleProcess() {
        if (pid_ > 0 && !finished_) {
            Kill();
        }
        if (result_ >= 0) {
            close(result_);
        }
    }
    ModuleProcess(const ModuleProcess&) = delete;
    ModuleProcess& operator=(const ModuleProcess&) = delete;

    // Waits for the child to end; its body's result, or a text starting with
    // "!" when it failed.
    std::string Result() {
        std::string result;
        char buffer[65536];
        for (ssize_t got; (got = read(result_, buffer, sizeof buffer)) > 0;) {
            result.append(buffer, static_cast<size_t>(got));
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return "!child ended with status " + std::to_string(status) + " " + result;
        }
        return result;
    }

    void Kill() {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
    }

private:
    pid_t pid_ = -1;
    int result_ = -1;
    bool finished_ = false;
};

}  // namespace zo::test
