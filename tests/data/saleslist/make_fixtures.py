#!/usr/bin/env python3
"""Writes the small sales list workbooks the import tests read.

Each case is written as .xlsx with the standard library only (the cell types
the import must tell apart: shared strings, inline strings, numbers, cached
formula results, styled empty cells, percent formats). When LibreOffice is
installed, each .xlsx is also converted to .xls (BIFF8) beside it, and one
case to .ods, which only the fallback reads.

Run from anywhere: python3 make_fixtures.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))

HEADER = ["商品名称", "规格型号", "计量单位", "数量", "单价", "金额", "税率",
          "税收分类编码", "企业自编码", "是否使用优惠政策", "零税率标识",
          "优惠政策说明", "差额税计算扣除额"]

# Style indexes in styles.xml below.
PERCENT = 1  # number format 9, "0%"
FILLED = 2   # a fill and no value: a cell that only carries formatting


class Num:
    def __init__(self, value, style=0):
        self.value, self.style = value, style


class Formula:
    def __init__(self, formula, cached):
        self.formula, self.cached = formula, cached


class Styled:
    """An empty cell with formatting only."""


class Inline:
    """Text as an inline string instead of a shared one."""

    def __init__(self, text):
        self.text = text


def col_name(index):
    name = ""
    index += 1
    while index:
        index, rem = divmod(index - 1, 26)
        name = chr(65 + rem) + name
    return name


def sheet_xml(rows, strings):
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">',
           '<sheetData>']
    for r, row in enumerate(rows, start=1):
        out.append('<row r="%d">' % r)
        for c, cell in enumerate(row):
            if cell is None:
                continue
            ref = "%s%d" % (col_name(c), r)
            if isinstance(cell, str):
                if cell not in strings:
                    strings.append(cell)
                out.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, strings.index(cell)))
            elif isinstance(cell, Inline):
                out.append('<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>'
                           % (ref, escape(cell.text)))
            elif isinstance(cell, Num):
                style = ' s="%d"' % cell.style if cell.style else ""
                out.append('<c r="%s"%s><v>%s</v></c>' % (ref, style, repr(cell.value)))
            elif isinstance(cell, Formula):
                out.append('<c r="%s"><f>%s</f><v>%s</v></c>'
                           % (ref, escape(cell.formula), repr(cell.cached)))
            elif isinstance(cell, Styled):
                out.append('<c r="%s" s="%d"/>' % (ref, FILLED))
            else:
                out.append('<c r="%s"><v>%s</v></c>' % (ref, repr(cell)))
        out.append('</row>')
    out.append('</sheetData></worksheet>')
    return "".join(out)


STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/><bgColor indexed="64"/></patternFill></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="9" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/></cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>
</styleSheet>"""


def write_xlsx(path, rows):
    strings = []
    sheet = sheet_xml(rows, strings)
    shared = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
              '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
              'count="%d" uniqueCount="%d">' % (len(strings), len(strings))
              + "".join('<si><t xml:space="preserve">%s</t></si>' % escape(s) for s in strings)
              + '</sst>')
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="销货清单" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
            '</Relationships>',
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": shared,
        "xl/worksheets/sheet1.xml": sheet,
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            # A fixed date keeps the files the same from run to run.
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"))


def row(name, amount, rate, code="", own="", spec="M6", unit="个", qty="1", price=""):
    """A full template row, A to M."""
    return [name, spec, unit, qty, price if price else None, amount, rate,
            code if code else None, own if own else None, None, None, None, None]


RICE = "1010101010000000000"     # 稻谷, a code with a rate
GRAIN = "1010101000000000000"    # 谷物, a heading without a rate
ABSENT = "1999999999999999999"   # not in the catalogue

CASES = {
    "header_only": [HEADER],
    "last_column_e": [HEADER[:5], ["螺丝", "M6", "个", Num(10), Num(1.5)]],
    "six_columns": [HEADER[:6],
                    ["螺丝", "M6", "个", Num(10), Num(1.13), Num(11.3)],
                    ["螺母", "M6", "个", Num(20), Num(0.5), Num(10)]],
    "after_column_m": [HEADER + ["备注", "其他"],
                       ["大米", "5kg", "袋", Num(2), Num(50), Num(100), Num(0.09), RICE, "A001",
                        "0", Inline("1"), "免税", Num(5), "不读", Num(999)],
                       ["稻谷杂项", None, None, None, None, Num(10), Num(0.09), ABSENT, None,
                        None, None, None, None, Inline("13%")],
                       ["谷物", None, None, None, None, Num(20), Num(0.09), GRAIN]],
    "amount_1234_567": [HEADER, row("螺丝", Num(1234.567), Num(0))],
    "amount_zero": [HEADER, row("螺丝", Num(100), Num(0.13)), row("螺母", Num(0), Num(0.13)),
                    row("垫片", Num(5), Num(0.13))],
    "amount_0_004": [HEADER, row("螺丝", Num(0.004), Num(0.13))],
    "rate_percent_text": [HEADER, row("螺丝", Num(100), "13%")],
    "rate_percent_format": [HEADER, row("螺丝", Num(113), Num(0.13, PERCENT))],
    "formula_amount": [HEADER, ["螺丝", "M6", "个", Num(10), Num(11.3), Formula("D2*E2", 113.0),
                                Num(0.13)]],
    "blank_goods_name": [HEADER, row("螺丝", Num(113), Num(0.13)), row("  ", Num(50), Num(0.13)),
                         row("螺母", Num(226), Num(0.13))],
    "empty_formatted_row": [HEADER, row("螺丝", Num(113), Num(0.13)), [Styled()] * 7,
                            row("螺母", Num(226), Num(0.13))],
    "amount_and_rate_errors": [HEADER, row("螺丝", Num(113), Num(0.13)),
                               row("螺母", "1,200", "13%"), row("垫片", Num(5), Num(0.13))],
    # The code typed into a number cell: the reader sees a number, not digits.
    "code_typed_as_number": [HEADER, row("大米", Num(100), Num(0.09))[:7] + [Num(int(RICE))]],
    "one_row_113": [HEADER, row("螺丝", Num(113), Num(0.13))],
    "one_row_100": [HEADER, row("螺丝", Num(100), Num(0.13))],
    "net_100000_00": [HEADER, row("设备", Num(60000), Num(0.13)), row("配件", Num(40000), Num(0.13))],
    "net_100000_01": [HEADER, row("设备", Num(60000), Num(0.13)),
                      row("配件", Num(40000.01), Num(0.13))],
    "rate_minus_one": [HEADER, row("螺丝", Num(113), Num(0.13)), row("螺母", Num(100), Num(-1))],
}


def convert_to_xls(paths):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not found: .xls fixtures left as they are", file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as tmp:
        profile = "file://" + os.path.join(tmp, "profile")
        out = os.path.join(tmp, "out")
        subprocess.run([soffice, "--headless", "--norestore", "-env:UserInstallation=" + profile,
                        "--convert-to", "xls:MS Excel 97", "--outdir", out] + paths,
                       check=True, stdout=subprocess.DEVNULL, timeout=300)
        for p in paths:
            name = os.path.splitext(os.path.basename(p))[0] + ".xls"
            shutil.move(os.path.join(out, name), os.path.join(HERE, name))


def write_ods(source, name):
    """A workbook the first reader cannot read, so only the fallback can."""
    soffice = shutil.which("soffice")
    if not soffice:
        return
    with tempfile.TemporaryDirectory() as tmp:
        profile = "file://" + os.path.join(tmp, "profile")
        subprocess.run([soffice, "--headless", "--norestore", "-env:UserInstallation=" + profile,
                        "--convert-to", "ods", "--outdir", tmp, source],
                       check=True, stdout=subprocess.DEVNULL, timeout=300)
        converted = os.path.splitext(os.path.basename(source))[0] + ".ods"
        shutil.move(os.path.join(tmp, converted), os.path.join(HERE, name))


def main():
    written = []
    for name, rows in CASES.items():
        path = os.path.join(HERE, name + ".xlsx")
        write_xlsx(path, rows)
        written.append(path)
    convert_to_xls(written)
    write_ods(os.path.join(HERE, "one_row_113.xlsx"), "fallback_only.ods")


if __name__ == "__main__":
    main()
