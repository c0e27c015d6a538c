#include "saleslist/workbook/XlsxReader.h"

#include <QDate>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Number.h"
#include "saleslist/workbook/SheetBuilder.h"
#include "saleslist/workbook/XmlScanner.h"

namespace tolvane::wb {

namespace {

// No part of a real workbook unpacks to more than this.
constexpr qint64 kMaxPartBytes = qint64(2) << 30;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// Parts from this size on are inflated on a thread of their own while they
// are parsed; below it the thread would cost more than it saves.
constexpr qint64 kReadAheadFrom = 1 << 20;
// Sheet parts from this size on are parsed in two halves at once (SecondHalf).
// One core would parse the two halves in turn: no gain.
std::atomic<qint64> split_parse_from{std::thread::hardware_concurrency() >= 2
                                         ? qint64(2) << 20
                                         : std::numeric_limits<qint64>::max()};
std::atomic<int> second_halves_joined{0};

struct Relationship {
  QString type;
  QString target;  // the part name, resolved against the source's folder
};

// The folder of a part, with a trailing '/', or empty at the package root.
QString FolderOf(const QString& part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target as a part name: relative to `folder` unless it starts
// with '/', with "." and ".." resolved and '\' taken for '/'.
QString ResolveTarget(const QString& folder, QString target) {
  target.replace(u'\\', u'/');
  const QString joined = target.startsWith(u'/') ? target.mid(1) : folder + target;
  QStringList out;
  for (const QString& piece : joined.split(u'/')) {
    if (piece.isEmpty() || piece == u".") continue;
    if (piece == u"..") {
      if (!out.isEmpty()) out.removeLast();
      continue;
    }
    out << piece;
  }
  return out.join(u'/');
}

// Opens a part for streaming, or nothing when the package lacks it. A target
// written as a URI ("sheet%201.xml") is tried decoded as well.
GsfRef OpenPart(const ZipPackage& zip, const QString& part) {
  GsfRef input = zip.Open(part);
  if (!input && part.contains(u'%')) {
    input = zip.Open(QUrl::fromPercentEncoding(part.toUtf8()));
  }
  return input;
}

bool HasPart(const ZipPackage& zip, const QString& part) {
  return zip.Has(part) ||
         (part.contains(u'%') && zip.Has(QUrl::fromPercentEncoding(part.toUtf8())));
}

// One XML part, read as a stream.
class PartReader {
 public:
  PartReader(GsfRef input, const QString& path)
      : device_(std::move(input), kMaxPartBytes), path_(path) {
    xml_.setDevice(&device_);
  }
  QXmlStreamReader& Xml() { return xml_; }
  // The next token; refuses nesting no workbook has, before it costs memory.
  QXmlStreamReader::TokenType Next() {
    const auto token = xml_.readNext();
    if (token == QXmlStreamReader::StartElement && ++depth_ > kMaxXmlDepth) {
      throw HostileWorkbookError(Messages::TooDeep(path_, kMaxXmlDepth));
    }
    if (token == QXmlStreamReader::EndElement) --depth_;
    return token;
  }
  // Throws when the part was not well-formed XML or could not be read.
  void Check() {
    if (device_.OverLimit()) throw WorkbookError(Messages::TooLarge(path_));
    if (xml_.hasError()) {
      throw WorkbookError(Messages::Damaged(path_));
    }
  }

 private:
  GsfDevice device_;
  QXmlStreamReader xml_;
  QString path_;
  int depth_ = 0;
};

// The workbook part and the relationships parts are read whole token by
// token, and a token is held whole: before that, their bytes are streamed once
// and refused as hostile when one tag (with its attributes) or one text runs
// beyond what a cell may hold, or when they declare a DTD (entities a
// workbook never has, and the way to make a small part expand). Memory stays
// at one block however large the part.
void CheckMarkupPart(GsfRef input, const QString& path) {
  static constexpr qint64 kMaxRun = 7 * 3 * kMaxCellChars;  // as for a cell's raw bytes
  GsfDevice device(std::move(input), kMaxPartBytes);
  if (!device.open(QIODevice::ReadOnly)) return;
  char block[65536];
  qint64 run = 0;
  bool in_tag = false;
  QByteArray tag_start;  // the first bytes of the tag in hand, to spot "<!DOCTYPE"
  for (;;) {
    const qint64 n = device.read(block, sizeof block);
    if (n <= 0) break;
    for (qint64 i = 0; i < n; ++i) {
      const char c = block[i];
      if (c == '<') {
        in_tag = true;
        run = 0;
        tag_start.clear();
      } else if (c == '>' && in_tag) {
        in_tag = false;
        run = 0;
        continue;
      }
      if (in_tag && tag_start.size() < 9) {
        tag_start.append(c);
        if (tag_start.startsWith("<!DOCTYPE") || tag_start.startsWith("<!ENTITY")) {
          throw HostileWorkbookError(Messages::Damaged(path));
        }
      }
      if (++run > kMaxRun) throw HostileWorkbookError(Messages::CellTooLong(path, kMaxCellChars));
    }
  }
  if (device.OverLimit()) throw WorkbookError(Messages::TooLarge(path));
}

// The relationships of `source` (a part name; empty for the package itself).
// Missing or unreadable relationships give none.
QHash<QString, Relationship> ReadRelationships(const ZipPackage& zip, const QString& source,
                                               const QString& path) {
  QHash<QString, Relationship> rels;
  const QString folder = FolderOf(source);
  const QString rels_part =
      folder + QStringLiteral("_rels/") + source.mid(folder.size()) + QStringLiteral(".rels");
  GsfRef input = zip.Open(rels_part);
  if (!input) return rels;
  CheckMarkupPart(zip.Open(rels_part), path);
  PartReader reader(std::move(input), path);
  QXmlStreamReader& xml = reader.Xml();
  while (!xml.atEnd()) {
    if (reader.Next() != QXmlStreamReader::StartElement) continue;
    if (xml.name() != u"Relationship") continue;
    const QXmlStreamAttributes attrs = xml.attributes();
    if (attrs.value(QLatin1StringView("TargetMode")).compare(u"External", Qt::CaseInsensitive) == 0)
      continue;
    const QString id = attrs.value(QLatin1StringView("Id")).toString();
    if (rels.contains(id)) continue;
    rels.insert(id, {attrs.value(QLatin1StringView("Type")).toString(),
                     ResolveTarget(folder, attrs.value(QLatin1StringView("Target")).toString())});
  }
  // A damaged relationships part leaves what was read before the damage.
  return rels;
}

bool TypeIs(const QString& type, QStringView last) {
  // Transitional and Strict name the same relationship under different roots.
  return type.endsWith(u'/' + last.toString(), Qt::CaseInsensitive);
}

struct SheetEntry {
  QString rel_id;
  QString name;
};

struct WorkbookInfo {
  std::vector<SheetEntry> sheets;
  int active_tab = 0;
  bool date1904 = false;
};

bool IsTrue(QStringView v) { return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0; }

WorkbookInfo ReadWorkbookPart(const ZipPackage& zip, const QString& part, const QString& path) {
  GsfRef input = OpenPart(zip, part);
  if (!input) throw WorkbookError(Messages::Damaged(path));
  CheckMarkupPart(OpenPart(zip, part), path);
  PartReader reader(std::move(input), path);
  QXmlStreamReader& xml = reader.Xml();
  WorkbookInfo info;
  bool view_seen = false;
  bool in_sheets = false;
  while (!xml.atEnd()) {
    const auto token = reader.Next();
    if (token == QXmlStreamReader::EndElement && xml.name() == u"sheets") in_sheets = false;
    if (token != QXmlStreamReader::StartElement) continue;
    const QStringView name = xml.name();
    if (name == u"sheets") {
      in_sheets = true;
    } else if (name == u"sheet" && in_sheets) {
      // The relationship id is the "id" attribute in the relationships
      // namespace, whatever its prefix; some writers leave the prefix out.
      QString id;
      QString plain_id;
      for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name() != u"id") continue;
        if (a.namespaceUri().isEmpty()) {
          plain_id = a.value().toString();
        } else {
          id = a.value().toString();
        }
      }
      info.sheets.push_back({id.isEmpty() ? plain_id : id,
                             xml.attributes().value(QLatin1StringView("name")).toString()});
    } else if (name == u"workbookView" && !view_seen) {
      view_seen = true;
      bool ok = false;
      const int tab = xml.attributes().value(QLatin1StringView("activeTab")).toInt(&ok);
      if (ok && tab >= 0) info.active_tab = tab;
    } else if (name == u"workbookPr") {
      info.date1904 = IsTrue(xml.attributes().value(QLatin1StringView("date1904")));
    }
  }
  reader.Check();
  return info;
}

// The text of one cell or shared string while it is read, as UTF-8. The raw
// text may spell a character as a 7-character _xHHHH_ escape, so the bound on
// the bytes is loose; the exact limit is checked on the decoded text.
class TextCollector {
 public:
  explicit TextCollector(const QString& path)
      : path_(path),
        decoder_(QStringDecoder::Utf8,
                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom) {}
  void Clear() { bytes_.clear(); }
  bool Empty() const { return bytes_.empty(); }
  void Append(QByteArrayView piece) {
    if (bytes_.size() + size_t(piece.size()) > size_t(kMaxRawBytes)) TooLong();
    bytes_.append(piece.data(), size_t(piece.size()));
  }
  // The text, with the _xHHHH_ escapes decoded when `escapes` is set; valid
  // until the next call.
  QStringView Decode(bool escapes) {
    // Most cells are ASCII (numbers, indexes, codes): widened byte by byte.
    const qsizetype n = qsizetype(bytes_.size());
    text_.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(text_.data());
    bool ascii = true;
    bool underscore = false;
    for (qsizetype i = 0; i < n; ++i) {
      const auto c = uchar(bytes_[size_t(i)]);
      if (c >= 0x80) {
        ascii = false;
        break;
      }
      underscore |= c == '_';
      out[i] = c;
    }
    if (!ascii) {
      text_.resize(decoder_.requiredSpace(n));
      const QChar* end = decoder_.appendToBuffer(text_.data(), QByteArrayView(bytes_.data(), n));
      if (decoder_.hasError()) throw WorkbookError(Messages::Damaged(path_));
      text_.resize(end - text_.constData());
      underscore = text_.contains(u'_');
    }
    if (escapes && underscore && text_.contains(QLatin1StringView("_x"))) {
      text_ = DecodeXmlEscapes(text_);
    }
    if (text_.size() > kMaxCellChars) TooLong();
    return text_;
  }

 private:
  static constexpr qsizetype kMaxRawBytes = 7 * 3 * kMaxCellChars;
  [[noreturn]] void TooLong() const {
    throw HostileWorkbookError(Messages::CellTooLong(path_, kMaxCellChars));
  }
  QString path_;
  QStringDecoder decoder_;
  std::string bytes_;
  QString text_;
};

// Where the text of a rich string (<si> or <is>) is: its <t> elements at any
// depth, phonetic runs (<rPh>) left out.
struct RichText {
  int t_depth = 0;
  int rph_depth = 0;
  void Reset() { t_depth = rph_depth = 0; }
  bool Collecting() const { return t_depth > 0; }
  void Start(QByteArrayView name, int depth) {
    if (t_depth > 0 || rph_depth > 0) return;
    if (NameIs(name, "t")) {
      t_depth = depth;
    } else if (NameIs(name, "rPh")) {
      rph_depth = depth;
    }
  }
  void End(int depth) {
    if (depth == t_depth) t_depth = 0;
    if (depth == rph_depth) rph_depth = 0;
  }
};

std::vector<PooledText> ReadSharedStrings(ByteSource& source, const QString& path,
                                          SheetBuilder& builder) {
  std::vector<PooledText> strings;
  XmlScanner xml(source, path);
  TextCollector text(path);
  RichText rich;
  int si_depth = 0;
  std::string attribute;
  while (true) {
    const auto token = xml.Next(si_depth > 0 && rich.Collecting());
    if (token == XmlScanner::kEof) break;
    if (token == XmlScanner::kText) {
      text.Append(xml.Text());
      continue;
    }
    const int depth = xml.Depth();
    if (token == XmlScanner::kEnd) {
      if (depth == si_depth) {
        strings.push_back(builder.Pool(text.Decode(true)));
        si_depth = 0;
      } else if (si_depth > 0) {
        rich.End(depth);
      }
      continue;
    }
    const QByteArrayView name = xml.LocalName();
    if (si_depth > 0) {
      rich.Start(name, depth);
    } else if (NameIs(name, "si")) {
      if (qsizetype(strings.size()) >= SheetBuilder::kMaxCells) {
        throw HostileWorkbookError(Messages::TooLarge(path));
      }
      si_depth = depth;
      text.Clear();
      rich.Reset();
    } else if (NameIs(name, "sst") && xml.Attribute("uniqueCount", attribute)) {
      bool ok = false;
      const qint64 count = QByteArrayView(attribute).toLongLong(&ok);
      // The count is a hint: a wrong one must neither fail nor cost memory.
      if (ok && count > 0) strings.reserve(size_t(std::min<qint64>(count, 1 << 16)));
    }
  }
  return strings;
}

// "B7" as row 6, column 1; letters in either case.
bool ParseReference(QByteArrayView ref, int& row, int& col) {
  qsizetype i = 0;
  int c = 0;
  while (i < ref.size() && i < 4) {
    const char ch = ref[i];
    int v;
    if (ch >= 'A' && ch <= 'Z') {
      v = ch - 'A' + 1;
    } else if (ch >= 'a' && ch <= 'z') {
      v = ch - 'a' + 1;
    } else {
      break;
    }
    c = c * 26 + v;
    ++i;
  }
  if (i == 0 || c > kMaxColumns) return false;
  qint64 r = 0;
  const qsizetype digits_from = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && i - digits_from < 8) {
    r = r * 10 + (ref[i] - '0');
    ++i;
  }
  if (i != ref.size() || i == digits_from || r < 1 || r > kMaxRows) return false;
  row = int(r - 1);
  col = c - 1;
  return true;
}

// A row number: openpyxl-style files may write "3.0".
bool ParseRowNumber(QByteArrayView text, int& row) {
  qint64 r = 0;
  qsizetype i = 0;
  while (i < text.size() && i < 8 && text[i] >= '0' && text[i] <= '9')
    r = r * 10 + (text[i++] - '0');
  if (i < text.size()) {
    bool ok = false;
    const double v = QString::fromUtf8(text).toDouble(&ok);
    if (!ok || v != std::floor(v) || v < 1 || v > kMaxRows) return false;
    r = qint64(v);
  }
  if (r < 1 || r > kMaxRows) return false;
  row = int(r) - 1;
  return true;
}

// The depth of a row element: worksheet, sheetData, row. A second half
// starts there.
constexpr int kSplitRowDepth = 3;

enum class CellType { Number, Shared, Inline, Text, Boolean, Error, Date };

// The index of a shared string cell; ULLONG_MAX when the value is none.
qulonglong SharedIndex(QStringView value) {
  qulonglong index = 0;
  const qsizetype n = value.size();
  if (n > 0 && n <= 9) {
    qsizetype i = 0;
    for (; i < n && value[i] >= u'0' && value[i] <= u'9'; ++i)
      index = index * 10 + (value[i].unicode() - u'0');
    if (i == n) return index;
  }
  // Spaces around it, a sign, or very long: the general reading.
  bool ok = false;
  index = value.trimmed().toULongLong(&ok);
  return ok ? index : std::numeric_limits<qulonglong>::max();
}

CellType TypeOf(QByteArrayView t) {
  if (NameIs(t, "s")) return CellType::Shared;
  if (NameIs(t, "inlineStr")) return CellType::Inline;
  if (NameIs(t, "str")) return CellType::Text;
  if (NameIs(t, "b")) return CellType::Boolean;
  if (NameIs(t, "e")) return CellType::Error;
  if (NameIs(t, "d")) return CellType::Date;
  return CellType::Number;  // "n", none, or one we do not know
}

// Where the second half of a sheet begins, as the two parsers agree on it.
// The second publishes the offset of the <row> tag it starts at, or gives
// up; the first takes it when it meets a row start at that very byte, and
// gives the second half up when it gets past it. Reaching the earliest place
// the second could start before the second has said where, the first waits
// for it: it is about to say, it only inflates to get there.
class SplitPoint {
 public:
  explicit SplitPoint(qint64 earliest) : earliest_(earliest) {}

  // False when the first half has given the second up already.
  bool Publish(qint64 offset) {
    qint64 expected = kUnknown;
    const bool published = at_.compare_exchange_strong(expected, offset);
    at_.notify_all();
    return published;
  }
  void GiveUp() {
    qint64 expected = kUnknown;
    at_.compare_exchange_strong(expected, kNone);
    at_.notify_all();
  }

  enum class Meet { kBefore, kHere, kMissed };
  // The first half at a row start `offset` bytes into the part (-1: a part
  // whose bytes are decoded, where offsets cannot be compared).
  Meet Arrive(qint64 offset) {
    qint64 at = at_.load();
    if (at == kUnknown && offset < 0) {
      if (at_.compare_exchange_strong(at, kNone)) at = kNone;
      at_.notify_all();
    }
    if (at == kUnknown) {
      if (offset < earliest_) return Meet::kBefore;
      at_.wait(kUnknown);
      at = at_.load();
    }
    if (at >= 0 && offset >= 0 && offset < at) return Meet::kBefore;
    if (at >= 0 && offset == at) return Meet::kHere;
    stop_ = true;
    return Meet::kMissed;
  }

  // Set when the second half's work can no longer be used.
  std::atomic<bool>& Stop() { return stop_; }

 private:
  static constexpr qint64 kUnknown = -1;
  static constexpr qint64 kNone = -2;
  qint64 earliest_;
  std::atomic<qint64> at_{kUnknown};
  std::atomic<bool> stop_{false};
};

class SheetParser {
 public:
  SheetParser(const std::vector<PooledText>& strings, SheetBuilder& builder, bool date1904,
              const QString& path)
      : strings_(strings),
        builder_(builder),
        date1904_(date1904),
        path_(path),
        value_(path),
        inline_(path) {}

  // The first half of a sheet parsed in two: stops at the row where the
  // second half begins.
  void MeetAt(SplitPoint* split) { split_ = split; }
  // The second half: starts inside the sheet's data at a row of its own
  // number, keeps a shared string cell by its index (the strings are read
  // meanwhile, SheetBuilder::ResolveShared), and gives up when told to.
  void StartInData(const std::atomic<bool>* stop) {
    second_half_ = true;
    in_data_ = true;
    stop_ = stop;
  }

  enum class End {
    kDone,     // the cells are all read
    kAtSplit,  // the first half met the second; Parse again goes on from there
    kGaveUp,   // the second half cannot be used
  };
  End Parse(XmlScanner& xml) {
    if (resume_row_) {
      resume_row_ = false;
      if (!StartRow(xml)) return End::kGaveUp;
    }
    while (true) {
      const bool want = v_depth_ > 0 || (is_depth_ > 0 && rich_.Collecting());
      const auto token = xml.Next(want);
      if (token == XmlScanner::kEof) return End::kDone;
      if (token == XmlScanner::kText) {
        (v_depth_ > 0 ? value_ : inline_).Append(xml.Text());
        continue;
      }
      const int depth = xml.Depth();
      const QByteArrayView name = xml.LocalName();
      if (token == XmlScanner::kEnd) {
        if (cell_depth_ == 0) {
          // Nothing after the cells matters; stopping here also spares the
          // parser whatever lies beyond.
          if (in_data_ && NameIs(name, "sheetData")) return End::kDone;
        } else if (depth == cell_depth_) {
          cell_depth_ = 0;
          FinishCell();
        } else if (depth == v_depth_) {
          v_depth_ = 0;
        } else if (depth == is_depth_) {
          is_depth_ = 0;
        } else if (is_depth_ > 0) {
          rich_.End(depth);
        }
        continue;
      }
      if (!in_data_) {
        in_data_ = NameIs(name, "sheetData");
      } else if (cell_depth_ == 0) {
        if (NameIs(name, "row")) {
          if (split_ && MeetsSplit(xml)) {
            resume_row_ = true;
            return End::kAtSplit;
          }
          if (!StartRow(xml)) return End::kGaveUp;
        } else if (NameIs(name, "c")) {
          StartCell(xml, depth);
        }
      } else if (depth == cell_depth_ + 1) {
        // The value and the inline string; the formula and extensions are passed over.
        if (NameIs(name, "v")) {
          value_.Clear();
          has_value_ = true;
          v_depth_ = depth;
        } else if (NameIs(name, "is")) {
          inline_.Clear();
          rich_.Reset();
          has_inline_ = true;
          is_depth_ = depth;
        }
      } else if (is_depth_ > 0) {
        rich_.Start(name, depth);
      }
    }
  }

 private:
  [[noreturn]] void Damaged() const { throw WorkbookError(Messages::Damaged(path_)); }

  // Whether this row start is where the second half began: the same byte,
  // and the rows at the depth the second half took them at. Either way the
  // split is then settled.
  bool MeetsSplit(XmlScanner& xml) {
    const SplitPoint::Meet meet = split_->Arrive(xml.TagOffset());
    if (meet == SplitPoint::Meet::kBefore) return false;
    if (meet == SplitPoint::Meet::kHere && xml.Depth() == kSplitRowDepth) {
      split_ = nullptr;
      return true;
    }
    split_->Stop() = true;
    split_ = nullptr;
    return false;
  }

  // False when the second half cannot go on.
  bool StartRow(XmlScanner& xml) {
    if (second_half_ && stop_->load(std::memory_order_relaxed)) return false;
    if (!xml.Attribute("r", attribute_) || attribute_.empty()) {
      // Which row follows the first half's last one is not known here.
      if (second_half_ && row_ < 0) return false;
      ++row_;
    } else if (!ParseRowNumber(QByteArrayView(attribute_), row_)) {
      Damaged();
    }
    if (row_ >= kMaxRows) Damaged();
    col_ = -1;
    return true;
  }

  void StartCell(XmlScanner& xml, int depth) {
    type_ = xml.Attribute("t", attribute_) ? TypeOf(QByteArrayView(attribute_)) : CellType::Number;
    int row = row_ < 0 ? 0 : row_;
    int col = col_ + 1;
    if (xml.Attribute("r", attribute_) && !attribute_.empty()) {
      if (!ParseReference(QByteArrayView(attribute_), row, col)) Damaged();
    } else if (col >= kMaxColumns) {
      Damaged();
    }
    if (row_ < 0) row_ = row;  // a cell outside any row element
    col_ = col;
    cell_row_ = row;
    cell_depth_ = depth;
    has_value_ = false;
    has_inline_ = false;
    value_.Clear();
    inline_.Clear();
  }

  void FinishCell() {
    const int row = cell_row_;
    const int col = col_;
    const CellType type = type_;
    if (type == CellType::Inline) {
      builder_.Add(row, col, has_inline_ ? inline_.Decode(true) : value_.Decode(false));
      return;
    }
    if (!has_value_ || value_.Empty()) {
      builder_.Touch(row, col);
      return;
    }
    const QStringView value = value_.Decode(type == CellType::Text);
    if (type == CellType::Shared) {
      const qulonglong index = SharedIndex(value);
      if (second_half_) {
        builder_.AddSharedIndex(row, col, index);
        return;
      }
      if (index >= strings_.size()) Damaged();
      builder_.Add(row, col, strings_[size_t(index)]);
    } else if (type == CellType::Text || type == CellType::Error) {
      builder_.Add(row, col, value);
    } else if (type == CellType::Boolean) {
      const QStringView v = value.trimmed();
      if (v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0) {
        builder_.Add(row, col, u"TRUE");
      } else if (v == u"0" || v.compare(u"false", Qt::CaseInsensitive) == 0) {
        builder_.Add(row, col, u"FALSE");
      } else {
        builder_.Add(row, col, value);
      }
    } else if (type == CellType::Date) {
      const auto serial = IsoToSerial(value.trimmed(), date1904_);
      builder_.Add(row, col, serial ? QStringView(NumberToText(*serial)) : value);
    } else if (IsPlainNumberText(value)) {
      // Already the text the number would be written as: most number cells.
      builder_.Add(row, col, value);
    } else {
      // "n", no type, or one we do not know: the value is a number in C notation.
      bool ok = false;
      const double number = value.toDouble(&ok);
      builder_.Add(row, col,
                   ok && std::isfinite(number) ? QStringView(NumberToText(number)) : value);
    }
  }

  const std::vector<PooledText>& strings_;
  SheetBuilder& builder_;
  bool date1904_;
  QString path_;
  bool in_data_ = false;
  SplitPoint* split_ = nullptr;
  bool resume_row_ = false;  // the row start the first half stopped at
  bool second_half_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  int row_ = -1;
  int col_ = -1;
  // The cell in hand.
  int cell_depth_ = 0;
  int cell_row_ = 0;
  CellType type_ = CellType::Number;
  int v_depth_ = 0;
  int is_depth_ = 0;
  bool has_value_ = false;
  bool has_inline_ = false;
  RichText rich_;
  TextCollector value_;
  TextCollector inline_;
  std::string attribute_;
};

// Bytes kept from a stream's block, then the rest of the stream.
class PrefixedSource : public ByteSource {
 public:
  PrefixedSource(std::vector<char> head, std::unique_ptr<ByteSource> rest)
      : head_(std::move(head)), rest_(std::move(rest)) {}
  qsizetype Read(char* out, qsizetype max) override {
    if (pos_ < head_.size()) {
      const size_t n = std::min(size_t(max), head_.size() - pos_);
      memcpy(out, head_.data() + pos_, n);
      pos_ += n;
      return qsizetype(n);
    }
    return rest_->Read(out, max);
  }

 private:
  std::vector<char> head_;
  size_t pos_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

// The second half of a large sheet, parsed on a thread of its own while the
// first half is parsed on the reader's. It starts at the first <row> tag past
// `from` bytes, a guess the first half checks (SplitPoint): a "<row" inside a
// comment or a CDATA section, a part in another encoding, rows without their
// numbers, and any fault in the second half's bytes leave it unused, and the
// first half's parser reads on alone, exactly as it would have.
class SecondHalf {
 public:
  // `open` gives the sheet part from its start, a new stream for the thread alone.
  SecondHalf(std::function<std::unique_ptr<ByteSource>()> open, qint64 from, bool date1904,
             const QString& path)
      : open_(std::move(open)), from_(from), split_(from), date1904_(date1904), path_(path) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SecondHalf() {
    {
      const std::lock_guard lock(mutex_);
      split_.Stop() = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  SecondHalf(const SecondHalf&) = delete;
  SecondHalf& operator=(const SecondHalf&) = delete;

  SplitPoint& Split() { return split_; }

  // The shared strings, read: the second half may parse its cells now.
  void StringsRead(const std::vector<PooledText>& strings) {
    {
      const std::lock_guard lock(mutex_);
      strings_ = &strings;
    }
    changed_.notify_all();
  }

  // Once the first half met the split: the second half's cells, when its
  // parse went to the end of the sheet's data, closing the element of that
  // qualified name; nothing when they cannot be used.
  std::unique_ptr<SheetBuilder> Take(QByteArrayView sheet_data_name) {
    thread_.join();
    if (!builder_ || closed_.size() != 1 || QByteArrayView(closed_.front()) != sheet_data_name) {
      return nullptr;
    }
    return std::move(builder_);
  }

 private:
  static constexpr qsizetype kBlock = 64 * 1024;
  // A row tag further than this past the guess is no row of a real sheet.
  static constexpr qsizetype kMaxSearch = 4 * 1024 * 1024;

  void Run() {
    try {
      Parse();
    } catch (...) {
      // The first half's parser reads these bytes itself and says what is
      // wrong with them.
    }
    // Whatever happened, the first half is not kept waiting for the start.
    split_.GiveUp();
  }

  void Parse() {
    std::unique_ptr<ByteSource> source = open_();
    std::vector<char> head = FindRow(*source);
    if (head.empty()) return;
    auto builder = std::make_unique<SheetBuilder>(Messages::TooLarge(path_), 2);
    PrefixedSource rest(std::move(head), std::move(source));
    XmlScanner xml(rest, path_, XmlScanner::Fragment{kSplitRowDepth - 1});
    // Shared string cells keep their index until the strings are read.
    const std::vector<PooledText> none;
    SheetParser parser(none, *builder, date1904_, path_);
    parser.StartInData(&split_.Stop());
    if (parser.Parse(xml) != SheetParser::End::kDone) return;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return strings_ || split_.Stop().load(); });
      if (split_.Stop().load()) return;
    }
    if (!builder->ResolveShared(*strings_)) return;
    closed_ = xml.ClosedOuter();
    builder_ = std::move(builder);
  }

  // Inflates up to the guess and looks for a row tag from there; publishes
  // where it starts and gives the bytes from it on, or nothing.
  std::vector<char> FindRow(ByteSource& source) {
    std::vector<char> block(static_cast<size_t>(kBlock));
    qint64 offset = 0;  // of block[0] in the part
    qsizetype size = 0;
    while (true) {
      if (split_.Stop().load()) return {};
      size = source.Read(block.data(), kBlock);
      if (size == 0) return {};
      if (offset + size > from_) break;
      offset += size;
    }
    // The bytes from the guess on, searched as they come.
    std::vector<char> window(block.begin() + (from_ - offset), block.begin() + size);
    qint64 window_at = from_;
    qsizetype searched = 0;
    while (true) {
      const qsizetype n = qsizetype(window.size());
      for (qsizetype i = searched; i + 5 <= n; ++i) {
        if (window[size_t(i)] != '<' || memcmp(window.data() + i + 1, "row", 3) != 0) continue;
        const char after = window[size_t(i + 4)];
        if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '>' &&
            after != '/') {
          continue;
        }
        if (!split_.Publish(window_at + i)) return {};
        window.erase(window.begin(), window.begin() + i);
        return window;
      }
      // Keep the last few bytes: a tag may go on in the next block.
      const qsizetype keep = std::min<qsizetype>(n, 4);
      window.erase(window.begin(), window.end() - keep);
      window_at += n - keep;
      searched = 0;
      if (window_at - from_ > kMaxSearch || split_.Stop().load()) return {};
      size = source.Read(block.data(), kBlock);
      if (size == 0) return {};
      window.insert(window.end(), block.begin(), block.begin() + size);
    }
  }

  std::function<std::unique_ptr<ByteSource>()> open_;
  qint64 from_;
  SplitPoint split_;
  bool date1904_;
  QString path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::vector<PooledText>* strings_ = nullptr;
  // Written by the thread once its parse went through, read after it is joined.
  std::vector<std::string> closed_;
  std::unique_ptr<SheetBuilder> builder_;
  std::thread thread_;
};

// A sheet part from its start in a package opened again, for SecondHalf.
class ReopenedPart : public ByteSource {
 public:
  ReopenedPart(const ZipPackage& zip, const QString& part, const QString& path)
      : zip_(zip.Reopen()), source_(OpenPart(*zip_, part), kMaxPartBytes, path) {}
  qsizetype Read(char* out, qsizetype max) override { return source_.Read(out, max); }

 private:
  std::unique_ptr<ZipPackage> zip_;
  GsfSource source_;
};

// Parses a sheet part, in two halves at once when `second` is given.
void ParseSheet(XmlScanner& xml, SheetParser& parser, SheetBuilder& builder, SecondHalf* second) {
  if (second) parser.MeetAt(&second->Split());
  if (parser.Parse(xml) != SheetParser::End::kAtSplit) return;
  std::unique_ptr<SheetBuilder> rest = second->Take(xml.OpenName(kSplitRowDepth - 1));
  if (rest && builder.CanAppend(*rest)) {
    builder.Append(std::move(*rest));
    second_halves_joined.fetch_add(1);
    return;
  }
  parser.Parse(xml);
}

// The source a part is read from: a large one through a thread reading
// ahead, when the system has a thread to spare.
ByteSource& ReadingAhead(std::optional<ReadAheadSource>& ahead, GsfSource& source) {
  if (source.Size() < kReadAheadFrom) return source;
  try {
    ahead.emplace(source);
  } catch (const std::system_error&) {
    return source;
  }
  return *ahead;
}

// A system out of threads reads the sheet in one piece.
void StartSecondHalf(std::optional<SecondHalf>& second,
                     std::function<std::unique_ptr<ByteSource>()> open, qint64 from, bool date1904,
                     const QString& path) {
  try {
    second.emplace(std::move(open), from, date1904, path);
  } catch (const std::system_error&) {
    second.reset();
  }
}

// Where the second half is to start, for a sheet part and a shared strings
// part of these sizes (as the package gives them: hints).
std::optional<qint64> SplitGuess(qint64 sheet_size, qint64 strings_size) {
  if (sheet_size < split_parse_from.load() || sheet_size <= 0) return std::nullopt;
  // So that both end together: the first half's thread also reads the
  // shared strings (a byte of them costs about 1.4 bytes of sheet); the
  // second inflates its half itself (0.15) and the first half once more to
  // get to its start.
  const double strings_share = double(std::max<qint64>(strings_size, 0)) / double(sheet_size);
  const double from = std::clamp((1.15 - 1.4 * strings_share) / 2, 0.2, 0.8);
  return qint64(from * double(sheet_size));
}

}  // namespace

void SetSplitParseFrom(qint64 bytes) { split_parse_from = bytes; }

int SecondHalvesJoined() { return second_halves_joined.load(); }

bool IsPlainNumberText(QStringView text) {
  // -?(0|[1-9][0-9]*)(.[0-9]*[1-9])?, at most 15 significant digits, at most
  // 15 before the point, and no smaller than 1E-5: such a decimal survives the
  // trip through a double and back to 15 digits unchanged.
  qsizetype i = 0;
  const qsizetype n = text.size();
  if (i < n && text[i] == u'-') ++i;
  const qsizetype int_from = i;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') ++i;
  const qsizetype int_digits = i - int_from;
  if (int_digits == 0 || int_digits > 15) return false;
  const bool zero_int = text[int_from] == u'0';
  if (zero_int && int_digits > 1) return false;
  int significant = zero_int ? 0 : int(int_digits);
  if (i == n) return !(zero_int && int_from > 0);  // not "-0"
  if (text[i] != u'.') return false;
  ++i;
  const qsizetype frac_from = i;
  qsizetype leading_zeros = 0;
  bool nonzero_seen = !zero_int;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    if (!nonzero_seen) {
      if (text[i] == u'0') {
        ++leading_zeros;
      } else {
        nonzero_seen = true;
      }
    }
    if (nonzero_seen) ++significant;
    ++i;
  }
  if (i != n || i == frac_from || text[n - 1] == u'0') return false;
  return significant <= 15 && leading_zeros <= 4;
}

QString DecodeXmlEscapes(const QString& text) {
  const auto hex = [](QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return int(u - u'0');
    if (u >= u'a' && u <= u'f') return int(u - u'a' + 10);
    if (u >= u'A' && u <= u'F') return int(u - u'A' + 10);
    return -1;
  };
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    // _xHHHH_ stands for the UTF-16 unit HHHH; "_x005F_" escapes an underscore
    // that would otherwise start such a sequence.
    if (text.at(i) == u'_' && i + 6 < n && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
      int code = 0;
      bool ok = true;
      for (qsizetype k = i + 2; k < i + 6 && ok; ++k) {
        const int d = hex(text.at(k));
        ok = d >= 0;
        code = code * 16 + d;
      }
      if (ok) {
        out.append(QChar(char16_t(code)));
        i += 6;
        continue;
      }
    }
    out.append(text.at(i));
  }
  return out;
}

std::optional<double> IsoToSerial(QStringView text, bool date1904) {
  QStringView date_part;
  QStringView time_part;
  const qsizetype t = text.indexOf(u'T');
  if (t >= 0) {
    date_part = text.left(t);
    time_part = text.mid(t + 1);
  } else if (text.contains(u':')) {
    time_part = text;
  } else {
    date_part = text;
  }
  double serial = 0;
  if (!date_part.isEmpty()) {
    const QDate date = QDate::fromString(date_part.toString(), Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    qint64 days = epoch.daysTo(date);
    // The 1900 system counts a 29 February 1900 that never was: serials
    // before 1 March 1900 are one lower.
    if (!date1904 && days > 0 && days <= 60) days -= 1;
    serial = double(days);
  }
  if (!time_part.isEmpty()) {
    QString clock = time_part.toString();
    // Drop a zone designator: the serial has none.
    if (clock.endsWith(u'Z')) clock.chop(1);
    const qsizetype zone = std::max(clock.lastIndexOf(u'+'), clock.lastIndexOf(u'-'));
    if (zone > 0) clock.truncate(zone);
    const QStringList pieces = clock.split(u':');
    if (pieces.size() < 2 || pieces.size() > 3) return std::nullopt;
    bool ok_h = false, ok_m = false, ok_s = true;
    const int h = pieces[0].toInt(&ok_h);
    const int m = pieces[1].toInt(&ok_m);
    const double s = pieces.size() == 3 ? pieces[2].toDouble(&ok_s) : 0.0;
    if (!ok_h || !ok_m || !ok_s || h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || s >= 61) {
      return std::nullopt;
    }
    serial += (h * 3600.0 + m * 60.0 + s) / 86400.0;
  }
  return serial;
}

QString FindOfficeDocument(const ZipPackage& zip) {
  const QHash<QString, Relationship> rels = ReadRelationships(zip, QString(), QString());
  for (const Relationship& rel : rels) {
    if (TypeIs(rel.type, u"officeDocument") && HasPart(zip, rel.target)) return rel.target;
  }
  return QString();
}

namespace {

// The workbook part of the package; throws when there is none.
QString WorkbookPartOf(const ZipPackage& zip, const QString& path) {
  QString workbook = FindOfficeDocument(zip);
  if (workbook.isEmpty()) {
    // Packages with damaged or missing package relationships: where Excel puts it.
    workbook = QStringLiteral("xl/workbook.xml");
    if (!zip.Has(workbook)) {
      if (zip.Has(QStringLiteral("content.xml")) && zip.Has(QStringLiteral("mimetype"))) {
        throw WorkbookError(Messages::OpenDocument(path));
      }
      if (zip.Has(QStringLiteral("xl/workbook.bin"))) throw WorkbookError(Messages::Binary(path));
      throw WorkbookError(Messages::NotWorkbook(path));
    }
  }
  if (workbook.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive)) {
    throw WorkbookError(Messages::Binary(path));
  }
  return workbook;
}

}  // namespace

QString SheetPartByName(const ZipPackage& zip, const QString& path, const QString& sheet_name) {
  const QString workbook = WorkbookPartOf(zip, path);
  const WorkbookInfo info = ReadWorkbookPart(zip, workbook, path);
  const QHash<QString, Relationship> rels = ReadRelationships(zip, workbook, path);
  for (const SheetEntry& entry : info.sheets) {
    if (entry.name != sheet_name) continue;
    const auto it = rels.constFind(entry.rel_id);
    if (entry.rel_id.isEmpty() || it == rels.constEnd() || !TypeIs(it->type, u"worksheet")) {
      return QString();
    }
    return HasPart(zip, it->target) ? it->target : QString();
  }
  return QString();
}

SheetData ReadXlsx(const ZipPackage& zip, const QString& path, SheetChoice choice,
                   ExtentRule extent, const QString& sheet_name) {
  const QString workbook = WorkbookPartOf(zip, path);
  const WorkbookInfo info = ReadWorkbookPart(zip, workbook, path);
  const QHash<QString, Relationship> rels = ReadRelationships(zip, workbook, path);

  // The sheet to read.
  QString sheet_part;
  const auto part_of = [&](const SheetEntry& entry, bool& skip) -> QString {
    skip = false;
    const auto it = rels.constFind(entry.rel_id);
    if (entry.rel_id.isEmpty() || it == rels.constEnd()) return QString();
    // Chart sheets and Excel 4.0 macro sheets are no worksheets; dialog
    // sheets are, as in the workbook readers the corpus was read with.
    skip = TypeIs(it->type, u"chartsheet") || TypeIs(it->type, u"xlMacrosheet") ||
           TypeIs(it->type, u"xlIntlMacrosheet") || TypeIs(it->type, u"macrosheet");
    return it->target;
  };
  if (choice == SheetChoice::Named) {
    for (const SheetEntry& entry : info.sheets) {
      if (entry.name != sheet_name) continue;
      bool skip = false;
      sheet_part = part_of(entry, skip);
      if (skip) sheet_part.clear();
      break;
    }
    if (sheet_part.isEmpty()) throw WorkbookError(Messages::NoSheet(path));
  } else if (choice == SheetChoice::Active && info.active_tab < int(info.sheets.size())) {
    bool skip = false;
    const QString part = part_of(info.sheets[size_t(info.active_tab)], skip);
    if (!skip) sheet_part = part;
  }
  if (sheet_part.isEmpty()) {
    for (const SheetEntry& entry : info.sheets) {
      bool skip = false;
      const QString part = part_of(entry, skip);
      if (skip) continue;
      // A sheet whose part cannot be found leaves no way to tell what the
      // first sheet holds.
      if (part.isEmpty()) throw WorkbookError(Messages::Damaged(path));
      sheet_part = part;
      break;
    }
  }
  if (sheet_part.isEmpty()) throw WorkbookError(Messages::NoSheet(path));
  if (!HasPart(zip, sheet_part)) throw WorkbookError(Messages::Damaged(path));

  SheetBuilder builder(Messages::TooLarge(path));
  QString strings_part;
  for (const Relationship& rel : rels) {
    if (TypeIs(rel.type, u"sharedStrings")) {
      strings_part = rel.target;
      break;
    }
  }
  if (strings_part.isEmpty())
    strings_part = FolderOf(workbook) + QStringLiteral("sharedStrings.xml");
  GsfSource source(OpenPart(zip, sheet_part), kMaxPartBytes, path);
  // The second half of a large sheet gets going while the shared strings are
  // read; it reads them until it is gone, so they are made first.
  std::vector<PooledText> strings;
  std::optional<GsfSource> strings_source;
  if (GsfRef input = OpenPart(zip, strings_part)) {
    strings_source.emplace(std::move(input), kMaxPartBytes, path);
  }
  std::optional<SecondHalf> second;
  if (const auto guess =
          SplitGuess(source.Size(), strings_source ? strings_source->Size() : qint64(0))) {
    const auto reopen = [&zip, &sheet_part, &path] {
      return std::make_unique<ReopenedPart>(zip, sheet_part, path);
    };
    StartSecondHalf(second, reopen, *guess, info.date1904, path);
  }

  if (strings_source) {
    std::optional<ReadAheadSource> ahead;
    strings = ReadSharedStrings(ReadingAhead(ahead, *strings_source), path, builder);
  }
  if (second) second->StringsRead(strings);

  std::optional<ReadAheadSource> ahead;
  XmlScanner xml(ReadingAhead(ahead, source), path);
  SheetParser parser(strings, builder, info.date1904, path);
  ParseSheet(xml, parser, builder, second ? &*second : nullptr);
  return extent == ExtentRule::UsedRange ? builder.FinishUsedRange() : builder.Finish();
}

SheetData ReadSheetParts(QByteArrayView shared_strings, QByteArrayView sheet, const QString& path) {
  SheetBuilder builder(Messages::TooLarge(path));
  std::vector<PooledText> strings;
  std::optional<SecondHalf> second;
  if (const auto guess = SplitGuess(sheet.size(), shared_strings.size())) {
    const auto reopen = [sheet] { return std::make_unique<MemorySource>(sheet); };
    StartSecondHalf(second, reopen, *guess, false, path);
  }
  if (!shared_strings.isEmpty()) {
    MemorySource source(shared_strings);
    strings = ReadSharedStrings(source, path, builder);
  }
  if (second) second->StringsRead(strings);
  MemorySource source(sheet);
  XmlScanner xml(source, path);
  SheetParser parser(strings, builder, false, path);
  ParseSheet(xml, parser, builder, second ? &*second : nullptr);
  return builder.Finish();
}

}  // namespace tolvane::wb
