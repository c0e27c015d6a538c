// tolvane-cli goods: import a custom goods file into the goods library, or list it.
#include <QDir>
#include <QFileInfo>

#include "cli/Cli.h"
#include "cli/Inputs.h"
#include "cli/Usage.h"
#include "goods/GoodsFile.h"
#include "goods/GoodsStore.h"
#include "store/Schema.h"

namespace tolvane::cli {

namespace {

// A goods file of 100,000 records is some 15 MB; a pipe is read into memory
// up to this.
constexpr qint64 kMaxPipedGoodsBytes = qint64(256) << 20;

int ImportGoods(const Options& options) {
  const QString file = options.Positional().at(1);
  const RereadableInput input(file, kMaxPipedGoodsBytes);
  if (!input.Error().isEmpty()) {
    Err(input.Error());
    return kUsage;
  }
  const AppPaths paths = ResolvePaths(options);
  Connection library(paths.LibraryFile());
  try {
    EnsureGoodsTables(library);
    const GoodsReadResult read = ReadCustomGoodsFile(library, input.Path());
    if (read.unreadable) {
      Err(read.Message());
      Err(ShownArgument(file) + QStringLiteral(": ") + read.error_text);
      return kUsage;
    }
    if (!read.Message().isEmpty()) {
      Err(read.Message());
      return kRefused;
    }
    if (!read.Warning().isEmpty()) Err(read.Warning());
    Out(QStringLiteral("读取商品记录 %1 条。").arg(read.records));
    // Replacing same-named goods is what the window's ticked box does by default.
    const GoodsSaveResult saved =
        SaveStagedGoods(library, !options.Has(QStringLiteral("--keep-existing")));
    Out(QStringLiteral("保存商品 %1 条，替换同名商品 %2 条。")
            .arg(saved.inserted)
            .arg(saved.deleted));
  } catch (const DbError& e) {
    // The engine's text alone does not say which file it means.
    Err(QDir::toNativeSeparators(paths.LibraryFile()) + QStringLiteral(": ") + e.Message());
    return kUsage;
  }
  return kOk;
}

int ListGoodsLibrary(const Options& options) {
  const AppPaths paths = ResolvePaths(options);
  // Listing only reads: never leave an empty custom.dll behind.
  if (!QFileInfo(paths.LibraryFile()).isFile()) {
    Err(QStringLiteral("找不到文件 %1").arg(paths.LibraryFile()));
    return kUsage;
  }
  Connection library(paths.LibraryFile());
  Out(QStringLiteral("序号\t自定义编码\t商品名称\t税收分类编码\t税收分类名称\t税率"));
  if (!TableExists(library, QStringLiteral("qyspbm"))) return kOk;
  const std::vector<QStringList> rows = ListGoods(library);
  for (size_t i = 0; i < rows.size(); ++i) {
    Out(QString::number(i + 1) + u'\t' + rows[i].join(u'\t'));
  }
  return kOk;
}

}  // namespace

int RunGoods(const QStringList& args) {
  const auto options =
      Options::Parse(args, {QStringLiteral("--home")}, {QStringLiteral("--keep-existing")});
  if (!options || options->Positional().isEmpty()) {
    Err(UsageOf(QStringLiteral("goods")));
    return kUsage;
  }
  const QStringList& positional = options->Positional();
  if (positional.at(0) == QStringLiteral("import") && positional.size() == 2) {
    return ImportGoods(*options);
  }
  if (positional.at(0) == QStringLiteral("list") && positional.size() == 1 &&
      !options->Has(QStringLiteral("--keep-existing"))) {
    return ListGoodsLibrary(*options);
  }
  Err(UsageOf(QStringLiteral("goods")));
  return kUsage;
}

}  // namespace tolvane::cli
