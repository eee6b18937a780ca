#!/usr/bin/env bash
# scripts/tidy-changed.sh [BUILD_DIR]
# Checks braces and naming (.clang-tidy) on the lines of C++ sources that a
# change touches: the lines that differ from where this branch left main, or,
# on main itself and in a clean clone, the lines of the last commit. Only the
# touched files are parsed, so it stays quick. Needs BUILD_DIR's
# compile_commands.json (default build-test). Fails when a touched line breaks
# a rule; older lines of the same file are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}

if ! command -v clang-tidy-diff >/dev/null || [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: clang-tidy-diff or $build/compile_commands.json missing; check skipped"
    exit 0
fi
base=""
if git rev-parse -q --verify main >/dev/null; then
    base=$(git merge-base HEAD main)
    [ "$base" = "$(git rev-parse HEAD)" ] && base=""
fi
if [ -z "$base" ]; then
    if ! git rev-parse -q --verify HEAD~1 >/dev/null; then
        echo "tidy: no earlier commit to compare with; check skipped"
        exit 0
    fi
    base=HEAD~1
fi

# clang does not know every flag of the GCC build.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed 's/ -fno-gnu-unique//g' "$build/compile_commands.json" > "$scratch/compile_commands.json"

git diff -U0 "$base" -- '*.cpp' |
    clang-tidy-diff -p1 -path "$scratch" -extra-arg=-w -iregex '.*\.cpp' -quiet -j "${TIDY_JOBS:-$(nproc)}" \
        > "$scratch/report" 2>&1 || true
if grep -qE '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$scratch/report"; then
    grep -E -A3 '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$scratch/report"
    echo "tidy: the lines above break the braces or naming rules (.clang-tidy)" >&2
    exit 1
fi
echo "tidy: changed lines since $(git rev-parse --short "$base") follow the braces and naming rules"
