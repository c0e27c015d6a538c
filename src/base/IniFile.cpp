/*
 * Reads, edits and writes settings files in GB18030 and keeps every line it does not change. Load
 * reads a capped regular file and splits it into lines. Each line is filed under the section
 * header before it, as key=value, as raw text, or as bytes that are not text. notes_ collects a
 * message for each thing skipped or refused, and unread_path_ marks an existing file that was not
 * read. Value and SetValue match sections and keys regardless of case; the first match wins.
 * ToBytes rebuilds the file, writing only edited keys anew, and Save refuses to overwrite a file
 * Load could not read.
 */
#include "base/IniFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

#include "base/AtomicFile.h"
#include "base/Codec.h"
#include "base/Error.h"

namespace tolvane {

namespace {

// Section and key names match regardless of letter case, so [Main] and [MAIN] are the same
// section.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Cuts a value to at most kMaxValueBytes bytes of its GB18030 form, never
// splitting a character.
QString CutValue(const QString& value) {
  // A UTF-16 unit never takes more than four GB18030 bytes, so a value of at most 511 units fits
  // in 2047 bytes and skips the per-character encoding.
  if (value.size() * 4 <= IniFile::kMaxValueBytes) return value;
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    qsizetype len = 1;
    // A high surrogate is measured together with the unit after it, so the cut never separates a
    // pair.
    if (value.at(i).isHighSurrogate() && i + 1 < value.size()) len = 2;
    const qsizetype n = EncodeGb18030(value.mid(i, len)).size();
    // Stops before the first character that would pass the limit: 1000 two-byte characters keep
    // 1023 of them, 2046 bytes.
    if (bytes + n > IniFile::kMaxValueBytes) return value.left(i);
    bytes += n;
    i += len - 1;
  }
  return value;
}

}  // namespace

namespace {

// These outcomes map one to one onto Load's handling of the file.
enum class RawRead { kRead, kMissing, kNotRegular, kTooLarge, kFailed };

// Reads a regular file of at most `limit` bytes. Opened without blocking, so
// that a FIFO in its place is refused instead of waiting for a writer.
#ifndef _WIN32
RawRead ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString& reason) {
  // O_CLOEXEC keeps the descriptor from child processes, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A missing file or a missing directory on the path both count as absent, which Load reads as
    // a file with no keys.
    if (errno == ENOENT || errno == ENOTDIR) return RawRead::kMissing;
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return RawRead::kFailed;
  }
  // Closes the descriptor on every return path below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return RawRead::kFailed;
  }
  if (!S_ISREG(st.st_mode)) return RawRead::kNotRegular;
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (st.st_size > limit) return RawRead::kTooLarge;
  bytes.resize(qsizetype(st.st_size));
  qsizetype got = 0;
  // The file may grow while it is read: never past the limit.
  char extra = 0;
  for (;;) {
    // Once the buffer is full, reads go one byte at a time into extra. Any byte that lands there
    // means the file now holds more than fstat reported, and the read ends as too large.
    char* at = got < bytes.size() ? bytes.data() + got : &extra;
    const size_t want = got < bytes.size() ? size_t(bytes.size() - got) : 1;
    const ssize_t n = ::read(fd, at, want);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = QString::fromLocal8Bit(std::strerror(errno));
      return RawRead::kFailed;
    }
    if (n == 0) break;
    if (at == &extra) return RawRead::kTooLarge;
    got += n;
  }
  // A file that shrank while it was read keeps only the bytes actually read.
  bytes.truncate(got);
  return RawRead::kRead;
}
#else
RawRead ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString& reason) {
  // Windows has no FIFO that blocks an open here: Qt's own checks suffice.
  const QFileInfo info(path);
  if (!info.exists()) return RawRead::kMissing;
  if (!info.isFile()) return RawRead::kNotRegular;
  if (info.size() > limit) return RawRead::kTooLarge;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    reason = file.errorString();
    return RawRead::kFailed;
  }
  // Reading one byte past the limit catches a file that grew after the size check.
  bytes = file.read(limit + 1);
  if (bytes.size() > limit) return RawRead::kTooLarge;
  return RawRead::kRead;
}

#endif

// A line that is text: no NUL byte, and GB18030 throughout.
std::optional<QString> DecodeLine(QByteArrayView bytes) {
  if (bytes.contains('\0')) return std::nullopt;
  QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // Any invalid sequence rejects the whole line instead of decoding to U+FFFD.
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

IniFile IniFile::Load(const QString& path) {
  IniFile ini;
  // An unnamed first section holds the lines before any header, so sections_ is never empty after
  // Load and back() is always valid.
  ini.sections_.push_back(Section{});
  QByteArray bytes;
  QString reason;
  const QString shown = QDir::toNativeSeparators(path);
  switch (ReadRegularFile(path, kMaxFileBytes, bytes, reason)) {
    case RawRead::kRead:
      break;
    case RawRead::kMissing:
      // No note is added and no path is recorded, so a later Save may create the file.
      return ini;
    case RawRead::kNotRegular:
      // Nothing in it to lose: a save refuses to replace what is no regular file.
      ini.notes_ << QStringLiteral("设置文件 %1 不是普通文件，未读取，使用默认设置。").arg(shown);
      return ini;
    case RawRead::kTooLarge:
      ini.notes_ << QStringLiteral(
                        "设置文件 %1 超过 %2 MB，不是本程序的设置文件，未读取，使用默认设置。")
                        .arg(shown)
                        .arg(kMaxFileBytes >> 20);
      // Recording the path makes Save refuse to write over this file.
      ini.unread_path_ = path;
      return ini;
    case RawRead::kFailed:
      ini.notes_ << QStringLiteral("设置文件 %1 无法读取（%2），使用默认设置。").arg(shown, reason);
      ini.unread_path_ = path;
      return ini;
  }
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // tolerate a UTF-8 BOM
  QList<int> skipped;
  // Splitting on \n and removing \r from each line accepts both CRLF and LF files; ToBytes writes
  // CRLF back.
  const QList<QByteArray> raw_lines = bytes.split('\n');
  for (qsizetype i = 0; i < raw_lines.size(); ++i) {
    QByteArray raw = raw_lines.at(i);
    if (raw.endsWith('\r')) raw.chop(1);
    // A final newline leaves one empty piece after the split; dropping it keeps each save from
    // adding a blank line.
    if (i == raw_lines.size() - 1 && raw.isEmpty()) break;
    const std::optional<QString> decoded = DecodeLine(raw);
    if (!decoded) {
      // Kept as it was, so that a later Save loses nothing of it.
      ini.sections_.back().lines.push_back(Line{{}, {}, {}, raw});
      // Line numbers in the note count from 1.
      skipped << int(i + 1);
      continue;
    }
    const QString& line = *decoded;
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'[')) {
      const qsizetype close = trimmed.indexOf(u']');
      // A line that starts with '[' and has a ']' after it opens a section named by the trimmed
      // text between the brackets; anything after the ']' is not kept.
      if (close > 0) {
        ini.sections_.push_back(Section{trimmed.mid(1, close - 1).trimmed(), {}});
        continue;
      }
    }
    const qsizetype eq = line.indexOf(u'=');
    // eq > 0 makes a line that starts with '=' a raw line, and a ';' line is a comment even when
    // it contains '='.
    if (eq > 0 && !trimmed.startsWith(u';')) {
      ini.sections_.back().lines.push_back(
          Line{line, line.left(eq).trimmed(), CutValue(line.mid(eq + 1)), {}});
    } else {
      ini.sections_.back().lines.push_back(Line{line, {}, {}, {}});
    }
  }
  if (!skipped.isEmpty()) {
    QStringList numbers;
    // At most ten line numbers are listed, with an ellipsis when there are more.
    for (int n : skipped.mid(0, 10)) numbers << QString::number(n);
    if (skipped.size() > 10) numbers << QStringLiteral("…");
    ini.notes_ << QStringLiteral(
                      "设置文件 %1 第 %2 "
                      "行不是文本（含有空字符或无法识别的字节），已跳过；其余设置照常读取。")
                      .arg(shown, numbers.join(QStringLiteral("、")));
  }
  return ini;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
  for (const Section& s : sections_) {
    // Sections with the same name are searched in file order; the unnamed leading lines are never
    // searched.
    if (s.name.isEmpty() || !SameName(s.name, section)) continue;
    for (const Line& l : s.lines) {
      if (!l.key.isEmpty() && SameName(l.key, key)) return l.value;
    }
  }
  return std::nullopt;
}

QString IniFile::Value(const QString& section, const QString& key, const QString& fallback) const {
  return Value(section, key).value_or(fallback);
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
  // Covers an IniFile that did not come from Load, whose sections_ starts empty.
  if (sections_.empty()) sections_.push_back(Section{});
  for (Section& s : sections_) {
    if (s.name.isEmpty() || !SameName(s.name, section)) continue;
    for (Line& l : s.lines) {
      if (!l.key.isEmpty() && SameName(l.key, key)) {
        l.value = value;
        // Clearing text makes ToBytes write key=value instead of the original line.
        l.text.clear();
        return;
      }
    }
    // Insert after the last key line so that trailing blank lines stay at the end.
    auto pos = s.lines.end();
    while (pos != s.lines.begin() && std::prev(pos)->key.isEmpty() &&
           std::prev(pos)->text.trimmed().isEmpty() && std::prev(pos)->bytes.isEmpty()) {
      --pos;
    }
    s.lines.insert(pos, Line{{}, key, value, {}});
    return;
  }
  // No section of that name exists yet, so a new one holding the key is appended at the end.
  sections_.push_back(Section{section, {Line{{}, key, value, {}}}});
}

QByteArray IniFile::ToBytes() const {
  QByteArray out;
  QString text;  // encoded in runs, between lines kept as bytes
  for (const Section& s : sections_) {
    if (!s.name.isEmpty()) text += u'[' + s.name + QStringLiteral("]\r\n");
    for (const Line& l : s.lines) {
      if (!l.bytes.isEmpty()) {
        // The text gathered so far is encoded before the kept bytes are added, which preserves
        // line order.
        out += EncodeGb18030(text);
        text.clear();
        out += l.bytes + "\r\n";
      } else if (l.key.isEmpty() || !l.text.isEmpty()) {
        text += l.text + QStringLiteral("\r\n");
      } else {
        text += l.key + u'=' + l.value + QStringLiteral("\r\n");
      }
    }
  }
  // Every line ends with CRLF, so a file that had no final newline gains one.
  return out + EncodeGb18030(text);
}

void IniFile::Save(const QString& path) const {
  if (!unread_path_.isEmpty() && unread_path_ == path) {
    // Its sections were never read: replacing it would lose them.
    throw Error(QStringLiteral("Unable to write to %1").arg(path) +
                QStringLiteral("\n设置文件未能读取，为免丢失其中的内容，未保存设置。"));
  }
  // A returned reason is treated as failure and becomes the second line of the message.
  if (const auto reason = ReplaceFileAtomically(path, ToBytes())) {
    throw Error(QStringLiteral("无法写入文件 %1").arg(path) +
                QStringLiteral("\n设置文件保存失败：%1").arg(*reason));
  }
}

}  // namespace tolvane
