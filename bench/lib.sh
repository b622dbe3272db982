# What the benchmark scripts share: a temporary folder that goes at the end with the
# servers started in it, the peer application server and nginx on free loopback
# ports, medians and processor times. Sourced (". lib.sh"), never run.

# bench_begin <name>: makes the folder $work (removed on exit, with every process
# that bench_started registered) and keeps the updater's registry and run log in it.
bench_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  bench_pids=()
  trap bench_end EXIT
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
}

bench_end() {
  local pid
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# start_appserver <appserver> <reference folder> [more flags]: the peer server on free
# ports; sets app_pid, app_port (HTTP) and, with --corba-port, corba_port. Its request
# log goes to $work/appserver.log.
start_appserver() {
  local program=$1 reference=$2
  shift 2
  "$program" "$reference" --port 0 "$@" >"$work/appserver.out" 2>"$work/appserver.log" &
  app_pid=$!
  bench_pids+=("$app_pid")
  local corba=false i
  [[ " $* " == *" --corba-port "* ]] && corba=true
  app_port= corba_port=
  for ((i = 0; i < 100; i++)); do
    app_port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$work/appserver.out")
    corba_port=$(sed -n 's/^corba listening on \([0-9]*\)$/\1/p' "$work/appserver.out")
    [[ -n $app_port ]] && { ! $corba || [[ -n $corba_port ]]; } && return 0
    sleep 0.1
  done
  echo "the peer server did not start:" >&2
  cat "$work/appserver.log" >&2
  exit 1
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_nginx <root folder>: nginx in the foreground serving the folder, one worker,
# one connection kept for any number of requests; sets nginx_pid and nginx_port.
start_nginx() {
  local root=$1 nginx try port
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$nginx" ] || { echo "nginx is missing (apt-get install nginx-light)" >&2; exit 1; }
  mkdir -p "$work/nginx"
  for try in $(seq 20); do
    port=$((20000 + (RANDOM * 32768 + RANDOM + try) % 40000))
    port_free "$port" && nginx_on "$nginx" "$root" "$port" && { nginx_port=$port; return 0; }
  done
  echo "nginx did not start:" >&2
  cat "$work/nginx/error.log" >&2
  exit 1
}

nginx_on() {  # nginx root port
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$3; root $2; }
}
EOF
  "$1" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  local pid=$! i
  for ((i = 0; i < 100; i++)); do
    port_free "$3" || { bench_pids+=("$pid"); nginx_pid=$pid; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  return 1
}

# timed <array> <command...>: runs the command (its output dropped) and appends its
# time in seconds to the named array.
timed() {
  local -n into=$1
  shift
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  into+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The processor time, user and system, that the process has used so far.
cpu_of() { awk -v t="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"; }

# The value of the line "<name> <value>" of standard input.
value() { sed -n "s/^$1 //p"; }
