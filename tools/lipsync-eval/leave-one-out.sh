#!/usr/bin/env bash
# Leave-one-speaker-out measurement: for each recorded speaker, trains a model
# without any of that speaker's voices and measures it on that speaker, clean,
# in 20 dB white noise and 20 dB quieter, so the figures predict speakers the
# component has never heard.
#
#   tools/lipsync-eval/leave-one-out.sh BUILD_DIR [SPEAKER...]   (default: awb rms ked)
#
# Runs niced; each speaker trains once (several minutes on one core).
set -euo pipefail
build=${1:?usage: leave-one-out.sh BUILD_DIR [SPEAKER...]}
shift
speakers=("$@")
[ ${#speakers[@]} -gt 0 ] || speakers=(awb rms ked)
for tool in syncrt-train lipsync-eval; do
    [ -x "$build/bin/$tool" ] || { echo "leave-one-out: no $build/bin/$tool; build it first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for speaker in "${speakers[@]}"; do
    echo "== without $speaker: training" >&2
    nice -n 10 "$build/bin/syncrt-train" "$work/$speaker.cpp" --leave-out "$speaker" \
        --tables "$work/$speaker.txt" 2> "$work/$speaker.log" ||
        { cat "$work/$speaker.log" >&2; exit 1; }
    for condition in "clean" "--noise 20" "--level -20"; do
        args=()
        [ "$condition" = clean ] || read -ra args <<< "$condition"
        echo "-- $speaker, unseen, $condition"
        nice -n 10 "$build/bin/lipsync-eval" --model "$work/$speaker.txt" --voice "$speaker" \
            "${args[@]}" | sed -n '2,3p'
    done
done
