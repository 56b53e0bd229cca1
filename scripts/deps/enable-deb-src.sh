#!/usr/bin/env bash
# Adds deb-src entries mirroring the machine's own Debian apt sources, so that
# `apt-get source` works.  No host name is written into the project: the
# URIs/Suites/Components/Signed-By are copied from /etc/apt at run time.
#
#   bash scripts/deps/enable-deb-src.sh [--check]
#
# Writes /etc/apt/sources.list.d/zipsetup-deb-src.sources (deb822) from every
# "Types: deb" stanza of Debian's own deb822 file sources.list.d/debian.sources
# and from the one-line "deb ..." entries of sources.list (the two places a
# Debian 12 system keeps its archive entries).  Third-party repositories are
# left out: many of them have no source indexes, and apt-get update would fail.  Prints "changed" on
# stdout when it wrote a new file (the caller must then run apt-get update),
# "unchanged" otherwise.  With --check it writes nothing and exits 1 when the
# file would change.  Needs root unless --check.
set -euo pipefail

APT_DIR=${ZIPSETUP_APT_DIR:-/etc/apt}
OUT="$APT_DIR/sources.list.d/zipsetup-deb-src.sources"
check_only=0
[[ "${1:-}" == "--check" ]] && check_only=1

gen() {
  local f
  # deb822 files: copy each enabled stanza whose Types has "deb".
  f="$APT_DIR/sources.list.d/debian.sources"
  if [[ -f "$f" ]]; then
    awk -v src="$(basename "$f")" '
      function flush() {
        if (has_deb && uris != "" && suites != "" && enabled != "no") {
          printf "# from %s\nTypes: deb-src\nURIs: %s\nSuites: %s\n", src, uris, suites
          if (comps != "") printf "Components: %s\n", comps
          if (signed != "") printf "Signed-By: %s\n", signed
          printf "\n"
        }
        has_deb = 0; uris = ""; suites = ""; comps = ""; signed = ""; enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        line = $0
        key = line; sub(/:.*/, "", key); key = tolower(key)
        val = line; sub(/^[^:]*:[ \t]*/, "", val); sub(/[ \t]+$/, "", val)
        if (key == "types") { n = split(val, t, /[ \t]+/); for (i = 1; i <= n; i++) if (t[i] == "deb") has_deb = 1 }
        else if (key == "uris") uris = val
        else if (key == "suites") suites = val
        else if (key == "components") comps = val
        else if (key == "signed-by") signed = val
        else if (key == "enabled") enabled = tolower(val)
      }
      END { flush() }' "$f"
  fi
  # one-line style: "deb [opts] URI suite comp..."
  f="$APT_DIR/sources.list"
  if [[ -f "$f" ]]; then
    awk -v src="$(basename "$f")" '
      /^[ \t]*deb[ \t]/ {
        line = $0; sub(/^[ \t]*deb[ \t]+/, "", line)
        signed = ""
        if (line ~ /^\[/) {
          opts = line; sub(/\].*/, "", opts); sub(/^\[/, "", opts)
          line = substr(line, index(line, "]") + 1); sub(/^[ \t]+/, "", line)
          if (match(opts, /signed-by=[^ \t]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
        }
        n = split(line, w, /[ \t]+/)
        if (n < 2) next
        comps = ""; for (i = 3; i <= n; i++) comps = comps (comps == "" ? "" : " ") w[i]
        printf "# from %s\nTypes: deb-src\nURIs: %s\nSuites: %s\n", src, w[1], w[2]
        if (comps != "") printf "Components: %s\n", comps
        if (signed != "") printf "Signed-By: %s\n", signed
        printf "\n"
      }' "$f"
  fi
}

content="# Written by zipsetup scripts/deps/enable-deb-src.sh: source-package
# entries mirroring this machine's own Debian apt sources.

$(gen)"

if [[ -f "$OUT" ]] && [[ "$(cat "$OUT")" == "$content" ]]; then
  echo unchanged
  exit 0
fi
if (( check_only )); then
  echo "would change: $OUT" >&2
  exit 1
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "enable-deb-src.sh: writing $OUT needs root: sudo bash $0" >&2
  exit 1
fi
printf '%s\n' "$content" > "$OUT.tmp"
mv "$OUT.tmp" "$OUT"
echo changed
