#include "app/controller/MouseTracking.h"

namespace zo {

MousePose ComputeMousePose(int x, int y, int width, int height) {
    MousePose pose;
    // A desktop below 128 pixels would divide by a zero step; such a desktop
    // has nothing to follow.
    if (width < 128 || height < 128) {
        return pose;
    }
    const float dx = static_cast<float>(x - (width >> 1)) / static_cast<float>(width >> 7);
    const float dy = static_cast<float>(y - (height >> 1)) / static_cast<float>(height >> 7);
    const auto look = [](float v) { return static_cast<std::int16_t>(static_cast<int>(v)); };
    pose.valid = true;
    pose.lookAt[0] = look(dx);
    pose.lookAt[1] = look(-dy);
    pose.lookAt[2] = look(dx);
    pose.lookAt[3] = look(-dy);
    pose.headPose[0] = look(dx * 8);
    pose.headPose[1] = look(dy * 5);
    pose.headPose[2] = look(2 * (dx + dy));
    return pose;
}

}  // namespace zo
