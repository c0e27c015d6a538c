#include "workflow/ImportOperation.h"

#include <QFileInfo>
#include <memory>
#include <system_error>
#include <thread>

#include "store/Catalogue.h"
#include "store/Database.h"

namespace tolvane {

namespace {

// A workbook this large holds thousands of lines, whose codes the import
// looks up in the whole catalogue.
constexpr qint64 kManyLinesBytes = qint64(1) << 20;

// The catalogue's tables read on a thread of their own while the workbook is
// read, for a large workbook; joined when the import is done.
class CatalogueReadAhead {
 public:
  explicit CatalogueReadAhead(const ImportRequest& request) {
    const QString& catalogue = request.catalogue_file;
    if (catalogue.isEmpty() || !QFileInfo(catalogue).isFile() ||
        QFileInfo(request.path).size() < kManyLinesBytes) {
      return;
    }
    try {
      thread_ = std::thread([catalogue] { CatalogueLookup::ReadAhead(catalogue); });
    } catch (const std::system_error&) {
      // No thread to spare: the look-ups read the tables themselves.
    }
  }
  ~CatalogueReadAhead() {
    if (thread_.joinable()) thread_.join();
  }
  CatalogueReadAhead(const CatalogueReadAhead&) = delete;
  CatalogueReadAhead& operator=(const CatalogueReadAhead&) = delete;

 private:
  std::thread thread_;
};

}  // namespace

void RunImport(const ImportRequest& request, ImportResult& result, const ImportProgress& progress,
               const CancelFlag* cancel) {
  const CatalogueReadAhead catalogue_ahead(request);
  SalesSheet read;
  try {
    read = ReadSalesSheet(request.path, cancel);
  } catch (const Cancelled&) {
    throw;
  } catch (const Error& e) {
    result.status = ImportResult::Status::kReadFailed;
    result.read_error = e.Message();
    return;
  }
  if (cancel && cancel->load()) throw Cancelled();
  // A connection of its own: the window's stays free for the main thread.
  std::unique_ptr<Connection> connection;
  std::unique_ptr<CatalogueLookup> catalogue;
  if (!request.catalogue_file.isEmpty() && QFileInfo(request.catalogue_file).isFile()) {
    connection = std::make_unique<Connection>(request.catalogue_file);
    catalogue = std::make_unique<CatalogueLookup>(*connection);
  }
  result.lines.SetPriceMode(request.mode);
  result.outcome = ImportSalesSheet(result.lines, read.sheet, read.source, request.limit,
                                    catalogue.get(), progress, cancel);
  if (cancel && cancel->load()) throw Cancelled();
  result.status = !result.outcome.Filled()         ? ImportResult::Status::kWarning
                  : result.outcome.error_count > 0 ? ImportResult::Status::kBadCells
                                                   : ImportResult::Status::kFilled;
}

void ApplyImport(SalesList& list, ImportResult& result) {
  // A refused import must not leave the old lines under the new price mode:
  // their totals would be read the other way.
  if (result.status != ImportResult::Status::kFilled) return;
  list.SetPriceMode(result.lines.GetPriceMode());
  list.AdoptLines(result.lines);
}

}  // namespace tolvane
