#pragma once

// Inside the readers: a small pull scanner for the two big parts of a
// workbook, the shared strings and the sheet. It reads the inflated bytes in
// blocks and keeps nothing but the block, the names of the open elements and
// the text the caller asks for, so that neither nesting nor a long text can
// make it use memory out of proportion, and nothing in it recurses.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "saleslist/workbook/Container.h"

namespace tolvane::wb {

// Real workbooks nest a dozen elements deep; a file nested deeper than this
// was made to exhaust a parser.
constexpr int kMaxXmlDepth = 256;
// Excel's own limit on the text of one cell.
constexpr qsizetype kMaxCellChars = 32767;

// Whether a name read from the XML is `literal`. Inline: the parsers compare
// every tag name, and the general comparison is a call.
template <size_t N>
inline bool NameIs(QByteArrayView name, const char (&literal)[N]) {
  return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

// Where the scanner's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `max` bytes into `out`; 0 at the end. Throws WorkbookError.
  virtual qsizetype Read(char* out, qsizetype max) = 0;
};

// A part of the zip package, never more than `limit` bytes unpacked.
class GsfSource : public ByteSource {
 public:
  GsfSource(GsfRef input, qint64 limit, const QString& path);
  qsizetype Read(char* out, qsizetype max) override;
  // The unpacked size the package gives for the part (a hint, not a limit).
  qint64 Size() const;

 private:
  GsfRef input_;
  qint64 limit_;
  qint64 done_ = 0;
  QString path_;
};

// Another source read on a thread of its own, a few blocks ahead of the
// reader, so that inflating a large part overlaps parsing it. The source is
// used by that thread alone until this object is gone; an error it throws
// reaches the reader where the bytes would have been.
class ReadAheadSource : public ByteSource {
 public:
  explicit ReadAheadSource(ByteSource& source);
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;
  qsizetype Read(char* out, qsizetype max) override;

 private:
  struct Block {
    std::vector<char> bytes;
    qsizetype size = 0;  // of bytes, the part read into it
  };
  struct Shared;
  std::unique_ptr<Shared> shared_;
  Block block_;  // the block being handed out
  qsizetype block_pos_ = 0;
  bool done_ = false;
};

// Bytes already in memory.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(QByteArrayView bytes) : bytes_(bytes) {}
  qsizetype Read(char* out, qsizetype max) override;

 private:
  QByteArrayView bytes_;
  qsizetype done_ = 0;
};

class XmlScanner {
 public:
  enum Token { kStart, kEnd, kText, kEof };

  // `path` names the file in messages.
  XmlScanner(ByteSource& source, const QString& path);

  // A scanner for a piece of a part that starts inside `outer` open
  // elements, at a tag: the piece is taken as UTF-8, its depths count those
  // elements, and the end tags that close them are taken as they come and
  // kept (ClosedOuter), for the caller to hold against the elements really open.
  struct Fragment {
    int outer = 0;
  };
  XmlScanner(ByteSource& source, const QString& path, Fragment fragment);

  // The next token. Text is decoded (entities, line ends) and handed out in
  // pieces only when `want_text` is set; otherwise it is passed over. A
  // self-closing element gives a start and an end. Throws WorkbookError when
  // the part is not well-formed, HostileWorkbookError past the depth limit.
  Token Next(bool want_text);

  // The element of the last start or end: its name without a prefix, and its
  // depth (the root is 1).
  QByteArrayView LocalName() const { return local_name_; }
  int Depth() const { return depth_of_token_; }
  // An attribute of the last start tag by its qualified name, entities
  // decoded; false when the tag has none of that name.
  bool Attribute(QByteArrayView name, std::string& value);
  // The piece of text of the last kText token (UTF-8).
  QByteArrayView Text() const { return text_; }

  // Where the last start tag began, in bytes of the part from its start;
  // -1 for a part read in another encoding than UTF-8.
  qint64 TagOffset() const { return decoder_ ? -1 : tag_offset_; }
  // The qualified name of the open element at `depth` (1 to Depth()).
  QByteArrayView OpenName(int depth) const;
  // Of a fragment: the qualified names of the outer elements it closed, innermost first.
  const std::vector<std::string>& ClosedOuter() const { return closed_outer_; }

  [[noreturn]] void Damaged() const;

 private:
  qsizetype Fill();
  void DetectEncoding();
  qsizetype ReadDecoded(char* out, qsizetype max);
  // Makes sure the construct starting at pos_ lies whole in the buffer,
  // `close` being what ends it, looked for from `from` on (past the opening);
  // returns its length up to and including `close`.
  qsizetype Whole(QByteArrayView close, qsizetype from);
  qsizetype WholeTag();
  Token StartTag();
  Token EndTag();
  bool TextRun(bool want_text);
  void CheckOutsideText(QByteArrayView run);
  void AppendEntity(const char* p, qsizetype length, std::string& out) const;
  // Inside the root element (or, in a fragment, inside the outer ones).
  bool Inside() const { return !name_sizes_.empty() || outer_ > 0; }

  ByteSource& source_;
  QString path_;
  std::vector<char> buffer_;
  qint64 consumed_ = 0;  // bytes of the source before buffer_[0]
  qint64 tag_offset_ = -1;
  qsizetype pos_ = 0;
  qsizetype end_ = 0;
  bool eof_ = false;
  bool started_ = false;

  // Parts in another encoding than UTF-8 are turned into UTF-8 as they are read.
  std::unique_ptr<QStringDecoder> decoder_;
  std::vector<char> raw_;
  QString wide_;
  QByteArray narrow_;
  qsizetype narrow_pos_ = 0;

  std::string names_;                // qualified names of the open elements, end to end
  std::vector<quint32> name_sizes_;  // their lengths
  int outer_ = 0;                    // of a fragment: the outer elements still open
  std::vector<std::string> closed_outer_;
  bool root_done_ = false;
  bool pending_end_ = false;
  QByteArrayView local_name_;
  std::string end_name_;  // the name of the element the last end closed
  int depth_of_token_ = 0;
  QByteArrayView attributes_;  // of the last start tag
  std::string text_;
};

}  // namespace tolvane::wb
