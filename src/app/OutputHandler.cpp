// The main window's 生成开票文件 handler.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include "app/TmainForm.h"
#include "base/Error.h"
#include "base/Text.h"
#include "workflow/ExportOperation.h"

namespace tolvane {

void TmainForm::Btn_OutputClick() {
  if (sales_list_.LineCount() == 0) {
    Ui().Error(QStringLiteral("请先导入按照模板格式填写的销货清单（Excel表格）！"));
    return;
  }

  QString start_folder = FolderPart(Edit_XMLFilename->text());
  if (start_folder.isEmpty() || !QDir(start_folder).exists()) start_folder = WriteFolder;
  const QString proposed_name =
      ReplaceExtension(FileNamePart(edReadFilename->text()), QStringLiteral(".xml"));
  const QString chosen =
      Ui().SaveFile(QStringLiteral("生成开票文件（xml格式）"),
                    QStringLiteral("XML发票文件(*.xml)|*.xml"), start_folder, proposed_name);
  if (chosen.isEmpty()) return;
  // "/dir/./name.xml" would be shown and saved as the user's last file otherwise.
  const QString path = QDir::toNativeSeparators(QDir::cleanPath(chosen));
  // The chosen path stays shown even when nothing gets written.
  Edit_XMLFilename->setText(path);

  ExportRequest request;
  request.path = path;
  request.header = CurrentHeader();
  request.split = CurrentSplit();
  request.document_time = QDateTime::currentDateTime();
  const InvoiceFileOutcome outcome = ExportInvoices(sales_list_, request);
  switch (outcome.kind) {
    case InvoiceFileOutcome::Kind::kWritten:
      break;
    case InvoiceFileOutcome::Kind::kMissingTaxCode:
    case InvoiceFileOutcome::Kind::kUnencodable:
    case InvoiceFileOutcome::Kind::kSplitRefused:
    case InvoiceFileOutcome::Kind::kRefused:
      Ui().Plain(outcome.message);
      return;
    case InvoiceFileOutcome::Kind::kNumberError:
      throw NumberError(outcome.message);
    case InvoiceFileOutcome::Kind::kWriteFailed:
      throw Error(outcome.message);
  }
  Ui().Information(ExportedMessage(request, outcome));
  SaveBuyer();
}

InvoiceHeader TmainForm::CurrentHeader() const {
  InvoiceHeader header;
  header.BuyerName = Edit_GFMC->currentText();
  header.TaxNumber = Edit_GFSH->text();
  header.BankAccount = Edit_YHZH->text();
  header.AddressPhone = Edit_GFDZDH->text();
  header.Reviewer = Edit_FHR->text();
  header.Payee = Edit_SKR->text();
  header.CodeVersion = Edit_SPBMBBH->text();
  return header;
}

SplitOptions TmainForm::CurrentSplit() const { return {}; }

}  // namespace tolvane
