#!/usr/bin/env bash
# Live capture on the loopback device: tq-traffic plays a recording to the game port on 127.0.0.1 (with
# datagrams to another port in between) while `tq-inspect --capture lo --record FILE` captures it. Every
# datagram must be recorded once, in order, with its direction, port and connection text, nothing from
# the other port, and the messages decoded live must equal those decoded from the recording itself.
# Exits 77 (skipped) only when this machine does not permit capture.
set -euo pipefail
inspect=$1 traffic=$2 recording=$3 work=$4
rm -rf "$work" && mkdir -p "$work"

"$inspect" --capture lo --record "$work/captured.jsonl" --seconds 60 >"$work/live.jsonl" 2>"$work/inspect.err" &
pid=$!
for _ in $(seq 100); do
    grep -q "capturing on lo" "$work/inspect.err" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if ! grep -q "capturing on lo" "$work/inspect.err"; then
    wait $pid || true
    if grep -q "capture-permission" "$work/inspect.err"; then
        echo "SKIPPED: this machine does not permit packet capture: $(cat "$work/inspect.err")"
        exit 77
    fi
    echo "tq-inspect --capture lo did not start:"; cat "$work/inspect.err"; exit 1
fi

"$traffic" --recording "$recording" --rate 500 --noise 10 --client-port 51000
sleep 1  # the capture thread and the worker take what is in flight
kill -INT $pid
wait $pid

# The recording: the datagrams in order, with the connection texts of 127.0.0.1.
sed -E -e 's/^\{"at":[0-9]+,//' \
    -e 's/"direction":"in","port":([0-9]+),"connection":"[^"]*"/"direction":"in","port":\1,"connection":"127.0.0.1:\1>127.0.0.1:51000"/' \
    -e 's/"direction":"out","port":([0-9]+),"connection":"[^"]*"/"direction":"out","port":\1,"connection":"127.0.0.1:51000>127.0.0.1:\1"/' \
    "$recording" >"$work/expected-recording.jsonl"
sed -E 's/^\{"at":[0-9]+,//' "$work/captured.jsonl" >"$work/got-recording.jsonl"
diff -u "$work/expected-recording.jsonl" "$work/got-recording.jsonl"

# The messages: those decoded from the recording, without times and connection texts.
strip='s/^\{"at":[0-9]+,"connection":"[^"]*",//'
"$inspect" "$recording" | grep -v '^{"counters"' | sed -E "$strip" >"$work/expected-messages.jsonl"
grep -v '^{"counters"' "$work/live.jsonl" | sed -E "$strip" >"$work/got-messages.jsonl"
diff -u "$work/expected-messages.jsonl" "$work/got-messages.jsonl"

sent=$(wc -l <"$recording")
grep -q "\"captured\":$sent,\"dropped\":0," "$work/live.jsonl" || { tail -n 1 "$work/live.jsonl"; exit 1; }
echo "live capture on lo: $sent datagrams recorded and decoded as sent"
