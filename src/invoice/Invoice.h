#pragma once

#include <QDateTime>
#include <QString>
#include <variant>
#include <vector>

#include "base/Amount.h"
#include "invoice/PolicyMark.h"
#include "saleslist/SalesList.h"

namespace tolvane {

// The window's buyer and invoice-setting fields, each as the user left it.
struct InvoiceHeader {
  QString BuyerName;
  QString TaxNumber;
  QString BankAccount;
  QString AddressPhone;
  QString Reviewer;
  QString Payee;
  QString CodeVersion;
  QString Remark;
  // 纳税人类型 小规模纳税人: rates are the 征收率, whatever the code's rate.
  bool small_taxpayer = false;
};

// One goods line as an invoice carries it: every value derived once, so that
// exporters only name and place them.
struct InvoiceLine {
  int list_line = 0;                    // the sales list's line, from 0
  int source_row = 0;                   // the row as the spreadsheet shows it (line + 2)
  std::vector<int> merged_source_rows;  // Excel rows merged into this line; empty when none

  QString name;
  QString spec;
  QString unit;
  QString own_code;
  QString quantity;    // as in the grid
  QString unit_price;  // as in the grid, in the list's price mode
  // The unit price without tax, 18 significant digits from extended precision;
  // empty when the line has no quantity or no price.
  QString net_unit_price;
  QString rate;  // the rate's text as in the grid
  double rate_value = 0;
  QString code;  // the tax code as the file carries it: 19 digits, padded with zeros

  Amount amount;  // as in the grid, in the list's price mode
  Amount net;     // whole cents
  Amount tax;     // whole cents
  Amount gross;   // net + tax

  bool zero_rate = false;
  // A part of a line that the split divided by quantity: its quantity and
  // amounts are the part's, the rest is the line's.
  bool divided = false;

  // The sheet's policy columns, as the grid holds them.
  QString policy_flag;
  QString zero_rate_flag;
  QString policy_note;
  QString deduction;
  // What the files carry for the columns above (DecidePolicyMark).
  PolicyMark policy;
};

struct Invoice {
  InvoiceHeader header;
  PriceMode mode = PriceMode::TaxInclusive;
  // Identifies the bill to the invoicing software (Djh); unique within one file.
  QString document_number;
  std::vector<InvoiceLine> lines;

  Amount NetTotal() const;
  Amount TaxTotal() const;
  Amount GrossTotal() const;
};

// The build stopped at a line whose tax code is blank (line from 1).
struct MissingTaxCode {
  int line = 0;
};

// The build stopped at a line whose rate, amount or unit price is not a number.
// `message` is the conversion error's own text.
struct NumberConversionError {
  int line = 0;
  QString message;
};

using InvoiceLinesResult =
    std::variant<std::vector<InvoiceLine>, MissingTaxCode, NumberConversionError>;

// The invoice lines of `list` under its price mode, up to the first line with
// a blank goods name. Lines are checked in order; the first failing line ends
// the build (a number error of a line comes before its missing code). For a
// preview, `require_codes` false lets a line without a code through with an
// empty code.
InvoiceLinesResult BuildInvoiceLines(const SalesList& list, bool require_codes = true);

// The document number of a file's invoices: the 14-digit time alone for a
// single invoice, the time followed by "-" and the invoice's number from 01
// when there are several.
QString DocumentNumber(const QDateTime& document_time, int invoice_index, int invoice_count);

// Gives every invoice its document number for a file written at `document_time`.
void NumberInvoices(std::vector<Invoice>& invoices, const QDateTime& document_time);
// Gives the invoices the numbers handed out for them, one each, in order.
void NumberInvoices(std::vector<Invoice>& invoices, const std::vector<QString>& numbers);

// The unit price format: rounded to 18 significant digits, halves away from
// zero, plain decimal without trailing zeros for 1E-5 <= |x| < 1E18; exponent
// form ("1.5E-7", "1E20") outside that range.
QString FormatGeneral18(long double value);

}  // namespace tolvane
