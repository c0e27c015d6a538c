#pragma once

// The batch-import workbook of the national e-invoice platform (数电 批量开票):
// a copy of the platform's own template with the invoices filled in.

#include <QString>
#include <vector>

#include "invoice/Invoice.h"
#include "invoice/InvoiceFile.h"

namespace tolvane {

enum class ShudianInvoiceType {
  kNormal,   // 普通发票
  kSpecial,  // 增值税专用发票
};

struct ShudianOptions {
  ShudianInvoiceType invoice_type = ShudianInvoiceType::kNormal;
};

// The template the program ships, by its file name in the program folder.
QString ShudianTemplateFileName();

// The text of 发票类型 for `type`.
QString ShudianInvoiceTypeText(ShudianInvoiceType type);

// One "text tail" field split in two: the address and the phone number, or
// the bank and the account number.
struct SplitField {
  QString head;
  QString tail;
  friend bool operator==(const SplitField&, const SplitField&) = default;
};

// 地址、电话 as 购买方地址 and 购买方电话. The phone is the last blank-separated
// group of digits, '-', '+' and parentheses, joined with the groups before it
// only while it has fewer than 7 digits or the group before is a prefix (an
// area code from 0, a country code from +, a parenthesised code, or the first
// three digits of a mobile number): "东岭大厦 1201 0571-88886666" gives the
// phone "0571-88886666", "人民路1号 010 8888 8888" gives "010 8888 8888". With
// fewer than 7 digits (a room number) it is no phone and all of it is the
// address. A field that is nothing but a phone is the phone alone.
SplitField SplitAddressPhone(const QString& text);

// 开户行及账号 as 购买方开户银行 and 购买方银行账号, the same way; the account
// may hold digits, blanks and '-' only.
SplitField SplitBankAccount(const QString& text);

// The template's limits (row 2 of each sheet) of the columns this program
// fills, in characters; both template versions give the same.
struct ShudianLimits {
  static constexpr int kBuyerName = 100;
  static constexpr int kBuyerTaxId = 20;
  static constexpr int kBuyerAddress = 100;
  static constexpr int kBuyerPhone = 50;
  static constexpr int kBuyerBank = 100;
  static constexpr int kBuyerAccount = 100;
  static constexpr int kPayee = 16;
  static constexpr int kReviewer = 16;
  static constexpr int kItemName = 100;
  static constexpr int kSpec = 40;
  static constexpr int kUnit = 22;
  static constexpr int kQuantity = 16;
  static constexpr int kPrice = 16;
  static constexpr int kAmount = 16;
  static constexpr int kRate = 8;
  static constexpr int kPolicyType = 15;
  // 数量 and 单价: "最大保留13位小数".
  static constexpr int kDecimals = 13;
};

// Characters as the platform counts them: a character outside the BMP is one.
qsizetype ShudianCharacterCount(const QString& text);

// The decimal places of a number as its text writes it ("1.50" has 2, "1E-3"
// has 3); 0 for text that is not a plain number.
int DecimalPlaces(const QString& text);

// A buyer name that marks an enterprise (公司, 厂, 企业, ...): a 普票 to it
// needs the buyer's tax number.
bool LooksLikeEnterprise(const QString& buyer_name);

// 是否使用优惠政策 and 优惠政策类型 of a line with these marks and rate, or
// why the template cannot carry the marks (`problem`, for the user).
struct ShudianPolicyCells {
  QString used;  // 是, 否 or empty
  QString type;  // one of the template's 优惠政策类型, or empty
  QString problem;
};
ShudianPolicyCells ShudianPolicyOf(const PolicyMark& mark, double rate);

// Writes `invoices` into a copy of the template at `template_path`: sheet
// 1-发票基本信息 one row per invoice, sheet 2-发票明细信息 one row per goods
// line, every value as text, from row 4. Every other part of the template is
// copied unchanged. What the platform cannot take is refused (kRefused) with a
// message naming the line; a template that cannot be read or is not the one
// expected gives kWriteFailed. The file is replaced as a whole or not at all.
InvoiceFileOutcome WriteShudianWorkbook(const QString& path, const QString& template_path,
                                        const std::vector<Invoice>& invoices,
                                        const ShudianOptions& options);

// The success message for the workbook at `path`.
QString ShudianExportSuccessMessage(const QString& path);

}  // namespace tolvane
