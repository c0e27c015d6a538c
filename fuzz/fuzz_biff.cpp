// The first reader on .xls files: the OLE2 compound file and the BIFF5/BIFF8
// workbook stream (or a bare stream without the compound file).
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvane::fuzz::ReadFirstSheetOf(data, size, ".xls");
  return 0;
}
