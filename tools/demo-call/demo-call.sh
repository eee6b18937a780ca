#!/usr/bin/env bash
# A recorded demo call with the real application: skype-sim (registered as the
# Skype client) attaches, a call rings and goes in progress, chat messages
# with emoticons from the user's own handle arrive during it, and the call
# ends. Synthesised speech plays on the microphone; the application runs
# headless; demo-capture reads "ZoRazAro" at 20 pictures a second and the
# virtual microphone's input, as the other party's call program would.
#
#   demo-call.sh [--build DIR] [--out DIR] [--short]
#
# Writes into the output folder (build/run by default) demo-call.mp4 (H.264
# and AAC), demo-call-sheet.png (one picture a second) and demo-call.txt (the
# measured figures). --short plays about five seconds of call instead of
# about twenty. Everything runs in a session of its own: a private PulseAudio
# server (or the simulated sound devices where none can start), registry,
# window service, data folders and device-module namespace, all removed at
# the end with every process the demo started.
#
# Exit status: 0 done, 1 a step failed (its reason on standard error).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
session_tool=demo-call
# shellcheck source=SCRIPTDIR/../common/private-session.sh
. "$here/../common/private-session.sh"
build="$here/../../build"
out=""
short=0
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="${2:?--build needs a folder}"; shift ;;
        --out) out="${2:?--out needs a folder}"; shift ;;
        --short) short=1 ;;
        -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "demo-call: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
build="$(cd "$build" && pwd)"
out="${out:-$build/run}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
bin="$build/bin"
session_require "$bin" VX4Skype skype-sim regsvr demo-capture demo-measure
session_require_commands espeak-ng ffmpeg sox

# --- The session: nothing here meets another running instance or test.
# VX4SKYPE_DEMO_KEEP=1 keeps the session's files (logs, trace, capture).
pulse_pid=""
stop_sound_server() {
    if [ -n "$pulse_pid" ]; then
        "$here/../virtual-audio-device/virtual-audio-device.sh" --remove >/dev/null 2>&1 || true
        kill -TERM "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
    fi
}
session_cleanup_hook=stop_sound_server
session_start demo tmp capture pulse
unset DISPLAY

# --- The speech: two voices, with pauses between the sentences.
if [ "$short" = 1 ]; then
    sentences=("en-us|Hello! I am the face in this call."
               "en+f3|And I answer in a second voice.")
else
    sentences=("en-us|Hello! I am the face you see in this video call."
               "en+f3|And I am a second voice. My words move the same mouth."
               "en-us|When nobody speaks, the mouth rests."
               "en+f3|Watch the face smile and wink when a chat message says so. Goodbye!")
fi
parts=()
silence="$session/pause.wav"
sox -n -r 22050 -c 1 -b 16 "$silence" trim 0 1.2
parts+=("$silence")
for i in "${!sentences[@]}"; do
    voice="${sentences[$i]%%|*}"
    text="${sentences[$i]#*|}"
    espeak-ng -v "$voice" -s 150 -w "$session/sentence$i.wav" "$text"
    parts+=("$session/sentence$i.wav" "$silence")
done
speech="$session/speech.wav"
sox "${parts[@]}" -r 48000 "$speech"
speech_seconds="$(soxi -D "$speech")"

# --- The sound server: a private PulseAudio with a microphone the speech
# plays into, and the product's virtual audio device.
# VX4SKYPE_WAVE=sim asks for the simulated devices.
sound=pulse
if [ "${VX4SKYPE_WAVE:-}" != sim ] && command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
    cat >"$session/pulse/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$session/pulse/native
load-module module-null-sink sink_name=demo_feed rate=48000 channels=1 sink_properties='device.description="Demo Microphone Feed"'
load-module module-remap-source source_name=demo_microphone master=demo_feed.monitor source_properties='device.description="Demo Microphone"'
set-default-source demo_microphone
EOF
    HOME="$session/pulse" XDG_RUNTIME_DIR="$session/pulse" XDG_CONFIG_HOME="$session/pulse/config" \
        PULSE_RUNTIME_PATH="$session/pulse/runtime" PULSE_STATE_PATH="$session/pulse/state" \
        DBUS_SESSION_BUS_ADDRESS="" \
        pulseaudio --daemonize=no --system=false -n --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr \
        -F "$session/pulse/server.pa" >"$session/pulse/server.log" 2>&1 &
    pulse_pid=$!
    export PULSE_SERVER="unix:$session/pulse/native"
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        kill -0 "$pulse_pid" 2>/dev/null || break
        sleep 0.1
    done
    if pactl info >/dev/null 2>&1 &&
        "$here/../virtual-audio-device/virtual-audio-device.sh" >/dev/null; then
        say "a private sound server is running"
    else
        kill -TERM "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
        pulse_pid=""
        unset PULSE_SERVER
        sound=sim
    fi
else
    sound=sim
fi
if [ "$sound" = sim ]; then
    say "no sound server: the simulated sound devices carry the voice, which is not recorded"
    export VX4SKYPE_WAVE=sim VX4SKYPE_WAVE_SIM_MIC="$speech"
fi

# --- The installation: the device module and the face player control.
session_register_modules "$build"

# --- The call. Its length follows the speech; the chat messages come while
# the face speaks.
user=demo_user
call_ms="$(awk -v s="$speech_seconds" 'BEGIN { printf "%d", s * 1000 + 1500 }')"
third=$((call_ms / 3))
cat >"$session/call.txt" <<EOF
expect 30000 GET CURRENTUSERHANDLE
pause 500
call 1001 RINGING
pause 1500
call 1001 INPROGRESS
expect 10000 SET VIDEO_IN ZoRazAro
expect 10000 ALTER CALL 1001 START_VIDEO_SEND
expect 10000 SET AUDIO_IN *
log call in progress
pause $third
chat 2001 $user Nice to see you :)
pause $third
chat 2002 $user (wink) that was fun ;)
pause $third
call 1001 FINISHED
expect 10000 SET AUDIO_IN *
expect 10000 SET VIDEO_IN *
log call over
EOF
session_start_sim "$bin" "$user" "$session/call.txt"
"$bin/VX4Skype" >"$session/app.log" 2>&1 &
app_pid=$!
session_track "$app_pid"
say "the application runs; the call rings"
wait_log "NOTE call in progress" 60 || fail "the call did not start: $(tail -3 "$sim_log")"

capture_seconds="$(awk -v s="$speech_seconds" 'BEGIN { printf "%.1f", s + 1.5 }')"
# The simulated sound devices live inside each process: another program
# cannot hear them, so only the pictures are recorded then.
sound_options=(--voice "")
[ "$sound" = pulse ] && sound_options=(--mic "Demo Microphone")
"$bin/demo-capture" --seconds "$capture_seconds" --out "$session/capture" --rate 20 \
    "${sound_options[@]}" >"$session/capture.log" 2>&1 &
capture_pid=$!
session_track "$capture_pid"
sleep 0.5

if [ "$sound" = pulse ]; then
    paplay --device=demo_feed "$speech" &
    session_track $!
fi
say "the call is in progress: the face speaks for ${speech_seconds%.*} seconds"
wait "$capture_pid" || fail "the capture failed: $(cat "$session/capture.log")"
wait_log "NOTE call over" 30 || fail "the call did not end tidily: $(tail -3 "$sim_log")"
kill -TERM "$app_pid"
wait "$app_pid" || fail "the application did not quit tidily (exit status $?)"
kill -TERM "$sim_pid" 2>/dev/null || true
wait "$sim_pid" || true

# --- The figures.
figures="$out/demo-call.txt"
{
    echo "VX4Skype demo call, $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "sound: $sound"
    echo "speech on the microphone: ${speech_seconds} s, ${#sentences[@]} sentences, two voices"
    "$bin/demo-measure" "$session/capture" --rate 20
    scripts="$(grep -o 'script: [^ ]*\.vxs' "$VX4SKYPE_TRACE" | sed 's|.*/||' | tr '\n' ' ' || true)"
    echo "emoticon scripts played: ${scripts:-none}"
    back_audio="$(sed -n '/NOTE call in progress/,$p' "$sim_log" | grep -c 'COMMAND SET AUDIO_IN Built-in Microphone' || true)"
    back_video="$(sed -n '/NOTE call in progress/,$p' "$sim_log" | grep -c 'COMMAND SET VIDEO_IN Built-in Camera' || true)"
    if [ "$back_audio" -ge 1 ] && [ "$back_video" -ge 1 ]; then
        echo "Skype's own camera and microphone back at the end: yes"
    else
        echo "Skype's own camera and microphone back at the end: no"
    fi
} >"$figures"

# --- The video and the contact sheet.
read -r width height < <(head -1 "$session/capture/frames.txt")
audio_input=(-f lavfi -i "anullsrc=r=48000:cl=mono")
[ -s "$session/capture/voice.wav" ] && audio_input=(-i "$session/capture/voice.wav")
ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s "${width}x${height}" \
    -framerate 20 -i "$session/capture/steady.bgr" "${audio_input[@]}" \
    -c:v libx264 -preset medium -crf 20 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest \
    -movflags +faststart "$out/demo-call.mp4"
seconds="$(awk -v n="$(($(stat -c %s "$session/capture/steady.bgr") / (width * height * 3)))" \
    'BEGIN { printf "%d", n / 20 }')"
columns=5
rows=$(((seconds + columns - 1) / columns))
ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s "${width}x${height}" \
    -framerate 20 -i "$session/capture/steady.bgr" \
    -vf "fps=1,scale=160:-1,tile=${columns}x${rows}:padding=4:margin=4" -frames:v 1 \
    "$out/demo-call-sheet.png"

say "done: $out/demo-call.mp4, $out/demo-call-sheet.png, $figures"
