/*
 * Decides a goods line's policy and zero-rate marks, and finds or flattens control characters in
 * invoice text. DecidePolicyMark starts from the fixed marks and lets each non-blank sheet cell
 * replace its mark. The two text functions share IsControl's test.
 */
#include "invoice/PolicyMark.h"

#include "base/Text.h"

namespace tolvane {

namespace {

bool IsControl(QChar c) {
  const char16_t u = c.unicode();
  // C0 controls (tab and line breaks among them), DEL and the C1 block, and the Unicode line and
  // paragraph separators.
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

}  // namespace

PolicyMark DecidePolicyMark(double rate, const QString& sheet_flag, const QString& sheet_zero_flag,
                            const QString& sheet_note, bool use_policy_columns) {
  PolicyMark mark;
  // The rate is compared exactly, so only a rate of exactly 0 gets the 免税 mark.
  if (rate == 0) mark.zero_rate_flag = QStringLiteral("1");
  if (!use_policy_columns) return mark;
  if (!IsBlank(sheet_flag)) {
    mark.policy_flag = Trim(sheet_flag);
    mark.flag_from_sheet = true;
  }
  if (!IsBlank(sheet_zero_flag)) mark.zero_rate_flag = Trim(sheet_zero_flag);
  // The note is taken as it stands, untrimmed and even when blank.
  mark.policy_note = sheet_note;
  return mark;
}

bool HasControlCharacters(QStringView text) {
  for (const QChar c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

QString ControlRunsAsSpaces(const QString& text) {
  if (!HasControlCharacters(text)) return text;
  QString out;
  out.reserve(text.size());
  bool in_run = false;
  for (const QChar c : text) {
    if (IsControl(c)) {
      // A whole run becomes one space: "a\r\n\tb" gives "a b".
      if (!in_run) out.append(u' ');
      in_run = true;
    } else {
      out.append(c);
      in_run = false;
    }
  }
  return out;
}

}  // namespace tolvane
