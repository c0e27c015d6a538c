/*
 * Builds the catalogue database from CSV files. Each file is read whole as UTF-8 with any
 * byte-order mark dropped, then split into records by RFC 4180 quoting rules. The header is
 * checked and each row is inserted into a freshly created table. BuildTables removes the old
 * database only once the codes CSV has proved readable, fills every table inside one transaction
 * and adds the SPBM indexes after the commit. The two BuildCatalogue entry points differ only in
 * whether errors name the file and in which counts they return.
 */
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
  // record_line keeps the line where the record began, so an error in a quoted field spanning
  // lines points at the record's first line while `line` runs on.
  record_line = line;
  QString field;
  bool quoted = false;
  bool was_quoted = false;
  while (pos < text.size()) {
    const QChar c = text.at(pos);
    if (quoted) {
      if (c == u'"') {
        // A doubled quote inside quotes is one literal quote: "a""b" gives a"b.
        if (pos + 1 < text.size() && text.at(pos + 1) == u'"') {
          field += u'"';
          pos += 2;
          continue;
        }
        quoted = false;
        ++pos;
        continue;
      }
      // A line end inside quotes stays in the field but still advances the line count.
      if (c == u'\n') ++line;
      field += c;
      ++pos;
      continue;
    }
    if (c == u'"') {
      // A quote opens a field only at its very start; ab"c, or a second quote after a closed one,
      // is refused.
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
      // CRLF is consumed as one line end, so Windows files do not give blank records.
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
  // Text ending without a line end closes its last record here; text ending with one makes the
  // next call return false at the size check.
  if (quoted) throw Error(QStringLiteral("line %1: unterminated quote").arg(record_line));
  fields << field;
  return true;
}

QString ReadCsvText(const QString& csv_path) {
  QFile file(csv_path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(QStringLiteral("cannot read %1: %2").arg(csv_path, file.errorString()));
  }
  QByteArray bytes = file.readAll();
  // Without this the first header field would carry the mark and never equal SPBM.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  return QString::fromUtf8(bytes);
}

// Copies one CSV into `table`, whose columns are the CSV's header in order.
// The column named SL is a rate: empty becomes NULL, anything else must be a
// finite number. Returns the row count.
int ImportCsv(Connection& db, const QString& csv_path, const QString& table,
              const QStringList& expected) {
  const QString text = ReadCsvText(csv_path);
  qsizetype pos = 0;
  int line = 1;
  int record_line = 1;
  QStringList fields;
  // The header must match the expected columns exactly and in order; an empty file fails here too.
  if (!NextRecord(text, pos, line, fields, record_line) || fields != expected) {
    throw Error(QStringLiteral("line 1: the header must be %1").arg(expected.join(u',')));
  }
  // The column position is looked up by name, so a column list without SL gives -1 and its values
  // are inserted as read.
  const int rate_column = int(expected.indexOf(QStringLiteral("SL")));
  QStringList marks;
  for (int i = 0; i < expected.size(); ++i) marks << QStringLiteral("?");
  Statement insert =
      db.Prepare(QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(table, marks.join(u',')));
  int rows = 0;
  while (NextRecord(text, pos, line, fields, record_line)) {
    // An empty line splits into one empty field and is skipped rather than counted as a short row.
    if (fields.size() == 1 && fields.at(0).isEmpty()) continue;  // blank line
    if (fields.size() != expected.size()) {
      throw Error(QStringLiteral("line %1: %2 fields, expected %3")
                      .arg(record_line)
                      .arg(fields.size())
                      .arg(expected.size()));
    }
    // SPBM is the first column of every list passed in here, so a row without a code is refused.
    if (fields.at(0).isEmpty()) throw Error(QStringLiteral("line %1: empty SPBM").arg(record_line));
    QVariantList values;
    for (int i = 0; i < fields.size(); ++i) values << fields.at(i);
    if (rate_column >= 0) {
      const QString& rate_text = fields.at(rate_column);
      if (rate_text.isEmpty()) {
        values[rate_column] = QVariant();
      } else {
        bool ok = false;
        const double rate = rate_text.toDouble(&ok);
        // "nan" or "inf" would pass toDouble and then be stored as text, which
        // compares greater than any number and so passes SL>0.
        if (!ok || !std::isfinite(rate))
          throw Error(
              QStringLiteral("line %1: SL '%2' is no number").arg(record_line).arg(rate_text));
        values[rate_column] = rate;
      }
    }
    insert.Bind(values);  // SL's REAL affinity stores the bound text as a number
    insert.Run();
    ++rows;
  }
  return rows;
}

const QStringList& CodeColumns() {
  // Same order as kCreateCodeTable, since the INSERT binds by position.
  static const QStringList columns = {"SPBM", "SPMC", "SL", "JC", "SM", "HZX", "BBH", "GJZ"};
  return columns;
}

const char* const kCreateCodeTable =
    "CREATE TABLE %1(SPBM TEXT, SPMC TEXT, SL REAL, JC TEXT, SM TEXT, HZX TEXT, BBH TEXT, "
    "GJZ TEXT)";

// ImportCsv that names the file in its errors, when asked to.
int ImportNamedCsv(Connection& db, const QString& csv_path, const QString& table,
                   const QStringList& expected, bool name_the_file) {
  try {
    return ImportCsv(db, csv_path, table, expected);
  } catch (const DbError&) {
    throw;
  } catch (const Error& e) {
    if (!name_the_file) throw;
    throw Error(csv_path + QStringLiteral(": ") + e.Message());
  }
}

CatalogueCounts BuildTables(const CatalogueSources& sources, const QString& database_path,
                            bool name_the_file) {
  // Read the first file before anything is removed, so a wrong path keeps an old build.
  ReadCsvText(sources.codes);
  QFile::remove(database_path);
  Connection db(database_path);
  CatalogueCounts counts;
  // All tables are created and filled under this one transaction, committed only after every CSV
  // has been imported.
  Transaction transaction(db);
  db.Exec(QString::fromLatin1(kCreateCodeTable).arg(QStringLiteral("ssflbm")));
  counts.codes =
      ImportNamedCsv(db, sources.codes, QStringLiteral("ssflbm"), CodeColumns(), name_the_file);
  const QString codes_2026 = QLatin1String(kCodes2026Table);
  const QString multirate = QLatin1String(kMultirateTable);
  if (!sources.codes_2026.isEmpty()) {
    db.Exec(QString::fromLatin1(kCreateCodeTable).arg(codes_2026));
    counts.codes_2026 =
        ImportNamedCsv(db, sources.codes_2026, codes_2026, CodeColumns(), name_the_file);
  }
  if (!sources.multirate.isEmpty()) {
    db.Exec(QStringLiteral("CREATE TABLE %1(SPBM TEXT, SPMC TEXT, SL REAL, SL_SOURCE TEXT)")
                .arg(multirate));
    counts.multirate = ImportNamedCsv(db, sources.multirate, multirate,
                                      {"SPBM", "SPMC", "SL", "SL_SOURCE"}, name_the_file);
  }
  transaction.Commit();
  // The indexes are built after the commit, once over the filled tables, rather than kept up row
  // by row.
  db.Exec(QStringLiteral("CREATE INDEX idx_ssflbm_spbm ON ssflbm(SPBM)"));
  if (!sources.codes_2026.isEmpty()) {
    db.Exec(QStringLiteral("CREATE INDEX idx_%1_spbm ON %1(SPBM)").arg(codes_2026));
  }
  if (!sources.multirate.isEmpty()) {
    db.Exec(QStringLiteral("CREATE INDEX idx_%1_spbm ON %1(SPBM)").arg(multirate));
  }
  return counts;
}

}  // namespace

int BuildCatalogue(const QString& csv_path, const QString& database_path) {
  CatalogueSources sources;
  sources.codes = csv_path;
  // Only ssflbm is built, its errors carry no file name, and only its row count is returned.
  return BuildTables(sources, database_path, false).codes;
}

CatalogueCounts BuildCatalogue(const CatalogueSources& sources, const QString& database_path) {
  return BuildTables(sources, database_path, true);
}

}  // namespace tolvane
