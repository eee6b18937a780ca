#!/usr/bin/env bash
# Runs one fuzz target for a bounded number of inputs, seeded from every file
# under the corpus folder (when it exists); new inputs land in a scratch folder.
# The readers' own messages are silenced (-close_fd_mask=2); libFuzzer still
# reports a crash.
set -euo pipefail
fuzzer=$1
scratch=$2
corpus=$3
rm -rf "$scratch"
mkdir -p "$scratch"
seeds=()
if [ -d "$corpus" ]; then
    while IFS= read -r -d '' dir; do seeds+=("$dir"); done \
        < <(find "$corpus" -type f -printf '%h\0' | sort -zu)
fi
exec "$fuzzer" -seed=1 -runs=20000 -max_len=65536 -max_total_time=30 -close_fd_mask=2 -rss_limit_mb=2048 \
    -print_final_stats=1 "$scratch" "${seeds[@]}"
