/*
 * Keeps module-wide atomic counts of live objects and server locks; InUse is true while either is
 * positive.
 */
#include "platform/com/ComObject.h"

namespace zo {

namespace {
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
}  // namespace

void ModuleLifetime::AddObject() {
    ++g_objects;
}
void ModuleLifetime::RemoveObject() {
    --g_objects;
}
void ModuleLifetime::Lock() {
    ++g_locks;
}
void ModuleLifetime::Unlock() {
    --g_locks;
}
bool ModuleLifetime::InUse() {
    return g_objects.load() > 0 || g_locks.load() > 0;
}

}  // namespace zo
