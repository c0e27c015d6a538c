/*
 * Picks the quantity, price and amount one file writes for a goods line and tests those figures
 * with the product rule. CompareWrittenFigures parses what WrittenFiguresOf picked, the price to
 * its own digit count, and passes the numbers to CompareProduct.
 */
#include "invoice/LineFigures.h"

#include "base/Text.h"

namespace tolvane {

std::optional<WrittenFigures> WrittenFiguresOf(const InvoiceLine& line, FiguresOf file) {
  WrittenFigures figures;
  if (file == FiguresOf::kKpFile) {
    // Only the net price is required here; the quantity is passed untrimmed and may be empty, in
    // which case CompareWrittenFigures later gives nothing.
    if (line.net_unit_price.isEmpty()) return std::nullopt;
    figures.quantity = line.quantity;
    figures.price = line.net_unit_price;
    figures.price_digits = Decimal::kMaxDigits;
    figures.amount = line.net.RoundedToCents();
    return figures;
  }
  figures.quantity = Trim(line.quantity);
  figures.price = Trim(line.unit_price);
  if (figures.quantity.isEmpty() || figures.price.isEmpty()) return std::nullopt;
  figures.amount = line.amount.RoundedToCents();
  return figures;
}

std::optional<ProductComparison> CompareWrittenFigures(const WrittenFigures& figures) {
  const std::optional<Decimal> quantity = Decimal::Parse(figures.quantity);
  const std::optional<Decimal> price = Decimal::Parse(figures.price, figures.price_digits);
  if (!quantity || !price) return std::nullopt;
  return CompareProduct(*quantity, *price, figures.amount);
}

}  // namespace tolvane
