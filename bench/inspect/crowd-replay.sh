#!/usr/bin/env bash
# A long crowded session through `tq-inspect --snapshot`: recordings of a busy open-world zone from
# tq-crowd-recording (passers-by coming and going, a few steady players), of 6 and of 60 minutes, replayed
# side by side. Prints the time, the peak memory and the size of the last snapshot of each; for ten times
# the input the time should grow about ten times and the memory hardly at all. A second tq-inspect may be
# given to compare two builds in one run. Run after the release build:
#
#   bench/inspect/crowd-replay.sh [tq-inspect] [tq-crowd-recording] [other tq-inspect]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
inspect=${1:-$here/build/release/tools/tq-inspect/tq-inspect}
generator=${2:-$here/build/release/tools/crowd-recording/tq-crowd-recording}
other=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for minutes in 6 60; do "$generator" --minutes "$minutes" > "$work/crowd-$minutes.jsonl"; done

printf '%-18s %-10s %10s %14s %16s\n' "build" "recording" "seconds" "peak RSS (MB)" "snapshot (KB)"
for program in "$inspect" $other; do
    for minutes in 6 60; do
        /usr/bin/time -f '%e %M' -o "$work/time" "$program" --snapshot "$work/crowd-$minutes.jsonl" > "$work/out.jsonl"
        read -r seconds kb < "$work/time"
        snapshot=$(grep -m1 '^{"snapshot"' "$work/out.jsonl" | wc -c)
        printf '%-18s %-10s %10s %14.1f %16.1f\n' "$(basename "$program")" "$minutes min" \
            "$seconds" "$(echo "$kb / 1024" | bc -l)" "$(echo "$snapshot / 1024" | bc -l)"
    done
done
