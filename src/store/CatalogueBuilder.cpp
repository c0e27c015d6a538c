#include "store/CatalogueBuilder.h"

#include <QFile>
#include <QStringList>
#include <cmath>

#include "store/Database.h"

namespace tolvane {

namespace {

// Splits one CSV record that may span several physical lines.
bool NextRecord(const QString& text, qsizetype& pos, int& line, QStringList& fields,
                int& record_line) {
  fields.clear();
  if (pos >= text.size()) return false;
  record_line = line;
  QString field;
  bool quoted = false;
  bool was_quoted = false;
  while (pos < text.size()) {
    const QChar c = text.at(pos);
    if (quoted) {
      if (c == u'"') {
        if (pos + 1 < text.size() && text.at(pos + 1) == u'"') {
          field += u'"';
          pos += 2;
          continue;
        }
        quoted = false;
        ++pos;
        continue;
      }
      if (c == u'\n') ++line;
      field += c;
      ++pos;
      continue;
    }
    if (c == u'"') {
      if (!field.isEmpty() || was_quoted) {
        throw Error(QStringLiteral("line %1: stray quote").arg(record_line));
      }
      quoted = was_quoted = true;
      ++pos;
    } else if (c == u',') {
      fields << field;
      field.clear();
      was_quoted = false;
      ++pos;
    } else if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && pos + 1 < text.size() && text.at(pos + 1) == u'\n') ++pos;
      ++pos;
      ++line;
      fields << field;
      return true;
    } else {
      if (was_quoted)
        throw Error(QStringLiteral("line %1: text after a closing quote").arg(record_line));
      field += c;
      ++pos;
    }
  }
  if (quoted) throw Error(QStringLiteral("line %1: unterminated quote").arg(record_line));
  fields << field;
  return true;
}

}  // namespace

int BuildCatalogue(const QString& csv_path, const QString& database_path) {
  QFile file(csv_path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(QStringLiteral("cannot read %1: %2").arg(csv_path, file.errorString()));
  }
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  const QString text = QString::fromUtf8(bytes);
  qsizetype pos = 0;
  int line = 1;
  int record_line = 1;
  QStringList fields;
  const QStringList expected = {"SPBM", "SPMC", "SL", "JC", "SM", "HZX", "BBH", "GJZ"};
  if (!NextRecord(text, pos, line, fields, record_line) || fields != expected) {
    throw Error(QStringLiteral("line 1: the header must be %1").arg(expected.join(u',')));
  }

  QFile::remove(database_path);
  Connection db(database_path);
  db.Exec(QStringLiteral(
      "CREATE TABLE ssflbm(SPBM TEXT, SPMC TEXT, SL REAL, JC TEXT, SM TEXT, HZX TEXT, BBH TEXT, "
      "GJZ TEXT)"));
  Transaction transaction(db);
  Statement insert = db.Prepare(QStringLiteral("INSERT INTO ssflbm VALUES(?,?,?,?,?,?,?,?)"));
  int rows = 0;
  while (NextRecord(text, pos, line, fields, record_line)) {
    if (fields.size() == 1 && fields.at(0).isEmpty()) continue;  // blank line
    if (fields.size() != expected.size()) {
      throw Error(QStringLiteral("line %1: %2 fields, expected %3")
                      .arg(record_line)
                      .arg(fields.size())
                      .arg(expected.size()));
    }
    if (fields.at(0).isEmpty()) throw Error(QStringLiteral("line %1: empty SPBM").arg(record_line));
    QVariantList values;
    for (int i = 0; i < fields.size(); ++i) values << fields.at(i);
    if (fields.at(2).isEmpty()) {
      values[2] = QVariant();
    } else {
      bool ok = false;
      const double rate = fields.at(2).toDouble(&ok);
      // "nan" or "inf" would pass toDouble and then be stored as text, which
      // compares greater than any number and so passes SL>0.
      if (!ok || !std::isfinite(rate))
        throw Error(
            QStringLiteral("line %1: SL '%2' is no number").arg(record_line).arg(fields.at(2)));
      values[2] = rate;
    }
    insert.Bind(values);  // SL's REAL affinity stores the bound text as a number
    insert.Run();
    ++rows;
  }
  transaction.Commit();
  db.Exec(QStringLiteral("CREATE INDEX idx_ssflbm_spbm ON ssflbm(SPBM)"));
  return rows;
}

}  // namespace tolvane
