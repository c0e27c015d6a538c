#!/usr/bin/env python3
"""Writes the small custom goods files used by tests/goods.

The files are GBK text as the invoicing software exports them; run this script
again after changing a case here: python3 make_fixtures.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

HEADER = '{商品编码}[分隔符]"~~"'
COMMENT1 = '// 每行格式 :'
COMMENT2 = ('// 编码~~名称~~简码~~商品税目~~税率~~规格型号~~计量单位~~单价~~含税价标志~~隐藏标志'
            '~~中外合作油气田~~税收分类编码~~是否享受优惠政策~~税收分类编码名称~~优惠政策类型'
            '~~零税率标识~~编码版本号')


def record(*fields):
    return '~~'.join(fields)


def write(name, lines, encoding='gbk', newline='\r\n', final_newline=True):
    text = newline.join(lines) + (newline if final_newline else '')
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(text.encode(encoding))


# A file as the software writes it: CRLF, 17 fields, a blank line at the end.
TYPICAL = [
    HEADER,
    COMMENT1,
    COMMENT2,
    record('001', '螺丝', 'LS', '', '0.13', 'M6', '个', '0.5', 'N', 'N', 'N',
           '1080414010000000000', 'N', '钢铁制紧固件', '', '', '32.0'),
    record('002', '内六角扳手', 'NLJBS', '', '0.13', '', '把', '12', 'Y', 'N', 'N',
           '1080404120000000000', 'N', '专用手工具', '', '', '32.0'),
    record('003', '"A4纸~~70g"', 'A4Z', '', '0.13', '500张/包', '包', '25', 'N', 'N', 'N',
           '1060102010000000000', 'N', '未涂布印刷书写用纸', '', '', '32.0'),
    record('004', '技术服务费', 'JSFWF', '', '0.06', '', '次', '', 'N', 'N', 'N',
           '3040105000000000000', 'N', '专业技术服务', '', '', '32.0'),
    '',
]
write('typical_export.txt', TYPICAL)

# The same goods saved as UTF-8: not the software's file, the marker does not decode.
write('typical_export_utf8.txt', TYPICAL, encoding='utf-8')

# UTF-16 with its byte order mark, as some editors save "Unicode" text.
with open(os.path.join(HERE, 'typical_export_utf16.txt'), 'wb') as f:
    f.write('\r\n'.join(TYPICAL).encode('utf-16'))

# A list export of another program: no marker in the first line.
write('no_marker.txt', ['编码,名称,税率', '001,螺丝,0.13', '002,垫片,0.13', '003,螺母,0.13'])

# The marker is there but no separator between quotes.
write('marker_without_quotes.txt', ['{商品编码}[分隔符]~~', COMMENT1, COMMENT2,
                                    record('001', '螺丝', 'LS')])

# LF only, no final line feed, a name with a single quote and GBK-only characters.
write('lf_no_final_newline.txt',
      [HEADER, COMMENT1, COMMENT2, record('101', "O'Brien 扳手", 'OB'),
       record('102', '镊子', 'NZ', '', '0.13')],
      newline='\n', final_newline=False)
