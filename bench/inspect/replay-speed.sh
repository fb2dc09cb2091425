#!/usr/bin/env bash
# Replay speed of `tq-inspect --snapshot`: builds long recordings from the shipped sample (each copy on a
# connection of its own, times running on), replays them and prints MB/s and the peak memory for two sizes
# side by side; the memory must stay flat as the recording grows. Run after the release build:
#
#   bench/inspect/replay-speed.sh [build/release/tools/tq-inspect/tq-inspect] [MB]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
inspect=${1:-$here/build/release/tools/tq-inspect/tq-inspect}
big=${2:-100}
sample=$here/tools/tq-inspect/sample/sample-recording.jsonl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_recording() {  # $1 output, $2 size in MB
    python3 - "$sample" "$1" "$2" <<'PY'
import json, sys
sample, out, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
lines = [json.loads(l) for l in open(sample)]
span = lines[-1]["at"] - lines[0]["at"] + 60000
limit, copy, size = mb * 1000000, 0, 0
with open(out, "w") as f:
    while size < limit:
        for l in lines:
            r = dict(l)
            r["at"] = l["at"] + copy * span
            # A client port per copy: every copy is a connection of its own for the decoder.
            r["connection"] = l["connection"].replace("51000", str(1024 + copy % 60000))
            text = json.dumps(r, separators=(",", ":")) + "\n"
            f.write(text)
            size += len(text)
        copy += 1
PY
}

printf '%-10s %10s %10s %14s\n' "recording" "seconds" "MB/s" "peak RSS (MB)"
for mb in $((big / 2)) "$big"; do
    make_recording "$work/rec.jsonl" "$mb"
    bytes=$(stat -c %s "$work/rec.jsonl")
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$inspect" --snapshot "$work/rec.jsonl" > /dev/null
    end=$(date +%s.%N)
    python3 -c "import sys; b,s,e,k=map(float,sys.argv[1:]); t=e-s; print('%-10s %10.2f %10.3f %14.1f' % ('%d MB' % (b/1e6), t, b/1e6/t, k/1024))" \
        "$bytes" "$start" "$end" "$(cat "$work/rss")"
done
