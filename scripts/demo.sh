#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job on the bundled sample along its
# paths. Each time the peer application server serves samples/reference, and
# updater.exe, started in a fresh copy of samples/client (with the built servintf.dll)
# as the client starts it (/UPDATEMODE /ROOTPROCESS:<pid>), waits for the stand-in
# client to end, brings the folder level and starts the client again:
#   1. update kind 1 over HTTP: the server names samples/reference as the share, and
#      the updater copies from that folder;
#   2. update kind 0 over HTTP: the server names no share, and the updater updates
#      from the server itself (compare_files with its catalogue, then get_file chunks);
#   3. update kind 0 over CORBA: the same through servintf.dll and the server's CORBA
#      endpoint, with a settings file that names no mode (CORBA is the default).
# Shows the folder before and after, the server's update requests and the run log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
bash "$here/setup.sh"
dir=$(bash "$here/build.sh" | tail -n 1)

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-demo-XXXXXX")
chmod 700 "$work"
cp -r "$top/samples/reference" "$work/"
cp "$dir/src/app/servintf.dll" "$work/reference/"  # the built library, on both sides
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

# demo_run NAME TITLE TRANSPORT APPSERVER-FLAGS...: one update of a copy of
# samples/client in $work/NAME over TRANSPORT (http or corba) against a peer server
# started with the flags.
demo_run() {
  local name=$1 title=$2 transport=$3
  shift 3
  local run="$work/$name"
  mkdir -p "$run"
  cp -r "$top/samples/client" "$run/client"
  cp "$dir/src/app/updater.exe" "$dir/src/app/servintf.dll" "$run/client/"
  touch -r "$work/reference/Forms.bpl" "$run/client/Forms.bpl"
  "$dir/tools/appserver/appserver" "$work/reference" --corba-port 0 "$@" >"$run/appserver.out" \
    2>"$run/appserver.log" &
  servers+=($!)
  for _ in $(seq 50); do grep -q "corba listening on" "$run/appserver.out" && break; sleep 0.1; done
  local port corba_port
  port=$(sed -n 's/^listening on //p' "$run/appserver.out")
  corba_port=$(sed -n 's/^corba listening on //p' "$run/appserver.out")
  if [[ $transport == corba ]]; then
    printf '[CORBA]\r\nServer=127.0.0.1:%s\r\n' "$corba_port" >"$run/client/Nerim2Clnt.ini"
  else
    printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/\r\n' "$port" >"$run/client/Nerim2Clnt.ini"
  fi

  echo "=== $title"
  echo "--- settings file: $(tr -d '\r' <"$run/client/Nerim2Clnt.ini" | tr '\n' ' ')"
  echo "--- client folder before: $(cd "$run/client" && ls | tr '\n' ' ')"
  sleep 2 &  # the running client, which the updater waits for
  XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$work" \
    "$run/client/updater.exe" /UPDATEMODE "/ROOTPROCESS:$!"
  sleep 1    # the restarted stand-in client writes its line
  echo "--- client folder after:  $(cd "$run/client" && ls | tr '\n' ' ')"
  echo "--- $(cat "$run/client/client-started.txt")"
  echo "--- update requests at the server ($run/appserver.log):"
  grep -E 'action=CLIENTUPDATE\.(compare_files|get_file) ' "$run/appserver.log" || echo "(none)"
  # Each file's chunks in the protocol's order: the server flags an offset that does
  # not follow a chunk it served, and no get_file may get an error answer.
  if grep -E "does not follow a served chunk|action=CLIENTUPDATE\.get_file .*result=error" "$run/appserver.log"; then
    echo "--- get_file requests out of the protocol's order (above)" >&2
    exit 1
  fi
  echo "--- get_file: every offset follows the bytes received, no error answer"
  echo "--- run log ($run/data/ClientUpdater/ClientLog/NerimBoot.log):"
  tr -d '\r' <"$run/data/ClientUpdater/ClientLog/NerimBoot.log"
  echo
}

demo_run share "Update from the share (update kind 1, HTTP)" http --update-type 1 --share-folder "$work/reference"
demo_run server "Update from the server (update kind 0, HTTP)" http --update-type 0
demo_run corba "Update from the server over CORBA (update kind 0, no ServerMode)" corba --update-type 0
echo "--- the demo folder $work stays for a look; remove it when done"
