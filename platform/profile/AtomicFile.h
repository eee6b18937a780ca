#pragma once

#include <string>
#include <string_view>

namespace zo {

enum class FileReadResult {
    Ok,       // the content was read whole
    Missing,  // no file at that path (or a folder of the path is missing)
    Failed,   // the file exists but could not be read (rights, not a regular file, I/O)
};

// Reads a whole file into `content`. A missing file and an unreadable one are told
// apart so that a writer never replaces a file it could not read.
[[nodiscard]] FileReadResult ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file at `path` with `content` so that any reader, and the disk after a
// crash or power loss at any moment, sees either the old file whole or the new one
// whole: the content goes into a temporary file in the same folder, is flushed to the
// disk, and then renamed over the old file; the folder is flushed last so the rename
// itself is durable. The new file keeps the old file's permission bits (0644 for a
// new file). On failure the old file is untouched, the temporary file is removed, a
// trace line names the cause, and the result is false.
//
// A process that dies between creating and renaming the temporary file leaves it
// behind as ".<name>.tmp-XXXXXX" beside the file; it is never mistaken for the file.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view content);

}  // namespace zo
