#pragma once

namespace zo {

// The engine's process-wide tables (the class registry, the object-ID table,
// the image caches) are made on first use and freed when the engine ends: as
// the module that holds this copy of the engine is unloaded, or as the process
// ends. They go after every other static object of that module, latest made
// first, and only when no engine object is alive any more: an object that
// outlives the engine (one held by another module's static object, say) keeps
// every table as it was, so it never touches freed memory. Nothing uses the
// engine after its end.
//
// Each table hands its release here as it is made (any thread).
void FreeAtEngineEnd(void (*release)());

}  // namespace zo
