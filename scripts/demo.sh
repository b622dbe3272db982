#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job on the bundled sample: the peer
# application server serves samples/reference and names it as the share; updater.exe,
# started as the client starts it (/UPDATEMODE /ROOTPROCESS:<pid>), waits for the
# stand-in client to end, brings a copy of samples/client level with the share and
# starts the client again. Shows the run log and the updated folder at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
bash "$here/setup.sh"
dir=$(bash "$here/build.sh" | tail -n 1)

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-demo-XXXXXX")
chmod 700 "$work"
cp -r "$top/samples/reference" "$top/samples/client" "$work/"
cp "$dir/src/app/updater.exe" "$work/client/"
touch -r "$work/reference/Forms.bpl" "$work/client/Forms.bpl"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"

"$dir/tools/appserver/appserver" "$work/reference" --update-type 1 --share-folder "$work/reference" \
  >"$work/appserver.out" 2>"$work/appserver.log" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q "listening on" "$work/appserver.out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on //p' "$work/appserver.out")
printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/\r\n' "$port" >"$work/client/Nerim2Clnt.ini"

echo "--- client folder before: $(cd "$work/client" && ls | tr '\n' ' ')"
sleep 2 &  # the running client, which the updater waits for
"$work/client/updater.exe" /UPDATEMODE "/ROOTPROCESS:$!"
sleep 1    # the restarted stand-in client writes its line
echo "--- client folder after:  $(cd "$work/client" && ls | tr '\n' ' ')"
echo "--- $(cat "$work/client/client-started.txt")"
echo "--- run log ($XDG_DATA_HOME/ClientUpdater/ClientLog/NerimBoot.log):"
tr -d '\r' <"$XDG_DATA_HOME/ClientUpdater/ClientLog/NerimBoot.log"
echo "--- the demo folder $work stays for a look; remove it when done"
