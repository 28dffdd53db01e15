#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Wine tests: make_prefix.sh DIR [WIDTHxHEIGHT].
# With a size, every program started in it runs on a Wine desktop of that
# size, which the tests give the same size as their X screen; without, Wine
# puts its windows straight on the X screen.
set -euo pipefail
prefix=$1 size=${2:-}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$prefix"
mkdir -p "$prefix"
# No display is needed to make the prefix.
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >"$prefix.log" 2>&1
if [ -n "$size" ]; then
cat >"$prefix/desktop.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Default"="$size"
REG
wine regedit /S "$prefix/desktop.reg" >>"$prefix.log" 2>&1
fi
wineserver -w
