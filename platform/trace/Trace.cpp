/*
 * Routes trace text to one process-wide sink, built on first use from an environment variable: it
 * writes nowhere, to standard error, or to a file opened for appending. Each write holds the
 * sink's mutex, so lines from different threads do not interleave, and each write is flushed at
 * once.
 */
#include "platform/trace/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zo {
namespace {

// The sink is process-wide by nature: every subsystem traces into the same one.
class TraceSink {
public:
    TraceSink() {
        const char* target = std::getenv("VX4SKYPE_TRACE");
        // When the variable is unset or empty, file_ stays null and every write does nothing.
        if (target == nullptr || *target == '\0') {
            return;
        }
        if (std::strcmp(target, "stderr") == 0) {
            file_ = stderr;
        } else {
            file_ = std::fopen(target, "a");
            // Only a file opened here is closed on destruction. A failed open leaves tracing off.
            ownsFile_ = file_ != nullptr;
        }
    }
    ~TraceSink() {
        if (ownsFile_) {
            std::fclose(file_);
        }
    }
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;

    bool enabled() const { return file_ != nullptr; }

    void write(std::string_view text) {
        if (file_ == nullptr) {
            return;
        }
        std::lock_guard lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
};

TraceSink& Sink() {
    static TraceSink sink;
    return sink;
}

}  // namespace

void Trace(std::string_view text) {
    Sink().write(text);
}

bool TraceEnabled() {
    return Sink().enabled();
}

}  // namespace zo
