#pragma once

// End-to-end support for the tests that run the real tolvane-cli on
// workbooks they write themselves (the tests that include this link
// libxlsxwriter).
#include <xlsxwriter.h>

#include <QFile>
#include <QTest>

#include "common/RunCli.h"
#include "common/TestHome.h"

namespace tolvane::test {

// The template's header row, A to M.
inline const QStringList kTemplateHeader = {
    "商品名称",   "规格型号",     "计量单位",        "数量",       "单价",
    "金额",       "税率",         "税收分类编码",    "企业自编码", "是否使用优惠政策",
    "零税率标识", "优惠政策说明", "差额税计算扣除额"};

// Writes the header and `rows`: "#" marks a number cell, "" no cell.
inline void WriteWorkbook(const QString& path, const QList<QStringList>& rows) {
  lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
  QVERIFY(book);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  QList<QStringList> all = {kTemplateHeader};
  all += rows;
  for (int r = 0; r < int(all.size()); ++r) {
    for (int c = 0; c < int(all[r].size()); ++c) {
      const QString& cell = all[r][c];
      if (cell.isEmpty()) continue;
      if (cell.startsWith(u'#')) {
        worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.mid(1).toDouble(), nullptr);
      } else {
        worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.toUtf8().constData(),
                               nullptr);
      }
    }
  }
  QCOMPARE(int(workbook_close(book)), int(LXW_NO_ERROR));
}

}  // namespace tolvane::test
