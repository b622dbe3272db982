#!/usr/bin/env bash
# Crash harness of the update: kills updater.exe with SIGKILL at random moments of an
# update and checks that the client folder never loses a file and that the next run
# brings it level.
#
# It generates, in a private temporary folder, a reference folder (FILES files in the
# root and a few sub-folders, 0 bytes to about 2 MB, servintf.dll in the root and a
# stand-in MainController.exe) and an old client folder (most files with other
# contents, some missing, some that the reference no longer has, an older
# MainController.exe). Two peer servers serve the reference: one names it as the
# share (update kind 1), one serves the files itself (update kind 0). Each of the
# KILLS iterations alternates between them:
#   1. a fresh copy of the old client folder with updater.exe and Nerim2Clnt.ini;
#   2. updater.exe /UPDATEMODE /ROOTPROCESS:<a short-lived process>, killed after a
#      random delay between 0 and the time one uninterrupted update of that kind
#      takes (measured first);
#   3. every name of the folder must hold its old or its new content; a name that
#      both sides have must be there (staged *.~new / *.~del files and the .~updater
#      folder are left out of this look);
#   4. updater.exe runs again to its end (at most 120 s); the folder must then hold
#      exactly the reference's files with their contents, and no *.~new / *.~del
#      file anywhere.
# One summary line at the end, the first failures before it; exit 0 only when no
# iteration failed (1 when some did, 2 when the harness itself could not run).
#
# Parameters (environment): BUILD build folder (default: the one scripts/build.sh
# prints), KILLS (50), FILES (600), SEED (random), KEEP=1 keeps the temporary folder.
# Traffic goes to 127.0.0.1 only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
KILLS=${KILLS:-50}
FILES=${FILES:-600}
SEED=${SEED:-$(( $(date +%s) % 32768 ))}
RERUN_LIMIT=120
MAX_DETAILS=10
RANDOM=$SEED
(( FILES >= 20 && KILLS >= 1 )) || { echo "crash harness: FILES must be at least 20, KILLS at least 1" >&2; exit 2; }

if [[ -z ${BUILD:-} ]]; then
  BUILD=$(bash "$top/scripts/build.sh" | tail -n 1) || { echo "crash harness: the build failed" >&2; exit 2; }
fi
# The runs work in other folders: a build folder given relative to here is made absolute.
[[ -d $BUILD ]] || { echo "crash harness: no build folder $BUILD" >&2; exit 2; }
BUILD=$(cd "$BUILD" && pwd)
updater="$BUILD/src/app/updater.exe"
appserver="$BUILD/tools/appserver/appserver"
servintf="$BUILD/src/app/servintf.dll"
[[ -x $updater && -x $appserver && -f $servintf ]] ||
  { echo "crash harness: no updater.exe, appserver or servintf.dll in $BUILD" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/crash-harness-XXXXXX")
chmod 700 "$work"
servers=()
running="" bounded=""
cleanup() {
  if [[ -n $running ]]; then  # under timeout, TERM reaches updater.exe and KILL follows
    if [[ -n $bounded ]]; then kill -TERM "$running"; else kill -KILL "$running"; fi 2>/dev/null
    wait "$running" 2>/dev/null
  fi
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null; done
  if [[ ${KEEP:-0} == 1 ]]; then echo "crash harness: the work folder $work stays" >&2; else rm -rf "$work"; fi
}
trap 'cleanup || true' EXIT
trap 'exit 2' INT TERM HUP
ref="$work/reference" old="$work/old" client="$work/client"
cd "$work"

# --- the two folders -------------------------------------------------------------
# The stand-in client records its start one level above the client folder, so that
# the record is no name of the client folder.
stand_in() {  # FILE VERSION
  printf '#!/bin/sh\n# Stand-in of the client program, %s.\necho "%s started with: $*" >> "$(dirname "$0")/../client-started.txt"\n' \
    "$2" "$2" >"$1"
  chmod 755 "$1"
}
# $size: mostly small files, a quarter up to 256 KB, a handful of 1-2 MB ones spread
# over the key order (so that kills land during their copies), some empty ones.
pick_size() {  # INDEX
  local i=$1 step=$((FILES / 6))
  if (( i % step == step / 2 )); then size=$((1048576 + RANDOM * 32))
  elif (( i % 40 == 0 )); then size=0
  elif (( i % 4 == 1 )); then size=$((16384 + RANDOM * 7))
  else size=$((RANDOM % 16384)); fi
}
subs=(Reports Sales Admin)
# $name: packages, controls and libraries in the root, packages in Plugins/*/, tools.
pick_name() {  # INDEX
  local i=$1
  case $((i % 20)) in
    [0-5]) printf -v name 'Pkg%04d.bpl' "$i" ;;
    [67]) printf -v name 'Ctl%04d.ocx' "$i" ;;
    [89]) printf -v name 'Lib%04d.dll' "$i" ;;
    1[0-5]) printf -v name 'Plugins/%s/Mod%04d.bpl' "${subs[i % 3]}" "$i" ;;
    *) printf -v name 'Tools/Tool%04d.dat' "$i" ;;
  esac
  (( i != 4 )) || name="R&D Tools.bpl"
}

for side in "$ref" "$old"; do
  mkdir -p "$side/Tools" "$side/Plugins/Reports" "$side/Plugins/Sales" "$side/Plugins/Admin"
done
mkdir -p "$old/Plugins/Legacy"
unchanged=()
for ((i = 3; i < FILES; i++)); do
  pick_name "$i"
  pick_size "$i"
  head -c "$size" /dev/urandom >"$ref/$name"
  case $((i % 10)) in
    3) ;;                                 # new in the reference
    7) unchanged+=("$name") ;;
    *) pick_size "$i"; head -c "$size" /dev/urandom >"$old/$name" ;;  # other contents
  esac
done
for ((i = 0; i < FILES / 10; i++)); do  # files that the reference no longer has
  if (( i % 3 == 0 )); then printf -v name 'Plugins/Legacy/Old%04d.bpl' "$i"; else printf -v name 'Obsolete%04d.bpl' "$i"; fi
  pick_size $((i * 7 + 1))
  head -c "$size" /dev/urandom >"$old/$name"
done
# The same on both sides: from the server, a new server library is written beside
# the old one as _SERVINTF.DLL, for the client to swap in.
# The start-up registers the classes of the client's library: it must be the real one.
cp "$servintf" "$ref/servintf.dll"
cp "$servintf" "$old/servintf.dll"
printf '@echo off\r\nrem version 2\r\n' >"$ref/KillCache.bat"
stand_in "$ref/MainController.exe" "version 2"
stand_in "$old/MainController.exe" "version 1"
# Old files are older; the unchanged ones are copies with the reference's time.
find "$ref" -type f -exec touch -d '2024-03-05 14:07:09' {} +
find "$old" -type f -exec touch -d '2020-01-01 10:00:00' {} +
(cd "$ref" && cp -p --parents "${unchanged[@]}" "$old/")

# The files of a folder as "md5  ./name" lines, without the settings, updater.exe,
# the journal folder and staged files.
sums() {  # FOLDER
  (cd "$1" && find . -name .~updater -prune -o -type f ! -name '*.~new' ! -name '*.~del' \
     ! -path ./updater.exe ! -path ./Nerim2Clnt.ini -print0 | xargs -0 -r md5sum)
}
declare -A OLD=() NEW=()
while read -r sum name; do OLD[${name#./}]=$sum; done < <(sums "$old")
while read -r sum name; do NEW[${name#./}]=$sum; done < <(sums "$ref")

# --- the servers -------------------------------------------------------------------
cat >"$work/resources.xml" <<'EOF'
<RESOURCELIST><RESOURCE>
<RESOURCE NAME="UPDATER" REQUIRED="1"><ITEM><ITEM PATH="UPDATER.EXE"/></ITEM></RESOURCE>
<RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="MAINCONTROLLER.EXE"/><ITEM PATH="KILLCACHE.BAT"/>
<ITEM PATH="*.BPL"/><ITEM PATH="*.OCX"/><ITEM PATH="*.DLL"/><ITEM PATH="PLUGINS\*\*.BPL"/><ITEM PATH="TOOLS\*"/>
</ITEM></RESOURCE>
</RESOURCE></RESOURCELIST>
EOF
start_server() {  # MODE FLAGS...
  local mode=$1 port=""
  shift
  "$appserver" "$ref" --resource-description "$work/resources.xml" "$@" \
    >"$work/$mode-server.out" 2>"$work/$mode-server.log" &
  servers+=($!)
  for _ in $(seq 50); do
    port=$(sed -n 's/^listening on //p' "$work/$mode-server.out")
    [[ -n $port ]] && break
    sleep 0.1
  done
  [[ -n $port ]] || { echo "crash harness: the $mode server did not start" >&2; exit 2; }
  printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/\r\n' "$port" >"$work/$mode.ini"
}
start_server share --update-type 1 --share-folder "$ref"
start_server server --update-type 0

# --- one run ---------------------------------------------------------------------
reset_client() {  # MODE
  rm -rf "$client" "$work/home"
  cp -a "$old" "$client"
  cp "$updater" "$client/updater.exe"
  cp "$work/$1.ini" "$client/Nerim2Clnt.ini"
  mkdir -p "$work/home/data" "$work/home/config" "$work/home/run"
  chmod 700 "$work/home/run"
}
# Starts updater.exe as the client starts it, in the background: its pid in $running.
# With "bounded" it runs under timeout; else it is to be killed, and runs directly.
start_updater() {  # [bounded]
  local limit=()
  bounded=${1:-}
  [[ -z $bounded ]] || limit=(timeout -k 2 "$RERUN_LIMIT")
  sleep 0.1 &  # the running client, which the updater waits for
  local root=$!
  XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/run" \
    "${limit[@]}" "$client/updater.exe" /UPDATEMODE "/ROOTPROCESS:$root" >>"$work/home/out" 2>&1 &
  running=$!
}
# Waits for the started updater: its exit code in $rc.
wait_updater() {
  rc=0
  wait "$running" 2>/dev/null || rc=$?
  running=""
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# --- the checks: each adds what it finds to $problems ----------------------------
size_of() { if [[ -e $1 ]]; then stat -c %s "$1"; else echo none; fi; }
# Compares the client folder with the two sides. "kill", right after a kill: each
# name holds its old or its new content, and a name that both sides have is there.
# "level", after a run to the end: exactly the reference's files with their contents.
check_folder() {  # kill|level
  local sum name after_kill=0
  [[ $1 == kill ]] && after_kill=1
  local -A seen=()
  while read -r sum name; do
    name=${name#./}
    seen[$name]=1
    [[ $sum == "${NEW[$name]-}" ]] && continue
    (( after_kill )) && [[ $sum == "${OLD[$name]-}" ]] && continue
    if (( after_kill )) && [[ -v NEW[$name] || -v OLD[$name] ]]; then
      problems+=("$name torn: $(size_of "$client/$name") bytes (old $(size_of "$old/$name"), new $(size_of "$ref/$name"))")
    elif [[ -v NEW[$name] ]]; then
      problems+=("$name not the reference's content")
    else
      problems+=("$name should not be there")
    fi
  done < <(sums "$client")
  for name in "${!NEW[@]}"; do
    [[ -v seen[$name] ]] || { (( after_kill )) && [[ ! -v OLD[$name] ]]; } || problems+=("$name missing")
  done
  (( after_kill )) || [[ -x $client/MainController.exe ]] || problems+=("MainController.exe not executable")
}
# Staged files anywhere below the client folder.
check_leftovers() {
  local name
  while IFS= read -r -d '' name; do problems+=("$name"); done \
    < <(cd "$client" && find . \( -name '*.~new' -o -name '*.~del' \) -printf '%P\0')
}

# One line per failed check, with its first three problems; the first MAX_DETAILS
# lines are kept.
details=()
note() {  # WHAT (the problems are in $problems)
  local line more=$(( ${#problems[@]} - 3 ))
  (( ${#details[@]} < MAX_DETAILS )) || return 0
  mapfile -t problems < <(printf "%s\n" "${problems[@]}" | sort)
  printf -v line '%s, ' "${problems[@]:0:3}"
  line="$1: ${line%, }"
  (( more <= 0 )) || line+=" and $more more"
  details+=("$line")
}

# --- one uninterrupted update per kind: the bound of the random delays -----------
declare -A span=()
for mode in share server; do
  reset_client "$mode"
  start=$(now_ms)
  start_updater bounded
  wait_updater
  span[$mode]=$(( $(now_ms) - start ))
  problems=()
  (( rc == 0 )) || problems+=("updater.exe exited with $rc")
  check_folder level
  check_leftovers
  if (( ${#problems[@]} > 0 )); then
    note "the uninterrupted $mode update does not bring the folder level"
    echo "crash harness: ${details[0]}" >&2
    exit 2
  fi
done
echo "crash harness: FILES=$FILES KILLS=$KILLS SEED=$SEED; one update takes ${span[share]} ms (share), ${span[server]} ms (server)"

# --- the kills -------------------------------------------------------------------
kills=(0 0) torn=0 unlevel=0 leftover=0 missed=0 failed=0
for ((k = 1; k <= KILLS; k++)); do
  if (( k % 2 )); then mode=share; else mode=server; fi
  kills[k % 2]=$((kills[k % 2] + 1))
  delay=$(( (RANDOM * 32768 + RANDOM) % (span[$mode] + 1) ))
  what="#$k $mode, killed at $delay of ${span[$mode]} ms"
  reset_client "$mode"
  start_updater
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -KILL "$running" 2>/dev/null || true
  wait_updater
  (( rc == 137 )) || missed=$((missed + 1))  # the run had ended before the kill

  failures_before=$((torn + unlevel + leftover))
  problems=()
  check_folder kill
  if (( ${#problems[@]} > 0 )); then torn=$((torn + 1)); note "$what, right after"; fi

  start_updater bounded
  wait_updater
  problems=()
  (( rc == 0 )) || problems+=("updater.exe exited with $rc")
  check_folder level
  if (( ${#problems[@]} > 0 )); then unlevel=$((unlevel + 1)); note "$what, after the next run"; fi
  problems=()
  check_leftovers
  if (( ${#problems[@]} > 0 )); then leftover=$((leftover + 1)); note "$what, left after the next run"; fi
  (( torn + unlevel + leftover == failures_before )) || failed=$((failed + 1))
  (( k % 100 == 0 && k < KILLS )) && echo "crash harness: $k kills so far, $failed failed"
done

(( ${#details[@]} == 0 )) || printf '  %s\n' "${details[@]}"
echo "crash harness: $KILLS kills (${kills[1]} share, ${kills[0]} server; $missed after the run had ended):" \
  "$torn with missing or torn names, $unlevel not level after the next run, $leftover with leftovers"
echo "kills: $((KILLS - failed)) passed, $failed failed"
(( torn + unlevel + leftover == 0 ))
