#pragma once

#include <QFile>
#include <QStringList>
#include <QtTest>

#include "base/Codec.h"
#include "goods/GoodsFile.h"
#include "store/Database.h"
#include "store/Schema.h"

namespace tolvane::test {

// Writes `text` as GBK; the test fails on a character GBK cannot hold.
inline bool WriteGbk(const QString& path, const QString& text) {
  const GbkResult gbk = EncodeGbk(text);
  if (gbk.bad_position) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(gbk.bytes) == gbk.bytes.size();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// A row as text: the values up to the last non-NULL column joined by '|', a
// NULL before that shown as "∅". "001|螺丝" means BM and MC set, the rest NULL.
inline QString RowText(Statement& s, int first_column, int count) {
  int last = -1;
  for (int c = 0; c < count; ++c) {
    if (!s.IsNull(first_column + c)) last = c;
  }
  QStringList values;
  for (int c = 0; c <= last; ++c) {
    values << (s.IsNull(first_column + c) ? QStringLiteral("∅") : s.Text(first_column + c));
  }
  return values.join(u'|');
}

inline QString GoodsColumnList() {
  QStringList columns;
  for (int i = 0; i < kGoodsFieldCount; ++i) columns << GoodsColumnName(i);
  return columns.join(u',');
}

// The rows of a goods table (ls_qyspbm or qyspbm) in storage order.
inline QStringList GoodsRows(Connection& c, const QString& table) {
  Statement s =
      c.Prepare(QStringLiteral("select %1 from %2 order by rowid").arg(GoodsColumnList(), table));
  QStringList rows;
  while (s.Step()) rows << RowText(s, 0, kGoodsFieldCount);
  return rows;
}

// Inserts library or staging rows given as "BM|MC|JM|SPSM|SL|...", "∅" for NULL;
// the columns after the given ones stay NULL.
inline void InsertGoods(Connection& c, const QString& table, const QStringList& rows) {
  for (const QString& row : rows) {
    const QStringList values = row.split(u'|');
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (int i = 0; i < values.size(); ++i) {
      columns << GoodsColumnName(i);
      marks << QStringLiteral("?");
      bound << (values.at(i) == QStringLiteral("∅") ? QVariant() : QVariant(values.at(i)));
    }
    c.Exec(QStringLiteral("insert into %1(%2) values(%3)")
               .arg(table, columns.join(u','), marks.join(u',')),
           bound);
  }
}

inline int CountRows(Connection& c, const QString& table) {
  return c.QueryText(QStringLiteral("select count(*) from ") + table).value_or(QString()).toInt();
}

}  // namespace tolvane::test
