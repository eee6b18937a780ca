#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "voice/CameraGraph.h"

namespace zo {

// Sets one option of the face player control (FacePlayerControl::SetOption).
using FaceOptionSetter = std::function<bool(std::int32_t option, std::int32_t value)>;

// The face player options the camera mode changes.
inline constexpr std::int32_t kOptionSound = 2;
inline constexpr std::int32_t kOptionFeedCamera = 8001;
inline constexpr std::int32_t kOptionCameraMode = 8003;

// Live-camera mode on: the control stops feeding the virtual camera (options
// 8003 = 1, 8001 = 0, 2 = 1); then, when a device of exactly that name opens,
// the graph is rebuilt for it and runs with its frames going to `sink`, the
// video window hidden in `faceHost`. True when the camera's graph was built,
// connected and run; a missing device leaves the previous graph torn down.
bool CameraModeOn(CameraGraph& graph, CameraFrameSink& sink, const std::string& device,
                  const CameraWindow* faceHost, const FaceOptionSetter& setOption);

// Live-camera mode off: the graph stops and is emptied; the control feeds the
// virtual camera again unless a call is in one of the two states the main
// window tracks (options 8003 = v, 8001 = not v, v = neither flag set) and its
// sound follows the sound-effect flag (option 2 = not soundEffect).
void CameraModeOff(CameraGraph& graph, const FaceOptionSetter& setOption, bool callFlag1,
                   bool callFlag2, bool soundEffect);

}  // namespace zo
