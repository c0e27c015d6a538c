#!/usr/bin/env python3
"""Writes the small customer files used by tests/customers.

The files are GBK text as the invoicing software exports its customers; run
this script again after changing a case here: python3 make_fixtures.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

HEADER = '{客户编码}[分隔符]"~~"'
COMMENT1 = '// 每行格式 :'
COMMENT2 = '// 编码~~名称~~简码~~税号~~地址电话~~银行账号~~邮件地址~~备注~~身份证校验'


def write(name, lines, encoding='gbk', newline='\r\n'):
    text = newline.join(lines) + newline
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(text.encode(encoding))


# A file as the software writes it: CRLF, nine fields, a quoted name holding
# the separator, a name with blanks around it, and a blank line at the end.
write('typical_export.txt', [
    HEADER, COMMENT1, COMMENT2,
    '01~~北京某某科技有限公司~~BJMM~~91110108MA00000001~~北京市海淀区中关村大街1号 010-12345678'
    '~~工商银行中关村支行 0200000000000000001~~buy@example.com~~老客户~~N',
    '02~~ 上海某某贸易有限公司 ~~SHMM~~ 91310000MA00000002 ~~上海市浦东新区 021-87654321'
    '~~建设银行 3100000000000000002~~~~~~N',
    '03~~"深圳~~某某商行"~~SZMM~~~~~~~~~~~~',
    '',
])
# The same customers exported by a program that writes UTF-8: no marker found.
write('typical_export_utf8.txt', [HEADER, COMMENT1, COMMENT2, '01~~某公司~~MGS'], 'utf-8')
# The marker, but no separator between double quotes.
write('marker_without_quotes.txt', ['{客户编码}[分隔符]~~', COMMENT1, COMMENT2, '01~~某公司'])
