#include "invoice/InvoiceXml.h"

#include "base/Codec.h"

namespace tolvane {

namespace {

void AppendEscaped(QString& out, const QString& text) {
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QLatin1String("&amp;");
        break;
      case u'<':
        out += QLatin1String("&lt;");
        break;
      case u'>':
        out += QLatin1String("&gt;");
        break;
      default:
        out += c;
    }
  }
}

void AppendElement(QString& out, const XmlElement& e, int depth) {
  const QString indent(depth * 2, u' ');
  out += indent;
  out += u'<';
  out += e.name;
  out += u'>';
  if (e.children.empty()) {
    AppendEscaped(out, e.text);
  } else {
    out += QLatin1String("\r\n");
    for (const XmlElement& c : e.children) AppendElement(out, c, depth + 1);
    out += indent;
  }
  out += QLatin1String("</");
  out += e.name;
  out += QLatin1String(">\r\n");
}

qsizetype EstimateSize(const XmlElement& e, int depth) {
  qsizetype size = depth * 2 + 2 * e.name.size() + 7 + e.text.size();
  for (const XmlElement& c : e.children) size += EstimateSize(c, depth + 1);
  return size;
}

QString FieldCaption(const QString& element) {
  static const struct {
    const char* element;
    const char16_t* caption;
  } kCaptions[] = {
      {"Gfmc", u"名称"},
      {"Gfsh", u"纳税人识别号"},
      {"Gfyhzh", u"开户行及账号"},
      {"Gfdzdh", u"地址、电话"},
      {"Fhr", u"复核人"},
      {"Skr", u"收款人"},
      {"Spbmbbh", u"商品编码版本"},
      {"Spmc", u"商品名称"},
      {"Ggxh", u"规格型号"},
      {"Jldw", u"计量单位"},
      {"Sl", u"数量"},
      {"Dj", u"单价"},
      {"Je", u"金额"},
      {"Slv", u"税率"},
      {"Se", u"税额"},
      {"Spbm", u"税收分类编码"},
      {"Qyspbm", u"企业自编码"},
  };
  for (const auto& c : kCaptions) {
    if (element == QLatin1String(c.element)) return QString::fromUtf16(c.caption);
  }
  return element;
}

// Where `text` holds a character that XML 1.0 does not allow in content: a
// control character other than tab, line feed and carriage return, half of a
// surrogate pair, U+FFFE or U+FFFF. Such a file would not import.
std::optional<qsizetype> FindIllFormed(const QString& text) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return i;
    if (c == 0xFFFE || c == 0xFFFF) return i;
    if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (QChar::isSurrogate(c)) {
      return i;
    }
  }
  return std::nullopt;
}

bool HasIllFormed(const XmlElement& e) {
  if (e.children.empty()) return FindIllFormed(e.text).has_value();
  for (const XmlElement& c : e.children) {
    if (HasIllFormed(c)) return true;
  }
  return false;
}

bool IsIllFormedCharacter(const QString& character) {
  return character.size() == 1 && FindIllFormed(character).has_value();
}

// The first text in document order that the file cannot hold, with the goods
// line it sits in: a character XML does not allow, or one outside GBK.
std::optional<UnencodableText> FindUnencodable(const XmlElement& e, int line) {
  if (e.children.empty()) {
    UnencodableText bad;
    bad.line = line;
    bad.element = e.name;
    if (const auto at = FindIllFormed(e.text)) {
      bad.character = e.text.at(*at);
      return bad;
    }
    const GbkResult encoded = EncodeGbk(e.text);
    if (!encoded.bad_position) return std::nullopt;
    bad.character = encoded.bad_character;
    return bad;
  }
  if (e.name == QLatin1String("Sph")) {
    if (const XmlElement* xh = e.Child(QStringLiteral("Xh"))) line = xh->text.toInt();
  }
  for (const XmlElement& c : e.children) {
    if (auto bad = FindUnencodable(c, line)) return bad;
  }
  return std::nullopt;
}

QString UnencodableMessage(const UnencodableText& bad) {
  QString where;
  if (bad.line > 0) where = QStringLiteral("开票清单的第 %1 行").arg(bad.line);
  if (IsIllFormedCharacter(bad.character)) {
    // Shown by its code: a control character is invisible in a message box.
    const QString code =
        QStringLiteral("U+%1").arg(int(bad.character.at(0).unicode()), 4, 16, QChar(u'0'));
    return where + QStringLiteral("【%1】(%2)中含有不能写入开票文件的字符 %3，无法生成开票文件！")
                       .arg(FieldCaption(bad.element), bad.element, code.toUpper());
  }
  return where + QStringLiteral("【%1】(%2)中的字符“%3”无法以GBK编码写入，无法生成开票文件！")
                     .arg(FieldCaption(bad.element), bad.element, bad.character);
}

}  // namespace

SerializedInvoice SerializeInvoiceDocument(const XmlDocument& document) {
  QString text;
  text.reserve(EstimateSize(document.root, 0) + 64);
  text += QStringLiteral("<?xml version=\"%1\" encoding=\"%2\"?>\r\n")
              .arg(document.version, document.encoding);
  AppendElement(text, document.root, 0);

  SerializedInvoice result;
  QString unencodable;
  if (!HasIllFormed(document.root)) {
    GbkResult encoded = EncodeGbk(text);
    if (!encoded.bad_position) {
      result.bytes = std::move(encoded.bytes);
      return result;
    }
    unencodable = encoded.bad_character;
  }
  UnencodableText bad;
  if (auto found = FindUnencodable(document.root, 0)) {
    bad = *found;
  } else {
    bad.character = unencodable;  // only element names are left; ours are ASCII
  }
  bad.message = UnencodableMessage(bad);
  result.error = bad;
  return result;
}

}  // namespace tolvane
