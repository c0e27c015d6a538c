#pragma once

// Chinese texts in place of the texts that the number rules, the C library and
// the database engine give: the user reads our sentence, the engine's own text
// stays only as a detail in brackets. Shared by the window and tolvane-cli.

#include <QString>

namespace tolvane {

// "“1,200”不是有效的数字", the text of a NumberError.
QString NotANumberText(const QString& text);

// What is probably wrong with a number cell's text, for the user to mend it
// ("请去掉千位分隔符"); empty when nothing specific is known.
QString NumberTextHint(const QString& text);

// A Chinese sentence for the C library's error number `error_code`, followed by
// the system's own text in brackets: "文件系统为只读，不能写入（Read-only file system）".
QString SystemErrorText(int error_code);

// The same for an error that only comes as text (Qt's errorString, an
// engine's message): known English texts get their Chinese sentence with the
// raw text in brackets; anything else is returned as it is.
QString DescribeSystemText(const QString& raw);

}  // namespace tolvane
