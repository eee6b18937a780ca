#pragma once

#include <string>

namespace zo {

// The folder that every process of the user's session shares (the window
// service's folder, private to the user, ending with "/"); empty when this
// process cannot use it and lives on its own. Other session-wide tables (the
// global atoms of platform/shell) keep their files here. Any thread.
std::string SessionFolder();

}  // namespace zo
