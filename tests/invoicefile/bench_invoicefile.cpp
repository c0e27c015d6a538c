// Writes the invoice file of a 50,000-line list built in memory and prints
// how long each stage takes, beside a plain write of the same bytes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "invoicefile/InvoiceDocument.h"
#include "invoicefile/InvoiceFile.h"
#include "invoicefile/InvoiceXml.h"
#include "saleslist/SalesList.h"

using namespace tolvane;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The line count comes from the first argument, else 50000; an argument that is not a number
  // converts to 0 and gives an empty list.
  const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
  SalesList list;
  list.BeginBulkUpdate();
  list.SetLineCount(lines);
  for (int i = 0; i < lines; ++i) {
    list.SetValue(i, kSeq, i + 1);
    list.SetValue(i, kGoodsName, QStringLiteral("办公桌%1").arg(i));
    list.SetValue(i, kSpec, QStringLiteral("DK-1400"));
    list.SetValue(i, kUnit, QStringLiteral("张"));
    list.SetValue(i, kQuantity, QString::number(1 + i % 7));
    list.SetValue(i, kUnitPrice, QStringLiteral("136.5"));
    list.SetValue(i, kAmount, QVariant::fromValue(Amount::FromTicks(1365000LL * (1 + i % 7))));
    list.SetValue(i, kTaxRate, i % 5 == 0 ? QStringLiteral("0") : QStringLiteral("0.13"));
    list.SetValue(i, kTaxCode, QStringLiteral("1050201"));
    list.SetValue(i, kOwnCode, QStringLiteral("A-%1").arg(i));
  }
  list.EndBulkUpdate();

  InvoiceHeader header;
  header.BuyerName = QStringLiteral("东岭商贸有限公司");
  header.CodeVersion = QStringLiteral("30.0");
  const QDateTime now = QDateTime::currentDateTime();
  QTemporaryDir dir;

  QElapsedTimer t;
  // Each restart() returns the time since the previous start and starts again, so every figure
  // covers one stage only.
  t.start();
  const InvoiceBuildResult built = BuildInvoiceDocument(header, now, list);
  const qint64 build_ms = t.restart();
  // std::get throws std::bad_variant_access if the build did not yield an XmlDocument, so the
  // bench expects this list to build.
  const SerializedInvoice bytes = SerializeInvoiceDocument(std::get<XmlDocument>(built));
  const qint64 serialize_ms = t.restart();
  const auto failure = ReplaceFileContents(dir.filePath("out.xml"), bytes.bytes);
  const qint64 write_ms = t.restart();
  // The one call is timed beside the three stages above, on the same header, time and list.
  const InvoiceFileOutcome whole = WriteInvoiceFile(dir.filePath("whole.xml"), header, now, list);
  const qint64 whole_ms = t.restart();
  QFile plain(dir.filePath("plain.xml"));
  if (!plain.open(QIODevice::WriteOnly)) return 1;
  plain.write(bytes.bytes);
  plain.close();
  const qint64 plain_ms = t.elapsed();

  // The run still exits 0 when a write fails; only the printed "(FAILED)" marks it.
  std::printf("lines %d, file %lld bytes%s\n", lines, qlonglong(bytes.bytes.size()),
              failure || whole.kind != InvoiceFileOutcome::Kind::kWritten ? " (FAILED)" : "");
  std::printf("build %lld ms, serialize+GBK %lld ms, atomic write %lld ms\n", build_ms,
              serialize_ms, write_ms);
  std::printf("whole WriteInvoiceFile %lld ms; plain QFile write of the same bytes %lld ms\n",
              whole_ms, plain_ms);
  return 0;
}
