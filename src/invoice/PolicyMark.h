#pragma once

#include <QString>

namespace tolvane {

// The preferential-policy marks of one goods line, decided once when the line
// is built, in the Kp file's terms; every exporter writes these and nothing
// else. Zero-rate marks (零税率标识): "" none, "0" 出口零税, "1" 免税,
// "2" 不征税, "3" 普通零税率.
struct PolicyMark {
  QString policy_flag = QStringLiteral("0");  // 是否使用优惠政策: "0" or "1"
  QString zero_rate_flag;                     // 零税率标识
  QString policy_note;                        // 优惠政策说明
  bool flag_from_sheet = false;               // policy_flag is the sheet's own cell
};

// The fixed marks (no policy, a zero rate marked 免税), or with
// `use_policy_columns` the sheet's columns, a blank cell keeping the fixed mark.
PolicyMark DecidePolicyMark(double rate, const QString& sheet_flag, const QString& sheet_zero_flag,
                            const QString& sheet_note, bool use_policy_columns);

// Control characters (line breaks, tabs, C1 controls, line and paragraph
// separators) in a text the invoice carries.
bool HasControlCharacters(QStringView text);
// `text` with each run of control characters written as one space.
QString ControlRunsAsSpaces(const QString& text);

}  // namespace tolvane
