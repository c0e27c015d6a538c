#pragma once

// Which invoice pages a preview draws, and the texts its cells print. No
// painting here: the pages and texts are plain data, so that tests and the
// PDF share them with the window.

#include <QString>
#include <map>
#include <vector>

#include "invoice/Invoice.h"
#include "invoice/ShudianWorkbook.h"

namespace tolvane {

// The invoice the drawing imitates: the paper VAT invoice that the invoicing
// software prints from the Kp file, or the 数电 e-invoice of the platform.
enum class PreviewLayout {
  kTaxControl,  // 增值税普通发票 / 增值税专用发票, with 销货清单 over 8 lines
  kShudian,  // 电子发票（普通发票 / 增值税专用发票）, lines continued on further pages
};

// The seller as 开票设置 holds it. Only ever drawn: the files never carry it.
struct SellerDetails {
  QString name;
  QString tax_number;
  QString address_phone;
  QString bank_account;
};

struct PreviewOptions {
  PreviewLayout layout = PreviewLayout::kTaxControl;
  ShudianInvoiceType invoice_type = ShudianInvoiceType::kNormal;
  SellerDetails seller;
  // The catalogue's short name (简称) by 19-digit code, for 项目名称 as printed.
  std::map<QString, QString> short_names;
};

// Lines the paper invoice holds; more go to the 销货清单.
constexpr int kInvoiceLineRows = 8;
// Lines of one 销货清单 page.
constexpr int kListLineRows = 20;
// Lines of a 数电 page: the last one also holds the totals and 备注.
constexpr int kShudianLineRows = 17;
constexpr int kShudianLastLineRows = 11;

// One page of the preview.
struct PreviewPage {
  enum class Kind {
    kInvoice,  // the invoice itself (for 数电: one of its pages)
    kList,     // a 销货清单 page
  };
  Kind kind = Kind::kInvoice;
  int invoice = 0;             // index into the invoices
  int first_line = 0;          // the first line drawn, index into the invoice's lines
  int line_count = 0;          // lines drawn; 0 on an invoice whose lines are on its 销货清单
  bool lines_on_list = false;  // the lines area says 详见销货清单
  int number = 1;              // this page among the invoice's pages of its kind, from 1
  int count = 1;               // how many pages of its kind the invoice has
  int sheet = 1;               // this page in the whole preview, from 1
  int sheets = 1;              // pages of the whole preview

  bool Last() const { return number == count; }
};

// Every page of `invoices`, in order: for the paper invoice one page per
// invoice, followed by its 销货清单 pages when it has more than 8 lines; for
// 数电 the invoice's pages, the totals on the last.
std::vector<PreviewPage> LayOutPages(const std::vector<Invoice>& invoices,
                                     const PreviewOptions& options);

// 项目名称 as the invoice prints it: "*简称*名称" where the catalogue gives the
// code a short name, the name alone otherwise or when it already starts so.
QString PrintedItemName(const InvoiceLine& line, const PreviewOptions& options);

// 税率 as printed: "13%"; for a zero rate the zero-rate mark the file gives
// decides: 免税 (1), 不征税 (2), else "0%".
QString PrintedRate(const InvoiceLine& line);
// 税额 as printed: "***" where the rate prints 免税 or 不征税.
QString PrintedTax(const InvoiceLine& line);
// 单价 as printed: the unit price without tax rounded to 8 decimals, trailing
// zeros dropped; empty when the line has no price.
QString PrintedUnitPrice(const InvoiceLine& line);
// 数量 as printed: the grid's quantity when the line is priced.
QString PrintedQuantity(const InvoiceLine& line);
// An amount as the totals print it: "¥1409.50".
QString PrintedYuan(Amount amount);

// The invoice's title.
QString PreviewTitle(const PreviewOptions& options);

// The mark on every page.
QString DraftMark();

}  // namespace tolvane
