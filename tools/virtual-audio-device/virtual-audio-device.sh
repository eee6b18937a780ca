#!/usr/bin/env bash
# Creates the product's virtual audio device on the user's PulseAudio server
# (or PipeWire's PulseAudio service): an output "Ze Dederur Avazi Didoro 1 Out"
# (a null sink) whose sound comes back on the input "Ze Dederur Avazi Didoro 1 In"
# (a source remapped from that sink's monitor). Running it again changes
# nothing; --remove takes both away. The server is the one pactl finds
# (PULSE_SERVER, or the user's runtime folder).
#
#   virtual-audio-device.sh [--remove] [--number N]
#
# Exit status: 0 done, 1 a pactl command failed, 2 no server reachable or no pactl.
set -euo pipefail

number=1
action=create
while [ $# -gt 0 ]; do
    case "$1" in
        --remove) action=remove ;;
        --number) number="${2:?--number needs a value}"; shift ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "virtual-audio-device: unknown argument '$1'" >&2; exit 1 ;;
    esac
    shift
done
case "$number" in
    ''|*[!0-9]*) echo "virtual-audio-device: the device number must be a whole number" >&2; exit 1 ;;
esac

label="Ze Dederur Avazi Didoro $number"
sink="ze_dederur_avazi_didoro_${number}_out"
source="ze_dederur_avazi_didoro_${number}_in"

if ! command -v pactl >/dev/null 2>&1; then
    echo "virtual-audio-device: pactl is missing (Debian package pulseaudio-utils)" >&2
    exit 2
fi
if ! pactl info >/dev/null 2>&1; then
    echo "virtual-audio-device: no PulseAudio server reachable${PULSE_SERVER:+ at $PULSE_SERVER}" >&2
    exit 2
fi

has() {  # has sinks|sources NAME
    pactl list short "$1" | awk -v name="$2" '$2 == name { found = 1 } END { exit !found }'
}

# Modules whose arguments name our sink or source, newest first.
our_modules() {
    pactl list short modules |
        awk -v sink="sink_name=$sink" -v source="source_name=$source" '
            index($0, sink) || index($0, source) { print $1 }' | sort -rn
}

if [ "$action" = remove ]; then
    for module in $(our_modules); do
        pactl unload-module "$module"
    done
    echo "virtual-audio-device: removed \"$label Out\" and \"$label In\""
    exit 0
fi

if ! has sinks "$sink"; then
    pactl load-module module-null-sink sink_name="$sink" rate=48000 channels=1 \
        "sink_properties='device.description=\"$label Out\"'" >/dev/null
fi
if ! has sources "$source"; then
    pactl load-module module-remap-source source_name="$source" master="$sink.monitor" \
        "source_properties='device.description=\"$label In\"'" >/dev/null
fi
echo "virtual-audio-device: \"$label Out\" plays into \"$label In\""
