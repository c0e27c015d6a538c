#include "exportfile/ExportFile.h"

#include <QFile>
#include <algorithm>

#include "base/Codec.h"
#include "base/Error.h"
#include "base/SystemText.h"

namespace tolvane {

namespace {

constexpr qint64 kBlockSize = 1 << 20;

// Thrown inside this file when a line passes the cap.
struct LineTooLong {};

// The code of one unit of a byte or text view.
char16_t Code(char c) { return static_cast<unsigned char>(c); }
char16_t Code(QChar c) { return c.unicode(); }

// Bytes <= 0x20 never occur inside a GBK/GB18030 character, so a line is blank
// exactly when all its bytes are.
bool IsBlankBytes(QByteArrayView line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// Cuts a file into blocks of whole lines. Line feeds and carriage returns never
// occur inside a GBK/GB18030 character, so every block decodes by itself.
class BlockSource {
 public:
  explicit BlockSource(const QString& path) : file_(path) {}

  bool Open() { return file_.open(QIODevice::ReadOnly); }
  QString ErrorText() const { return DescribeSystemText(file_.errorString()); }

  // The next bytes ending just after a line end (or the file's last bytes);
  // false at the end. A read error throws Error with the system's text; more
  // than the cap without a line end throws LineTooLong.
  bool Next(QByteArray& block) {
    while (!at_end_) {
      const qsizetype old_size = carry_.size();
      if (old_size > kMaxExportLineBytes) {
        carry_.clear();
        throw LineTooLong{};
      }
      carry_.resize(old_size + kBlockSize);
      const qint64 got = file_.read(carry_.data() + old_size, kBlockSize);
      if (got < 0) {
        carry_.clear();
        throw Error(DescribeSystemText(file_.errorString()));
      }
      carry_.resize(old_size + got);
      if (got == 0) {
        at_end_ = true;
        break;
      }
      // Earlier bytes of the carry hold no line end: look in the new ones only,
      // so a very long line is not searched over and over.
      const QByteArrayView fresh = QByteArrayView(carry_).sliced(old_size);
      const qsizetype last = std::max(fresh.lastIndexOf('\n'), fresh.lastIndexOf('\r'));
      if (last >= 0) {
        const qsizetype cut = old_size + last + 1;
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

// Walks the lines of consecutive blocks. A carriage return and the line feed
// right after it end one line together, also when a block boundary falls
// between them.
class LineSplitter {
 public:
  // Calls f(line) for each line of `block`, without its line end.
  template <typename View, typename F>
  void Split(View block, F&& f) {
    qsizetype start = 0;
    const qsizetype n = block.size();
    if (after_cr_ && n > 0 && Code(block[0]) == u'\n') start = 1;
    after_cr_ = false;
    qsizetype p = start;
    while (p < n) {
      const char16_t c = Code(block[p]);
      if (c != u'\n' && c != u'\r') {
        ++p;
        continue;
      }
      f(block.sliced(start, p - start));
      if (c == u'\r') {
        if (p + 1 < n && Code(block[p + 1]) == u'\n') {
          ++p;
        } else if (p + 1 == n) {
          after_cr_ = true;
        }
      }
      start = ++p;
    }
    if (start < n) f(block.sliced(start, n - start));
  }

 private:
  bool after_cr_ = false;
};

}  // namespace

void ExportRecords::Append(const QStringList& values) {
  const int n = std::min<int>(int(values.size()), fields_);
  for (int i = 0; i < fields_; ++i) {
    if (i < n) text_ += values.at(i);
    ends_.push_back(text_.size());
  }
  reach_.push_back(static_cast<unsigned char>(n));
}

QStringView ExportRecords::Value(int record, int field) const {
  if (record < 0 || record >= Count() || field < 0 || field >= fields_) return {};
  const size_t at = size_t(record) * size_t(fields_) + size_t(field);
  const qsizetype begin = at == 0 ? 0 : ends_[at - 1];
  return QStringView(text_).sliced(begin, ends_[at] - begin);
}

void ExportRecords::Clear() {
  text_.clear();
  ends_.clear();
  reach_.clear();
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

QStringList SplitExportLine(QStringView line, const QString& separator) {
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

QString LineTooLongMessage(qint64 line) {
  return QStringLiteral("文件第 %1 行超过 %2 MB，不是开票软件导出的文件，未导入。")
      .arg(line)
      .arg(kMaxExportLineBytes >> 20);
}

GbkLineCheck CheckGbkLine(QByteArrayView line, QStringView separator) {
  GbkLineCheck worst = GbkLineCheck::kClean;
  const qsizetype n = line.size();
  auto byte = [&](qsizetype i) { return static_cast<unsigned char>(line[i]); };
  qsizetype i = 0;
  while (i < n) {
    const unsigned b = byte(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b == 0x80 || b == 0xFF || i + 1 >= n) return GbkLineCheck::kBadBytes;
    const unsigned second = byte(i + 1);
    if (second >= 0x30 && second <= 0x39) {
      // The four-byte form of GB18030.
      if (i + 3 >= n || byte(i + 2) < 0x81 || byte(i + 2) > 0xFE || byte(i + 3) < 0x30 ||
          byte(i + 3) > 0x39) {
        return GbkLineCheck::kBadBytes;
      }
      i += 4;
    } else if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) {
      // A valid pair, but when its second byte is a separator character it may
      // well be half a character followed by the separator.
      if (second < 0x80 && separator.contains(QChar(char16_t(second)))) {
        worst = GbkLineCheck::kSwallowedSeparator;
      }
      i += 2;
    } else {
      return GbkLineCheck::kBadBytes;
    }
  }
  return worst;
}

QString ExportLineIssues::Message() const {
  auto lines = [](const QList<qint64>& numbers, qint64 count) {
    QStringList texts;
    for (qint64 n : numbers) texts << QString::number(n);
    QString text = QStringLiteral("第 ") + texts.join(QStringLiteral("、")) + QStringLiteral(" 行");
    if (count > numbers.size()) text += QStringLiteral("等 %1 行").arg(count);
    return text;
  };
  QStringList parts;
  if (bad_bytes_count > 0) {
    parts << lines(bad_bytes, bad_bytes_count) +
                 QStringLiteral("含有不是 GBK 编码的字节，已显示为“\uFFFD”，请核对这些记录。");
  }
  if (swallowed_count > 0) {
    parts << lines(swallowed, swallowed_count) +
                 QStringLiteral("有半个汉字与分隔符相连，字段可能分错，请核对这些记录。");
  }
  return parts.join(u'\n');
}

QString NulByteMessage(qint64 line) {
  return QStringLiteral("文件第%1行含有空字符，不是开票软件导出的文本文件，未导入。").arg(line);
}

QString CutNamesWarning(qint64 count) {
  if (count <= 0) return {};
  return QStringLiteral("有 %1 条记录的名称超过 %2 个字符，已截断为前 %2 个字符，请核对。")
      .arg(count)
      .arg(kMaxNameChars);
}

QString CutToChars(const QString& text, int chars) {
  // Counted as characters, as the invoicing software counts them.
  qsizetype units = 0;
  for (int n = 0; n < chars && units < text.size(); ++n) {
    units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
  }
  return text.left(units);
}

ExportScan ScanExportFile(const QString& path, const QString& marker) {
  ExportScan scan;
  QString header;
  qint64 line_number = 0;
  BlockSource source(path);
  try {
    if (!source.Open()) throw Error(source.ErrorText());
    LineSplitter splitter;
    QByteArray block;
    while (source.Next(block)) {
      splitter.Split(QByteArrayView(block), [&](QByteArrayView line) {
        if (line.size() > kMaxExportLineBytes) throw LineTooLong{};
        ++line_number;
        if (scan.nul_line == 0 && line.contains('\0')) scan.nul_line = line_number;
        if (IsBlankBytes(line)) return;
        if (scan.non_blank++ == 0) header = DecodeGb18030(line.toByteArray());
      });
    }
  } catch (const LineTooLong&) {
    // A header of that size is no header; beyond it, the file is refused
    // once its header has shown what kind of file it is.
    scan.long_line = line_number + 1;
  } catch (const Error& e) {
    scan.unreadable = true;
    scan.error_text = e.Message();
    return scan;
  }
  if (scan.non_blank == 0 || !header.contains(marker)) return scan;
  scan.separator = SeparatorOf(header);
  if (scan.separator.isEmpty()) {
    scan.outcome = ExportScan::kNoSeparator;
  } else {
    scan.outcome = scan.long_line > 0 ? ExportScan::kLineTooLong : ExportScan::kOk;
  }
  return scan;
}

ExportLineIssues ReadExportRecords(
    const QString& path, const QString& separator,
    const std::function<void(qint64 k, qint64 line, QStringList& fields)>& record) {
  ExportLineIssues issues;
  BlockSource source(path);
  if (!source.Open()) throw Error(source.ErrorText());
  LineSplitter splitter;
  qint64 line_number = 0;
  qint64 non_blank = 0;
  qint64 k = 0;
  QByteArray block;
  std::vector<QByteArrayView> byte_lines;
  std::vector<QStringView> text_lines;
  std::vector<QString> decoded_lines;
  try {
    while (source.Next(block)) {
      // The text is decoded a block at a time, which is much faster than line
      // by line, and its lines are paired with the lines of the bytes. Broken
      // bytes right before a line end can make the decoder take the line end
      // into a replacement character; such a block is decoded line by line.
      LineSplitter text_splitter = splitter;
      byte_lines.clear();
      splitter.Split(QByteArrayView(block),
                     [&](QByteArrayView line) { byte_lines.push_back(line); });
      const QString text = DecodeGb18030(block);
      text_lines.clear();
      text_splitter.Split(QStringView(text), [&](QStringView line) { text_lines.push_back(line); });
      if (text_lines.size() != byte_lines.size()) {
        decoded_lines.clear();
        text_lines.clear();
        for (QByteArrayView bytes : byte_lines) {
          decoded_lines.push_back(
              bytes.size() > kMaxExportLineBytes ? QString() : DecodeGb18030(bytes.toByteArray()));
        }
        for (const QString& line : decoded_lines) text_lines.push_back(line);
      }
      for (size_t i = 0; i < byte_lines.size(); ++i) {
        const QByteArrayView bytes = byte_lines[i];
        if (bytes.size() > kMaxExportLineBytes) throw LineTooLong{};
        ++line_number;
        if (IsBlankBytes(bytes)) continue;
        if (++non_blank <= 3) continue;  // the header and the two lines after it
        switch (CheckGbkLine(bytes, separator)) {
          case GbkLineCheck::kBadBytes:
            if (issues.bad_bytes.size() < ExportLineIssues::kMaxListed) {
              issues.bad_bytes << line_number;
            }
            ++issues.bad_bytes_count;
            break;
          case GbkLineCheck::kSwallowedSeparator:
            if (issues.swallowed.size() < ExportLineIssues::kMaxListed) {
              issues.swallowed << line_number;
            }
            ++issues.swallowed_count;
            break;
          case GbkLineCheck::kClean:
            break;
        }
        QStringList fields = SplitExportLine(text_lines[i], separator);
        record(++k, line_number, fields);
      }
    }
  } catch (const LineTooLong&) {
    throw Error(LineTooLongMessage(line_number + 1));
  }
  return issues;
}

}  // namespace tolvane
