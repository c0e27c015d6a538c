/*
 * Reads the first worksheet of a BIFF5 or BIFF8 workbook stream into a SheetBuilder, cell by cell,
 * as display text. Records walks the stream's length-prefixed records. BiffReader first reads the
 * global records up to their EOF (version, code page, sheet list and shared strings), then jumps
 * to the first sheet of type 0 and reads its cell records until that sheet's EOF. Segments joins a
 * record with the CONTINUE records after it so that strings may span them, and CodePage decodes
 * BIFF5's 8-bit texts. A formula whose cached result is text waits for the STRING record after it;
 * any malformed or truncated record throws WorkbookError with the damaged-file message.
 */
#include "saleslist/workbook/BiffReader.h"

#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/Codec.h"
#include "base/Number.h"
#include "saleslist/workbook/Container.h"
#include "saleslist/workbook/SheetBuilder.h"

namespace tolvane::wb {

namespace {

// Record type codes, as stored in the first two bytes of each record header; the three formula
// codes are read the same way.
enum RecordType : quint16 {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kFormula3 = 0x0206,
  kString = 0x0207,
  kArray = 0x0221,
  kTable = 0x0236,
  kRk = 0x027E,
  kFormula4 = 0x0406,
  kSharedFormula = 0x04BC,
  kBof = 0x0809,
};

// Little-endian readers over raw bytes, independent of the host's byte order; callers must first
// check that 2, 4 or 8 bytes are there. U32 joins two U16 halves, low half first, so the bytes 01
// 02 03 04 give 0x04030201.
quint16 U16(const char* p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
quint32 U32(const char* p) { return quint32(U16(p)) | (quint32(U16(p + 2)) << 16); }
// Reassembles the 64-bit pattern little-endian and copies it into a double, so the value stored by
// the writer comes back bit for bit, NaN and infinities included.
double F64(const char* p) {
  quint64 bits = quint64(U32(p)) | (quint64(U32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A stored number as the cell shows it; the bit patterns that are no number
// show as Excel's number error.
QString NumberText(double value) {
  return std::isfinite(value) ? NumberToText(value) : QStringLiteral("#NUM!");
}

// One record as Records::Next hands it out; data points into the stream and is valid only while
// that QByteArray lives unchanged.
struct Record {
  quint16 type = 0;
  const char* data = nullptr;
  int length = 0;
  qsizetype start = 0;  // offset of the record header in the stream
};

// Walks the records of a stream. A record that claims more bytes than the
// stream holds means the file was cut short.
class Records {
 public:
  // Holds references to the stream and path, so both must outlive the walker.
  Records(const QByteArray& stream, const QString& path) : s_(stream), path_(path) {}
  // Returns false only when fewer than four header bytes remain, which is a clean end; a header
  // whose length runs past the end throws. Example: at pos 100 in a 110-byte stream, length 8
  // needs 112 bytes and throws, while length 6 fits exactly and moves pos to 110.
  bool Next(Record& r) {
    if (pos_ + 4 > s_.size()) return false;
    const char* p = s_.constData() + pos_;
    r.type = U16(p);
    r.length = U16(p + 2);
    r.start = pos_;
    if (pos_ + 4 + r.length > s_.size()) throw WorkbookError(Messages::Damaged(path_));
    r.data = p + 4;
    pos_ += 4 + r.length;
    return true;
  }
  // The type of the next record, or -1 at the end.
  int PeekType() const { return pos_ + 4 > s_.size() ? -1 : U16(s_.constData() + pos_); }
  // No check here: a position past the end only makes the next Next return false.
  void Seek(qsizetype pos) { pos_ = pos; }
  qsizetype Size() const { return s_.size(); }

 private:
  const QByteArray& s_;
  const QString& path_;
  qsizetype pos_ = 0;
};

// A record's data and the CONTINUE records after it, read as one sequence.
// Character runs that cross into a CONTINUE record start there with a fresh
// option byte that says whether they go on as 8-bit or 16-bit characters.
class Segments {
 public:
  // Parts are read in the order added and only pointers are kept, so the record bytes must stay
  // alive while the Segments is in use.
  void Add(const char* data, int length) { parts_.push_back({data, length}); }
  bool AtEnd() {
    SkipEmpty();
    return part_ >= parts_.size();
  }
  // U8, U16 and U32 cross from one part into the next without any option byte; each returns false
  // once all parts are used up.
  bool U8(quint8& v) {
    SkipEmpty();
    if (part_ >= parts_.size()) return false;
    v = quint8(parts_[part_].data[pos_++]);
    return true;
  }
  bool U16(quint16& v) {
    quint8 a, b;
    if (!U8(a) || !U8(b)) return false;
    v = quint16(a | (b << 8));
    return true;
  }
  bool U32(quint32& v) {
    quint16 a, b;
    if (!U16(a) || !U16(b)) return false;
    v = quint32(a) | (quint32(b) << 16);
    return true;
  }
  // Moves n bytes ahead across parts, returning false if the parts end first. It steps over the
  // 4-byte rich-text runs and the phonetic block that follow a string's characters.
  bool Skip(quint32 n) {
    while (n > 0) {
      SkipEmpty();
      if (part_ >= parts_.size()) return false;
      const quint32 here = quint32(parts_[part_].length - pos_);
      const quint32 step = std::min(n, here);
      pos_ += int(step);
      n -= step;
    }
    return true;
  }
  // Appends count characters to out, moving on to the next part when one runs out. The first byte
  // of the next non-empty part is an option byte whose bit 0 sets wide for the rest, so a string
  // begun as 8-bit can go on as 16-bit. Example: count 5, not wide, with 3 bytes left here gives 3
  // Latin-1 characters; then option byte 0x01 in the next part and 2 characters of 2 bytes each.
  // Returns false if the parts end early.
  bool Chars(int count, bool wide, QString& out) {
    out.reserve(out.size() + count);
    while (count > 0) {
      if (part_ < parts_.size() && pos_ >= parts_[part_].length) {
        // The characters go on in the next record, behind their option byte.
        ++part_;
        pos_ = 0;
        while (part_ < parts_.size() && parts_[part_].length == 0) ++part_;
        if (part_ >= parts_.size()) return false;
        wide = (quint8(parts_[part_].data[pos_++]) & 0x01) != 0;
        continue;
      }
      if (part_ >= parts_.size()) return false;
      const Part& p = parts_[part_];
      const int bytes_here = p.length - pos_;
      if (wide) {
        const int n = std::min(count, bytes_here / 2);
        if (n == 0) return false;  // an odd byte before the record ends
        // Wide characters are little-endian UTF-16 code units; a surrogate pair passes through as
        // two units.
        for (int i = 0; i < n; ++i) out.append(QChar(tolvane::wb::U16(p.data + pos_ + 2 * i)));
        pos_ += 2 * n;
        count -= n;
      } else {
        const int n = std::min(count, bytes_here);
        // Each 8-bit byte becomes one code unit, read as Latin-1.
        out.append(QLatin1StringView(p.data + pos_, n));
        pos_ += n;
        count -= n;
      }
    }
    return true;
  }

 private:
  struct Part {
    const char* data;
    int length;
  };
  // Steps past used-up and zero-length parts. It reads no option byte, because only character runs
  // start a part with one.
  void SkipEmpty() {
    while (part_ < parts_.size() && pos_ >= parts_[part_].length) {
      ++part_;
      pos_ = 0;
    }
  }
  std::vector<Part> parts_;
  size_t part_ = 0;
  int pos_ = 0;
};

// An 8-bit text in the workbook's code page (BIFF5 keeps its texts so).
class CodePage {
 public:
  void Set(int code_page) { code_page_ = code_page; }
  // Pure ASCII goes through Latin-1 with no decoder. Code page 936, an absent record (0) and 1200
  // go to DecodeGb18030. Any other page is looked up by name, and its decoder is cached until the
  // code page changes; a name the Qt build cannot decode falls back to windows-1252.
  QString Decode(const char* data, int length) {
    const QByteArray bytes(data, length);
    bool ascii = true;
    for (char c : bytes) {
      if (quint8(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii) return QString::fromLatin1(bytes);
    // 1200 (UTF-16) cannot describe 8-bit texts: a writer's mistake, read as
    // if the record were missing.
    if (code_page_ == 936 || code_page_ == 0 || code_page_ == 1200) return DecodeGb18030(bytes);
    if (!decoder_ || decoder_code_page_ != code_page_) {
      decoder_code_page_ = code_page_;
      // Stateless, so that an incomplete byte sequence at the end of one text does not carry into
      // the next call.
      decoder_.emplace(CodecName(code_page_), QStringDecoder::Flag::Stateless);
      if (!decoder_->isValid()) decoder_.emplace("windows-1252", QStringDecoder::Flag::Stateless);
    }
    return decoder_->decode(bytes);
  }

 private:
  // Maps a Windows code page number to a codec name QStringDecoder knows; any unlisted number,
  // 1252 among them, maps to windows-1252.
  static const char* CodecName(int cp) {
    switch (cp) {
      case 367:
      case 20127:
        return "US-ASCII";
      case 437:
        return "IBM437";
      case 850:
        return "IBM850";
      case 852:
        return "IBM852";
      case 866:
        return "IBM866";
      case 874:
        return "windows-874";
      case 932:
        return "windows-31j";
      case 949:
        return "windows-949";
      case 950:
        return "Big5";
      case 1250:
        return "windows-1250";
      case 1251:
        return "windows-1251";
      case 1253:
        return "windows-1253";
      case 1254:
        return "windows-1254";
      case 1255:
        return "windows-1255";
      case 1256:
        return "windows-1256";
      case 1257:
        return "windows-1257";
      case 1258:
        return "windows-1258";
      case 10000:
      case 32768:
        return "macintosh";
      case 65001:
        return "UTF-8";
      default:
        return "windows-1252";
    }
  }
  // No CODEPAGE record: the system code page of the writer, GBK on the
  // Chinese Windows our users' files come from.
  int code_page_ = 0;
  // -1 matches no code page that can be set, and decoder_ starts empty, so the first text that
  // needs a named codec builds its decoder.
  int decoder_code_page_ = -1;
  std::optional<QStringDecoder> decoder_;
};

// A one-shot reader: records_ only moves forward, except for the jump in SeekToSheet, so Read is
// meant to be called once.
class BiffReader {
 public:
  BiffReader(const QByteArray& stream, const QString& path)
      : stream_(stream), path_(path), records_(stream, path), builder_(Messages::TooLarge(path)) {}

  // Picks the first BOUNDSHEET entry of type 0, passing over macro sheets, charts and modules
  // listed before it. Example: entries of types 2, 0, 0 choose index 1. A workbook that has sheets
  // but none of type 0 gets the same no-sheet message as one with none.
  SheetData Read() {
    ReadGlobals();
    if (sheets_.empty()) throw WorkbookError(Messages::NoSheet(path_));
    size_t chosen = sheets_.size();
    for (size_t i = 0; i < sheets_.size(); ++i) {
      if (sheets_[i].type == 0) {
        chosen = i;
        break;
      }
    }
    if (chosen == sheets_.size()) throw WorkbookError(Messages::NoSheet(path_));
    SeekToSheet(chosen);
    ReadSheet();
    return builder_.Finish();
  }

 private:
  struct SheetEntry {
    quint32 offset;
    int type;  // 0 worksheet (or dialog), 1 macro sheet, 2 chart, 6 VB module
  };

  [[noreturn]] void Damaged() const { throw WorkbookError(Messages::Damaged(path_)); }

  // BiffVersionOf reads the BOF from the first 8 bytes of the stream, so the stream must start
  // with the global BOF; only BIFF5 and BIFF8 are accepted. The loop stops at the first EOF, which
  // leaves records_ just after the globals; SeekToSheet's fallback search starts from there.
  void ReadGlobals() {
    Record r;
    if (!records_.Next(r) || r.type != kBof || r.length < 4) Damaged();
    const int version = BiffVersionOf(stream_.left(8));
    if (version != 5 && version != 8) Damaged();
    biff8_ = version == 8;
    while (records_.Next(r)) {
      switch (r.type) {
        case kEof:
          return;
        case kFilePass:
          throw WorkbookError(Messages::Encrypted(path_));
        case kCodePage:
          if (r.length >= 2) code_page_.Set(U16(r.data));
          break;
        case kBoundSheet:
          // The sheet's BOF offset from the stream start is in bytes 0–3, and its type is at byte
          // 5.
          if (r.length >= 6) sheets_.push_back({U32(r.data), quint8(r.data[5])});
          break;
        case kSst:
          // A BIFF5 SST is not read; BIFF5 cell texts come from LABEL records.
          if (biff8_) ReadSst(r);
          break;
        default:
          break;
      }
    }
    // The stream ended before the global records did: cut short.
    Damaged();
  }

  // The shared strings: a count, then strings that flow on through CONTINUE
  // records.
  void ReadSst(const Record& sst) {
    // Bytes 4–7 give the count of unique strings, and the strings start at byte 8. The CONTINUE
    // records are taken here, so the global loop never sees them.
    if (sst.length < 8) return;
    Segments seg;
    seg.Add(sst.data + 8, sst.length - 8);
    Record r;
    while (records_.PeekType() == kContinue && records_.Next(r)) seg.Add(r.data, r.length);
    const quint32 count = U32(sst.data + 4);
    // The count is a claim: a wrong one must neither fail nor cost memory.
    strings_.reserve(std::min<size_t>(count, size_t(stream_.size() / 3)));
    QString text;
    for (quint32 i = 0; i < count; ++i) {
      quint16 chars;
      quint8 flags;
      // A short SST ends the list quietly and keeps the strings read so far; a LABELSST index
      // beyond them is then treated as damage.
      if (!seg.U16(chars) || !seg.U8(flags)) break;
      quint16 runs = 0;
      quint32 phonetic = 0;
      if ((flags & 0x08) && !seg.U16(runs)) break;
      if ((flags & 0x04) && !seg.U32(phonetic)) break;
      text.clear();
      if (!seg.Chars(chars, flags & 0x01, text)) break;
      strings_.push_back(builder_.Pool(text));
      // Rich-text runs are 4 bytes each; the formatting and phonetic bytes are skipped, and only
      // the characters are kept.
      if (!seg.Skip(quint32(runs) * 4) || !seg.Skip(phonetic)) break;
    }
  }

  // Jumps to the substream of sheet `index`: where its BOUNDSHEET says, or,
  // when that offset is wrong, the matching substream after the globals.
  void SeekToSheet(size_t index) {
    // The offset is used only if four bytes fit there and they begin with a BOF type. The fallback
    // walks on from just after the globals' EOF, skipping each whole substream, and takes the
    // index-th BOF it finds, so it relies on substreams appearing in BOUNDSHEET order.
    const quint32 offset = sheets_[index].offset;
    if (qsizetype(offset) + 4 <= stream_.size() && U16(stream_.constData() + offset) == kBof) {
      records_.Seek(qsizetype(offset));
      return;
    }
    size_t seen = 0;
    Record r;
    while (records_.Next(r)) {
      if (r.type != kBof) continue;
      if (seen == index) {
        records_.Seek(r.start);
        return;
      }
      ++seen;
      SkipSubstream();
    }
    Damaged();
  }

  // Expects a BOF just read (depth 1) and stops after the matching EOF, counting nested BOF/EOF
  // pairs such as embedded charts; a stream that ends first simply stops the loop.
  void SkipSubstream() {
    int depth = 1;
    Record r;
    while (depth > 0 && records_.Next(r)) {
      if (r.type == kBof) ++depth;
      if (r.type == kEof) --depth;
    }
  }

  void ReadSheet() {
    Record r;
    if (!records_.Next(r) || r.type != kBof) Damaged();
    while (records_.Next(r)) {
      switch (r.type) {
        case kEof:
          FlushPending();
          return;
        case kBof:
          SkipSubstream();  // an embedded chart
          break;
        case kLabelSst:
          // LABELSST: row, column and a 2-byte XF, then a 4-byte string index at byte 6.
          if (r.length < 10) Damaged();
          LabelSst(r);
          break;
        case kLabel:
        case kRString:
          Label(r);
          break;
        case kNumber:
          if (r.length < 14) Damaged();
          // NUMBER: row, column and XF, then the 8-byte double at byte 6.
          Number(U16(r.data), U16(r.data + 2), F64(r.data + 6));
          break;
        case kRk:
          if (r.length < 10) Damaged();
          Number(U16(r.data), U16(r.data + 2), DecodeRk(U32(r.data + 6)));
          break;
        case kMulRk:
          MulRk(r);
          break;
        case kBoolErr:
          if (r.length < 8) Damaged();
          FlushPending();
          // Byte 6 holds the value and byte 7 says whether it is an error code: 01 00 shows TRUE,
          // and 07 01 shows #DIV/0!.
          builder_.Add(U16(r.data), U16(r.data + 2),
                       r.data[7] ? ErrorText(quint8(r.data[6]))
                                 : QString::fromLatin1(r.data[6] ? "TRUE" : "FALSE"));
          break;
        case kFormula:
        case kFormula3:
        case kFormula4:
          if (r.length < 16) Damaged();
          Formula(r);
          break;
        case kString:
          String(r);
          break;
        case kBlank:
          if (r.length < 4) Damaged();
          FlushPending();
          builder_.Touch(U16(r.data), U16(r.data + 2));
          break;
        case kMulBlank:
          MulBlank(r);
          break;
        case kArray:
        case kTable:
        case kSharedFormula:
          break;  // may stand between a formula and its STRING
        default:
          break;
      }
    }
    // The stream ended inside the sheet: whatever followed is lost.
    Damaged();
  }

  // An error code Excel does not have means a damaged record.
  QString ErrorText(int code) const {
    const QString text = BiffErrorText(code);
    if (text.isEmpty()) Damaged();
    return text;
  }

  // A formula with a text result waits for its STRING. If another cell record comes first, the
  // formula's cell is kept as an empty cell rather than dropped. A pending_row_ of -1 means
  // nothing waits.
  void FlushPending() {
    if (pending_row_ < 0) return;
    builder_.Touch(pending_row_, pending_col_);
    pending_row_ = -1;
  }

  void Number(int row, int col, double value) {
    FlushPending();
    builder_.Add(row, col, NumberText(value));
  }

  void LabelSst(const Record& r) {
    FlushPending();
    const quint32 index = U32(r.data + 6);
    if (index >= strings_.size()) Damaged();
    builder_.Add(U16(r.data), U16(r.data + 2), strings_[index]);
  }

  // LABEL and RSTRING are read the same way: row, column and XF, then a 2-byte character count at
  // byte 6. BIFF5 text follows as count bytes in the code page; BIFF8 text has an option byte and
  // may flow on into CONTINUE records. RSTRING's formatting runs are not read.
  void Label(const Record& r) {
    if (r.length < 8) Damaged();
    FlushPending();
    const int row = U16(r.data);
    const int col = U16(r.data + 2);
    const int chars = U16(r.data + 6);
    if (!biff8_) {
      // Example: a record of length 20 holds at most 12 characters, so a count of 13 is damage.
      if (8 + chars > r.length) Damaged();
      builder_.Add(row, col, code_page_.Decode(r.data + 8, chars));
      return;
    }
    Segments seg;
    seg.Add(r.data + 8, r.length - 8);
    AddContinues(seg);
    builder_.Add(row, col, UnicodeString(seg, chars));
  }

  // A BIFF8 string whose character count was read already.
  QString UnicodeString(Segments& seg, int chars) {
    quint8 flags;
    // An empty string may lack its option byte at the very end of the data.
    if (!seg.U8(flags)) {
      if (chars == 0) return QString();
      Damaged();
    }
    quint16 runs;
    quint32 phonetic;
    // The run count and phonetic size are read only to get past the header; nothing after the
    // characters is needed.
    if ((flags & 0x08) && !seg.U16(runs)) Damaged();
    if ((flags & 0x04) && !seg.U32(phonetic)) Damaged();
    QString text;
    if (!seg.Chars(chars, flags & 0x01, text)) Damaged();
    return text;
  }

  // Takes every CONTINUE right after the current record, so the sheet loop never sees them.
  void AddContinues(Segments& seg) {
    Record r;
    while (records_.PeekType() == kContinue && records_.Next(r)) seg.Add(r.data, r.length);
  }

  // MULRK: row and first column, then 6 bytes per cell (a 2-byte XF and a 4-byte RK), then a
  // 2-byte last column. The cell count comes from the length: 22 gives (22-6)/6 = 2 cells, in
  // columns first and first+1.
  void MulRk(const Record& r) {
    if (r.length < 6) Damaged();
    FlushPending();
    const int row = U16(r.data);
    const int first = U16(r.data + 2);
    const int count = (r.length - 6) / 6;
    for (int i = 0; i < count; ++i) {
      builder_.Add(row, first + i, NumberText(DecodeRk(U32(r.data + 4 + 6 * i + 2))));
    }
  }

  void MulBlank(const Record& r) {
    if (r.length < 6) Damaged();
    FlushPending();
    const int row = U16(r.data);
    const int first = U16(r.data + 2);
    // Each blank is a 2-byte XF, so a length of 12 gives three blanks.
    const int count = (r.length - 6) / 2;
    if (count <= 0) return;
    // Blanks have no text; the first and the last are all the extent needs.
    builder_.Touch(row, first);
    builder_.Touch(row, first + count - 1);
  }

  // The cached result sits at bytes 6–13. When its last two bytes are 0xFFFF, it is a tagged value
  // whose kind is in its first byte; otherwise the 8 bytes are the double.
  void Formula(const Record& r) {
    FlushPending();
    const int row = U16(r.data);
    const int col = U16(r.data + 2);
    const char* result = r.data + 6;
    if (quint8(result[6]) == 0xFF && quint8(result[7]) == 0xFF) {
      switch (quint8(result[0])) {
        case 0:  // text: in the STRING record that follows
          pending_row_ = row;
          pending_col_ = col;
          return;
        case 1:
          builder_.Add(row, col, QString::fromLatin1(result[2] ? "TRUE" : "FALSE"));
          return;
        case 2:
          builder_.Add(row, col, ErrorText(quint8(result[2])));
          return;
        default:  // 3: empty text
          builder_.Touch(row, col);
          return;
      }
    }
    builder_.Add(row, col, NumberText(F64(result)));
  }

  // Only a STRING that follows a waiting formula is used. BIFF5 stores a 2-byte count and then
  // code-page bytes; BIFF8 stores a 2-byte count, then an option byte and characters that may
  // continue.
  void String(const Record& r) {
    if (pending_row_ < 0) return;  // no formula waits for it
    const int row = pending_row_;
    const int col = pending_col_;
    pending_row_ = -1;
    if (!biff8_) {
      if (r.length < 2) Damaged();
      const int chars = U16(r.data);
      if (2 + chars > r.length) Damaged();
      builder_.Add(row, col, code_page_.Decode(r.data + 2, chars));
      return;
    }
    Segments seg;
    seg.Add(r.data, r.length);
    AddContinues(seg);
    quint16 chars;
    if (!seg.U16(chars)) Damaged();
    builder_.Add(row, col, UnicodeString(seg, chars));
  }

  // A reference: the caller's stream must outlive the reader.
  const QByteArray& stream_;
  QString path_;
  Records records_;
  SheetBuilder builder_;
  // Set from the global BOF in ReadGlobals before any text is read.
  bool biff8_ = true;
  CodePage code_page_;
  std::vector<SheetEntry> sheets_;
  std::vector<PooledText> strings_;
  // The cell of a formula waiting for its STRING record; -1 when none waits.
  int pending_row_ = -1;
  int pending_col_ = -1;
};

}  // namespace

// If bit 1 is set, the upper 30 bits are a signed integer taken by an arithmetic shift; otherwise
// they are the top 30 bits of a double whose low 34 bits are zero. Bit 0 divides the result by 100
// in either case. Example: 0x0000000F gives 15>>2 = 3, then 0.03; 0xFFFFFFFE gives -1.
double DecodeRk(quint32 rk) {
  double value;
  if (rk & 0x02) {
    value = double(qint32(rk) >> 2);
  } else {
    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) ? value / 100 : value;
}

QString BiffErrorText(int code) {
  switch (code) {
    case 0x00:
      return QStringLiteral("#NULL!");
    case 0x07:
      return QStringLiteral("#DIV/0!");
    case 0x0F:
      return QStringLiteral("#VALUE!");
    case 0x17:
      return QStringLiteral("#REF!");
    case 0x1D:
      return QStringLiteral("#NAME?");
    case 0x24:
      return QStringLiteral("#NUM!");
    case 0x2A:
      return QStringLiteral("#N/A");
    case 0x2B:
      return QStringLiteral("#GETTING_DATA");
    default:
      return QString();
  }
}

// The reader keeps only a reference to stream, so it must stay alive for the whole call.
SheetData ReadBiff(const QByteArray& stream, const QString& path) {
  return BiffReader(stream, path).Read();
}

}  // namespace tolvane::wb
