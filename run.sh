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

build/bin/vx4skype-info
# The device module and the face player control are registered in the user's
# registry, and the desktop learns the program and its file types (.vxm faces,
# .vxs emotion scripts), as an installer would.
build/bin/regsvr build/lib/ZoVirDev.so
build/bin/regsvr build/lib/FacePlayer.so
# A software test camera stands in for a webcam where the machine has none,
# so the live-camera mode has a device to show.
build/bin/regsvr build/lib/ZoTestCamera.so
echo "Video input devices:"
build/bin/vcam-capture --list
build/bin/VX4Skype --install-desktop ||
    echo "run.sh: the desktop entry could not be written; files will not open by double-click"

# The application: it attaches to a running Skype and stays in the tray until
# "Quit" in the tray menu (or Ctrl+C here, which quits just as tidily).
exec build/bin/VX4Skype "$@"
