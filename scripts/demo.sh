#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job on the bundled sample along both
# paths. Each time the peer application server serves samples/reference, and
# updater.exe, started in a fresh copy of samples/client as the client starts it
# (/UPDATEMODE /ROOTPROCESS:<pid>), waits for the stand-in client to end, brings the
# folder level and starts the client again:
#   1. update kind 1: the server names samples/reference as the share, and the
#      updater copies from that folder;
#   2. update kind 0: the server names no share, and the updater updates from the
#      server itself (compare_files with its catalogue, then get_file chunks).
# Shows the folder before and after, the server's update requests and the run log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
bash "$here/setup.sh"
dir=$(bash "$here/build.sh" | tail -n 1)

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-demo-XXXXXX")
chmod 700 "$work"
cp -r "$top/samples/reference" "$work/"
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

# demo_run NAME TITLE APPSERVER-FLAGS...: one update of a copy of samples/client in
# $work/NAME against a peer server started with the flags.
demo_run() {
  local name=$1 title=$2
  shift 2
  local run="$work/$name"
  mkdir -p "$run"
  cp -r "$top/samples/client" "$run/client"
  cp "$dir/src/app/updater.exe" "$run/client/"
  touch -r "$work/reference/Forms.bpl" "$run/client/Forms.bpl"
  "$dir/tools/appserver/appserver" "$work/reference" "$@" >"$run/appserver.out" 2>"$run/appserver.log" &
  servers+=($!)
  for _ in $(seq 50); do grep -q "listening on" "$run/appserver.out" && break; sleep 0.1; done
  local port
  port=$(sed -n 's/^listening on //p' "$run/appserver.out")
  printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/\r\n' "$port" >"$run/client/Nerim2Clnt.ini"

  echo "=== $title"
  echo "--- client folder before: $(cd "$run/client" && ls | tr '\n' ' ')"
  sleep 2 &  # the running client, which the updater waits for
  XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$work" \
    "$run/client/updater.exe" /UPDATEMODE "/ROOTPROCESS:$!"
  sleep 1    # the restarted stand-in client writes its line
  echo "--- client folder after:  $(cd "$run/client" && ls | tr '\n' ' ')"
  echo "--- $(cat "$run/client/client-started.txt")"
  echo "--- update requests at the server ($run/appserver.log):"
  grep -E 'action=CLIENTUPDATE\.(compare_files|get_file) ' "$run/appserver.log" || echo "(none)"
  echo "--- run log ($run/data/ClientUpdater/ClientLog/NerimBoot.log):"
  tr -d '\r' <"$run/data/ClientUpdater/ClientLog/NerimBoot.log"
  echo
}

demo_run share "Update from the share (update kind 1)" --update-type 1 --share-folder "$work/reference"
demo_run server "Update from the server (update kind 0)" --update-type 0
echo "--- the demo folder $work stays for a look; remove it when done"
