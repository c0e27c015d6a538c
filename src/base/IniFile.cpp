#include "base/IniFile.h"

#include <QFile>

#include "base/AtomicFile.h"
#include "base/Codec.h"
#include "base/Error.h"

namespace tolvane {

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Cuts a value to at most kMaxValueBytes bytes of its GB18030 form, never
// splitting a character.
QString CutValue(const QString& value) {
  if (value.size() * 4 <= IniFile::kMaxValueBytes) return value;
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    qsizetype len = 1;
    if (value.at(i).isHighSurrogate() && i + 1 < value.size()) len = 2;
    const qsizetype n = EncodeGb18030(value.mid(i, len)).size();
    if (bytes + n > IniFile::kMaxValueBytes) return value.left(i);
    bytes += n;
    i += len - 1;
  }
  return value;
}

}  // namespace

IniFile IniFile::Load(const QString& path) {
  IniFile ini;
  ini.sections_.push_back(Section{});
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ini;
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);  // tolerate a UTF-8 BOM
  const QString text = bytes.contains('\0') ? QString() : DecodeGb18030(bytes);
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines.at(i);
    if (line.endsWith(u'\r')) line.chop(1);
    if (i == lines.size() - 1 && line.isEmpty()) break;
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'[')) {
      const qsizetype close = trimmed.indexOf(u']');
      if (close > 0) {
        ini.sections_.push_back(Section{trimmed.mid(1, close - 1).trimmed(), {}});
        continue;
      }
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && !trimmed.startsWith(u';')) {
      ini.sections_.back().lines.push_back(
          Line{line, line.left(eq).trimmed(), CutValue(line.mid(eq + 1))});
    } else {
      ini.sections_.back().lines.push_back(Line{line, {}, {}});
    }
  }
  return ini;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
  for (const Section& s : sections_) {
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
  if (sections_.empty()) sections_.push_back(Section{});
  for (Section& s : sections_) {
    if (s.name.isEmpty() || !SameName(s.name, section)) continue;
    for (Line& l : s.lines) {
      if (!l.key.isEmpty() && SameName(l.key, key)) {
        l.value = value;
        l.text.clear();
        return;
      }
    }
    // Insert after the last key line so that trailing blank lines stay at the end.
    auto pos = s.lines.end();
    while (pos != s.lines.begin() && std::prev(pos)->key.isEmpty() &&
           std::prev(pos)->text.trimmed().isEmpty()) {
      --pos;
    }
    s.lines.insert(pos, Line{{}, key, value});
    return;
  }
  sections_.push_back(Section{section, {Line{{}, key, value}}});
}

QByteArray IniFile::ToBytes() const {
  QString out;
  for (const Section& s : sections_) {
    if (!s.name.isEmpty()) out += u'[' + s.name + QStringLiteral("]\r\n");
    for (const Line& l : s.lines) {
      if (l.key.isEmpty() || !l.text.isEmpty()) {
        out += l.text + QStringLiteral("\r\n");
      } else {
        out += l.key + u'=' + l.value + QStringLiteral("\r\n");
      }
    }
  }
  return EncodeGb18030(out);
}

void IniFile::Save(const QString& path) const {
  if (const auto reason = ReplaceFileAtomically(path, ToBytes())) {
    throw Error(QStringLiteral("无法写入文件 %1").arg(path) +
                QStringLiteral("\n设置文件保存失败：%1").arg(*reason));
  }
}

}  // namespace tolvane
