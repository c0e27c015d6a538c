#!/usr/bin/env bash
# Installs the build into a staging folder and runs the installed programs.
set -euo pipefail
build="$1"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr/local >/dev/null
program="$stage/usr/local/lib/tolvane"
for f in tolvane tolvane-cli data.dll "开票清单模板.xlsx" "开票清单模板.xls" \
         "(V260401版)批量开票-导入开票模板.xlsx"; do
  [ -e "$program/$f" ] || { echo "missing $program/$f"; exit 1; }
done
[ -f "$stage/usr/local/share/applications/tolvane.desktop" ] || { echo "no desktop entry"; exit 1; }
grep -q '^Exec=/usr/local/lib/tolvane/tolvane$' "$stage/usr/local/share/applications/tolvane.desktop"
[ -f "$stage/usr/local/share/icons/hicolor/scalable/apps/tolvane.svg" ] || { echo "no icon"; exit 1; }
# The link in bin/ reaches the program folder, whose catalogue it finds.
out="$("$stage/usr/local/bin/tolvane-cli" catalogue lookup 1050201010000000000)"
[[ "$out" == *木质家具* ]] || { echo "catalogue not found: $out"; exit 1; }
# The window starts from there and stays up until it is stopped.
export HOME="$stage/home"
mkdir -p "$HOME"
rc=0
timeout 5 "$stage/usr/local/bin/tolvane" || rc=$?
[ "$rc" -eq 124 ] || { echo "the window ended with $rc"; exit 1; }
[ -f "$program/custom.dll" ] || [ -f "$HOME/.local/share/Tolvane/custom.dll" ] || { echo "no custom.dll"; exit 1; }
echo "install tree ok"
