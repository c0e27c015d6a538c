#include "invoice/InvoiceDocument.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/Error.h"
#include "base/Number.h"
#include "base/Text.h"
#include "saleslist/SalesList.h"

namespace tolvane {

const XmlElement* XmlElement::Child(const QString& child_name) const {
  for (const XmlElement& c : children) {
    if (c.name == child_name) return &c;
  }
  return nullptr;
}

XmlElement& AddTextElement(XmlElement& parent, const QString& name, const QString& text) {
  XmlElement& e = parent.children.emplace_back();
  e.name = name;
  e.text = text;
  return e;
}

namespace {

XmlElement& AddElement(XmlElement& parent, const QString& name, size_t child_count) {
  XmlElement& e = parent.children.emplace_back();
  e.name = name;
  e.children.reserve(child_count);
  return e;
}

[[noreturn]] void ThrowNotANumber(const QString& text) {
  throw NumberError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

}  // namespace

QString FormatGeneral18(long double value) {
  constexpr int kSignificant = 18;
  if (value == 0 || !std::isfinite(value)) return QStringLiteral("0");
  // 120 digits hold every long double of the plain range exactly, so the digit
  // after the 18th decides a half without double rounding.
  char buf[160];
  std::snprintf(buf, sizeof buf, "%.120Le", std::fabs(value));
  QByteArray digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.append(*p);
  }
  int exp10 = std::atoi(p + 1);  // value = d.ddd * 10^exp10
  const bool round_up = digits.size() > kSignificant && digits.at(kSignificant) >= '5';
  digits.truncate(kSignificant);
  if (round_up) {
    int i = kSignificant - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      digits[i] = char(digits[i] + 1);
    } else {
      digits.prepend('1');
      digits.chop(1);
      ++exp10;
    }
  }
  while (digits.size() > 1 && digits.endsWith('0')) digits.chop(1);

  QByteArray out;
  if (value < 0) out.append('-');
  const int n = int(digits.size());
  if (exp10 >= -5 && exp10 <= 17) {
    if (exp10 < 0) {
      out.append("0.");
      out.append(QByteArray(-exp10 - 1, '0'));
      out.append(digits);
    } else if (exp10 + 1 >= n) {
      out.append(digits);
      out.append(QByteArray(exp10 + 1 - n, '0'));
    } else {
      out.append(digits.left(exp10 + 1));
      out.append('.');
      out.append(digits.mid(exp10 + 1));
    }
  } else {
    out.append(digits.at(0));
    if (n > 1) {
      out.append('.');
      out.append(digits.mid(1));
    }
    out.append('E');
    out.append(QByteArray::number(exp10));
  }
  return QString::fromLatin1(out);
}

InvoiceBuildResult BuildInvoiceDocument(const InvoiceHeader& header, const QDateTime& document_time,
                                        const SalesList& list) {
  XmlDocument doc;
  XmlElement& kp = doc.root;
  kp.name = QStringLiteral("Kp");
  kp.children.reserve(2);
  AddTextElement(kp, QStringLiteral("Version"), QStringLiteral("2.0"));
  XmlElement& fpxx = AddElement(kp, QStringLiteral("Fpxx"), 2);
  AddTextElement(fpxx, QStringLiteral("Zsl"), QStringLiteral("1"));
  XmlElement& fpsj = AddElement(fpxx, QStringLiteral("Fpsj"), 1);
  XmlElement& fp = AddElement(fpsj, QStringLiteral("Fp"), 11);

  AddTextElement(fp, QStringLiteral("Djh"),
                 QLocale::c().toString(document_time, QStringLiteral("yyyyMMddHHmmss")));
  AddTextElement(fp, QStringLiteral("Gfmc"), header.BuyerName);
  AddTextElement(fp, QStringLiteral("Gfsh"), header.TaxNumber);
  AddTextElement(fp, QStringLiteral("Gfyhzh"), header.BankAccount);
  AddTextElement(fp, QStringLiteral("Gfdzdh"), header.AddressPhone);
  AddTextElement(fp, QStringLiteral("Bz"), QString());
  AddTextElement(fp, QStringLiteral("Fhr"), header.Reviewer);
  AddTextElement(fp, QStringLiteral("Skr"), header.Payee);
  AddTextElement(fp, QStringLiteral("Spbmbbh"), header.CodeVersion);
  AddTextElement(fp, QStringLiteral("Hsbz"), QStringLiteral("0"));
  XmlElement& spxx = AddElement(fp, QStringLiteral("Spxx"), size_t(list.LineCount()));

  const PriceMode mode = list.GetPriceMode();
  const bool inclusive = mode == PriceMode::TaxInclusive;
  const QString zeros(19, u'0');
  for (int i = 0; i < list.LineCount(); ++i) {
    if (list.IsBlank(i, kGoodsName)) break;  // the list ends at the first nameless line
    const int n = i + 1;
    XmlElement& sph = AddElement(spxx, QStringLiteral("Sph"), 15);
    double rate = 0;
    try {
      AddTextElement(sph, QStringLiteral("Xh"), QString::number(n));
      AddTextElement(sph, QStringLiteral("Spmc"), list.Text(i, kGoodsName));
      AddTextElement(sph, QStringLiteral("Ggxh"), list.Text(i, kSpec));
      AddTextElement(sph, QStringLiteral("Jldw"), list.Text(i, kUnit));

      const QString rate_text = list.Text(i, kTaxRate);
      rate = ParseNumber(rate_text);
      const QString quantity = list.Text(i, kQuantity);
      const QString price_text = list.Text(i, kUnitPrice);
      if (!quantity.isEmpty() && !price_text.isEmpty()) {
        // Extended precision from the texts themselves: a double quotient
        // differs in the last of the 18 digits the format shows.
        const long double price = ParseNumberLong(price_text);
        const long double unit_price =
            inclusive ? price / (1.0L + ParseNumberLong(rate_text)) : price;
        if (!std::isfinite(unit_price)) ThrowNotANumber(rate_text);
        AddTextElement(sph, QStringLiteral("Sl"), quantity);
        AddTextElement(sph, QStringLiteral("Dj"), FormatGeneral18(unit_price));
      } else {
        AddTextElement(sph, QStringLiteral("Sl"), QString());
        AddTextElement(sph, QStringLiteral("Dj"), QString());
      }

      const std::optional<Amount> amount = list.AmountOf(i);
      if (!amount) ThrowNotANumber(QString());
      const double a = amount->ToDouble();
      const double tax = TaxAmount(a, rate, mode);
      const double net = NetAmount(a, rate, mode);
      // A rate of -1 under the inclusive mode divides by zero; never write it as 0.00.
      if (!std::isfinite(tax) || !std::isfinite(net)) ThrowNotANumber(rate_text);
      AddTextElement(sph, QStringLiteral("Je"), FormatMoney(net));
      AddTextElement(sph, QStringLiteral("Slv"), rate_text);
      AddTextElement(sph, QStringLiteral("Se"), FormatMoney(tax));
    } catch (const NumberError& e) {
      return NumberConversionError{n, e.Message()};
    }

    if (list.IsBlank(i, kTaxCode)) return MissingTaxCode{n};
    AddTextElement(sph, QStringLiteral("Spbm"), (Trim(list.Text(i, kTaxCode)) + zeros).left(19));
    AddTextElement(sph, QStringLiteral("Qyspbm"), list.Text(i, kOwnCode));
    AddTextElement(sph, QStringLiteral("Syyhzcbz"), QStringLiteral("0"));
    AddTextElement(sph, QStringLiteral("Kce"), QStringLiteral("0"));
    AddTextElement(sph, QStringLiteral("Lslbz"), rate == 0 ? QStringLiteral("1") : QString());
    AddTextElement(sph, QStringLiteral("Yhzcsm"), QString());
  }
  return doc;
}

}  // namespace tolvane
