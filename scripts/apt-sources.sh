# Sourced by the build scripts: apt-get source needs deb-src entries. When the machine
# has none, ensure_deb_src adds one deb-src entry for every deb entry of the machine's
# own apt sources (the same archives, suites and components), so that the sources come
# from wherever this machine takes its packages.

# deb_src_entries: prints the deb-src counterparts of the active deb entries.
deb_src_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    # One stanza per paragraph; the stanzas of type deb that are not disabled.
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        keep = 0; out = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) {
            keep = ($i ~ /[[:space:]]deb([[:space:]]|$)/)
            $i = "Types: deb-src"
          }
          if ($i ~ /^Enabled:[[:space:]]*[Nn]o/) keep = 0
          out = out $i "\n"
        }
        if (keep) printf "%s\n", out
      }' "$f"
  done
}

ensure_deb_src() {
  if grep -rqs '^Types:.*deb-src\|^[[:space:]]*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local sudo="" entries
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  entries=$(deb_src_entries)
  if [[ -z "$entries" ]]; then
    echo "No deb entry in the apt sources of this machine: no deb-src entry can be made." >&2
    return 1
  fi
  local list=/etc/apt/sources.list.d/updater-deb-src.sources
  # Entries of the one-line form go to a .list file of their own.
  if grep -q '^deb-src' <<<"$entries"; then
    list=/etc/apt/sources.list.d/updater-deb-src.list
    grep '^deb-src' <<<"$entries" | $sudo tee "$list" >/dev/null
    entries=$(grep -v '^deb-src' <<<"$entries" || true)
    list=/etc/apt/sources.list.d/updater-deb-src.sources
  fi
  [[ -n "$entries" ]] && printf '%s\n' "$entries" | $sudo tee "$list" >/dev/null
  $sudo apt-get update -qq
}
