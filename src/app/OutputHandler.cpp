// The main window's 生成开票文件 and 生成数电导入表 handlers.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include "app/GoodsLibraryModel.h"
#include "app/TmainForm.h"
#include "base/Error.h"
#include "base/Text.h"
#include "goods/GoodsStore.h"
#include "goods/RememberCodes.h"
#include "workflow/ExportOperation.h"

namespace tolvane {

void TmainForm::Btn_OutputClick() { ExportList(ExportFormat::kKp); }

void TmainForm::Btn_ShudianClick() { ExportList(ExportFormat::kShudian); }

void TmainForm::ExportList(ExportFormat format) {
  if (sales_list_.LineCount() == 0) {
    Ui().Error(QStringLiteral("请先导入按照模板格式填写的销货清单（Excel表格）！"));
    return;
  }

  // The check comes before the save dialog: every problem is shown at once,
  // and nothing is asked of a user who has to go back anyway.
  last_format_ = format;
  ExportRequest request = CurrentRequest(format);
  // The 数电 writer refuses a 专票 without the buyer's tax number whatever the
  // check says: no question or save dialog before telling so.
  if (request.format == ExportFormat::kShudian &&
      request.shudian.invoice_type == ShudianInvoiceType::kSpecial &&
      IsBlank(request.header.TaxNumber)) {
    Ui().Error(QStringLiteral("开具增值税专用发票必须填写购货单位的纳税人识别号！"));
    SelectFinding(0, kHeaderTaxNumber);
    return;
  }
  if (!CheckBeforeWrite(request)) return;

  QString start_folder = FolderPart(output_path_edit_->text());
  if (start_folder.isEmpty() || !QDir(start_folder).exists()) start_folder = write_folder_;
  const bool kp = format == ExportFormat::kKp;
  const QString proposed_name =
      DefaultExportFileName(FileNamePart(workbook_path_edit_->text()), format);
  const QString chosen =
      kp ? Ui().SaveFile(QStringLiteral("生成开票文件（xml格式）"),
                         QStringLiteral("XML发票文件(*.xml)|*.xml"), start_folder, proposed_name)
         : Ui().SaveFile(QStringLiteral("生成数电导入表（Excel格式）"),
                         QStringLiteral("Excel工作簿(*.xlsx)|*.xlsx"), start_folder, proposed_name);
  if (chosen.isEmpty()) return;
  // "/dir/./name.xml" would be shown and saved as the user's last file otherwise.
  const QString path = QDir::toNativeSeparators(QDir::cleanPath(chosen));
  if (const QString own = paths_.OwnFileAt(path); !own.isEmpty()) {
    Ui().Error(OwnFileRefusedMessage(own, path));
    return;
  }

  request.path = path;
  request.document_time = QDateTime::currentDateTime();
  request.numbering_file = paths_.LibraryFile();
  const InvoiceFileOutcome outcome = ExportInvoices(sales_list_, request);
  const ExportReport report = ReportExport(request, outcome);
  switch (report.kind) {
    case ExportReport::Kind::kWritten:
      // Only a file that was written is shown (and remembered as the last one).
      output_path_edit_->setText(path);
      break;
    case ExportReport::Kind::kRefused:
      Ui().Plain(report.text);
      return;
    case ExportReport::Kind::kNumberError:
      throw NumberError(report.text);
    case ExportReport::Kind::kWriteFailed:
      throw Error(report.text);
  }
  Ui().Information(report.text);
  SaveBuyer();
  const QString before = status_message_->text();
  OfferToRememberCodes();
  // After a split the written invoices' own sums: a divided line's parts may
  // differ from the imported totals by a cent of tax.
  if (request.split.Active()) {
    const QString remembered = status_message_->text();
    status_message_->setText(
        (remembered != before ? remembered + QStringLiteral("　") : QString()) +
        QStringLiteral("已生成：") + WrittenTotalsText(outcome));
  }
}

void TmainForm::OfferToRememberCodes() {
  const std::vector<RememberedCode> codes = HandCodes(sales_list_);
  if (codes.empty()) return;
  if (!Ui().Confirm(RememberCodesQuestion(int(codes.size())), true)) return;
  const RememberOutcome outcome = RememberCodes(library_db_, codes);
  // Remembered once is enough: the next write does not ask about them again.
  for (int i = 0; i < sales_list_.LineCount(); ++i) sales_list_.SetCodeByHand(i, false);
  goods_model_->SetRows(ListGoods(library_db_));
  status_message_->setText(RememberedText(outcome));
}

ExportRequest TmainForm::CurrentRequest(ExportFormat format) const {
  ExportRequest request;
  request.format = format;
  request.header = CurrentHeader();
  request.split = CurrentSplit();
  request.use_policy_columns = policy_columns_check_ && policy_columns_check_->isChecked();
  request.merge_lines = MergeLines();
  request.template_path = paths_.ShudianTemplateFile();
  request.shudian.invoice_type = invoice_type_box_ && invoice_type_box_->currentIndex() == 1
                                     ? ShudianInvoiceType::kSpecial
                                     : ShudianInvoiceType::kNormal;
  return request;
}

ExportFormat TmainForm::CheckFormat() const {
  if (last_format_) return *last_format_;
  const bool special = invoice_type_box_ && invoice_type_box_->currentIndex() == 1;
  return special ? ExportFormat::kShudian : ExportFormat::kKp;
}

InvoiceHeader TmainForm::CurrentHeader() const {
  InvoiceHeader header;
  header.BuyerName = buyer_name_box_->currentText();
  header.TaxNumber = buyer_tax_number_edit_->text();
  header.BankAccount = buyer_bank_account_edit_->text();
  header.AddressPhone = buyer_address_phone_edit_->text();
  header.Reviewer = reviewer_edit_->text();
  header.Payee = payee_edit_->text();
  header.CodeVersion = code_version_edit_->text();
  header.small_taxpayer = taxpayer_box_->currentIndex() == 1;
  if (remark_edit_) header.Remark = remark_edit_->text();
  return header;
}

}  // namespace tolvane
