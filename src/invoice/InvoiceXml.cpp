#include "invoice/InvoiceXml.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Codec.h"

namespace tolvane {

namespace {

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
std::optional<qsizetype> FindIllFormed(QStringView text) {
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

bool IsIllFormedCharacter(const QString& character) {
  return character.size() == 1 && FindIllFormed(character).has_value();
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

// Writes the file's bytes as the elements come: the declaration, one element
// per line indented by two spaces per level, CR LF line ends, & < > escaped,
// each text checked and encoded to GBK on its own (GBK has no shift state, so
// the pieces join to the same bytes as the whole). The first text the file
// cannot hold stops the writing; later elements are ignored.
class GbkXmlWriter : public KpSink {
 public:
  // With `sink`, the bytes go to it in pieces of about kPiece as they are
  // made; otherwise they collect in memory for Take.
  GbkXmlWriter(QStringView version, QStringView encoding, qsizetype expected_size,
               const KpByteSink* sink = nullptr)
      : encoder_("GBK"), sink_(sink) {
    // The buffer is kept at its full size and filled through used_: every
    // piece written is a copy into room made beforehand, not a call.
    out_.resize(std::max<qsizetype>(sink_ ? kPiece + kPiece / 4 : expected_size, 4096));
    AppendAscii(QLatin1StringView("<?xml version=\""));
    AppendText(version);
    AppendAscii(QLatin1StringView("\" encoding=\""));
    AppendText(encoding);
    AppendAscii(QLatin1StringView("\"?>\r\n"));
  }

  // The start tag waits for the first child: an element that gets none is
  // written as an empty leaf, as the tree writes it.
  void Open(QLatin1StringView name) override {
    if (Stopped()) return;
    FlushStart();
    open_.push_back(name);
    start_pending_ = true;
  }

  void Leaf(QLatin1StringView name, QStringView text) override {
    if (Stopped()) return;
    FlushStart();
    Indent();
    AppendTag(name, false);
    if (!AppendText(text)) {
      // A character XML does not allow is named first, wherever it stands.
      if (const auto at = FindIllFormed(text)) {
        Fail(name, text.mid(*at, 1).toString());
      } else {
        Fail(name, EncodeGbk(text.toString()).bad_character);
      }
      return;
    }
    AppendTag(name, true);
    AppendAscii(QLatin1StringView("\r\n"));
    // A goods line is named by its Xh, its first element.
    if (Is(name, QLatin1StringView("Xh")) && !open_.empty() &&
        Is(open_.back(), QLatin1StringView("Sph"))) {
      line_ = text.toInt();
    }
  }

  void Close() override {
    if (Stopped() || open_.empty()) return;
    const QLatin1StringView name = open_.back();
    open_.pop_back();
    Indent();
    if (start_pending_) {
      start_pending_ = false;
      AppendTag(name, false);
    }
    AppendTag(name, true);
    AppendAscii(QLatin1StringView("\r\n"));
    if (Is(name, QLatin1StringView("Sph"))) line_ = 0;
    if (sink_ && used_ >= kPiece) Flush();
  }

  // Hands the rest to the sink; the result of a streamed writing.
  KpStreamResult Finish() {
    if (!Stopped()) Flush();
    KpStreamResult result;
    result.stopped = stopped_;
    if (error_) {
      error_->message = UnencodableMessage(*error_);
      result.error = std::move(error_);
    }
    return result;
  }

  SerializedInvoice Take() {
    SerializedInvoice result;
    if (error_) {
      error_->message = UnencodableMessage(*error_);
      result.error = std::move(error_);
    } else {
      out_.resize(used_);
      result.bytes = std::move(out_);
    }
    return result;
  }

 private:
  static constexpr qsizetype kPiece = qsizetype(1) << 20;

  bool Stopped() const { return error_ || stopped_; }

  void Flush() {
    if (used_ == 0) return;
    if (!(*sink_)(QByteArrayView(out_.constData(), used_))) stopped_ = true;
    used_ = 0;  // the buffer keeps its size for the next piece
  }

  void Fail(QLatin1StringView element, const QString& character) {
    UnencodableText bad;
    bad.line = line_;
    bad.element = element;
    bad.character = character;
    error_ = std::move(bad);
    out_ = QByteArray();
    used_ = 0;
  }

  // Room for `n` more bytes at out_.data() + used_.
  char* Room(qsizetype n) {
    if (used_ + n > out_.size()) out_.resize(std::max(out_.size() * 2, used_ + n));
    return out_.data() + used_;
  }

  void Indent() {
    const qsizetype n = qsizetype(open_.size()) * 2;
    std::memset(Room(n), ' ', size_t(n));
    used_ += n;
  }

  void FlushStart() {
    if (!start_pending_) return;
    start_pending_ = false;
    const qsizetype n = (qsizetype(open_.size()) - 1) * 2;
    std::memset(Room(n), ' ', size_t(n));
    used_ += n;
    AppendTag(open_.back(), false);
    AppendAscii(QLatin1StringView("\r\n"));
  }

  void AppendAscii(QLatin1StringView text) {
    std::memcpy(Room(text.size()), text.data(), size_t(text.size()));
    used_ += text.size();
  }

  static bool Is(QLatin1StringView name, QLatin1StringView other) {
    return name.size() == other.size() && std::memcmp(name.data(), other.data(), name.size()) == 0;
  }

  void AppendTag(QLatin1StringView name, bool closing) {
    char* w = Room(name.size() + 3);
    *w++ = '<';
    if (closing) *w++ = '/';
    std::memcpy(w, name.data(), size_t(name.size()));
    w += name.size();
    *w++ = '>';
    used_ = w - out_.constData();
  }

  // Escapes and encodes `text`; false when GBK cannot hold a character of it
  // or XML does not allow one.
  // ASCII is copied byte for byte; each run of other characters goes through
  // the encoder.
  bool AppendText(QStringView text) {
    const qsizetype n = text.size();
    const char16_t* p = text.utf16();
    qsizetype i = 0;
    while (i < n) {
      if (p[i] < 0x80) {
        // Room for the worst case (every character escaped as "&amp;").
        char* const start = Room((n - i) * 5);
        char* w = start;
        for (; i < n && p[i] < 0x80; ++i) {
          const char16_t c = p[i];
          if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
          if (c == u'&') {
            std::memcpy(w, "&amp;", 5);
            w += 5;
          } else if (c == u'<') {
            std::memcpy(w, "&lt;", 4);
            w += 4;
          } else if (c == u'>') {
            std::memcpy(w, "&gt;", 4);
            w += 4;
          } else {
            *w++ = char(c);
          }
        }
        used_ += w - start;
        continue;
      }
      qsizetype end = i + 1;
      while (end < n && p[end] >= 0x80) ++end;
      const QStringView run = text.sliced(i, end - i);
      if (FindIllFormed(run)) return false;
      char* const start = Room(encoder_.requiredSpace(run.size()));
      char* const written = encoder_.appendToBuffer(start, run);
      used_ += written - start;
      if (encoder_.hasError()) return false;
      i = end;
    }
    return true;
  }

  QByteArray out_;  // sized ahead; the bytes made so far are its first used_
  qsizetype used_ = 0;
  QStringEncoder encoder_;
  const KpByteSink* sink_;
  bool stopped_ = false;  // the sink refused a piece
  std::vector<QLatin1StringView> open_;
  bool start_pending_ = false;  // the top of open_ has no start tag yet
  int line_ = 0;
  std::optional<UnencodableText> error_;
};

// Feeds a built tree to a writer, in document order.
void EmitElement(KpSink& sink, const XmlElement& e) {
  const QByteArray name = e.name.toLatin1();
  if (e.children.empty()) {
    sink.Leaf(QLatin1StringView(name), e.text);
    return;
  }
  sink.Open(QLatin1StringView(name));
  for (const XmlElement& c : e.children) EmitElement(sink, c);
  sink.Close();
}

}  // namespace

SerializedInvoice SerializeInvoiceDocument(const XmlDocument& document) {
  GbkXmlWriter writer(document.version, document.encoding, 0);
  EmitElement(writer, document.root);
  return writer.Take();
}

SerializedInvoice SerializeKpInvoices(const std::vector<Invoice>& invoices) {
  // About 600 bytes a goods line and 400 an invoice header: one allocation
  // for a typical file, the output growing by doubling beyond that.
  qsizetype lines = 0;
  for (const Invoice& invoice : invoices) lines += qsizetype(invoice.lines.size());
  GbkXmlWriter writer(u"1.0", u"GBK", 256 + qsizetype(invoices.size()) * 512 + lines * 640);
  EmitKpDocument(writer, invoices);
  return writer.Take();
}

KpStreamResult StreamKpInvoices(const std::vector<Invoice>& invoices, const KpByteSink& sink) {
  GbkXmlWriter writer(u"1.0", u"GBK", 0, &sink);
  EmitKpDocument(writer, invoices);
  return writer.Finish();
}

}  // namespace tolvane
