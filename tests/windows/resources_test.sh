#!/usr/bin/env bash
# Inspects the built tivona.exe: a self-contained Windows GUI program whose
# resources hold the main icon (with a 32 x 32 image in 256 colours), the
# version record 1.0.0.0 and a manifest declaring per-monitor DPI awareness.
# resources_test.sh EXE VERSION
set -euo pipefail
exe=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a GUI program"
dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print toupper($3)}' | sort | tr '\n' ' ')
echo "imports: $dlls"
for dll in $dlls; do
  case $dll in
    GDI32.DLL | KERNEL32.DLL | USER32.DLL | MSVCRT.DLL) ;;
    *) fail "needs $dll beside it" ;;
  esac
done

resources=$(wrestool -l "$exe")
echo "$resources"
grep -q "type=group_icon" <<<"$resources" || fail "no icon"
wrestool -x --type=14 -o "$work/" "$exe"
icons=$(icotool -l "$work"/*.ico)
echo "$icons"
grep -q -- '--width=32 --height=32 --bit-depth=8 --palette-size=256' <<<"$icons" ||
  fail "no 32 x 32 icon in 256 colours"
grep -q -- '--width=256 --height=256 --bit-depth=32' <<<"$icons" || fail "no large icon"

# The fixed part of the version record: its signature, then the structure's
# version, then file and product version as two 32-bit words each.
IFS=. read -r major minor patch tweak <<<"$version"
words=$(wrestool -x --raw --type=16 "$exe" | od -An -tx4 -v | tr -s ' \n' ' ')
fixed=$(grep -o 'feef04bd [0-9a-f]* [0-9a-f]* [0-9a-f]* [0-9a-f]* [0-9a-f]*' <<<"$words") ||
  fail "no version record"
read -r _ _ file_ms file_ls product_ms product_ls <<<"$fixed"
expect_ms=$(printf '%04x%04x' "$major" "$minor") expect_ls=$(printf '%04x%04x' "$patch" "$tweak")
echo "version words: $file_ms $file_ls / $product_ms $product_ls"
[ "$file_ms $file_ls" = "$expect_ms $expect_ls" ] || fail "file version is not $version"
[ "$product_ms $product_ls" = "$expect_ms $expect_ls" ] || fail "product version is not $version"

manifest=$(wrestool -x --raw --type=24 "$exe")
grep -q '<dpiAwareness[^>]*>PerMonitorV2' <<<"$manifest" || fail "manifest: no per-monitor v2 awareness"
grep -q '<dpiAware[^>]*>true/pm</dpiAware>' <<<"$manifest" || fail "manifest: no per-monitor fallback"
grep -q "assemblyIdentity type=\"win32\" name=\"Tivona\" version=\"$version\"" <<<"$manifest" ||
  fail "manifest: wrong identity"
echo "resources ok"
