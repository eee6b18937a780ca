/*
 * Builds a script path under the program folder and plays it on the face control after checking
 * the control, face and file.
 */
#include "voice/PlayScript.h"

#include "platform/shell/Folders.h"
#include "voice/FacePlayerControl.h"

namespace zo {

std::string ScriptPathInProgramFolder(const std::string& programFolder, const std::string& script) {
    return programFolder + "vxs/" + script;
}

bool PlayScript(FacePlayerControl* control, bool faceLoaded, const std::string& path,
                const std::function<void(bool)>& busy) {
    if (control == nullptr || !faceLoaded || path.empty() || !FileExists(path)) {
        return false;
    }
    control->Stop();
    if (busy) {
        busy(true);
    }
    const bool loaded = control->SetScriptFile(path);
    if (busy) {
        busy(false);
    }
    // Play is called even when setting the file failed; both must succeed.
    return control->Play(0) && loaded;
}

}  // namespace zo
