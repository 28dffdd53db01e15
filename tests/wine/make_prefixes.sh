#!/usr/bin/env bash
# Makes the Wine tests' two prefixes side by side: make_prefixes.sh DIR SIZE
# gives DIR/desktop, with a Wine desktop of SIZE, and DIR/root, without one.
set -euo pipefail
here=$(dirname "$0")
"$here/make_prefix.sh" "$1/desktop" "$2" &
desktop=$!
"$here/make_prefix.sh" "$1/root" &
root=$!
wait "$desktop"
wait "$root"
