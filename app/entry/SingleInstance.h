#pragma once

#include <memory>
#include <string>

#include "platform/sync/NamedMutex.h"

namespace zo {

// The name of the mutex that keeps the program to one instance per user.
inline constexpr const char* kSingleInstanceMutex =
    "MUMBRY4SKYPE-933ab704-61d6-4fa2-8ebf-ea9556a71a70";

// The first instance holds the named mutex for its whole life; a second one
// finds it held. A first instance that died releases it with its process, so
// the next start is a first instance again.
//
// The instance belongs to a window session: where a private window-service
// folder is set (VX4SKYPE_WINDOW_DIR), the mutex name carries a mark of that
// folder, since only windows of the same session can be found and brought
// to the front.
class SingleInstance {
public:
    SingleInstance();
    // Whether this is the first instance. Without a mutex (it cannot be made)
    // the program runs as a first instance.
    bool first() const { return first_; }

    static std::string MutexName();

private:
    std::unique_ptr<NamedMutex> mutex_;
    bool first_ = true;
};

// What a second instance does: finds the first one's window by its title,
// brings it to the front and opens it, and hands the path over (when there
// is one). Returns whether the window was found.
bool HandOverToFirstInstance(const std::string& title, const std::string& openPath);

}  // namespace zo
