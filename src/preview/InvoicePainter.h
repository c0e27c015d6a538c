#pragma once

// Draws preview pages with QPainter on any paint device (a widget, a printer,
// a PDF), and writes them as one PDF.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "invoice/InvoiceFile.h"
#include "preview/PreviewPages.h"

class QPainter;

namespace tolvane {

// Every page is A4 landscape, in millimetres.
QSizeF PreviewPageSizeMm();

// The CJK font every page is drawn with: WenQuanYi Zen Hei, loaded from the
// file the fonts-wqy-zenhei package installs, so that a PDF looks the same
// wherever it is made; else an installed CJK family. Empty when there is none.
// Needs a QGuiApplication.
QString PreviewFontFamily();
// Why no page can be drawn with Chinese text; empty when a font was found.
QString PreviewFontProblem();

// Draws `page` of `invoices` into `target` (the painter's coordinates),
// centred and scaled to fit, the page's proportions kept. The painter's state
// is restored afterwards.
void PaintPreviewPage(QPainter& painter, const QRectF& target, const std::vector<Invoice>& invoices,
                      const PreviewOptions& options, const PreviewPage& page);

// Draws every page into one PDF at `path`, replacing it as a whole (a failed
// write leaves an existing file as it was). kWritten counts the invoices;
// kRefused when there is nothing to draw or no CJK font; kWriteFailed with the
// system's reason.
InvoiceFileOutcome WriteInvoicesPdf(const std::vector<Invoice>& invoices,
                                    const PreviewOptions& options, const QString& path);

// The success message for the PDF at `path`.
QString PdfWrittenMessage(const QString& path, int invoices, int pages);

}  // namespace tolvane
