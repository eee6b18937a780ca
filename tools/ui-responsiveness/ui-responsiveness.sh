#!/usr/bin/env bash
# How responsive the application's windows stay during a call: the real
# application with its windows on a private X server (Xvfb), attached to
# skype-sim, which rings a call, keeps it in progress for SECONDS (30 by
# default) with two chat messages carrying emoticons, and ends it; the
# simulated microphone speaks all the while (espeak-ng), so lip-sync, the face
# player and the virtual camera all run. The application's UI watchdog
# (VX4SKYPE_UI_WATCHDOG) notes every time its user-interface thread was kept
# from its events for more than 5 ms; this prints the longest such block
# during the call and how many exceeded 50 ms.
#
#   ui-responsiveness.sh [--build DIR] [--seconds N] [--out DIR]
#
# Writes the figures to ui-responsiveness.txt in the output folder (build/run
# by default) and prints them. Everything runs in a session of its own
# (registry, window service, data folders, device-module namespace, X
# server, D-Bus session bus), removed at the end with every process started.
# In a sanitizer build the figures are those of that slower build.
#
# Exit status: 0 measured, 1 a step failed (its reason on standard error).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
session_tool=ui-responsiveness
# shellcheck source=SCRIPTDIR/../common/private-session.sh
. "$here/../common/private-session.sh"
build="$here/../../build"
out=""
seconds=30
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="${2:?--build needs a folder}"; shift ;;
        --out) out="${2:?--out needs a folder}"; shift ;;
        --seconds) seconds="${2:?--seconds needs a number}"; shift ;;
        -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "ui-responsiveness: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
case "$seconds" in ''|*[!0-9]*) echo "ui-responsiveness: --seconds takes whole seconds" >&2; exit 2 ;; esac
build="$(cd "$build" && pwd)"
out="${out:-$build/run}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
bin="$build/bin"
session_require "$bin" VX4Skype skype-sim regsvr
session_require_commands Xvfb dbus-daemon espeak-ng

# --- The session: nothing here meets another running instance or test.
# VX4SKYPE_DEMO_KEEP=1 keeps the session's files.
session_start uiresp tmp runtime
export XDG_RUNTIME_DIR="$session/runtime"
export VX4SKYPE_UI_WATCHDOG=5

# --- The X server and the session bus, each on an address it picks itself.
session_start_display
session_start_bus

# --- The voice: a sentence the simulated microphone says over and over.
espeak-ng -w "$session/speech.wav" \
    "Hello, this is the face speaking in a video call. The mouth follows every word." 
export VX4SKYPE_WAVE=sim VX4SKYPE_WAVE_SIM_MIC="$session/speech.wav"

# --- The installation: the device module and the face player control.
session_register_modules "$build"

# --- The call.
user=uiresp_user
call_ms=$((seconds * 1000))
third=$((call_ms / 3))
cat >"$session/call.txt" <<EOF
expect 60000 GET CURRENTUSERHANDLE
pause 3000
call 1001 RINGING
pause 1500
call 1001 INPROGRESS
expect 10000 SET VIDEO_IN ZoRazAro
log call in progress
pause $third
chat 2001 $user Nice to see you :)
pause $third
chat 2002 $user (wink) that was fun ;)
pause $((call_ms - 2 * third))
log call ending
call 1001 FINISHED
expect 10000 SET VIDEO_IN *
log call over
EOF
session_start_sim "$bin" "$user" "$session/call.txt"
"$bin/VX4Skype" >"$session/app.log" 2>&1 &
app_pid=$!
session_track "$app_pid"
say "the application runs with its windows on $DISPLAY; the call rings"
wait_log "NOTE call in progress" 90 || fail "the call did not start: $(tail -3 "$sim_log")"
say "the call is in progress for $seconds s"
wait_log "NOTE call over" $((seconds + 60)) || fail "the call did not end tidily: $(tail -3 "$sim_log")"
kill -TERM "$app_pid"
wait "$app_pid" || fail "the application did not quit tidily (exit status $?)"

# --- The figures: blocks between the call's start and its end.
stamp() { grep -m1 "$1" "$sim_log" | cut -d' ' -f1; }
from="$(stamp 'NOTE call in progress')"
to="$(stamp 'NOTE call ending')"
figures="$out/ui-responsiveness.txt"
{
    echo "VX4Skype interface responsiveness, $(date -u '+%Y-%m-%d %H:%M UTC'), build $build"
    echo "call in progress from $from to $to (${seconds} s), windows on Xvfb, simulated microphone speaking"
    grep -o 'blocked [0-9]* ms until [0-9:.]*' "$session/trace.txt" |
        awk -v from="$from" -v to="$to" '
            { ms = $2; at = $5 }
            at >= from && at <= to { n++; if (ms > longest) { longest = ms; when = at } if (ms > 50) over++ }
            END {
                printf "longest block of the user-interface thread during the call: %d ms%s\n",
                    longest, (longest > 0 ? " (at " when ")" : "")
                printf "blocks over 5 ms: %d; over 50 ms: %d (target: none)\n", n, over
            }'
    grep -h 'ui watchdog: [0-9]* ticks' "$session/trace.txt" | sed 's/^/whole run (start-up included): /' || true
} >"$figures"
cat "$figures"
