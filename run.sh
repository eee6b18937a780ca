#!/usr/bin/env bash
# Installs what is missing, makes a release build in build/ and runs the product.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh

# ./test.sh holds the code to -Werror; here warnings stay warnings, because
# the optimiser's flow analysis at -O3 raises false alarms that must not keep
# a user from running the product.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

# The voice path plays into the virtual audio device; without a sound server the
# product still runs, with no audio devices.
tools/virtual-audio-device/virtual-audio-device.sh ||
    echo "run.sh: the virtual audio device is not set up; the voice goes to the default output"

if [ -x build/bin/VX4Skype ]; then
    exec build/bin/VX4Skype "$@"
fi

# Until the application exists, run its main path with the pieces that are
# real: the face player control renders a face and feeds the virtual camera
# "ZoRazAro"; a capture client opens that camera like a video-call client and
# saves what it sees.
echo "The application VX4Skype is not built yet; running what is real so far."
build/bin/vx4skype-info
build/bin/regsvr build/lib/ZoVirDev.so
build/bin/regsvr build/lib/FacePlayer.so
build/bin/regsvr build/lib/ZoTestCamera.so
echo "Video input devices:"
build/bin/vcam-capture --list
frames=build/run/camera-frames
rm -rf "$frames"
mkdir -p "$frames"
# The camera bridge shows "ZoRazAro" to browsers and call programs on this
# machine too (PipeWire, and v4l2loopback where the kernel has it).
build/bin/zovirdev-bridge --exit-with-parent &
bridge=$!
trap 'kill -TERM "$bridge" 2>/dev/null; wait "$bridge" 2>/dev/null || true' EXIT
build/bin/face-to-camera --seconds "${VX4SKYPE_DEMO_SECONDS:-8}" &
feeder=$!
sleep 1
build/bin/vcam-capture --frames "$(( (${VX4SKYPE_DEMO_SECONDS:-8} - 2) * 20 ))" --out "$frames"
wait "$feeder"
echo "The camera's pictures are in $frames"
