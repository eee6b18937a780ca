#!/usr/bin/env bash
# Installs what is missing, makes a release build in build/ and runs the
# product: on a desktop the application itself; without a display, or with
# --demo, a recorded demo call (tools/demo-call/demo-call.sh) whose video and
# figures land in build/run/. One line per step; the steps' full output goes
# to build/logs/.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p build/logs
logs="$PWD/build/logs"

demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    demo=1
fi

begun=$SECONDS
current=""
interactive=0
[ -t 1 ] && interactive=1
# step NAME LOG COMMAND...: runs the command with its output in the log, and
# says in one line how it went.
step() {
    local name="$1" log="$logs/$2"
    shift 2
    local start=$SECONDS
    current="$name..."
    printf '%-46s' "$current"
    if "$@" >"$log" 2>&1; then
        [ "$interactive" = 1 ] && printf '\r%-46s' "$current"
        printf ' done (%d s)\n' "$((SECONDS - start))"
    else
        echo " FAILED"
        echo
        tail -n 15 "$log" | sed 's/^/    /'
        echo
        echo "run.sh: the step \"$name\" failed; its whole log is $log"
        exit 1
    fi
}

# The build, with its progress on the same line when a person watches.
build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release || return 1
    if [ "$interactive" = 1 ]; then
        cmake --build build -j"$(nproc)" &
        local pid=$!
        while kill -0 "$pid" 2>/dev/null; do
            local progress
            progress="$(tail -c 2000 "$logs/build.log" | grep -o '\[[0-9]*/[0-9]*\]' | tail -1 || true)"
            if [[ "$progress" =~ \[([0-9]+)/([0-9]+)\] ]] && [ "${BASH_REMATCH[2]}" -gt 0 ]; then
                printf '\r%-46s %3d%%' "$current" \
                    "$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))" >/dev/tty
            fi
            sleep 1
        done
        wait "$pid"
    else
        cmake --build build -j"$(nproc)"
    fi
}

step "Installing the packages that are missing" install.log scripts/install-packages.sh
# ./test.sh holds the code to -Werror and shows the warnings; here they stay
# in the log, because the optimiser's flow analysis at -O3 raises false
# alarms that must not keep a user from running the product.
step "Building the release build (a few minutes)" build.log build

if [ "$demo" = 1 ]; then
    step "Playing the demo call (about 40 s)" demo.log tools/demo-call/demo-call.sh --out build/run
    echo
    sed -n '4,$p' build/run/demo-call.txt | sed 's/^/    /'
    echo
    echo "run.sh: the demo call is recorded ($((SECONDS - begun)) s in all):"
    echo "    build/run/demo-call.mp4 (watch it with any video player), build/run/demo-call-sheet.png,"
    echo "    build/run/demo-call.txt. On a desktop, ./run.sh starts the application itself."
    exit 0
fi

# The voice path plays into the virtual audio device; without a sound server the
# product still runs, with no audio devices.
virtual_audio() {
    tools/virtual-audio-device/virtual-audio-device.sh ||
        echo "run.sh: the virtual audio device is not set up; the voice goes to the default output"
}
step "Setting up the virtual audio device" audio.log virtual_audio
grep -h "^run.sh:" "$logs/audio.log" | sed 's/^run.sh: /    /' || true
# The device module and the face player control are registered in the user's
# registry, and the desktop learns the program and its file types (.vxm faces,
# .vxs emotion scripts), as an installer would. A software test camera stands
# in for a webcam where the machine has none, so the live-camera mode has a
# device to show.
install_parts() {
    build/bin/vx4skype-info
    build/bin/regsvr build/lib/ZoVirDev.so
    build/bin/regsvr build/lib/FacePlayer.so
    build/bin/regsvr build/lib/ZoTestCamera.so
    echo "Video input devices:"
    build/bin/vcam-capture --list
    build/bin/VX4Skype --install-desktop ||
        echo "run.sh: the desktop entry could not be written; files will not open by double-click"
}
step "Registering the camera and the face player" install-parts.log install_parts

# The application: it attaches to a running Skype and stays in the tray until
# "Quit" in the tray menu (or Ctrl+C here, which quits just as tidily).
echo "run.sh: VX4Skype is starting ($((SECONDS - begun)) s to get here); it waits for Skype"
echo "    and sits in the tray until \"Quit\" there or Ctrl+C here."
exec build/bin/VX4Skype "$@"
