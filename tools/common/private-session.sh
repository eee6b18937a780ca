# shellcheck shell=bash
# Sourced by the tools that run the real application in a session of its own
# (tools/demo-call, tools/ui-responsiveness): a private folder with the
# registry, window service, data and configuration folders, the device
# module's namespace and the trace; the processes started in it; the modules
# registered as the installer does; skype-sim and the wait for its log lines;
# and, for windows, a private X server and D-Bus session bus. Nothing here
# meets another running instance, test or the user's own servers.
#
# Set before sourcing:
#   session_tool   the name that starts every message ("demo-call")
# Then:
#   session_start PREFIX SUB...  makes $session (under $TMPDIR, mode 0700) with
#                        the SUB folders, exports the session's variables and
#                        ends everything at exit; VX4SKYPE_DEMO_KEEP=1 keeps
#                        the folder for a look afterwards
#   session_track PID    a process to end (SIGTERM, then waited for) at exit
#   session_cleanup_hook the name of a function run at exit after the
#                        tracked processes have ended (optional)
#   session_require BIN PROGRAM... / session_require_commands COMMAND...
#   session_register_modules BUILD   registers ZoVirDev.so and FacePlayer.so
#   session_start_display / session_start_bus   Xvfb and dbus-daemon, each on
#                        an address it picks itself; DISPLAY and
#                        DBUS_SESSION_BUS_ADDRESS point at them
#   session_start_sim BIN USER SCENARIO   skype-sim, registered as the Skype
#                        client, logging to $sim_log; sets $sim_pid and waits
#                        for it to be ready
#   wait_log TEXT SECONDS   waits for TEXT in skype-sim's log; fails early
#                        when skype-sim has ended
#   say / fail           a line on standard output / standard error and exit 1

: "${session_tool:?set session_tool before sourcing private-session.sh}"

say() { echo "$session_tool: $*"; }
fail() { echo "$session_tool: $*" >&2; exit 1; }

session_require() {  # session_require BIN PROGRAM...
    local bin=$1 program
    shift
    for program in "$@"; do
        [ -x "$bin/$program" ] || fail "$bin/$program is missing; build it first"
    done
}

session_require_commands() {
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null || fail "$program is missing (see packages.txt)"
    done
}

session_pids=()
session_cleanup_hook=""

session_track() { session_pids+=("$1"); }

session_cleanup() {
    local pid
    for pid in "${session_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${session_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$session_cleanup_hook" ]; then
        "$session_cleanup_hook" || true
    fi
    if [ -n "${VX4SKYPE_DEMO_KEEP:-}" ]; then
        echo "$session_tool: the session's files are kept in $session" >&2
    else
        rm -rf "$session"
    fi
}

session_start() {  # session_start PREFIX SUB...
    local prefix=$1 sub
    shift
    session="$(mktemp -d "${TMPDIR:-/tmp}/vx4skype-$prefix-XXXXXX")"
    trap session_cleanup EXIT
    trap 'exit 1' INT TERM
    for sub in registry windows data config "$@"; do
        mkdir -m 700 "$session/$sub"
    done
    export VX4SKYPE_REGISTRY_DIR="$session/registry"
    export VX4SKYPE_WINDOW_DIR="$session/windows"
    export XDG_DATA_HOME="$session/data"
    export XDG_CONFIG_HOME="$session/config"
    export ZOVIRDEV_NAMESPACE="$prefix$$"
    export VX4SKYPE_TRACE="$session/trace.txt"
    unset WAYLAND_DISPLAY PULSE_SERVER
}

# Waits until a program has written its address into FILE.
session_wait_file() {  # session_wait_file FILE
    local _
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

session_start_display() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$session/display" >/dev/null 2>&1 &
    session_track $!
    session_wait_file "$session/display" || fail "Xvfb did not start"
    DISPLAY=":$(head -1 "$session/display")"
    export DISPLAY
}

session_start_bus() {
    dbus-daemon --session --nofork --print-address=3 3>"$session/bus" >/dev/null 2>&1 &
    session_track $!
    session_wait_file "$session/bus" || fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS="$(head -1 "$session/bus")"
    export DBUS_SESSION_BUS_ADDRESS
}

# In a sanitizer build the leak checker stays off for regsvr: the face player
# module brings the system's OpenMP runtime (through ImageMagick), which keeps
# a small allocation of its own that is lost when regsvr unloads the module
# again. The module's own memory is freed as it unloads (tests/faceplayer_module_test.cpp).
session_register_modules() {  # session_register_modules BUILD
    local module
    for module in ZoVirDev FacePlayer; do
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            "$1/bin/regsvr" "$1/lib/$module.so" >/dev/null
    done
}

session_start_sim() {  # session_start_sim BIN USER SCENARIO
    sim_log="$session/skype-sim.log"
    "$1/skype-sim" --register --user "$2" --audio-in "Built-in Microphone" \
        --video-in "Built-in Camera" --log "$sim_log" --scenario "$3" &
    sim_pid=$!
    session_track "$sim_pid"
    wait_log " READY " 20 || fail "skype-sim did not start (log: $sim_log)"
}

wait_log() {  # wait_log TEXT SECONDS
    local tries=$(($2 * 10))
    while [ "$tries" -gt 0 ]; do
        grep -q "$1" "$sim_log" 2>/dev/null && return 0
        kill -0 "$sim_pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}
