#!/usr/bin/env bash
# Runs picture-resize as a user would: success writes a picture of the asked
# size; every failure gives a message and exit status 1.
set -u
tool=$1
corpus=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ -f "$corpus/bmp/g/rgb24.bmp" ] || { echo "no corpus"; exit 77; }
failures=0
expect() {  # expect STATUS DESCRIPTION COMMAND...
    local want=$1 what=$2
    shift 2
    "$@" >"$scratch/out" 2>"$scratch/err"
    local got=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: status $got, wanted $want"; cat "$scratch/err"; failures=$((failures + 1))
    elif [ "$want" != 0 ] && [ ! -s "$scratch/err" ]; then
        echo "FAIL: $what: no message"; failures=$((failures + 1))
    fi
}
size_of_bmp() { od -An -tu4 -j18 -N8 "$1" | awk '{print $1 "x" $2}'; }

expect 0 "BMP to BMP" "$tool" "$corpus/bmp/g/rgb24.bmp" "$scratch/a.bmp" 31x17
[ "$(size_of_bmp "$scratch/a.bmp")" = "31x17" ] || { echo "FAIL: wrong size"; failures=$((failures + 1)); }
expect 0 "GIF to PNG with catrom" "$tool" "$corpus/gif/samples/porsche.gif" "$scratch/b.png" 80x60 --filter catrom
expect 0 "PNG through ImageMagick" "$tool" "$scratch/b.png" "$scratch/c.bmp" 40x30
expect 0 "BMP from standard input" sh -c "'$tool' -.bmp '$scratch/d.bmp' 8x8 < '$corpus/bmp/g/pal8.bmp'"
expect 1 "unknown filter" "$tool" "$corpus/bmp/g/rgb24.bmp" "$scratch/e.bmp" 10x10 --filter nope
expect 1 "compressed BMP" "$tool" "$corpus/bmp/g/pal8rle.bmp" "$scratch/e.bmp" 10x10
expect 1 "missing file" "$tool" "$scratch/none.bmp" "$scratch/e.bmp" 10x10
expect 1 "bad size" "$tool" "$corpus/bmp/g/rgb24.bmp" "$scratch/e.bmp" 10by10
expect 1 "unwritable kind" "$tool" "$corpus/bmp/g/rgb24.bmp" "$scratch/e.jpg" 10x10
expect 1 "unwritable folder" "$tool" "$corpus/bmp/g/rgb24.bmp" "$scratch/no/e.bmp" 10x10
echo "$((10 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
