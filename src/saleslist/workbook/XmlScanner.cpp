/*
 * Streaming XML pull scanning for package parts, with the byte sources that feed it. GsfSource
 * reads a gsf input under a byte limit, MemorySource reads from memory, and ReadAheadSource reads
 * another source on a worker thread, passing two blocks between the threads. XmlScanner fills a
 * growing buffer from a source, works out the encoding from the first bytes or the declaration,
 * and turns anything that is not UTF-8 into UTF-8 before scanning. Next then yields start, end,
 * text and end-of-input tokens, keeping the open element names on a stack so each end tag can be
 * matched. Malformed input throws WorkbookError through Damaged, while too much input or too deep
 * nesting throws HostileWorkbookError.
 */
#include "saleslist/workbook/XmlScanner.h"

#include <gsf/gsf-input.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "saleslist/workbook/Workbook.h"

namespace tolvane::wb {

namespace {

// Starting buffer size, also the size of each raw chunk read for decoding. Fill doubles the buffer
// from here (256 KiB, 512 KiB, 1 MiB, 2 MiB, 4 MiB) and calls a part damaged once a full 4 MiB
// buffer still holds no whole construct.
constexpr qsizetype kBlock = 256 * 1024;
// A tag, comment or CDATA section has to fit in the buffer whole; real ones
// are a few hundred bytes.
constexpr qsizetype kMaxBuffer = 4 * 1024 * 1024;
// Text is handed out in pieces of about this size, so the caller can stop a
// text that grows past its limit before it costs memory.
constexpr size_t kTextPiece = 64 * 1024;

// Only the four XML whitespace bytes count; form feed and other controls do not.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters XML allows, by code point.
bool IsXmlChar(quint32 c) {
  // Surrogates (D800 to DFFF) and FFFE and FFFF fall outside these ranges, so character references
  // to them are rejected.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Encodes by range into one to four bytes; for example 0xE9 gives 0xC3 0xA9. Its only caller
// passes code points already checked by IsXmlChar.
void AppendUtf8(quint32 c, std::string& out) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// A byte that may stand in text as it is: not '<', '&' or CR, and no
// control character but tab and line feed.
bool IsPlainTextByte(char c) {
  // CR is kept out so TextRun can turn CR and CR LF into LF. Bytes of 0x80 and above pass, so
  // UTF-8 sequences are copied through unchanged.
  const auto u = uchar(c);
  return u >= 0x20 ? (c != '<' && c != '&') : (c == '\t' || c == '\n');
}

}  // namespace

GsfSource::GsfSource(GsfRef input, qint64 limit, const QString& path)
    : input_(std::move(input)), limit_(limit), path_(path) {
  // Rewinds the input, so reading starts at its first byte whatever was read from it before.
  if (input_) gsf_input_seek(input_.Input(), 0, G_SEEK_SET);
}

// A source without an input has size 0.
qint64 GsfSource::Size() const { return input_ ? qint64(gsf_input_size(input_.Input())) : 0; }

// The limit is checked before reading, so a part of exactly limit_ bytes passes. With limit 100,
// 90 bytes done and 20 remaining, the call throws TooLarge without reading.
qsizetype GsfSource::Read(char* out, qsizetype max) {
  if (!input_) throw WorkbookError(Messages::Damaged(path_));
  const gsf_off_t remaining = gsf_input_remaining(input_.Input());
  if (remaining <= 0) return 0;
  const qint64 n = std::min<qint64>(max, qint64(remaining));
  if (done_ + n > limit_) throw HostileWorkbookError(Messages::TooLarge(path_));
  if (!gsf_input_read(input_.Input(), size_t(n), reinterpret_cast<guint8*>(out))) {
    throw WorkbookError(Messages::Damaged(path_));
  }
  done_ += n;
  return qsizetype(n);
}

// State shared by the scanner's thread and the worker. Blocks go round in a cycle: from spare to
// the worker, filled into ready, taken by Read, then handed back to spare.
struct ReadAheadSource::Shared {
  // Small blocks, few of them, made once by the reader's thread and passed to
  // and fro: enough to keep both threads busy, little memory beyond the
  // scanner's own buffer, and no allocation on the other thread.
  static constexpr int kBlocks = 2;
  // With two blocks of 32 KiB, no more than 64 KiB is read ahead.
  static constexpr qsizetype kBlockSize = 32 * 1024;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Block> ready;   // read, in order; one of size 0 marks the end
  std::vector<Block> spare;  // to be read into
  std::exception_ptr error;  // after the ready blocks, when the source failed
  bool stop = false;         // the reader is gone
  std::thread worker;
};

// `source` is captured by reference and read on the worker until the end block, so it has to
// outlive this object. The destructor joins the worker, so once that returns the source is no
// longer touched.
ReadAheadSource::ReadAheadSource(ByteSource& source) : shared_(std::make_unique<Shared>()) {
  Shared* shared = shared_.get();
  for (int i = 0; i < Shared::kBlocks; ++i) {
    shared->spare.push_back(Block{std::vector<char>(size_t(Shared::kBlockSize)), 0});
  }
  shared->worker = std::thread([shared, &source] {
    try {
      while (true) {
        Block block;
        {
          std::unique_lock lock(shared->mutex);
          // The worker waits here for a free block, or for the stop flag set by the destructor.
          shared->changed.wait(lock, [&] { return shared->stop || !shared->spare.empty(); });
          if (shared->stop) return;
          block = std::move(shared->spare.back());
          shared->spare.pop_back();
        }
        // The read runs outside the lock, so the scanner can keep using the other block in the
        // meantime.
        block.size = source.Read(block.bytes.data(), Shared::kBlockSize);
        const bool end = block.size == 0;
        const std::lock_guard lock(shared->mutex);
        shared->ready.push_back(std::move(block));
        shared->changed.notify_all();
        // After the end marker the worker quits, and the source is not read again.
        if (end) return;
      }
    } catch (...) {
      const std::lock_guard lock(shared->mutex);
      shared->error = std::current_exception();
      shared->changed.notify_all();
    }
  });
}

// Setting stop wakes a worker waiting for a spare block. A worker inside source.Read finishes that
// call before join returns.
ReadAheadSource::~ReadAheadSource() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->changed.notify_all();
  shared_->worker.join();
}

// Once the current block is used up, it goes back to spare and the next ready block is taken. A
// default block, which has no bytes, is the state before the first fetch and is not handed back.
// After the size-0 block, done_ stays set and every later call returns 0.
qsizetype ReadAheadSource::Read(char* out, qsizetype max) {
  while (!done_ && block_pos_ == block_.size) {
    std::unique_lock lock(shared_->mutex);
    if (!block_.bytes.empty()) {
      shared_->spare.push_back(std::move(block_));
      shared_->changed.notify_all();
    }
    shared_->changed.wait(lock, [&] { return !shared_->ready.empty() || shared_->error; });
    if (shared_->ready.empty()) std::rethrow_exception(shared_->error);
    block_ = std::move(shared_->ready.front());
    shared_->ready.pop_front();
    block_pos_ = 0;
    done_ = block_.size == 0;
  }
  if (done_) return 0;
  const qsizetype n = std::min(max, block_.size - block_pos_);
  memcpy(out, block_.bytes.data() + block_pos_, size_t(n));
  block_pos_ += n;
  return n;
}

// Copies from the current offset; returns 0 at the end and on any later call.
qsizetype MemorySource::Read(char* out, qsizetype max) {
  const qsizetype n = std::min(max, bytes_.size() - done_);
  if (n > 0) memcpy(out, bytes_.data() + done_, size_t(n));
  done_ += n;
  return n;
}

// ---------------------------------------------------------------------------

XmlScanner::XmlScanner(ByteSource& source, const QString& path)
    : source_(source), path_(path), buffer_(size_t(kBlock)) {}

// A fragment starts in the middle of a document. started_ is set, so encoding detection is skipped
// and the bytes are taken as UTF-8. outer_ counts the elements already open and must lie in [0,
// kMaxXmlDepth).
XmlScanner::XmlScanner(ByteSource& source, const QString& path, Fragment fragment)
    : source_(source),
      path_(path),
      buffer_(size_t(kBlock)),
      started_(true),
      outer_(fragment.outer) {
  if (outer_ < 0 || outer_ >= kMaxXmlDepth) Damaged();
}

// Only names opened by this scanner are known, at depths outer_+1 up to the top of the stack; any
// other depth gives an empty view. The names are stored end to end in names_, so the offset is the
// sum of the sizes before. For example, with "worksheetsheetData", sizes {9, 9}, outer_ 0 and
// depth 2, the offset is 9 and the view is "sheetData".
QByteArrayView XmlScanner::OpenName(int depth) const {
  const int known = depth - outer_;
  if (known < 1 || known > int(name_sizes_.size())) return {};
  size_t at = 0;
  for (int i = 0; i < known - 1; ++i) at += name_sizes_[size_t(i)];
  return QByteArrayView(names_.data() + at, name_sizes_[size_t(known - 1)]);
}

void XmlScanner::Damaged() const { throw WorkbookError(Messages::Damaged(path_)); }

// Unread bytes are moved to the front, and pos_ is added to consumed_ so that tag_offset_ stays an
// offset into the whole stream. The buffer only grows when it is still full after that move, which
// means one construct spans all of it.
qsizetype XmlScanner::Fill() {
  if (eof_) return 0;
  if (pos_ > 0) {
    memmove(buffer_.data(), buffer_.data() + pos_, size_t(end_ - pos_));
    end_ -= pos_;
    consumed_ += pos_;
    pos_ = 0;
  }
  if (end_ == qsizetype(buffer_.size())) {
    if (qsizetype(buffer_.size()) >= kMaxBuffer) Damaged();
    buffer_.resize(buffer_.size() * 2);
  }
  const qsizetype room = qsizetype(buffer_.size()) - end_;
  const qsizetype n = decoder_ ? ReadDecoded(buffer_.data() + end_, room)
                               : source_.Read(buffer_.data() + end_, room);
  if (n == 0) eof_ = true;
  end_ += n;
  // The first fill triggers detection, which may replace the buffer's contents with decoded bytes.
  if (!started_) DetectEncoding();
  return n;
}

// At least four bytes are read when the input has them. b gives 0x100 past the end, so short input
// matches no pattern and is taken as UTF-8.
void XmlScanner::DetectEncoding() {
  started_ = true;
  while (end_ < 4 && !eof_) {
    const qsizetype n = source_.Read(buffer_.data() + end_, qsizetype(buffer_.size()) - end_);
    if (n == 0) eof_ = true;
    end_ += n;
  }
  const auto b = [&](qsizetype i) { return i < end_ ? uchar(buffer_[size_t(i)]) : 0x100; };
  std::optional<QStringConverter::Encoding> encoding;
  qsizetype skip = 0;
  if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    skip = 3;
  } else if (b(0) == 0xFF && b(1) == 0xFE) {
    encoding = QStringConverter::Utf16LE;
    skip = 2;
  } else if (b(0) == 0xFE && b(1) == 0xFF) {
    encoding = QStringConverter::Utf16BE;
    skip = 2;
  } else if (b(0) == '<' && b(1) == 0 && b(2) == '?' && b(3) == 0) {
    encoding = QStringConverter::Utf16LE;
  } else if (b(0) == 0 && b(1) == '<' && b(2) == 0 && b(3) == '?') {
    encoding = QStringConverter::Utf16BE;
  }
  pos_ = skip;
  if (encoding) {
    decoder_ = std::make_unique<QStringDecoder>(*encoding);
  } else {
    // An 8-bit declaration may name another encoding than UTF-8.
    const QByteArrayView head(buffer_.data() + pos_, std::min<qsizetype>(end_ - pos_, 200));
    // Example: `<?xml version="1.0" encoding="windows-1252"?>` gives the name "windows-1252" and a
    // decoder for it; "UTF-8" lowercases to "utf-8" and gets no decoder.
    if (head.startsWith("<?xml")) {
      const qsizetype close = head.indexOf("?>");
      const qsizetype at = head.indexOf("encoding");
      if (close > 0 && at > 0 && at < close) {
        qsizetype i = at + 8;
        while (i < close && (IsSpace(head[i]) || head[i] == '=')) ++i;
        if (i < close && (head[i] == '"' || head[i] == '\'')) {
          const qsizetype stop = head.indexOf(head[i], i + 1);
          if (stop > i && stop < close) {
            const QByteArray name = head.sliced(i + 1, stop - i - 1).toByteArray().toLower();
            // UTF-16 and UTF-32 show in the first bytes; declared over 8-bit
            // bytes they are wrong, and the bytes are taken for UTF-8.
            if (name != "utf-8" && name != "utf8" && !name.startsWith("utf-16") &&
                !name.startsWith("utf-32") && !name.startsWith("ucs")) {
              decoder_ = std::make_unique<QStringDecoder>(name.constData());
              // A name the converter does not know leaves the decoder invalid, and the part counts
              // as damaged.
              if (!decoder_->isValid()) Damaged();
            }
          }
        }
      }
    }
  }
  // The bytes already read go to raw_ so they are decoded first. The byte order mark is left out
  // because pos_ already skips it. The buffer is then refilled with UTF-8, which is all the rest
  // of the scanner sees.
  if (decoder_) {
    // What is in the buffer is still in the part's own encoding.
    raw_.assign(buffer_.begin() + pos_, buffer_.begin() + end_);
    pos_ = end_ = 0;
    end_ = ReadDecoded(buffer_.data(), qsizetype(buffer_.size()));
    eof_ = end_ == 0;
  }
}

// Takes pending raw_ bytes first, otherwise a kBlock chunk from the source. The chunk is decoded
// to a QString, re-encoded as UTF-8 into narrow_, and handed out up to max bytes at a time. The
// loop runs again while a chunk decodes to nothing, for example a character split across chunks.
qsizetype XmlScanner::ReadDecoded(char* out, qsizetype max) {
  while (narrow_pos_ >= narrow_.size()) {
    std::vector<char> chunk;
    qsizetype n;
    if (!raw_.empty()) {
      chunk.swap(raw_);
      n = qsizetype(chunk.size());
    } else {
      chunk.resize(size_t(kBlock));
      n = source_.Read(chunk.data(), kBlock);
    }
    if (n == 0) {
      // At the end of input, one more decode with no bytes is made; an error reported then marks
      // the part damaged.
      wide_ = decoder_->decode(QByteArrayView());
      if (decoder_->hasError()) Damaged();
      if (wide_.isEmpty()) return 0;
    } else {
      wide_ = decoder_->decode(QByteArrayView(chunk.data(), n));
      if (decoder_->hasError()) Damaged();
    }
    narrow_ = wide_.toUtf8();
    narrow_pos_ = 0;
    if (n == 0 && narrow_.isEmpty()) return 0;
  }
  const qsizetype n = std::min(max, narrow_.size() - narrow_pos_);
  memcpy(out, narrow_.constData() + narrow_pos_, size_t(n));
  narrow_pos_ += n;
  return n;
}

// Returns the length from pos_ to just past the first `close` at or after offset `from`, refilling
// the buffer until one is found; running out of input first is damage. Offsets count from pos_,
// and Fill keeps the same bytes at that start.
qsizetype XmlScanner::Whole(QByteArrayView close, qsizetype from) {
  const qsizetype first = from;
  while (true) {
    const QByteArrayView window(buffer_.data() + pos_, end_ - pos_);
    qsizetype at = -1;
    if (close.size() == 1) {
      // An end tag's '>': most calls, and a byte search is enough.
      if (from < window.size()) {
        const void* hit = memchr(window.data() + from, close[0], size_t(window.size() - from));
        if (hit) at = static_cast<const char*>(hit) - window.data();
      }
    } else {
      at = window.indexOf(close, from);
    }
    if (at >= 0) return at + close.size();
    // The next search begins close.size()-1 bytes before the end of the window, so a terminator
    // split across reads is still found, but never before `from`. With a 100-byte window and
    // "-->", from becomes max(first, 98).
    from = std::max<qsizetype>(first, window.size() - close.size() + 1);
    if (Fill() == 0) Damaged();
  }
}

// Quotes are tracked so a '>' inside an attribute value does not end the tag. i starts past the
// '<' and survives refills, because offsets count from pos_.
qsizetype XmlScanner::WholeTag() {
  qsizetype i = 1;
  char quote = 0;
  while (true) {
    const char* data = buffer_.data() + pos_;
    const qsizetype size = end_ - pos_;
    for (; i < size; ++i) {
      const char c = data[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i + 1;
      } else if (c == '<') {
        Damaged();
      }
    }
    if (Fill() == 0) Damaged();
  }
}

// A tag like `<c/>` sets pending_end_, so the next call yields its end token at once, at the
// start's depth. With want_text false, text is passed over without being copied.
XmlScanner::Token XmlScanner::Next(bool want_text) {
  if (pending_end_) {
    pending_end_ = false;
    end_name_.assign(names_, names_.size() - name_sizes_.back());
    depth_of_token_ = outer_ + int(name_sizes_.size());
    names_.resize(names_.size() - name_sizes_.back());
    name_sizes_.pop_back();
    if (!Inside()) root_done_ = true;
    const size_t colon = end_name_.rfind(':');
    local_name_ = QByteArrayView(end_name_).sliced(colon == std::string::npos ? 0 : colon + 1);
    return kEnd;
  }
  while (true) {
    if (pos_ == end_ && Fill() == 0) {
      // Open elements at the end: the part was cut short.
      if (Inside() || !root_done_) Damaged();
      return kEof;
    }
    if (buffer_[size_t(pos_)] != '<') {
      // Outside the root element, text is only scanned; TextRun then checks it is whitespace and
      // returns false.
      if (TextRun(want_text && Inside())) return kText;
      continue;
    }
    // Up to 9 bytes, the length of "<![CDATA[", are gathered so the kind of markup can be told
    // apart.
    while (end_ - pos_ < 9 && Fill() > 0) {
    }
    const QByteArrayView head(buffer_.data() + pos_, std::min<qsizetype>(end_ - pos_, 9));
    if (head.size() < 2) Damaged();
    if (head[1] == '/') return EndTag();
    if (head[1] == '?') {
      // The XML declaration and processing instructions are skipped whole.
      pos_ += Whole("?>", 2);
      continue;
    }
    if (head[1] == '!' && head.startsWith("<!--")) {
      pos_ += Whole("-->", 4);
      continue;
    }
    if (head[1] == '!' && head.startsWith("<![CDATA[")) {
      if (!Inside()) Damaged();
      // The length covers the 9 bytes of "<![CDATA[" and the 3 of "]]>", hence body = length - 12.
      // For example, "<![CDATA[ab]]>" has length 14 and a body of 2. No entities are decoded here,
      // and an empty section yields no token.
      const qsizetype length = Whole("]]>", 9);
      const QByteArrayView body(buffer_.data() + pos_ + 9, length - 12);
      pos_ += length;
      if (!want_text) continue;
      text_.clear();
      for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r') {
          text_.push_back('\n');
          if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else if (uchar(c) < 0x20 && c != '\t' && c != '\n') {
          Damaged();
        } else {
          text_.push_back(c);
        }
      }
      if (!text_.empty()) return kText;
      continue;
    }
    // A document type declaration, and with it entity definitions, has no
    // place in a package part.
    if (head[1] == '!') Damaged();
    return StartTag();
  }
}

// The name runs to the first space or '/'. An empty name, or a start tag after the root has
// closed, is damage. The local name is the part after the last colon ("x:row" gives "row").
// attributes_ points into buffer_, so it holds only until the scanner reads on.
XmlScanner::Token XmlScanner::StartTag() {
  const qsizetype length = WholeTag();
  const char* tag = buffer_.data() + pos_;
  qsizetype inner_end = length - 1;  // before '>'
  // Example: `<c r="A1"/>` has length 11, so inner_end goes from 10 to 9; the name is "c" and
  // attributes_ is ` r="A1"`.
  const bool empty = tag[inner_end - 1] == '/';
  if (empty) --inner_end;
  qsizetype n = 1;
  while (n < inner_end && !IsSpace(tag[n]) && tag[n] != '/') ++n;
  if (n == 1 || root_done_) Damaged();
  if (outer_ + int(name_sizes_.size()) >= kMaxXmlDepth) {
    throw HostileWorkbookError(Messages::TooDeep(path_, kMaxXmlDepth));
  }
  // An offset of the '<' in the whole stream, in decoded bytes when a decoder is in use.
  tag_offset_ = consumed_ + pos_;
  names_.append(tag + 1, size_t(n - 1));
  name_sizes_.push_back(quint32(n - 1));
  depth_of_token_ = outer_ + int(name_sizes_.size());
  const QByteArrayView qname(names_.data() + names_.size() - size_t(n - 1), n - 1);
  qsizetype colon = qname.size() - 1;
  while (colon >= 0 && qname[colon] != ':') --colon;
  local_name_ = qname.sliced(colon + 1);
  attributes_ = QByteArrayView(tag + n, inner_end - n);
  pos_ += length;
  pending_end_ = empty;
  return kStart;
}

// length - 3 leaves out "</" and ">". Trailing spaces are trimmed, and the name must equal the top
// open name byte for byte.
XmlScanner::Token XmlScanner::EndTag() {
  const qsizetype length = Whole(">", 2);
  QByteArrayView name(buffer_.data() + pos_ + 2, length - 3);
  while (!name.isEmpty() && IsSpace(name.back())) name.chop(1);
  // With the stack empty in a fragment, the end tag closes an element open before the fragment
  // began. It is recorded in closed_outer_, and the token's depth is outer_ before the decrement.
  if (name_sizes_.empty() && outer_ > 0) {
    // An element open before the fragment began: its name is checked by the caller.
    if (name.isEmpty()) Damaged();
    end_name_.assign(name.data(), size_t(name.size()));
    closed_outer_.push_back(end_name_);
    depth_of_token_ = outer_--;
    if (outer_ == 0) root_done_ = true;
    pos_ += length;
    const size_t colon = end_name_.rfind(':');
    local_name_ = QByteArrayView(end_name_).sliced(colon == std::string::npos ? 0 : colon + 1);
    return kEnd;
  }
  if (name_sizes_.empty()) Damaged();
  const size_t top = name_sizes_.back();
  if (size_t(name.size()) != top || memcmp(name.data(), names_.data() + names_.size() - top, top))
    Damaged();
  end_name_.assign(name.data(), size_t(name.size()));
  depth_of_token_ = outer_ + int(name_sizes_.size());
  names_.resize(names_.size() - top);
  name_sizes_.pop_back();
  if (!Inside()) root_done_ = true;
  pos_ += length;
  const size_t colon = end_name_.rfind(':');
  local_name_ = QByteArrayView(end_name_).sliced(colon == std::string::npos ? 0 : colon + 1);
  return kEnd;
}

// Outside the root element, only whitespace is allowed.
void XmlScanner::CheckOutsideText(QByteArrayView run) {
  for (const char c : run) {
    if (!IsSpace(c)) Damaged();
  }
}

// Gathers text into text_ up to the next '<', the end of input, or about kTextPiece bytes;
// entities are decoded and line ends made LF. Returns whether any text was gathered. A long run
// arrives as several kText tokens in a row.
bool XmlScanner::TextRun(bool want_text) {
  if (!want_text) {
    // Passed over: only the end of the run is looked for.
    while (true) {
      const char* data = buffer_.data() + pos_;
      const qsizetype size = end_ - pos_;
      const void* lt = memchr(data, '<', size_t(size));
      const qsizetype run = lt ? static_cast<const char*>(lt) - data : size;
      if (!Inside()) CheckOutsideText(QByteArrayView(data, run));
      pos_ += run;
      if (lt || Fill() == 0) return false;
    }
  }
  text_.clear();
  while (true) {
    const char* data = buffer_.data();
    qsizetype i = pos_;
    while (i < end_) {
      const char c = data[i];
      if (IsPlainTextByte(c)) {
        qsizetype j = i + 1;
        while (j < end_ && IsPlainTextByte(data[j])) ++j;
        text_.append(data + i, size_t(j - i));
        i = j;
        continue;
      }
      if (c == '<') break;
      if (c == '&') {
        // The ';' must fall within 11 bytes after the '&', enough for the longest reference
        // accepted, "&#x10FFFF;".
        const qsizetype limit = std::min<qsizetype>(end_, i + 12);
        qsizetype semi = i + 1;
        while (semi < limit && data[semi] != ';') ++semi;
        if (semi == limit) {
          // Breaking leaves pos_ on the '&', so the reference is read whole after the next Fill.
          if (limit == end_ && !eof_) break;  // the entity goes on in the next block
          Damaged();
        }
        AppendEntity(data + i + 1, semi - i - 1, text_);
        i = semi + 1;
        continue;
      }
      if (c == '\r') {
        if (i + 1 == end_ && !eof_) break;  // a line feed may follow in the next block
        text_.push_back('\n');
        i += (i + 1 < end_ && data[i + 1] == '\n') ? 2 : 1;
        continue;
      }
      Damaged();  // a control character
    }
    pos_ = i;
    if (i < end_ && data[i] == '<') break;
    if (text_.size() >= kTextPiece) break;
    if (Fill() == 0) {
      // The input ended with a reference or byte still undecoded.
      if (pos_ < end_) Damaged();
      break;
    }
  }
  return !text_.empty();
}

// Hex references take a lowercase 'x' only. The 0x10FFFF check runs after each digit, so long
// digit strings cannot wrap. For example, "#x41" gives 65, which is 'A'. "#" alone, or "#x" with
// no digits, is damage.
void XmlScanner::AppendEntity(const char* p, qsizetype length, std::string& out) const {
  const QByteArrayView name(p, length);
  if (NameIs(name, "lt")) {
    out.push_back('<');
  } else if (NameIs(name, "gt")) {
    out.push_back('>');
  } else if (NameIs(name, "amp")) {
    out.push_back('&');
  } else if (NameIs(name, "quot")) {
    out.push_back('"');
  } else if (NameIs(name, "apos")) {
    out.push_back('\'');
  } else if (length >= 2 && p[0] == '#') {
    const bool hex = p[1] == 'x';
    qsizetype i = hex ? 2 : 1;
    if (i == length) Damaged();
    quint32 code = 0;
    for (; i < length; ++i) {
      const char c = p[i];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        Damaged();
      }
      code = code * (hex ? 16 : 10) + quint32(d);
      if (code > 0x10FFFF) Damaged();
    }
    if (!IsXmlChar(code)) Damaged();
    AppendUtf8(code, out);
  } else {
    Damaged();  // an entity no declaration can define here
  }
}

// Walks the name="value" pairs in order and returns the first whose qualified name equals `wanted`
// byte for byte; there is no namespace resolution. Pairs before it are checked only for their '='
// and quotes, and bad syntax there is still damage. In the value, entities are decoded and each
// whitespace byte becomes one space. Returns false when no pair matches.
bool XmlScanner::Attribute(QByteArrayView wanted, std::string& value) {
  const char* p = attributes_.data();
  const char* const e = p + attributes_.size();
  while (true) {
    while (p < e && IsSpace(*p)) ++p;
    if (p == e) return false;
    const char* name = p;
    while (p < e && *p != '=' && !IsSpace(*p)) ++p;
    const QByteArrayView found(name, p - name);
    while (p < e && IsSpace(*p)) ++p;
    if (p == e || *p != '=') Damaged();
    ++p;
    while (p < e && IsSpace(*p)) ++p;
    if (p == e || (*p != '"' && *p != '\'')) Damaged();
    const char quote = *p++;
    const char* stop = static_cast<const char*>(memchr(p, quote, size_t(e - p)));
    if (!stop) Damaged();
    if (found.size() == wanted.size() &&
        memcmp(found.data(), wanted.data(), size_t(found.size())) == 0) {
      value.clear();
      for (const char* q = p; q < stop; ++q) {
        if (*q == '&') {
          const char* semi = static_cast<const char*>(memchr(q, ';', size_t(stop - q)));
          if (!semi) Damaged();
          AppendEntity(q + 1, semi - q - 1, value);
          q = semi;
        } else if (*q == '\r' && q + 1 < stop && q[1] == '\n') {
          // CR LF is one line end, and a line end in a value one space.
        } else if (IsSpace(*q)) {
          value.push_back(' ');
        } else if (*q == '<') {
          Damaged();
        } else {
          value.push_back(*q);
        }
      }
      return true;
    }
    p = stop + 1;
  }
}

}  // namespace tolvane::wb
