#!/usr/bin/env bash
# Makes the committed .xls template from the .xlsx one with LibreOffice, so
# that the build itself needs no office suite. Run after changing MakeTemplate.cpp:
#   bash templates/make-xls.sh build/bin/开票清单模板.xlsx
set -euo pipefail
src="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
  --convert-to xls:"MS Excel 97" --outdir "$work" "$src" >/dev/null
cp "$work/$(basename "${src%.*}").xls" "$here/开票清单模板.xls"
echo "wrote $here/开票清单模板.xls"
