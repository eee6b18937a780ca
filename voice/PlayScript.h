#pragma once

#include <functional>
#include <string>

namespace zo {

class FacePlayerControl;

// The script file of a name from the emotion lists: the program folder (ending
// with "/"), "vxs/", then the name.
std::string ScriptPathInProgramFolder(const std::string& programFolder, const std::string& script);

// Plays an emotion script on the face, the one way emoticons, hot keys and
// the main controller start a script: nothing happens unless there is a
// control, a face is loaded and the file exists; then the control's script is
// stopped, ScriptFile is set to the path while `busy` shows the user a wait
// cursor (busy(true), then busy(false); may be empty), and Play starts it
// from 0. Returns whether the script was handed to the control and started.
// Main window's thread.
bool PlayScript(FacePlayerControl* control, bool faceLoaded, const std::string& path,
                const std::function<void(bool)>& busy = {});

}  // namespace zo
