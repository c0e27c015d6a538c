/*
 * Wraps the SQLite C API in Connection, Statement and Transaction objects that throw DbError with
 * a Chinese message naming the file. A Connection opens its file lazily on first Handle, Prepare,
 * Exec or QueryText and applies the shared busy timeout when it opens. Prepare hands back a
 * Statement that owns the prepared handle and finalizes it on destruction or move-assignment. Exec
 * and QueryText prepare, bind every value as text or NULL, then step. A Transaction begins on
 * construction and rolls back in its destructor unless Commit succeeded.
 */
#include "store/Database.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <optional>

#include "base/SystemText.h"

namespace tolvane {

namespace {
// Shared by every connection and read only when one opens, so a change affects later opens, not
// connections already open.
int busy_timeout_ms = 5000;

QString FileOf(sqlite3* db) {
  const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
  return name ? QString::fromUtf8(name) : QString();
}

// A null handle means the open could not allocate one. The mask keeps the primary result code, so
// SQLITE_IOERR_READ (266) becomes SQLITE_IOERR (10) and matches the switch in DescribeEngineError.
[[noreturn]] void ThrowDb(sqlite3* db) {
  if (!db) throw DbError(QStringLiteral("out of memory"), SQLITE_NOMEM, QString());
  const int code = sqlite3_errcode(db) & 0xff;
  const QString text = QString::fromUtf8(sqlite3_errmsg(db));
  throw DbError(DescribeEngineError(code, text, FileOf(db)), code, text);
}
}  // namespace

// Only the file name is shown, never its folder; the engine's own text always follows in brackets.
QString DescribeEngineError(int engine_code, const QString& engine_text, const QString& file) {
  const QString name = QFileInfo(file).fileName();
  // Without a file to name, the engine's text gets its Chinese sentence alone.
  if (name.isEmpty()) return DescribeSystemText(engine_text);
  switch (engine_code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return QStringLiteral("数据库文件 %1 正被其他程序使用，请稍后再试（%2）")
          .arg(name, engine_text);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return QStringLiteral("数据库文件 %1 已损坏或不是数据库文件（%2）").arg(name, engine_text);
    case SQLITE_CANTOPEN:
      return QStringLiteral("无法打开数据库文件 %1（%2）").arg(name, engine_text);
    case SQLITE_READONLY:
      return QStringLiteral(
                 "数据库文件 %1 是只读的，不能保存，请检查该文件及其文件夹的写入权限（%2）")
          .arg(name, engine_text);
    case SQLITE_FULL:
      return QStringLiteral("磁盘空间不足，数据库文件 %1 无法保存（%2）").arg(name, engine_text);
    case SQLITE_IOERR:
      return QStringLiteral("读写数据库文件 %1 时出错（%2）").arg(name, engine_text);
    case SQLITE_NOMEM:
      return QStringLiteral("内存不足，数据库文件 %1 的操作未能完成（%2）").arg(name, engine_text);
    default:
      // Errors about missing tables or columns are recognised by the engine's text, not by a
      // dedicated code.
      if (engine_text.startsWith(QStringLiteral("no such table")) ||
          engine_text.startsWith(QStringLiteral("no such column"))) {
        return QStringLiteral(
                   "数据库文件 %1 中缺少所需的表或列，文件可能不是本程序的数据库或已损坏（%2）")
            .arg(name, engine_text);
      }
      return DescribeSystemText(engine_text);
  }
}

void RequireDatabaseFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    throw DbError(QStringLiteral("找不到数据库文件 %1，请重新安装本程序").arg(info.fileName()),
                  SQLITE_CANTOPEN, QString());
  }
  // The engine would take an empty file for an empty database and then miss
  // every table; for a file that must hold data that is damage.
  if (info.isFile() && info.size() == 0) {
    throw DbError(
        QStringLiteral("数据库文件 %1 已损坏或不是数据库文件（文件为空）").arg(info.fileName()),
        SQLITE_NOTADB, QString());
  }
}

// sqlite3_close_v2 tolerates statements not yet finalized and completes the close once they are.
Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

// Closing here makes the next use open the new path instead of keeping the old file.
void Connection::SetPath(const QString& path) {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  path_ = path;
}

void Connection::SetAccess(Access access) {
  if (access == access_) return;
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  access_ = access;
}

void Connection::Open() {
  if (db_) return;
  const bool read_only = access_ == Access::kReadOnly;
  // Checked before the engine sees the path, so a missing or empty file gets a specific message
  // rather than the engine's generic one.
  if (read_only) RequireDatabaseFile(path_);
  sqlite3* db = nullptr;
  const int flags = read_only ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db, flags, nullptr);
  // A failed open may still return a handle that carries the error; it is read for the message,
  // then closed.
  if (rc != SQLITE_OK) {
    const QString text =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unable to open database file");
    const int code = db ? (sqlite3_errcode(db) & 0xff) : SQLITE_CANTOPEN;
    sqlite3_close_v2(db);
    throw DbError(DescribeEngineError(code, text, path_), code, text);
  }
  // Set only after a successful open, so each open picks up the timeout current at that moment.
  sqlite3_busy_timeout(db, busy_timeout_ms);
  db_ = db;
}

void Connection::SetDefaultBusyTimeout(int milliseconds) { busy_timeout_ms = milliseconds; }

sqlite3* Connection::Handle() {
  Open();
  return db_;
}

Statement Connection::Prepare(const QString& sql) {
  sqlite3* db = Handle();
  sqlite3_stmt* stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  // The byte length is passed, so the engine need not search for a terminator.
  if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
    ThrowDb(db);
  }
  return Statement(db, stmt);
}

void Connection::Exec(const QString& sql, const QVariantList& values) {
  Statement s = Prepare(sql);
  s.Bind(values);
  s.Run();
}

// Returns nullopt when there is no row and empty text when the first column is NULL.
std::optional<QString> Connection::QueryText(const QString& sql, const QVariantList& values) {
  Statement s = Prepare(sql);
  s.Bind(values);
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  // Clearing the source pointer means only one destructor finalizes the handle.
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

// Resetting first lets a statement that was already stepped be bound again. Non-null values are
// bound as their toString text, so {"a", null} binds ?1 = 'a' and ?2 = NULL.
Statement& Statement::Bind(const QVariantList& values) {
  Reset();
  sqlite3_clear_bindings(stmt_);
  for (int i = 0; i < values.size(); ++i) {
    if (values.at(i).isNull()) {
      BindNull(i + 1);
    } else {
      BindText(i + 1, values.at(i).toString());
    }
  }
  return *this;
}

Statement& Statement::BindText(int index, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because `utf8` is destroyed
  // when this returns.
  if (sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    ThrowDb(db_);
  }
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) ThrowDb(db_);
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is read before sqlite3_reset, which may change the connection's error state; the
  // reset leaves the statement ready to run again.
  const int code = sqlite3_errcode(db_) & 0xff;
  const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
  sqlite3_reset(stmt_);
  throw DbError(DescribeEngineError(code, text, FileOf(db_)), code, text);
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() { sqlite3_reset(stmt_); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

QString Statement::ColumnName(int column) const {
  return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

// Compares names without regard to case; when two columns share a name, the first one wins.
int Statement::ColumnIndex(const QString& name) const {
  const int n = ColumnCount();
  for (int i = 0; i < n; ++i) {
    if (ColumnName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column gives an empty, non-null QString.
  if (!text) return QStringLiteral("");
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView Statement::Utf8(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return QByteArrayView();
  return QByteArrayView(text, sqlite3_column_bytes(stmt_, column));
}

QString Statement::Text(const QString& name) const {
  const int column = ColumnIndex(name);
  // This error carries engine code 0, so it cannot be told apart by its code.
  if (column < 0) throw DbError(QStringLiteral("Field %1 not found").arg(name));
  return Text(column);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  // IMMEDIATE takes the write lock at once, so any wait for another writer happens here, within
  // the busy timeout.
  connection_.Exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
  if (!done_) {
    // The result of ROLLBACK is ignored.
    sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::Commit() {
  connection_.Exec(QStringLiteral("COMMIT"));
  // Set only after COMMIT succeeds, so a failed commit is still rolled back by the destructor.
  done_ = true;
}

// For example, O'Neil becomes 'O''Neil'.
QString QuoteValue(const QString& value) {
  QString quoted = value;
  quoted.replace(u'\'', QStringLiteral("''"));
  return u'\'' + quoted + u'\'';
}

}  // namespace tolvane
