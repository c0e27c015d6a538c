// bench-generate: the benchmark inputs, the same bytes on every run (fixed seed,
// our own generator rather than std distributions, whose output differs
// between standard libraries).
//
//   bench-generate --out DIR --catalogue data.dll
//
// Writes into DIR:
//   sales-1000.xlsx, sales-10000.xlsx, sales-50000.xlsx  sales lists, A..L, some formulas
//   goods-100000.txt     a custom goods file (GBK, "~~" separator, 17 fields)
//   goods-100000.sql     the same records as one sqlite3 transaction of inserts
//   library-empty.dll    custom.dll with the goods tables and nothing in them
//   library-full.dll     custom.dll with 100,000 goods and 20,000 customers
//   names-20000.txt      the customer names, UTF-8, one a line
//   keys.txt             texts typed into the buyer name box, one a line
//
//   bench-generate --batch --out DIR --catalogue data.dll
//
// Writes only the batch inputs into DIR:
//   sales-50000-unknown.xlsx  50,000 lines whose codes the catalogue does not know
//   lists/list-001.xlsx ... list-200.xlsx  200 lists of 100 lines
//   buyers.csv           the buyers map of the 200 lists
#include <xlsxwriter.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "base/Codec.h"
#include "store/Database.h"
#include "store/Schema.h"

using tolvane::Connection;
using tolvane::Statement;
using tolvane::Transaction;

namespace {

constexpr int kGoodsUniverse = 120000;  // sales lines draw from here; the library holds the first
constexpr int kLibraryRows = 100000;    // 100,000, so about one line in six finds no code
constexpr int kCustomers = 20000;

// splitmix64: tiny, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return int(Next() % std::uint64_t(n)); }
  double Unit() { return double(Next() >> 11) / double(1ull << 53); }
  bool Chance(double p) { return Unit() < p; }

 private:
  std::uint64_t state_;
};

// A stateless hash for per-item properties, so item i looks the same in the
// library, the goods file and every workbook.
std::uint64_t Hash(std::uint64_t x, std::uint64_t salt) {
  return Random(x * 1000003 + salt).Next();
}

const char* const kBrands[] = {
    "华润", "金龙鱼", "海尔", "美的", "格力",   "得力",   "晨光", "中粮",   "伊利", "蒙牛",
    "双汇", "立白",   "联想", "华为", "小米",   "三一",   "徐工", "宝钢",   "鞍钢", "雅戈尔",
    "安踏", "李宁",   "九阳", "方太", "正泰",   "德力西", "公牛", "欧普",   "雷士", "东方雨虹",
    "北新", "海螺",   "金隅", "鲁花", "福临门", "恒源祥", "老板", "格兰仕", "万华", "蓝月亮"};
constexpr int kBrandCount = int(sizeof kBrands / sizeof kBrands[0]);

const char* const kGrades[] = {"", "（特级）", "（一级）", "（出口型）", "（经济装）"};

const char* const kSpecs[] = {"500g",      "1kg",     "5L",    "M6×20",      "Φ12",    "20cm×30cm",
                              "XL",        "A4 70g",  "DN25",  "220V/1500W", "标准型", "加厚型",
                              "10只/盒",   "25kg/袋", "1.5mm", "ZC-2000",    "",       "Q235B",
                              "GB/T 5782", "3匹",     "32GB",  "1200×600",   "绿色",   "大号"};
const char* const kUnits[] = {"个", "件", "箱", "台", "套", "千克", "吨", "米",
                              "盒", "包", "瓶", "袋", "桶", "张",   "支", "卷"};

struct CatalogueCode {
  std::string code;  // 19 digits
  std::string name;  // SPMC
  std::string rate;  // "0.13", "0.09", "0.06"
  double rate_value = 0;
};

std::vector<CatalogueCode> LoadCodes(const QString& catalogue) {
  Connection db(catalogue);
  Statement query =
      db.Prepare(QStringLiteral("select SPBM,SPMC,SL from ssflbm where SL>0 order by SPBM"));
  std::vector<CatalogueCode> codes;
  while (query.Step()) {
    CatalogueCode c;
    c.code = query.Text(0).toStdString();
    c.name = query.Text(1).toStdString();
    c.rate_value = query.Text(2).toDouble();
    c.rate = QString::number(c.rate_value).toStdString();
    codes.push_back(std::move(c));
  }
  if (codes.size() < 1000) bench::Fail("the catalogue holds too few taxable codes");
  return codes;
}

// One goods item of the universe.
struct Item {
  std::string bm;    // own code
  std::string name;  // brand + catalogue name (+ grade)
  std::string jm;    // short code
  std::string spec;
  std::string unit;
  std::int64_t price_cents = 0;
  const CatalogueCode* code = nullptr;
};

std::vector<Item> MakeUniverse(const std::vector<CatalogueCode>& codes) {
  std::vector<Item> items(kGoodsUniverse);
  const int n = int(codes.size());
  for (int i = 0; i < kGoodsUniverse; ++i) {
    Item& it = items[size_t(i)];
    it.code = &codes[size_t(Hash(i, 1) % std::uint64_t(n))];
    const int brand = int(Hash(i, 2) % kBrandCount);
    const int grade = int(Hash(i, 3) % 5);
    it.name = std::string(kBrands[brand]) + it.code->name + kGrades[grade];
    char bm[16];
    std::snprintf(bm, sizeof bm, "SP%06d", i + 1);
    it.bm = bm;
    for (int k = 0, len = 2 + int(Hash(i, 4) % 3); k < len; ++k) {
      it.jm.push_back(char('A' + Hash(i, 10 + k) % 26));
    }
    it.spec = kSpecs[Hash(i, 5) % (sizeof kSpecs / sizeof kSpecs[0])];
    it.unit = kUnits[Hash(i, 6) % (sizeof kUnits / sizeof kUnits[0])];
    // Prices from 0.50 to 5000.00 yuan, evenly spread on a log scale.
    const double u = double(Hash(i, 7) >> 11) / double(1ull << 53);
    it.price_cents = std::llround(50.0 * std::pow(10000.0, u));
  }
  return items;
}

std::string Cents(std::int64_t cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buf;
}

// `unknown_codes`: every line's code is one the catalogue does not hold, so
// that each line has a finding of the check.
void WriteWorkbook(const QString& path, int lines, const std::vector<Item>& items,
                   bool unknown_codes = false, std::uint64_t seed = 0) {
  lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
  if (!wb) bench::Fail("cannot create " + path.toStdString());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "开票清单");
  lxw_format* percent = workbook_add_format(wb);
  format_set_num_format(percent, "0%");
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "0.00");
  const char* const header[] = {"商品名称", "规格型号",     "计量单位",   "数量",
                                "单价",     "金额",         "税率",       "税收分类编码",
                                "自行编码", "优惠政策标识", "零税率标识", "优惠政策说明"};
  for (int c = 0; c < 12; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);

  Random rnd(0x5A1E5 + std::uint64_t(lines) + seed);
  for (int r = 1; r <= lines; ++r) {
    const Item& it = items[size_t(rnd.Below(kGoodsUniverse))];
    // Quantities are whole mostly, tenths sometimes; amounts are exact cents.
    const bool tenths = rnd.Chance(0.3);
    const std::int64_t qty10 = tenths ? 1 + rnd.Below(999) : 10 * (1 + rnd.Below(200));
    const std::int64_t amount_cents = (qty10 * it.price_cents + 5) / 10;
    const lxw_row_t row = lxw_row_t(r);
    worksheet_write_string(ws, row, 0, it.name.c_str(), nullptr);
    if (!it.spec.empty()) worksheet_write_string(ws, row, 1, it.spec.c_str(), nullptr);
    worksheet_write_string(ws, row, 2, it.unit.c_str(), nullptr);
    worksheet_write_number(ws, row, 3, double(qty10) / 10.0, nullptr);
    worksheet_write_number(ws, row, 4, double(it.price_cents) / 100.0, nullptr);
    // Formats vary from row to row: a column formatted alike all the way down
    // makes LibreOffice's .xls export add formatted blank rows below the data,
    // which the import rightly refuses as rows without amount and rate.
    const double amount = double(amount_cents) / 100.0;
    lxw_format* amount_format = rnd.Chance(0.3) ? money : nullptr;
    if (rnd.Chance(0.4)) {
      const std::string formula =
          "=ROUND(D" + std::to_string(r + 1) + "*E" + std::to_string(r + 1) + ",2)";
      worksheet_write_formula_num(ws, row, 5, formula.c_str(), amount_format, amount);
    } else {
      worksheet_write_number(ws, row, 5, amount, amount_format);
    }
    const bool exempt = rnd.Chance(0.03);
    worksheet_write_number(ws, row, 6, exempt ? 0.0 : it.code->rate_value,
                           rnd.Chance(0.5) ? percent : nullptr);
    if (unknown_codes) {
      // Digits, 19 of them, under a first level that no catalogue uses.
      std::string code = std::to_string(1000000000000000000ULL + rnd.Below(1000000));
      code[0] = '9';
      worksheet_write_string(ws, row, 7, code.c_str(), nullptr);
    } else {
      worksheet_write_string(ws, row, 7, it.code->code.c_str(), nullptr);
    }
    worksheet_write_string(ws, row, 8, it.bm.c_str(), nullptr);
    worksheet_write_string(ws, row, 9, exempt ? "1" : "0", nullptr);
    if (exempt) {
      worksheet_write_string(ws, row, 10, "1", nullptr);
      worksheet_write_string(ws, row, 11, "免税", nullptr);
    }
  }
  if (workbook_close(wb) != LXW_NO_ERROR) bench::Fail("cannot write " + path.toStdString());
}

// The 17 fields of a goods record for item i.
std::vector<std::string> GoodsFields(const Item& it, int i) {
  return {it.bm,
          it.name,
          it.jm,
          "",
          it.code->rate,
          it.spec,
          it.unit,
          Cents(it.price_cents),
          (i % 3 == 0) ? "True" : "False",
          "False",
          "False",
          it.code->code,
          "否",
          it.code->name,
          "",
          "",
          "33.0"};
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
    bench::Fail("cannot write " + path.toStdString());
  }
}

void WriteGoodsFile(const QString& txt_path, const QString& sql_path,
                    const std::vector<Item>& items) {
  static const char* const kColumns =
      "BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,"
      "BMBBH";
  std::string text =
      "{商品编码}[分隔符]\"~~\"\r\n"
      "// 每行格式 :\r\n"
      "// 编码~~名称~~简码~~商品税目~~税率~~规格型号~~计量单位~~单价~~含税价标志~~隐藏标志~~"
      "中外合作油气田~~税收分类编码~~是否享受优惠政策~~税收分类编码名称~~优惠政策类型~~零税率标识"
      "~~编码版本号\r\n";
  std::string sql = "BEGIN;\n";
  for (int i = 0; i < kLibraryRows; ++i) {
    const std::vector<std::string> fields = GoodsFields(items[size_t(i)], i);
    std::string values;
    for (size_t k = 0; k < fields.size(); ++k) {
      if (k) {
        text += "~~";
        values += ',';
      }
      text += fields[k];
      values += '\'';
      for (char ch : fields[k]) values += ch == '\'' ? std::string("''") : std::string(1, ch);
      values += '\'';
    }
    text += "\r\n";
    sql += std::string("INSERT INTO ls_qyspbm(") + kColumns + ") VALUES(" + values + ");\n";
  }
  sql += "COMMIT;\n";
  const tolvane::GbkResult gbk = tolvane::EncodeGbk(QString::fromStdString(text));
  if (gbk.bad_position) {
    bench::Fail("a goods text holds a character outside GBK: " + gbk.bad_character.toStdString());
  }
  WriteFile(txt_path, gbk.bytes);
  WriteFile(sql_path, QByteArray::fromStdString(sql));
}

// 20,000 distinct company names from 240,000 combinations, walked with a
// stride that is coprime to their count.
std::vector<std::string> CustomerNames() {
  const char* const cities[] = {"北京", "上海", "广州", "深圳",   "杭州", "南京", "苏州", "成都",
                                "武汉", "西安", "重庆", "天津",   "长沙", "郑州", "济南", "青岛",
                                "厦门", "福州", "合肥", "宁波",   "无锡", "佛山", "东莞", "昆明",
                                "沈阳", "大连", "长春", "石家庄", "太原", "南宁"};
  const char* const words[] = {"华", "鑫", "恒", "瑞", "泰", "盛", "隆", "达", "丰", "源",
                               "信", "诚", "嘉", "兴", "宏", "安", "通", "德", "利", "汇"};
  const char* const trades[] = {"商贸", "科技", "建材", "电子", "食品", "物流", "机械",
                                "化工", "纺织", "医药", "建设", "贸易", "实业", "网络",
                                "餐饮", "文化", "农业", "能源", "环保", "装饰"};
  const char* const forms[] = {"有限公司",     "有限公司", "有限公司", "股份有限公司",
                               "有限责任公司", "商行",     "经营部"};
  constexpr std::uint64_t kCombos = 30 * 20 * 20 * 20;
  std::vector<std::string> names;
  names.reserve(kCustomers);
  for (std::uint64_t k = 0; k < kCustomers; ++k) {
    std::uint64_t x = (k * 104729 + 17) % kCombos;
    const char* city = cities[x % 30];
    x /= 30;
    const char* w1 = words[x % 20];
    x /= 20;
    const char* w2 = words[x % 20];
    x /= 20;
    const char* trade = trades[x % 20];
    names.push_back(std::string(city) + w1 + w2 + trade + forms[Hash(k, 9) % 7]);
  }
  return names;
}

void BuildLibraries(const QString& dir, const std::vector<Item>& items,
                    const std::vector<std::string>& names) {
  for (const char* file : {"library-empty.dll", "library-full.dll"}) QFile::remove(dir + file);
  {
    Connection empty(dir + QStringLiteral("library-empty.dll"));
    tolvane::EnsureGoodsTables(empty);
    tolvane::EnsureCustomerTable(empty);
  }
  Connection full(dir + QStringLiteral("library-full.dll"));
  tolvane::EnsureGoodsTables(full);
  tolvane::EnsureCustomerTable(full);
  Transaction transaction(full);
  Statement goods = full.Prepare(QStringLiteral(
      "insert into qyspbm(BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,"
      "SSFLBMMC,SYZCLX,LSLBS,BMBBH)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
  for (int i = 0; i < kLibraryRows; ++i) {
    QVariantList values;
    for (const std::string& f : GoodsFields(items[size_t(i)], i)) {
      values.append(QString::fromStdString(f));
    }
    goods.Bind(values).Run();
  }
  Statement customers =
      full.Prepare(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH)values(?,?,?,?)"));
  for (size_t k = 0; k < names.size(); ++k) {
    char tax[32];
    std::snprintf(tax, sizeof tax, "91%02d%014llu", int(Hash(k, 20) % 90 + 10),
                  static_cast<unsigned long long>(Hash(k, 21) % 100000000000000ull));
    const QString address = QStringLiteral("%1路%2号 0%3-%4")
                                .arg(QString::fromStdString(names[k].substr(0, 6)))
                                .arg(Hash(k, 22) % 999 + 1)
                                .arg(Hash(k, 23) % 900 + 100)
                                .arg(Hash(k, 24) % 90000000 + 10000000);
    const QString bank = QStringLiteral("中国工商银行%1支行 %2")
                             .arg(Hash(k, 25) % 500 + 1)
                             .arg(Hash(k, 26) % 10000000000000000ull);
    customers.Bind({QString::fromStdString(names[k]), QString::fromLatin1(tax), address, bank})
        .Run();
  }
  transaction.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  const QString out =
      QDir(QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--out"))).absolutePath() + u'/';
  const QString catalogue = QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--catalogue"));
  QDir().mkpath(out);
  bench::Stopwatch watch;

  const std::vector<CatalogueCode> codes = LoadCodes(catalogue);
  const std::vector<Item> items = MakeUniverse(codes);
  bool batch = false;
  for (int i = 1; i < argc; ++i) batch = batch || std::string(argv[i]) == "--batch";
  if (batch) {
    WriteWorkbook(out + QStringLiteral("sales-50000-unknown.xlsx"), 50000, items, true);
    QDir().mkpath(out + QStringLiteral("lists"));
    std::string map = "文件,购买方名称,纳税人识别号\n";
    for (int i = 1; i <= 200; ++i) {
      const QString name = QStringLiteral("list-%1.xlsx").arg(i, 3, 10, QChar(u'0'));
      WriteWorkbook(out + QStringLiteral("lists/") + name, 100, items, false, std::uint64_t(i));
      map += name.toStdString() + ",客户" + name.mid(5, 3).toStdString() + "有限公司,\n";
    }
    WriteFile(out + QStringLiteral("buyers.csv"), QByteArray::fromStdString(map));
    std::printf("generated the batch inputs in %.1f s\n", watch.Ms() / 1000);
    return 0;
  }
  for (int lines : {1000, 10000, 50000}) {
    WriteWorkbook(out + QStringLiteral("sales-%1.xlsx").arg(lines), lines, items);
  }
  WriteGoodsFile(out + QStringLiteral("goods-100000.txt"), out + QStringLiteral("goods-100000.sql"),
                 items);
  const std::vector<std::string> names = CustomerNames();
  BuildLibraries(out, items, names);

  std::string names_text;
  for (const std::string& n : names) names_text += n + '\n';
  WriteFile(out + QStringLiteral("names-20000.txt"), QByteArray::fromStdString(names_text));
  // A buyer typed in full, as users do, then a common part that matches
  // nearly every name (the longest lists to show).
  WriteFile(out + QStringLiteral("keys.txt"),
            QByteArray::fromStdString(names[12345] + "\n有限公司\n"));
  std::printf("generated in %.1f s: %zu codes, %d goods, %d customers\n", watch.Ms() / 1000,
              codes.size(), kLibraryRows, kCustomers);
  return 0;
}
