#pragma once

#include <QString>

namespace tolvane::cli {

// The usage lines of one command ("convert", "goods", ...), in Chinese, for
// an error about its arguments; empty for a command that does not exist.
QString UsageOf(const QString& command);
// Everything --help prints: every command with its options, then the notes
// that hold for all of them.
QString FullHelp();

}  // namespace tolvane::cli
