// The first reader on whole .xlsx files: the zip container, the package
// relationships, the workbook part, the shared strings and the sheet.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvane::fuzz::ReadFirstSheetOf(data, size, ".xlsx");
  return 0;
}
