// The custom goods file reader: header, separator, quoting, encodings, into
// the staging table of an in-memory library.
#include "FuzzCommon.h"
#include "base/Error.h"
#include "goods/GoodsFile.h"
#include "store/Database.h"
#include "store/Schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tolvane::Connection* library = [] {
    auto* c = new tolvane::Connection(QStringLiteral(":memory:"));
    c->Open();
    tolvane::EnsureGoodsTables(*c);
    return c;
  }();
  const QString path = tolvane::fuzz::WriteInput(data, size, ".txt");
  try {
    const tolvane::GoodsReadResult result = tolvane::ReadCustomGoodsFile(*library, path);
    (void)result.Message();
  } catch (const tolvane::Error&) {
    // A record the library refuses ends the reading with a message.
  }
  return 0;
}
