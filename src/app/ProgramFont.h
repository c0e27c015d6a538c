#pragma once

#include <QFont>

namespace tolvane {

// 宋体 9 pt where installed, else a CJK font that is, else the default at 9 pt.
QFont ProgramFont();

}  // namespace tolvane
