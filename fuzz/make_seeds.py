#!/usr/bin/env python3
"""Seeds for the fuzz targets from the test fixtures and the shared corpus:
make_seeds.py ROOT SHARED OUT. Small files only: a fuzzer mutates small
inputs many times faster, and the big ones add nothing the small ones lack."""
import os
import sys
import zipfile

root, shared, out = sys.argv[1:4]
MAX = 512 * 1024
corpus = os.path.join(shared, "corpus", "spreadsheets")


def files(folder, suffixes):
    if not os.path.isdir(folder):
        return []
    return sorted(
        os.path.join(folder, f)
        for f in os.listdir(folder)
        if f.lower().endswith(suffixes) and os.path.getsize(os.path.join(folder, f)) <= MAX
    )


def put(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


workbooks = files(os.path.join(root, "tests", "data", "workbook"), (".xlsx", ".xls")) + files(
    corpus, (".xlsx", ".xlsm", ".xls")
)
for path in workbooks:
    with open(path, "rb") as f:
        data = f.read()
    target = "fuzz_xlsx" if data.startswith(b"PK") else "fuzz_biff"
    put(target, os.path.basename(path), data)
    if not data.startswith(b"PK"):
        continue
    # The sheet and shared strings parts, unpacked, for the scanner's target.
    try:
        with zipfile.ZipFile(path) as z:
            names = {n.lower(): n for n in z.namelist()}
            sheet = next((names[n] for n in sorted(names) if n.startswith("xl/worksheets/sheet")), None)
            if not sheet:
                continue
            strings = z.read(names["xl/sharedstrings.xml"]) if "xl/sharedstrings.xml" in names else b""
            body = z.read(sheet)
    except Exception:
        continue
    strings = strings[: 0xFFFFFF]
    if len(strings) + len(body) > MAX:
        continue
    put("fuzz_xlsx_parts", os.path.basename(path),
        len(strings).to_bytes(3, "little") + strings + body)

for path in files(os.path.join(root, "tests", "data", "goods"), (".txt",)):
    with open(path, "rb") as f:
        put("fuzz_goods", os.path.basename(path), f.read())

for i, text in enumerate([b"0", b"-1234.5", b"1E20", b"0.00001", b"1.5e-6", b" 12 ", b"1,200",
                          b"13%", b"999999999999999", b"0.1000000000000001", b"-0", b"nan", b"1e309"]):
    put("fuzz_number", "seed%d" % i, text)

# Inputs the fuzzer once found faults with stay seeds (and are read by tests/base).
regressions = os.path.join(root, "fuzz", "regressions")
if os.path.isdir(regressions):
    for target in sorted(os.listdir(regressions)):
        for name in sorted(os.listdir(os.path.join(regressions, target))):
            with open(os.path.join(regressions, target, name), "rb") as f:
                put(target, "regression-" + name, f.read())
