#pragma once

// Shared by the fuzz targets: the readers take paths, so each input is
// written to one scratch file first.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace tolvane::fuzz {

// Writes the input to the process's scratch file (memory-backed where the
// system has /dev/shm) and returns its path; `suffix` is the file's extension.
QString WriteInput(const uint8_t* data, size_t size, const char* suffix);

}  // namespace tolvane::fuzz
