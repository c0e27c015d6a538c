#include "store/Catalogue.h"

namespace tolvane {

namespace {
std::optional<QString> FirstName(Statement& s, const QString& code) {
  s.Bind({code});
  std::optional<QString> name;
  if (s.Step()) name = s.Text(0);
  s.Reset();
  return name;
}
}  // namespace

std::optional<QString> CatalogueLookup::NameOf(const QString& code) {
  if (!by_code_) {
    by_code_ = std::make_unique<Statement>(
        catalogue_.Prepare(QStringLiteral("select SPMC from ssflbm where SPBM = ?")));
  }
  return FirstName(*by_code_, code);
}

std::optional<QString> CatalogueLookup::NameOfTaxable(const QString& code) {
  if (!by_taxable_code_) {
    by_taxable_code_ = std::make_unique<Statement>(
        catalogue_.Prepare(QStringLiteral("select SPMC from ssflbm where SL>0 and SPBM = ?")));
  }
  return FirstName(*by_taxable_code_, code);
}

}  // namespace tolvane
