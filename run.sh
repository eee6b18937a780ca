#!/usr/bin/env bash
# Installs what is missing, makes a release build in build/ and runs the product.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh

# ./test.sh holds the code to -Werror; here warnings stay warnings, because
# the optimiser's flow analysis at -O3 raises false alarms that must not keep
# a user from running the product.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZO_WERROR=OFF
cmake --build build -j"$(nproc)"

# The voice path plays into the virtual audio device; without a sound server the
# product still runs, with no audio devices.
tools/virtual-audio-device/virtual-audio-device.sh ||
    echo "run.sh: the virtual audio device is not set up; the voice goes to the default output"

if [ -x build/bin/VX4Skype ]; then
    exec build/bin/VX4Skype "$@"
fi
echo "The application VX4Skype is not built yet; showing what is real so far."
exec build/bin/vx4skype-info "$@"
