#include "engine/EngineEnd.h"

#include <mutex>
#include <vector>

#include "engine/ObjectIdTable.h"

namespace zo {

namespace {

class EngineEnd {
public:
    void Add(void (*release)()) {
        std::lock_guard<std::mutex> hold(lock_);
        releases_.push_back(release);
    }

    ~EngineEnd() {
        if (ObjectIdsInUse()) {
            return;
        }
        for (auto release = releases_.rbegin(); release != releases_.rend(); ++release) {
            (*release)();
        }
    }

private:
    std::mutex lock_;
    std::vector<void (*)()> releases_;
};

// Made before every other static object of the module that holds the engine
// (and so before any table), it is destroyed after all of them.
EngineEnd theEnd __attribute__((init_priority(101)));

}  // namespace

void FreeAtEngineEnd(void (*release)()) {
    theEnd.Add(release);
}

}  // namespace zo
