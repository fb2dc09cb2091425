#!/usr/bin/env bash
# Serves the overlay page with wrk on loopback: from the program's overlay server (started through
# tq-overlay-driver of the optimised build), and from nginx serving the same bytes from disk, once with
# keep-alive and once with one request per connection as the overlay server does (python's http.server
# stands in when nginx is missing). Prints one table.
#
#     bench/overlay/serve-page.sh            (TQ_WRK_SECONDS, default 5; TQ_WRK_CONNECTIONS, default 16)
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
driver=${TQ_OVERLAY_DRIVER:-build/release/src/overlay/tq-overlay-driver}
seconds=${TQ_WRK_SECONDS:-5}
connections=${TQ_WRK_CONNECTIONS:-16}  # the overlay server serves at most 16 at once
command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)"; exit 1; }
[[ -x $driver ]] || { echo "$driver is not built: cmake --preset release && cmake --build --preset release"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The overlay server: the driver takes its commands on a pipe.
mkfifo "$work/commands"
"$driver" --data "$work/data" <"$work/commands" >"$work/answers" &
pids+=($!)
exec 3>"$work/commands"
echo '{"command":"overlay_start","args":{"port":0}}' >&3
for _ in $(seq 50); do [[ -s $work/answers ]] && break; sleep 0.1; done
overlay_url=$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["ok"]["url"])' "$work/answers")

run_wrk() { # name url
    local out
    out=$(wrk -t2 -c"$connections" -d"${seconds}s" --latency "$2")
    local rps p50 p99 errors
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(awk '/Non-2xx or 3xx responses:/ {print $5}' <<<"$out")
    printf '| %-44s | %12s | %9s | %9s | %8s |\n' "$1" "$rps" "$p50" "$p99" "${errors:-0}"
}

echo "wrk: 2 threads, $connections connections, ${seconds}s per server, GET of the overlay page ($(wc -c <web/static/overlay/index.html) bytes)"
printf '| %-44s | %12s | %9s | %9s | %8s |\n' "server" "requests/s" "p50" "p99" "non-2xx"
printf '|%s|%s|%s|%s|%s|\n' "----------------------------------------------" "--------------" "-----------" "-----------" "----------"
run_wrk "overlay server (one request per connection)" "$overlay_url"

if command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]]; then
    nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
    for keepalive in 75 0; do
        port=$(free_port)
        mkdir -p "$work/nginx-$keepalive"
        cat >"$work/nginx-$keepalive/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx-$keepalive/nginx.pid;
error_log $work/nginx-$keepalive/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx-$keepalive/body;
    proxy_temp_path $work/nginx-$keepalive/proxy;
    fastcgi_temp_path $work/nginx-$keepalive/fastcgi;
    uwsgi_temp_path $work/nginx-$keepalive/uwsgi;
    scgi_temp_path $work/nginx-$keepalive/scgi;
    keepalive_timeout $keepalive;
    server {
        listen 127.0.0.1:$port;
        root $repo/web/static;
        location = /overlay {
            default_type "text/html; charset=utf-8";
            try_files /overlay/index.html =404;
        }
    }
}
CONF
        "$nginx_bin" -c "$work/nginx-$keepalive/nginx.conf" -p "$work/nginx-$keepalive" &
        pids+=($!)
        for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/overlay" >/dev/null 2>&1 && break; sleep 0.1; done
        if [[ $keepalive == 0 ]]; then label="nginx, 2 workers, one request per connection"; else label="nginx, 2 workers, keep-alive"; fi
        run_wrk "$label" "http://127.0.0.1:$port/overlay?k=x"
    done
else
    port=$(free_port)
    mkdir -p "$work/www"
    cp web/static/overlay/index.html "$work/www/overlay"
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    run_wrk "python http.server (nginx is not installed)" "http://127.0.0.1:$port/overlay"
fi
exec 3>&-
