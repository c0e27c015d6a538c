#!/usr/bin/env python3
"""Writes the workbook reader's test files into this folder.

Standard library only: the .xlsx files are zip packages written by hand, the
.xls files are BIFF8/BIFF5 record streams in a small OLE2 compound file
writer. Every file is made to show one thing the readers must get right;
tests/workbook/tst_workbook.cpp holds what each cell must read as.

Run: python3 make_fixtures.py   (rewrites the files in place; the output is
deterministic, so unchanged fixtures stay byte-identical)
"""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PKG_REL_NS = 'http://schemas.openxmlformats.org/package/2006/relationships'
T_DOC = REL_NS + '/officeDocument'
T_SHEET = REL_NS + '/worksheet'
T_CHART = REL_NS + '/chartsheet'
T_MACRO = 'http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet'
T_SST = REL_NS + '/sharedStrings'
T_STYLES = REL_NS + '/styles'
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


# --------------------------------------------------------------------------
# xlsx

def rels(items):
    body = ''.join('<Relationship Id="%s" Type="%s" Target="%s"/>' % i for i in items)
    return XML_HEAD + '<Relationships xmlns="%s">%s</Relationships>' % (PKG_REL_NS, body)


def content_types():
    return (XML_HEAD +
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '</Types>')


# Style 1 is a percentage format (0.00%), as a rate column would have it.
STYLES = (XML_HEAD +
          '<styleSheet xmlns="%s">'
          '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
          '<xf numFmtId="10" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
          '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
          '</styleSheet>') % MAIN_NS


def workbook_xml(sheets, active=0, extra=''):
    body = ''.join('<sheet name="%s" sheetId="%d" r:id="%s"/>' % (n, i + 1, rid)
                   for i, (n, rid) in enumerate(sheets))
    return (XML_HEAD + '<workbook xmlns="%s" xmlns:r="%s">%s'
            '<bookViews><workbookView activeTab="%d"/></bookViews>'
            '<sheets>%s</sheets></workbook>') % (MAIN_NS, REL_NS, extra, active, body)


def sheet_xml(rows_xml, dimension='A1'):
    return (XML_HEAD + '<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="%s"/>'
            '<sheetData>%s</sheetData></worksheet>') % (MAIN_NS, REL_NS, dimension, rows_xml)


def sst_xml(items):
    return (XML_HEAD + '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>'
            % (MAIN_NS, len(items), len(items), ''.join(items)))


def write_zip(name, parts):
    path = os.path.join(HERE, name)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for part_name, text in parts:
            info = zipfile.ZipInfo(part_name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode('utf-8') if isinstance(text, str) else text)


def standard_package(name, sheet1, strings=None, sheet2=None, active=0):
    sheets = [('Sheet1', 'rId1')]
    wb_rels = [('rId1', T_SHEET, 'worksheets/sheet1.xml'), ('rId9', T_STYLES, 'styles.xml')]
    parts = [('[Content_Types].xml', content_types()),
             ('_rels/.rels', rels([('rId1', T_DOC, 'xl/workbook.xml')]))]
    if sheet2 is not None:
        sheets.append(('Sheet2', 'rId2'))
        wb_rels.append(('rId2', T_SHEET, 'worksheets/sheet2.xml'))
        parts.append(('xl/worksheets/sheet2.xml', sheet2))
    if strings is not None:
        wb_rels.append(('rId3', T_SST, 'sharedStrings.xml'))
        parts.append(('xl/sharedStrings.xml', sst_xml(strings)))
    parts += [('xl/workbook.xml', workbook_xml(sheets, active)),
              ('xl/_rels/workbook.xml.rels', rels(wb_rels)),
              ('xl/styles.xml', STYLES),
              ('xl/worksheets/sheet1.xml', sheet1)]
    write_zip(name, parts)


def make_cell_types_xlsx():
    strings = [
        '<si><t>名称</t></si>',                                            # 0 plain
        '<si><r><t>Rich </t></r><r><rPr><b/></rPr><t>text</t></r></si>',  # 1 rich runs joined
        '<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh>'
        '<phoneticPr fontId="1"/></si>',                                  # 2 phonetic run skipped
        '<si><t>a_x000D_b_x0009_c</t></si>',                              # 3 escapes decoded
        '<si><t>_x005F_x000D_</t></si>',                                  # 4 an escaped escape
        '<si><t/></si>',                                                  # 5 empty string
        '<si><r><t xml:space="preserve"> lead </t></r><r><t>和尾</t></r></si>',  # 6
    ]
    rows = (
        '<row r="1">'
        '<c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>'
        '<c r="D1" t="s"><v>3</v></c><c r="E1" t="s"><v>4</v></c><c r="F1" t="s"><v>5</v></c>'
        '<c r="G1" t="s"><v>6</v></c></row>'
        '<row r="2">'
        '<c r="A2" t="inlineStr"><is><r><t>内联</t></r><r><t>文本</t></r>'
        '<rPh sb="0" eb="1"><t>ないれん</t></rPh></is></c>'
        '<c r="B2" t="str"><f>"公式"&amp;"文本"</f><v>公式文本</v></c>'
        '<c r="C2"><f>1+2</f><v>3</v></c>'
        '<c r="D2" t="b"><f>1=1</f><v>1</v></c>'
        '<c r="E2" t="e"><f>1/0</f><v>#DIV/0!</v></c>'
        '<c r="F2"><f>A1</f></c>'
        '<c r="G2" t="b"><v>0</v></c>'
        '<c r="H2" t="str"><f>"x"</f><v>line_x000A_break</v></c>'
        '<c r="I2" t="inlineStr"><is><t>in_x0009_line</t></is></c>'
        '</row>'
        '<row r="3">'
        '<c r="A3"><v>1234.567</v></c>'
        '<c r="B3" s="1"><v>0.13</v></c>'
        '<c r="C3"><v>1050201000000000000</v></c>'
        '<c r="D3"><v>1.0E-7</v></c>'
        '<c r="E3" t="d"><v>2021-01-01</v></c>'
        '<c r="F3" t="n"><v>123456789012345678</v></c>'
        '<c r="G3"><v>0.30000000000000004</v></c>'
        '<c r="H3"><v>-42</v></c>'
        '<c r="I3" t="d"><v>2021-01-01T12:00:00</v></c>'
        '</row>'
        # Rows 4 and 5 hold nothing but a formatted cell; row 7 is a row
        # element without cells and does not count.
        '<row r="5"><c r="A5" s="1"/></row>'
        '<row r="6"><c r="K6" s="1"/></row>'
        '<row r="7" s="1" customFormat="1"/>'
    )
    standard_package('cell-types.xlsx', sheet_xml(rows, 'A1:XFD1048576'), strings)


def make_no_references_xlsx():
    rows = (
        '<row><c t="inlineStr"><is><t>a</t></is></c><c><v>1</v></c></row>'
        '<row r="3"><c r="B3"><v>2</v></c><c><v>3</v></c></row>'
        '<row><c><v>4</v></c></row>'
    )
    standard_package('no-references.xlsx', sheet_xml(rows))


def make_out_of_order_xlsx():
    # Rows out of order, and cells written twice: the later one counts, also
    # when it is a formatted cell without a value.
    rows = (
        '<row r="3"><c r="A3"><v>3</v></c></row>'
        '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>first</v></c></row>'
        '<row r="2"><c r="B2" t="inlineStr"><is><t>old</t></is></c>'
        '<c r="B2" t="inlineStr"><is><t>new</t></is></c><c r="C2"><v>9</v></c></row>'
        '<row r="1"><c r="C1"><v>5</v></c></row>'
        '<row r="2"><c r="C2" s="1"/></row>'
    )
    standard_package('out-of-order.xlsx', sheet_xml(rows))


def make_giant_dimension_xlsx():
    # The sheet declares all of Excel's grid, and its last cell is a formatted
    # one at XFD1048576: the extent is the whole grid, the memory two cells.
    rows = ('<row r="1"><c r="A1" t="inlineStr"><is><t>top</t></is></c></row>'
            '<row r="1048576"><c r="XFC1048576"><v>7</v></c><c r="XFD1048576" s="1"/></row>')
    standard_package('giant-dimension.xlsx', sheet_xml(rows, 'A1:XFD1048576'))


def make_backslash_names_xlsx():
    # Written by a tool that used Windows path separators and its own letter
    # case, and no shared strings part at all.
    sheet = sheet_xml('<row r="1"><c r="A1" t="inlineStr"><is><t>反斜杠</t></is></c>'
                      '<c r="B1"><v>2.5</v></c></row>')
    parts = [('[Content_Types].xml', content_types()),
             ('_rels\\.rels', rels([('rId1', T_DOC, 'xl/workbook.xml')])),
             ('XL\\Workbook.xml', workbook_xml([('Sheet1', 'rId1')])),
             ('xl\\_rels\\workbook.xml.rels', rels([('rId1', T_SHEET, 'worksheets/sheet1.xml')])),
             ('XL\\Worksheets\\Sheet1.XML', sheet)]
    write_zip('backslash-names.xlsx', parts)


def make_sheet_order_xlsx():
    # The workbook part lives in its own folder; the first sheets in workbook
    # order are a chart sheet and an Excel 4.0 macro sheet, the next one is the
    # first worksheet although its part is sheet2.xml and its relationship
    # comes last.
    wb = workbook_xml([('Chart1', 'rIdC'), ('Macro1', 'rIdM'), ('Data', 'rIdB'), ('Other', 'rIdA')],
                      active=3)
    parts = [('[Content_Types].xml', content_types()),
             ('_rels/.rels', rels([('rId1', T_DOC, '/book/main.xml')])),
             ('book/main.xml', wb),
             ('book/_rels/main.xml.rels', rels([
                 ('rIdA', T_SHEET, 'sheets/sheet1.xml'),
                 ('rIdC', T_CHART, 'charts/chart1.xml'),
                 ('rIdM', T_MACRO, 'macros/macro1.xml'),
                 ('rIdS', T_SST, '../shared/strings.xml'),
                 ('rIdB', T_SHEET, '/book/sheets/sheet2.xml')])),
             ('book/charts/chart1.xml', XML_HEAD + '<chartsheet xmlns="%s"/>' % MAIN_NS),
             ('book/macros/macro1.xml',
              sheet_xml('<row r="1"><c r="A1" t="inlineStr"><is><t>macro</t></is></c></row>')),
             ('book/sheets/sheet1.xml',
              sheet_xml('<row r="1"><c r="A1" t="s"><v>1</v></c></row>')),
             ('book/sheets/sheet2.xml',
              sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c></row>')),
             ('shared/strings.xml', sst_xml(['<si><t>第一个工作表</t></si>',
                                             '<si><t>another sheet</t></si>']))]
    write_zip('sheet-order.xlsx', parts)


def make_fallback_xlsx():
    # Two sheets, the second one active; its cells fill B3:D5, so the used
    # range is three rows by three columns.
    first = sheet_xml('<row r="1"><c r="A1" t="inlineStr"><is><t>not this one</t></is></c></row>')
    rows = ''
    values = [['品名', 'B', 'C'], [1234.567, 0.13, 'x'], [1, 2, 3]]
    for r, row in enumerate(values):
        cells = ''
        for c, v in enumerate(row):
            ref = 'BCD'[c] + str(r + 3)
            if isinstance(v, str):
                cells += '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, v)
            else:
                cells += '<c r="%s"%s><v>%r</v></c>' % (ref, ' s="1"' if v == 0.13 else '', v)
        rows += '<row r="%d">%s</row>' % (r + 3, cells)
    standard_package('fallback-active.xlsx', first, sheet2=sheet_xml(rows, 'B3:D5'), active=1)


def make_damaged_zips():
    path = os.path.join(HERE, 'cell-types.xlsx')
    data = open(path, 'rb').read()
    with open(os.path.join(HERE, 'truncated.xlsx'), 'wb') as f:
        f.write(data[:len(data) // 2])
    write_zip('zip-not-workbook.xlsx', [('readme.txt', 'just a zip\n')])
    # The sheet's shared string index points past the table.
    standard_package('bad-string-index.xlsx',
                     sheet_xml('<row r="1"><c r="A1" t="s"><v>5</v></c></row>'),
                     ['<si><t>only</t></si>'])
    # The sheet part stops in the middle of its cells.
    sheet = sheet_xml('<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>')
    standard_package('cut-sheet-part.xlsx', sheet[:sheet.index('<row r="2">') + 20])


# --------------------------------------------------------------------------
# OLE2 compound file

ENDOFCHAIN = 0xFFFFFFFE
FREESECT = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


def cfb(streams):
    """An OLE2 compound file (version 3, 512-byte sectors) holding the given
    streams at its root. Streams shorter than 4096 bytes are padded to it, so
    that no mini stream is needed."""
    ss = 512
    names = sorted(streams, key=lambda n: (len(n), n.upper()))
    data = {n: streams[n] + b'\0' * max(0, 4096 - len(streams[n])) for n in names}
    sectors = []   # sector payloads
    fat = []
    starts = {}
    for n in names:
        d = data[n]
        count = (len(d) + ss - 1) // ss
        starts[n] = len(sectors)
        for i in range(count):
            sectors.append(d[i * ss:(i + 1) * ss].ljust(ss, b'\0'))
            fat.append(len(sectors) if i + 1 < count else ENDOFCHAIN)
    # Directory: root, then the streams as a sorted chain of right siblings.
    def entry(name, kind, child, right, start, size):
        raw = name.encode('utf-16-le') + b'\0\0'
        return (raw.ljust(64, b'\0') + struct.pack('<HBB', len(raw), kind, 1) +
                struct.pack('<III', NOSTREAM, right, child) + b'\0' * 16 + b'\0' * 4 +
                b'\0' * 16 + struct.pack('<III', start, size, 0))
    entries = [entry('Root Entry', 5, 1 if names else NOSTREAM, NOSTREAM, ENDOFCHAIN, 0)]
    for i, n in enumerate(names):
        right = i + 2 if i + 1 < len(names) else NOSTREAM
        entries.append(entry(n, 2, NOSTREAM, right, starts[n], len(data[n])))
    while len(entries) % 4:
        entries.append(b'\0' * 64 + struct.pack('<HBB', 0, 0, 0) +
                       struct.pack('<III', NOSTREAM, NOSTREAM, NOSTREAM) + b'\0' * 48)
    dir_start = len(sectors)
    dir_count = len(entries) // 4
    for i in range(dir_count):
        sectors.append(b''.join(entries[i * 4:(i + 1) * 4]))
        fat.append(len(sectors) if i + 1 < dir_count else ENDOFCHAIN)
    # FAT sectors describe themselves too.
    nfat = 1
    while (len(sectors) + nfat) > nfat * (ss // 4):
        nfat += 1
    fat_start = len(sectors)
    fat += [FATSECT] * nfat
    fat += [FREESECT] * (nfat * (ss // 4) - len(fat))
    for i in range(nfat):
        sectors.append(struct.pack('<128I', *fat[i * 128:(i + 1) * 128]))
    difat = list(range(fat_start, fat_start + nfat)) + [FREESECT] * (109 - nfat)
    header = (b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16 +
              struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6 +
              struct.pack('<IIIIIIIII', 0, nfat, dir_start, 0, 4096, ENDOFCHAIN, 0,
                          ENDOFCHAIN, 0) +
              struct.pack('<109I', *difat))
    return header + b''.join(sectors)


# --------------------------------------------------------------------------
# BIFF

def rec(kind, payload=b''):
    return struct.pack('<HH', kind, len(payload)) + payload


def bof8(kind):
    return rec(0x0809, struct.pack('<HHHHII', 0x0600, kind, 0x0DBB, 0x07CC, 0, 0x06))


def bof5(kind):
    return rec(0x0809, struct.pack('<HHHH', 0x0500, kind, 0x0DBB, 0x07CC))


EOF_REC = rec(0x000A)


def unicode_string(text, length_bytes=2):
    """XLUnicodeString: compressed when every character fits in 8 bits."""
    wide = any(ord(c) > 0xFF for c in text)
    head = struct.pack('<H' if length_bytes == 2 else '<B', len(text)) + bytes([1 if wide else 0])
    return head + (text.encode('utf-16-le') if wide else text.encode('latin-1'))


def sst_records(strings, limit):
    """The SST record and its CONTINUE records, each at most `limit` bytes of
    data. `strings` holds (text, runs, phonetic bytes). Character runs that go
    on in a CONTINUE record start there with a fresh option byte; each run of
    characters is written compressed when it can be, so a string can switch
    between 8-bit and 16-bit characters at a record boundary."""
    records = []
    cur = bytearray(struct.pack('<II', len(strings), len(strings)))

    def flush():
        nonlocal cur
        records.append(bytes(cur))
        cur = bytearray()

    def put_plain(blob):
        # Data that may cross records without any marker.
        for b in blob:
            if len(cur) >= limit:
                flush()
            cur.append(b)

    for text, runs, phonetic in strings:
        flags = 0
        first_wide = bool(text) and ord(text[0]) > 0xFF
        if first_wide:
            flags |= 1
        if runs:
            flags |= 8
        if phonetic:
            flags |= 4
        head = struct.pack('<HB', len(text), flags)
        if runs:
            head += struct.pack('<H', len(runs))
        if phonetic:
            head += struct.pack('<I', len(phonetic))
        if len(cur) + len(head) + 2 > limit:  # never split a header
            flush()
        cur += head
        i = 0
        wide = first_wide
        first = True
        while i < len(text):
            if not first:
                flush()
                wide = ord(text[i]) > 0xFF
                cur.append(1 if wide else 0)
            first = False
            size = 2 if wide else 1
            while i < len(text) and len(cur) + size <= limit:
                if not wide and ord(text[i]) > 0xFF:
                    break  # the rest goes on as 16-bit characters
                cur += text[i].encode('utf-16-le') if wide else text[i].encode('latin-1')
                i += 1
        put_plain(b''.join(struct.pack('<HH', a, b) for a, b in runs))
        put_plain(phonetic)
    flush()
    return rec(0x00FC, records[0]) + b''.join(rec(0x003C, r) for r in records[1:])


def workbook_stream(globals_records, sheets, bof, bound_sheet):
    """Globals, then one substream per sheet; BOUNDSHEET offsets filled in.
    `sheets` holds (name, type, records)."""
    def build(offsets):
        out = bof(0x0005) + globals_records
        for (name, kind, _), offset in zip(sheets, offsets):
            out += bound_sheet(name, kind, offset)
        return out + EOF_REC
    offsets = [0] * len(sheets)
    head = build(offsets)
    pos = len(head)
    for i, (_, _, body) in enumerate(sheets):
        offsets[i] = pos
        pos += len(body)
    return build(offsets) + b''.join(body for _, _, body in sheets)


def boundsheet8(name, kind, offset):
    return rec(0x0085, struct.pack('<IBB', offset, 0, kind) + unicode_string(name, 1))


def boundsheet5(name, kind, offset):
    raw = name.encode('gbk')
    return rec(0x0085, struct.pack('<IBBB', offset, 0, kind, len(raw)) + raw)


def cell(row, col, xf=15):
    return struct.pack('<HHH', row, col, xf)


def rk_int(v):
    return ((v << 2) | 2) & 0xFFFFFFFF


def rk_cents(v):
    return ((v << 2) | 3) & 0xFFFFFFFF


def rk_float(x):
    bits = struct.unpack('<Q', struct.pack('<d', x))[0]
    assert bits & 0xFFFFFFFF == 0
    return bits >> 32


def formula(row, col, result, tokens):
    return rec(0x0006, cell(row, col) + result + struct.pack('<HIH', 0, 0, len(tokens)) + tokens)


def result_number(x):
    return struct.pack('<d', x)


def result_special(kind, value=0):
    return struct.pack('<BBBBHH', kind, 0, value, 0, 0, 0xFFFF)


def ptg_int(v):
    return struct.pack('<BH', 0x1E, v)


def ptg_str8(text):
    return b'\x17' + unicode_string(text, 1)


def chart_substream():
    return bof8(0x0020) + EOF_REC


SST8 = [
    ('品名', [], b''),
    ('Rich text', [(0, 0), (5, 1)], b''),
    ('東京', [], b'\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a'),  # phonetic block skipped
    ('abcdefghij中文后缀', [], b''),     # 8-bit characters, then 16-bit ones
    ('税收分类编码xyzxyzxyz', [], b''),  # 16-bit characters, then 8-bit ones
    ('', [], b''),
    ('last string ends the table', [(0, 0), (4, 1), (11, 0)], b''),
]


def make_biff8_types_xls():
    sheet = bytearray(bof8(0x0010))
    # DIMENSION claims the whole grid; only the records say what is there.
    sheet += rec(0x0200, struct.pack('<IIHHH', 0, 65536, 0, 256, 0))
    sheet += rec(0x00FD, cell(0, 0) + struct.pack('<I', 0))   # A1 LABELSST 品名
    sheet += rec(0x00FD, cell(0, 1) + struct.pack('<I', 1))   # B1 rich
    sheet += rec(0x00FD, cell(0, 2) + struct.pack('<I', 2))   # C1 phonetic
    sheet += rec(0x00FD, cell(0, 3) + struct.pack('<I', 3))   # D1 8 then 16 bit
    sheet += rec(0x00FD, cell(0, 4) + struct.pack('<I', 4))   # E1 16 then 8 bit
    sheet += rec(0x00FD, cell(0, 5) + struct.pack('<I', 5))   # F1 empty string
    sheet += rec(0x00FD, cell(0, 6) + struct.pack('<I', 6))   # G1
    sheet += rec(0x0204, cell(0, 7) + unicode_string('标签Label'))   # H1 LABEL
    sheet += rec(0x0203, cell(1, 0) + struct.pack('<d', 1234.567))   # A2 NUMBER
    sheet += rec(0x027E, cell(1, 1) + struct.pack('<I', rk_cents(13)))   # B2 RK 0.13
    sheet += rec(0x027E, cell(1, 2) + struct.pack('<I', rk_int(-7)))     # C2 RK -7
    sheet += rec(0x027E, cell(1, 3) + struct.pack('<I', rk_float(2.5)))  # D2 RK 2.5
    sheet += rec(0x0203, cell(1, 4) + struct.pack('<d', 1050201000000000000.0))  # E2
    # A3:D3 MULRK: 1, 12.34, 1000000, 0.5
    mulrk = struct.pack('<HH', 2, 0)
    for v in (rk_int(1), rk_cents(1234), rk_int(1000000), rk_float(0.5)):
        mulrk += struct.pack('<HI', 15, v)
    sheet += rec(0x00BD, mulrk + struct.pack('<H', 3))
    sheet += rec(0x0205, cell(3, 0) + bytes([1, 0]))     # A4 TRUE
    sheet += rec(0x0205, cell(3, 1) + bytes([0x07, 1]))  # B4 #DIV/0!
    sheet += rec(0x0205, cell(3, 2) + bytes([0x2A, 1]))  # C4 #N/A
    # Row 5: formulas with their cached results.
    sheet += formula(4, 0, result_number(3.0), ptg_int(1) + ptg_int(2) + b'\x03')      # =1+2
    sheet += formula(4, 1, result_special(0), ptg_str8('公式') + ptg_str8('文本') + b'\x08')
    sheet += rec(0x04BC, struct.pack('<HHBB', 4, 4, 1, 1) + b'\0' * 4)  # a SHRFMLA in between
    sheet += rec(0x0207, unicode_string('公式文本'))                    # B5's text
    sheet += formula(4, 2, result_special(1, 1), b'\x1D\x01')           # =TRUE
    sheet += formula(4, 3, result_special(2, 0x07), ptg_int(1) + ptg_int(0) + b'\x06')  # =1/0
    sheet += formula(4, 4, result_special(3), ptg_str8(''))             # ="" : empty text
    long_text = 'x' * 30 + '长文本' * 10
    sheet += formula(4, 5, result_special(0), ptg_str8('x'))
    # A formula result longer than its STRING record: it goes on in two
    # CONTINUE records, first as 8-bit characters, then as 16-bit ones.
    sheet += rec(0x0207, struct.pack('<HB', len(long_text), 0) + long_text[:17].encode('latin-1'))
    sheet += rec(0x003C, b'\x00' + long_text[17:30].encode('latin-1'))
    sheet += rec(0x003C, b'\x01' + long_text[30:].encode('utf-16-le'))
    # A string formula whose STRING record never comes: empty text.
    sheet += formula(4, 6, result_special(0), ptg_str8('y'))
    # Row 7: only formatting, reaching column J.
    sheet += rec(0x0201, cell(6, 0))
    sheet += rec(0x00BE, struct.pack('<HH', 6, 2) + struct.pack('<H', 15) * 8 + struct.pack('<H', 9))
    sheet += chart_substream()  # an embedded chart inside the sheet
    sheet += EOF_REC
    # The first BOUNDSHEET is a chart sheet, which the first worksheet skips.
    globals_records = (rec(0x0042, struct.pack('<H', 1200)) +
                       sst_records(SST8, 40))
    stream = workbook_stream(globals_records,
                             [('图表', 2, chart_substream()), ('清单', 0, bytes(sheet))],
                             bof8, boundsheet8)
    with open(os.path.join(HERE, 'biff8-types.xls'), 'wb') as f:
        f.write(cfb({'Workbook': stream}))
    return stream


def make_biff8_fallback_xls():
    # Plain cells in A1:C3 for LibreOffice to convert.
    sst = [('品名', [], b''), ('税率', [], b''), ('金额', [], b'')]
    sheet = bof8(0x0010)
    sheet += rec(0x0200, struct.pack('<IIHHH', 0, 3, 0, 3, 0))
    for c in range(3):
        sheet += rec(0x00FD, cell(0, c) + struct.pack('<I', c))
    sheet += rec(0x0203, cell(1, 0) + struct.pack('<d', 1234.567))
    sheet += rec(0x027E, cell(1, 1) + struct.pack('<I', rk_cents(13)))
    sheet += formula(1, 2, result_number(3.0), ptg_int(1) + ptg_int(2) + b'\x03')
    sheet += rec(0x0204, cell(2, 0) + unicode_string('第三行'))
    sheet += EOF_REC
    stream = workbook_stream(rec(0x0042, struct.pack('<H', 1200)) + sst_records(sst, 8224),
                             [('Sheet1', 0, sheet)], bof8, boundsheet8)
    with open(os.path.join(HERE, 'biff8-plain.xls'), 'wb') as f:
        f.write(cfb({'Workbook': stream}))


def make_biff5_gbk_xls():
    def label(row, col, text):
        raw = text.encode('gbk')
        return rec(0x0204, cell(row, col) + struct.pack('<H', len(raw)) + raw)
    sheet = bof5(0x0010)
    sheet += label(0, 0, '货物名称')
    sheet += label(0, 1, 'Spec')
    sheet += rec(0x0203, cell(1, 0) + struct.pack('<d', 0.13))
    sheet += rec(0x027E, cell(1, 1) + struct.pack('<I', rk_int(100)))
    sheet += formula(1, 2, result_special(0), b'\x17\x02ab')  # ="ab" (BIFF5 ptgStr)
    raw = '计算结果'.encode('gbk')
    sheet += rec(0x0207, struct.pack('<H', len(raw)) + raw)
    sheet += EOF_REC
    stream = workbook_stream(rec(0x0042, struct.pack('<H', 936)),
                             [('清单', 0, sheet)], bof5, boundsheet5)
    with open(os.path.join(HERE, 'biff5-gbk.xls'), 'wb') as f:
        f.write(cfb({'Book': stream}))


def fix_offsets(stream, shift):
    """Moves the BOUNDSHEET offsets of a stream into which `shift` bytes were
    inserted before the sheets."""
    out = bytearray(stream)
    pos = 0
    while pos + 4 <= len(out):
        kind, length = struct.unpack_from('<HH', out, pos)
        if kind == 0x0085:
            offset = struct.unpack_from('<I', out, pos + 4)[0]
            struct.pack_into('<I', out, pos + 4, offset + shift)
        if kind == 0x000A:
            break
        pos += 4 + length
    return bytes(out)


def make_damaged_xls(types_stream):
    # FILEPASS right after the BOF: the rest is encrypted.
    filepass = rec(0x002F, struct.pack('<HHH', 1, 1, 1) + b'\x11' * 48)
    locked = types_stream[:20] + filepass + types_stream[20:]
    with open(os.path.join(HERE, 'biff8-filepass.xls'), 'wb') as f:
        f.write(cfb({'Workbook': fix_offsets(locked, len(filepass))}))
    # The compound file itself cut short.
    whole = open(os.path.join(HERE, 'biff8-types.xls'), 'rb').read()
    with open(os.path.join(HERE, 'truncated.xls'), 'wb') as f:
        f.write(whole[:len(whole) * 2 // 3])
    # An intact compound file whose workbook stream ends inside a record. A
    # record of no meaning makes the stream long enough to need no padding,
    # so the stream really ends there.
    filler = rec(0x00E2, b'\0' * 4200)
    cut = types_stream[:20] + filler + types_stream[20:len(types_stream) - 30]
    cut = fix_offsets(cut, len(filler))
    with open(os.path.join(HERE, 'cut-record.xls'), 'wb') as f:
        f.write(cfb({'Workbook': cut + struct.pack('<HH', 0x0203, 200) + b'\x01' * 10}))
    # An encrypted Office Open XML package as Office writes it.
    with open(os.path.join(HERE, 'encrypted-package.xlsx'), 'wb') as f:
        f.write(cfb({'EncryptionInfo': b'\x04\x00\x04\x00\x40\x00\x00\x00' + b'\x00' * 64,
                     'EncryptedPackage': b'\x10\x00\x00\x00\x00\x00\x00\x00' + b'\xAB' * 64}))
    # A BOOLERR record with an error code Excel does not have.
    sheet = bof8(0x0010) + rec(0x0205, cell(0, 0) + bytes([0x99, 1])) + EOF_REC
    stream = workbook_stream(b'', [('Sheet1', 0, sheet)], bof8, boundsheet8)
    with open(os.path.join(HERE, 'bad-error-code.xls'), 'wb') as f:
        f.write(cfb({'Workbook': stream}))
    # A compound file that is a document of another kind.
    with open(os.path.join(HERE, 'word-document.xls'), 'wb') as f:
        f.write(cfb({'WordDocument': b'\xEC\xA5' + b'\x00' * 100}))
    with open(os.path.join(HERE, 'text-file.xls'), 'wb') as f:
        f.write('品名\t金额\n螺丝\t12.5\n'.encode('gbk'))
    # An Excel 4.0 worksheet: a bare BIFF4 stream.
    with open(os.path.join(HERE, 'excel4.xls'), 'wb') as f:
        f.write(rec(0x0409, struct.pack('<HHH', 0, 0x10, 0)) + rec(0x000A))


def main():
    make_cell_types_xlsx()
    make_no_references_xlsx()
    make_out_of_order_xlsx()
    make_giant_dimension_xlsx()
    make_backslash_names_xlsx()
    make_sheet_order_xlsx()
    make_fallback_xlsx()
    make_damaged_zips()
    stream = make_biff8_types_xls()
    make_biff8_fallback_xls()
    make_biff5_gbk_xls()
    make_damaged_xls(stream)


if __name__ == '__main__':
    main()
