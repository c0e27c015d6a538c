#include "goods/GoodsFile.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringView>
#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "base/Codec.h"

namespace tolvane {

namespace {

const char* const kColumns[kGoodsFieldCount] = {
    "BM",   "MC",      "JM",     "SPSM",     "SL",       "GGXH",   "JLDW",  "DJ",   "HSJBZ",
    "YCBZ", "ZWHZYQT", "SSFLBM", "SFXSYHZC", "SSFLBMMC", "SYZCLX", "LSLBS", "BMBBH"};

const char16_t* const kCaptions[kGoodsFieldCount] = {u"自定义编码",
                                                     u"商品名称",
                                                     u"简码",
                                                     u"商品税目",
                                                     u"税率",
                                                     u"规格型号",
                                                     u"计量单位",
                                                     u"单价",
                                                     u"含税价标志",
                                                     u"隐藏标志",
                                                     u"中外合作油气田",
                                                     u"税收分类编码",
                                                     u"是否享受优惠政策",
                                                     u"税收分类编码名称",
                                                     u"优惠政策类型",
                                                     u"零税率标识",
                                                     u"编码版本号"};

constexpr qint64 kBlockSize = 1 << 20;

bool IsBlankLine(QStringView line) {
  return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 32; });
}

// Bytes <= 0x20 never occur inside a GBK/GB18030 character, so a line is blank
// exactly when all its bytes are.
bool IsBlankBytes(QByteArrayView line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Cuts a file into blocks of whole lines. A line feed never occurs inside a
// GBK/GB18030 character, so every block decodes by itself.
class BlockSource {
 public:
  explicit BlockSource(const QString& path) : file_(path) {}

  bool Open() { return file_.open(QIODevice::ReadOnly); }
  QString ErrorText() const { return file_.errorString(); }

  // The next bytes ending just after a line feed (or the file's last bytes);
  // false at the end. A read error throws Error with the system's text.
  bool Next(QByteArray& block) {
    while (!at_end_) {
      const qsizetype old_size = carry_.size();
      carry_.resize(old_size + kBlockSize);
      const qint64 got = file_.read(carry_.data() + old_size, kBlockSize);
      if (got < 0) {
        carry_.clear();
        throw Error(file_.errorString());
      }
      carry_.resize(old_size + got);
      if (got == 0) {
        at_end_ = true;
        break;
      }
      // Earlier bytes of the carry hold no line feed: look in the new ones only,
      // so a very long line is not searched over and over.
      const qsizetype new_lf = QByteArrayView(carry_).sliced(old_size).lastIndexOf('\n');
      if (new_lf >= 0) {
        const qsizetype cut = old_size + new_lf + 1;
        block = carry_.left(cut);
        carry_.remove(0, cut);
        return true;
      }
    }
    if (carry_.isEmpty()) return false;
    block.swap(carry_);
    carry_.clear();
    return true;
  }

 private:
  QFile file_;
  QByteArray carry_;
  bool at_end_ = false;
};

// Calls `f` for each line of `block` (split at LF, a CR before the LF dropped).
template <typename View, typename F>
void ForEachLine(View block, F&& f) {
  qsizetype start = 0;
  const qsizetype n = block.size();
  while (start < n) {
    qsizetype lf = start;
    while (lf < n && block[lf] != '\n') ++lf;
    qsizetype end = lf;
    if (lf < n && end > start && block[end - 1] == '\r') --end;
    f(block.sliced(start, end - start));
    start = lf + 1;
  }
}

struct Scan {
  qint64 non_blank = 0;
  QString header;
};

// First pass: counts the non-blank lines and decodes the first of them.
Scan ScanFile(BlockSource& source) {
  Scan scan;
  QByteArray block;
  while (source.Next(block)) {
    ForEachLine(QByteArrayView(block), [&](QByteArrayView line) {
      if (IsBlankBytes(line)) return;
      if (scan.non_blank++ == 0) scan.header = DecodeGb18030(line.toByteArray());
    });
  }
  return scan;
}

// Writes staged records with one prepared insert per field count, inside a
// transaction that is committed whenever the window may run other statements.
class StagingWriter {
 public:
  explicit StagingWriter(Connection& library) : library_(library) {}

  void Insert(const QStringList& values) {
    const int n = int(values.size());
    auto& statement = inserts_[size_t(n)];
    if (!statement) statement = std::make_unique<Statement>(library_.Prepare(StagingInsertText(n)));
    if (sqlite3_get_autocommit(library_.Handle())) library_.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    statement->Reset();
    for (int i = 0; i < n; ++i) statement->BindText(i + 1, values.at(i));
    statement->Run();
  }

  void Commit() {
    if (!sqlite3_get_autocommit(library_.Handle())) library_.Exec(QStringLiteral("COMMIT"));
  }

  // After an error: keep what was staged before it, or at least leave no
  // transaction open.
  void KeepWhatWasStaged() noexcept {
    sqlite3* db = library_.Handle();
    if (sqlite3_get_autocommit(db)) return;
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }

 private:
  Connection& library_;
  std::array<std::unique_ptr<Statement>, kGoodsFieldCount + 1> inserts_;
};

int ClampToInt(qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); }

}  // namespace

void CommitPendingStaging(Connection& library) {
  if (!sqlite3_get_autocommit(library.Handle())) library.Exec(QStringLiteral("COMMIT"));
}

QString GoodsColumnName(int field) {
  if (field < 0 || field >= kGoodsFieldCount) return {};
  return QString::fromLatin1(kColumns[field]);
}

QString GoodsFieldCaption(int field) {
  if (field < 0 || field >= kGoodsFieldCount) return {};
  return QString::fromUtf16(kCaptions[field]);
}

QString GoodsMarker() { return QStringLiteral("{商品编码}"); }

QString NotGoodsFileMessage() {
  return QStringLiteral("文件格式不正确，请检查是否是开票软件中导出的自定义商品文件！");
}

QString NoSeparatorMessage() {
  return QStringLiteral("文件格式不正确！请检查是否是从【航天信息开票软件】导出的自定义商品文件！");
}

QString GoodsReadResult::Message() const {
  switch (outcome) {
    case kNotGoodsFile:
      return NotGoodsFileMessage();
    case kNoSeparator:
      return NoSeparatorMessage();
    default:
      return {};
  }
}

QString SeparatorOf(const QString& header) {
  QString separator;
  bool inside = false;
  for (QChar c : header) {
    if (c == u'"') {
      inside = !inside;
    } else if (inside) {
      separator += c;
    }
  }
  return separator;
}

QStringList SplitGoodsLine(QStringView line, const QString& separator) {
  if (separator.isEmpty()) return {line.toString()};
  const QStringView text = line;
  const qsizetype n = text.size();
  const qsizetype sep_len = separator.size();
  const QChar sep_first = separator.front();
  auto separator_at = [&](qsizetype p) {
    return p + sep_len <= n && text[p] == sep_first && text.sliced(p, sep_len) == separator;
  };

  QStringList fields;
  QString current;
  bool quoted = false;
  qsizetype p = 0;
  while (p < n) {
    if (!quoted && separator_at(p)) {
      fields << current;
      current.clear();
      p += sep_len;
      continue;
    }
    const QChar c = text[p];
    if (c == u'"') {
      if (!quoted) {
        quoted = true;
      } else if (separator_at(p + 1)) {
        quoted = false;
      } else {
        current += c;
      }
    } else {
      current += c;
    }
    ++p;
  }
  fields << current;
  return fields;
}

QString StagingInsertText(int n) {
  n = std::clamp(n, 1, kGoodsFieldCount);
  QStringList columns;
  QStringList marks;
  for (int i = 0; i < n; ++i) {
    columns << GoodsColumnName(i);
    marks << QStringLiteral("?");
  }
  return QStringLiteral("insert into ls_qyspbm(") + columns.join(u',') +
         QStringLiteral(")values(") + marks.join(u',') + u')';
}

GoodsReadResult ReadCustomGoodsFile(Connection& library, const QString& path,
                                    const GoodsReadHooks& hooks, const GoodsReadOptions& options) {
  GoodsReadResult result;
  Scan scan;
  {
    BlockSource source(path);
    try {
      if (!source.Open()) throw Error(source.ErrorText());
      scan = ScanFile(source);
    } catch (const Error& e) {
      result.unreadable = true;
      result.error_text = e.Message();
      return result;
    }
  }
  if (scan.non_blank == 0 || !scan.header.contains(GoodsMarker())) return result;
  const QString separator = SeparatorOf(scan.header);
  if (separator.isEmpty()) {
    result.outcome = GoodsReadResult::kNoSeparator;
    return result;
  }

  library.Exec(QStringLiteral("delete from ls_qyspbm"));
  if (scan.non_blank < 3) {
    result.outcome = GoodsReadResult::kNoRecords;
    return result;
  }
  const qint64 record_count = scan.non_blank - 3;
  if (hooks.begin) hooks.begin(ClampToInt(record_count), ClampToInt(record_count - 1));

  StagingWriter writer(library);
  qint64 k = 0;
  try {
    BlockSource source(path);
    if (!source.Open()) throw Error(source.ErrorText());
    QElapsedTimer since_events;
    since_events.start();
    QElapsedTimer since_commit;
    since_commit.start();
    qint64 non_blank = 0;
    QByteArray block;
    while (source.Next(block)) {
      const QString text = DecodeGb18030(block);
      ForEachLine(QStringView(text), [&](QStringView line) {
        if (IsBlankLine(line)) return;
        if (++non_blank <= 3) return;  // the header and the two lines after it
        ++k;
        const bool events_due =
            k == 1 || since_events.elapsed() >= options.events_interval_ms ||
            (options.events_every_records > 0 && (k - 1) % options.events_every_records == 0);
        if (events_due) {
          if (since_commit.elapsed() >= options.commit_interval_ms) {
            writer.Commit();
            since_commit.restart();
          }
          if (hooks.process_events) hooks.process_events();
          since_events.restart();
        }
        if (hooks.progress) hooks.progress(ClampToInt(k));
        QStringList values = SplitGoodsLine(line, separator);
        if (values.size() > kGoodsFieldCount) values.resize(kGoodsFieldCount);
        writer.Insert(values);
        if (hooks.staged) hooks.staged(ClampToInt(k), values);
      });
    }
    writer.Commit();
  } catch (...) {
    writer.KeepWhatWasStaged();
    if (hooks.end) hooks.end();
    throw;
  }
  if (hooks.end) hooks.end();
  result.outcome = GoodsReadResult::kRead;
  result.records = ClampToInt(k);
  return result;
}

}  // namespace tolvane
