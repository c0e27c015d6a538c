#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "base/Error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tolvane {

// An error of the database engine. Its message names the file and says in
// Chinese what is wrong where the engine's text alone would not (a locked,
// damaged or unopenable file); the engine's own text follows in brackets.
class DbError : public Error {
 public:
  using Error::Error;
  DbError(const QString& message, int engine_code, const QString& engine_text)
      : Error(message), engine_code_(engine_code), engine_text_(engine_text) {}
  int EngineCode() const { return engine_code_; }  // SQLite's primary result code, or 0
  const QString& EngineText() const { return engine_text_; }

 private:
  int engine_code_ = 0;
  QString engine_text_;
};

// The message for the engine's failure `engine_code` on the database file
// `file` (a path or a file name; only the name is shown).
QString DescribeEngineError(int engine_code, const QString& engine_text, const QString& file);

// Throws DbError unless `path` is a database file that can be read: a missing
// file is reported as missing (and so never created by opening it), an empty
// one as damaged.
void RequireDatabaseFile(const QString& path);

class Statement;

// One SQLite connection. Opens its file on first use, auto-commit, with a
// busy timeout since two connections may reach the same file. Read-write
// connections create a missing file; read-only ones require it.
class Connection {
 public:
  enum class Access { kReadWrite, kReadOnly };

  Connection() = default;
  explicit Connection(QString path, Access access = Access::kReadWrite)
      : path_(std::move(path)), access_(access) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void SetPath(const QString& path);
  const QString& Path() const { return path_; }
  // Closes the connection when the access changes; it opens again on next use.
  void SetAccess(Access access);
  Access GetAccess() const { return access_; }
  bool IsOpen() const { return db_ != nullptr; }
  void Open();  // throws DbError

  // The busy timeout of connections opened from now on (5000 ms unless set);
  // tests shorten it so that a locked file fails quickly.
  static void SetDefaultBusyTimeout(int milliseconds);

  // Runs a statement that returns no rows, with bound values for its '?'.
  void Exec(const QString& sql, const QVariantList& values = {});
  // Runs a query and returns the first column of the first row, if any.
  std::optional<QString> QueryText(const QString& sql, const QVariantList& values = {});
  Statement Prepare(const QString& sql);

  sqlite3* Handle();  // opens when needed

 private:
  QString path_;
  Access access_ = Access::kReadWrite;
  sqlite3* db_ = nullptr;
};

// A prepared statement. Values go in as bound parameters, never as statement text.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds `values` to ?1..?n (a null QVariant binds NULL), resetting first.
  Statement& Bind(const QVariantList& values);
  Statement& BindText(int index, const QString& value);  // index from 1
  Statement& BindNull(int index);
  // Steps once: true when a row is ready, false when done. Throws DbError.
  bool Step();
  // Runs to completion (for statements without rows).
  void Run();
  void Reset();

  int ColumnCount() const;
  QString ColumnName(int column) const;
  int ColumnIndex(const QString& name) const;  // -1 when absent
  // Column as text; NULL gives empty text.
  QString Text(int column) const;
  QString Text(const QString& name) const;
  // Column as the engine's UTF-8 bytes, valid until the next Step or Reset;
  // NULL gives empty bytes. For scans that decode only the rows they keep.
  QByteArrayView Utf8(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

// A value between single quotes, a quote inside written twice. Only for the one
// place that must put a literal into statement text (ATTACH's file name).
QString QuoteValue(const QString& value);

}  // namespace tolvane
