#pragma once

#include <string>

namespace zo {

// What a path handed to the main window (message 2025) asks for, by its last
// three characters, compared exactly: "vxm" a face, "vxs" an emotion script.
enum class OpenFileKind { None, Face, Script };
OpenFileKind ClassifyOpenPath(const std::string& path);

// Whether the file is a face the face view can show: a package of the
// application's own face type that opens.
bool IsFaceModelFile(const std::string& path);

// The part after the last "/".
std::string FileNameOf(const std::string& path);

}  // namespace zo
