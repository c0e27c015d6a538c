#pragma once

#include <QChar>
#include <QString>
#include <vector>

#include "invoice/Invoice.h"
#include "invoice/Split.h"
#include "saleslist/SalesList.h"

namespace tolvane {

class CatalogueLookup;

// Fields of the buyer and the invoice settings, for findings that are not
// about a line. They follow the SalesField numbers so one int names either.
enum HeaderField : int {
  kHeaderBuyerName = 100,
  kHeaderTaxNumber,
  kHeaderBankAccount,
  kHeaderAddressPhone,
  kHeaderReviewer,
  kHeaderPayee,
  kHeaderCodeVersion,
  kHeaderRemark,
};

// The longest remark (备注) each format takes: the Kp file in GBK bytes, the
// 数电 workbook in characters (its template's own limit, row 2 of sheet 1).
constexpr int kKpRemarkBytes = 230;
constexpr int kShudianRemarkCharacters = 230;

// One problem found before writing.
struct Finding {
  enum class Level { kError, kWarning, kNote };

  int row = 0;     // the spreadsheet's row; 0 for the buyer or the invoice as a whole
  int field = -1;  // a SalesField, a HeaderField, or -1 for the invoice as a whole
  Level level = Level::kError;
  QString text;  // what is wrong and what to do, in the user's words
};

struct CheckOptions {
  bool shudian = false;          // the 数电 platform's workbook instead of the Kp file
  bool special_invoice = false;  // 专票
  SplitOptions split;
  Amount limit;  // the net amount one invoice may carry; zero for no limit
  // The policy columns of the sheet go into the file instead of the fixed marks.
  bool use_policy_columns = false;
};

// Every problem of every written line, and of the buyer and the invoice, sorted
// by row (the buyer's and the invoice's first). Lines are those the file would
// carry: up to the first blank goods name. `catalogue` may be null or
// unreadable; the code rules that need it are then left out, with one note.
std::vector<Finding> CheckInvoice(const SalesList& list, const InvoiceHeader& header,
                                  const CheckOptions& options, CatalogueLookup* catalogue);

// The rules the receiving software applies to the invoices as one file writes
// them (after the split, with the figures that file carries), where they can
// differ from the sheet's: quantity × price = amount on the parts of divided
// lines and on the Kp file's net figures of a 含税 list (a 警告 there: the
// sheet's own figures agree), each invoice within the limit and the line cap,
// and every discount line on the invoice of its goods line. Sorted by row.
std::vector<Finding> CheckWrittenInvoices(const std::vector<Invoice>& invoices,
                                          const CheckOptions& options);

// 错误, 警告 or 提示.
QString LevelName(Finding::Level level);
// The caption of a finding's field: a column caption, a buyer field, or empty.
QString FieldName(int field, PriceMode mode);
// Where a finding is, in the words the command line prints: 第N行, 购货单位 or 发票.
QString PlaceName(const Finding& finding);
bool HasLevel(const std::vector<Finding>& findings, Finding::Level level);
int CountLevel(const std::vector<Finding>& findings, Finding::Level level);

// The check character of a unified social credit code (GB 32100-2015) from its
// first 17 characters; a null QChar when they are not 17 characters of the
// code's character set.
QChar CreditCodeCheckCharacter(const QString& first17);

}  // namespace tolvane
