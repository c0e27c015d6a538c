#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include "saleslist/SalesList.h"
#include "saleslist/workbook/Workbook.h"

namespace tolvane::test {

// The template's header row, A to M.
inline QStringList TemplateHeader() {
  return {QStringLiteral("商品名称"),
          QStringLiteral("规格型号"),
          QStringLiteral("计量单位"),
          QStringLiteral("数量"),
          QStringLiteral("单价"),
          QStringLiteral("金额"),
          QStringLiteral("税率"),
          QStringLiteral("税收分类编码"),
          QStringLiteral("企业自编码"),
          QStringLiteral("是否使用优惠政策"),
          QStringLiteral("零税率标识"),
          QStringLiteral("优惠政策说明"),
          QStringLiteral("差额税计算扣除额")};
}

// A sheet from rows of cell texts, the header first; an empty text leaves the
// cell absent. `extent_rows` > 0 widens the extent (rows that only carry formatting).
inline SheetData MakeSheet(const QList<QStringList>& rows, int extent_rows = 0) {
  SheetData sheet;
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < rows[r].size(); ++c) {
      if (!rows[r][c].isEmpty()) sheet.SetCell(r, c, rows[r][c]);
    }
  }
  if (extent_rows > sheet.RowCount()) sheet.SetExtent(extent_rows, sheet.ColumnCount());
  return sheet;
}

// Checks cells given as "line:field=text"; "<empty>" stands for an empty cell.
// An Amount is compared as its plain number text.
inline void CheckCells(const SalesList& list, const QStringList& cells) {
  for (const QString& expected : cells) {
    const qsizetype colon = expected.indexOf(u':');
    const qsizetype equals = expected.indexOf(u'=');
    const int line = expected.left(colon).toInt();
    const int field = expected.mid(colon + 1, equals - colon - 1).toInt();
    const QString want = expected.mid(equals + 1);
    QVERIFY2(line < list.LineCount(), qPrintable(expected));
    const QString got =
        list.IsEmptyCell(line, field) ? QStringLiteral("<empty>") : list.Text(line, field);
    QVERIFY2(got == want, qPrintable(expected + QStringLiteral(" but got ") + got));
  }
}

}  // namespace tolvane::test
