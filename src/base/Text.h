#pragma once

#include <QString>
#include <QStringView>

namespace tolvane {

// Removes characters with code <= 32 at both ends and nothing else: the
// ideographic space U+3000 stays, unlike QString::trimmed().
QString Trim(const QString& text);

// Empty, or empty once trimmed.
bool IsBlank(const QString& text);
// A tax code as files carry it: its first 19 characters, padded with zeros.
QString CodeOf19Digits(QStringView code);

// Everything up to and including the last '\\', '/' or ':' (empty if none).
QString FolderPart(const QString& path);
// Everything after the last '\\', '/' or ':'.
QString FileNamePart(const QString& path);
// Replaces the extension (from the last '.' of the file name on) or appends one.
QString ReplaceExtension(const QString& file_name, const QString& extension);

}  // namespace tolvane
