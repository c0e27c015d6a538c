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
  // Fill 是否使用优惠政策 and 优惠政策类型 from the list's policy columns.
  bool policy_columns = false;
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

// 地址、电话 as 购买方地址 and 购买方电话: the phone is what follows the first
// run of blanks after which only digits, '-', '+', parentheses and blanks
// remain (with at least one digit); otherwise all of it is the address. A
// field that is nothing but such a number is the phone alone.
SplitField SplitAddressPhone(const QString& text);

// 开户行及账号 as 购买方开户银行 and 购买方银行账号, the same way; the account
// may hold digits, blanks and '-' only.
SplitField SplitBankAccount(const QString& text);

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
