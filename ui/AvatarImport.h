#pragma once

// Bringing a face made with the face-authoring program into the user's own
// faces, as the avatar picker does once the user has chosen a file. Every
// face in the user faces folder is stored as its identity (the package's
// "guid" text) + ".vxm".
//  - A face that already has an identity is copied under that name,
//    replacing an older copy.
//  - An exported face (no identity) is converted into the application's
//    form, given a fresh identity and a description (the chosen file's name),
//    and moved under its identity's name.
// Nothing half-made is left behind: a failure removes the scratch files
// ("_temp_.vxm", "_export.vxm"), and the final name appears only complete.
//
// Threads: any; it reads and writes files only. It blocks for as long as the
// conversion takes.

#include <string>

namespace zo {

struct AvatarImportResult {
    bool ok = false;
    std::string facePath;  // the face in the user faces folder
    std::string failure;   // for the trace; the user sees message box 109
};

[[nodiscard]] AvatarImportResult ImportAvatar(const std::string& chosen,
                                              const std::string& userFacesFolder);

// Whether `identity` can stand as a file name: letters, digits, "-", "{"
// and "}" only, 1 to 64 of them. Identities come from files and are checked
// before they name one.
bool IsSafeIdentity(const std::string& identity);

}  // namespace zo
