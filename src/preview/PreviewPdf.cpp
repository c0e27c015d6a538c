// The preview pages as one PDF, written straight into the file that replaces
// the old one as a whole.
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "base/AtomicFile.h"
#include "invoice/InvoiceFile.h"
#include "preview/InvoicePainter.h"

namespace tolvane {

namespace {

// Hands what QPdfWriter writes to the atomic file's writer in blocks of 64 KB.
class ChunkDevice : public QIODevice {
 public:
  // The device is opened write-only at construction so that QPdfWriter can write to it at once. It
  // holds the writer by reference, so it must not outlive the writer passed to produce.
  explicit ChunkDevice(const FileChunkWriter& write) : write_(write) { open(QIODevice::WriteOnly); }

  bool Failed() const { return failed_; }

  // Passes on what is still held; false when the writer refused.
  bool Finish() {
    // Must run after painter.end(). Otherwise the last block, under 64 KB and holding the file's
    // tail, never reaches the writer.
    if (!failed_ && !buffer_.isEmpty()) failed_ = !write_(buffer_);
    buffer_.clear();
    return !failed_;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    // After one refusal every later write fails too, so QPdfWriter sees a device error.
    if (failed_) return -1;
    buffer_.append(data, size);
    // Blocks are at least 64 KB; a single large write passes on whole.
    if (buffer_.size() >= kBlock) {
      failed_ = !write_(buffer_);
      buffer_.clear();
    }
    return failed_ ? -1 : size;
  }

 private:
  static constexpr qsizetype kBlock = 64 * 1024;
  const FileChunkWriter& write_;
  QByteArray buffer_;
  bool failed_ = false;
};

}  // namespace

InvoiceFileOutcome WriteInvoicesPdf(const std::vector<Invoice>& invoices,
                                    const PreviewOptions& options, const QString& path) {
  InvoiceFileOutcome outcome;
  if (invoices.empty()) {
    outcome.kind = InvoiceFileOutcome::Kind::kRefused;
    outcome.message = QStringLiteral("没有可预览的发票。");
    return outcome;
  }
  // Both refusals happen before ReplaceFileAtomically runs, so the file at `path` is never
  // touched.
  if (const QString problem = PreviewFontProblem(); !problem.isEmpty()) {
    outcome.kind = InvoiceFileOutcome::Kind::kRefused;
    outcome.message = problem;
    return outcome;
  }
  const std::vector<PreviewPage> pages = LayOutPages(invoices, options);
  const auto produce = [&](const FileChunkWriter& write) {
    ChunkDevice device(write);
    QPdfWriter pdf(&device);
    pdf.setCreator(QStringLiteral("Tolvane"));
    pdf.setTitle(QStringLiteral("发票预览（%1，非正式发票）").arg(PreviewTitle(options)));
    pdf.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    // The target covers the whole page in the writer's device units, since the margins are zero.
    const QRectF target(0, 0, pdf.width(), pdf.height());
    for (size_t i = 0; i < pages.size(); ++i) {
      // begin() already opened the first page; each later page needs newPage().
      if (i > 0 && !pdf.newPage()) return false;
      PaintPreviewPage(painter, target, invoices, options, pages[i]);
      // A refused block ends the drawing at once instead of painting the remaining pages.
      if (device.Failed()) return false;
    }
    // The end writes the file's tail; only then is the PDF whole.
    painter.end();
    return device.Finish();
  };
  if (const auto failure = ReplaceFileAtomically(path, produce)) {
    outcome.kind = InvoiceFileOutcome::Kind::kWriteFailed;
    // An empty failure text means produce returned false with no system reason to show.
    outcome.message = failure->isEmpty() ? QStringLiteral("PDF未能生成：%1").arg(path)
                                         : QStringLiteral("PDF未能写入 %1：%2").arg(path, *failure);
    return outcome;
  }
  // This is a count of invoices; the page count is not returned here.
  outcome.invoices = int(invoices.size());
  outcome.line = 0;
  return outcome;
}

QString PdfWrittenMessage(const QString& path, int invoices, int pages) {
  return QStringLiteral("PDF已生成：%1（%2 张发票，%3 页，预览，非正式发票）")
      .arg(path)
      .arg(invoices)
      .arg(pages);
}

}  // namespace tolvane
