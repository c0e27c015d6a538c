// The help texts of tolvane-cli: one table per command, so that a new
// command or option is one more row. Option names stay as typed; what they
// do is said in Chinese.
#include "cli/Usage.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace tolvane::cli {

namespace {

// One help row: the option as typed, then its meaning.
struct OptionHelp {
  const char* option;  // as typed, with its value's placeholder
  const char* what;
};

// Each entry feeds both UsageOf and FullHelp, so the two texts cannot drift apart.
struct CommandHelp {
  const char* command;                // the first argument
  std::vector<const char*> synopses;  // "tolvane-cli " is put in front
  const char* what;                   // one line
  std::vector<OptionHelp> options;
};

// Listed in full under convert only; check, preview and batch refer to them as "[convert 的选项]".
const std::vector<OptionHelp> kConvertOptions = {
    {"-o OUT", "输出文件（默认：与销货清单同名的 .xml；数电导入表为 WORKBOOK-数电.xlsx）"},
    {"--format kp|shudian",
     "kp：开票软件导入的 XML 开票文件（默认）；shudian：电子发票服务平台的数电导入表"},
    {"--tax-exclusive", "单价、金额为不含税（默认为含税）"},
    {"--limit-index 0..4", "不含税开票限额的档次，同窗口中的下拉选项"},
    {"--split", "按开票限额拆成多张发票（需要 --limit-index）"},
    {"--max-lines N", "拆分时每张发票最多的行数"},
    {"--buyer-name 名称", "购货单位名称"},
    {"--buyer-tax-number 税号", "购货单位纳税人识别号"},
    {"--buyer-address-phone 文字", "购货单位地址、电话"},
    {"--buyer-bank-account 文字", "购货单位开户行及账号"},
    {"--reviewer 姓名", "复核人（默认取设置文件中的，收款人、编码版本号同）"},
    {"--payee 姓名", "收款人"},
    {"--code-version 版本号", "商品编码版本号，须与开票软件中的一致"},
    {"--invoice-type normal|special", "数电导入表的发票类型：普通发票或增值税专用发票"},
    {"--template 文件", "数电导入表的模板（默认：程序目录中的模板）"},
    {"--use-policy-columns", "采用清单中的优惠政策列"},
    {"--assign-codes", "按自定义商品库为空白编码的行赋码（商品库中属汇总项的编码不会采用）"},
    {"--remember-codes", "写出后把手工填写的编码记入商品库"},
    {"--merge", "合并相同商品行（名称、规格、单位、单价、编码、税率都相同的行）"},
    {"--remark 文字", "发票备注（开票文件的 Bz，数电导入表的“备注”列）"},
    {"--taxpayer general|small",
     "纳税人类型：一般纳税人（默认，取设置文件中的）或小规模纳税人（按征收率 3%、1%、5% "
     "核对税率）"},
    {"--force", "检查有错误时仍然生成"},
    {"--home 目录", "程序目录（data.dll、custom.dll 与设置文件所在处）"},
};

// Built on first use; the order here is the order of FullHelp, and UsageOf matches on the command
// field.
const std::vector<CommandHelp>& Commands() {
  static const std::vector<CommandHelp> commands = {
      {"convert",
       {"convert WORKBOOK [选项]"},
       "导入销货清单，检查后生成开票文件或数电导入表",
       kConvertOptions},
      {"check", {"check WORKBOOK [convert 的选项]"}, "只检查销货清单，不生成文件", {}},
      {"preview",
       {"preview WORKBOOK --pdf OUT.pdf [--seller-name 名称] [--seller-tax-number 税号]",
        "        [--seller-address-phone 文字] [--seller-bank-account 文字] [convert 的选项]"},
       "把 convert 以同样选项会写出的发票画成一个 PDF（预览，非正式发票）",
       {{"--pdf OUT.pdf", "输出的 PDF 文件"},
        {"--seller-name 名称", "销售方名称（默认取设置文件中的，下同）"},
        {"--seller-tax-number 税号", "销售方纳税人识别号"},
        {"--seller-address-phone 文字", "销售方地址、电话"},
        {"--seller-bank-account 文字", "销售方开户行及账号"}}},
      {"batch",
       {"batch WORKBOOK|FOLDER... -o OUT [--buyers MAP.csv] [--each] [convert 的选项]"},
       "批量开票：每个销货清单一个购买方，写入一个文件（或 --each 每个清单一个文件）；"
       "退出码 0 全部写入，1 部分清单未写入，2 没有写入或参数错误",
       {{"--buyers MAP.csv",
         "购买方对照表：列“文件”“购买方名称”必填，可有“纳税人识别号”“地址电话”“开户行及账号”“备注”"
         "“含税”；没有对照表时按文件名开头的客户名称"},
        {"--each", "每个清单写一个文件，此时 -o 是文件夹"},
        {"--pdf OUT.pdf",
         "另把整批写入的发票画成一个 PDF（预览，非正式发票；销售方同 preview 的选项）"}}},
      {"goods",
       {"goods import FILE [--keep-existing] [--home 目录]", "goods list [--home 目录]"},
       "导入开票软件导出的自定义商品文件；列出商品库",
       {{"--keep-existing", "商品库中已有同名商品时保留原有的，不覆盖"}}},
      {"customers",
       {"customers import FILE [--home 目录]", "customers list [--home 目录]",
        "customers remove NAME [--home 目录]"},
       "导入、列出或删除客户",
       {}},
      {"catalogue",
       {"catalogue lookup CODE [--home 目录]", "catalogue search WORDS [--limit N] [--home 目录]"},
       "查询税收分类编码的名称；按编码开头、名称或关键字查找编码",
       {{"--limit N", "最多列出的结果数（默认 20）"}}},
      {"sheet",
       {"sheet WORKBOOK [--fallback]"},
       "逐个单元格列出读取第一张工作表所得的内容，用于核对导入有误的文件",
       {{"--fallback", "先用办公软件转换再读取"}}},
  };
  return commands;
}

// Columns a terminal gives the text: Chinese characters take two.
int Columns(const QString& text) {
  int n = 0;
  // Every UTF-16 unit from U+2E80 up counts as two columns, full-width punctuation included: "用法："
  // is 6 columns.
  for (const QChar c : text) n += c.unicode() >= 0x2E80 ? 2 : 1;
  return n;
}

// Synopsis lines after the first are indented by the width of the prefix, so "tolvane-cli" lines
// up; after "用法：" that is 6 spaces.
QString Synopses(const CommandHelp& c, const QString& first_prefix) {
  QStringList lines;
  for (size_t i = 0; i < c.synopses.size(); ++i) {
    lines << (i == 0 ? first_prefix : QString(Columns(first_prefix), u' ')) +
                 QStringLiteral("tolvane-cli ") + QString::fromUtf8(c.synopses[i]);
  }
  return lines.join(u'\n');
}

QString OptionLines(const std::vector<OptionHelp>& options) {
  // Names are padded to 30 columns, always with at least one space: "-o OUT" (6 columns) gets 24
  // spaces, and a name of 30 columns or more gets one.
  constexpr int kNameColumns = 30;
  QStringList lines;
  for (const OptionHelp& o : options) {
    const QString name = QString::fromUtf8(o.option);
    lines << QStringLiteral("      ") + name +
                 QString(std::max(1, kNameColumns - Columns(name)), u' ') +
                 QString::fromUtf8(o.what);
  }
  return lines.join(u'\n');
}

}  // namespace

// An unknown command yields an empty string.
QString UsageOf(const QString& command) {
  for (const CommandHelp& c : Commands()) {
    if (command != QLatin1String(c.command)) continue;
    QString text = Synopses(c, QStringLiteral("用法："));
    if (!c.options.empty()) text += QStringLiteral("\n选项：\n") + OptionLines(c.options);
    return text + QStringLiteral("\n详见 tolvane-cli --help");
  }
  return {};
}

QString FullHelp() {
  QStringList parts;
  parts << QStringLiteral("用法：tolvane-cli 命令 [参数] [选项]");
  for (const CommandHelp& c : Commands()) {
    QString block =
        Synopses(c, QStringLiteral("  ")) + QStringLiteral("\n      ") + QString::fromUtf8(c.what);
    if (!c.options.empty()) block += u'\n' + OptionLines(c.options);
    parts << block;
  }
  parts << QStringLiteral(
      "以“-”开头的文件名请写在“--”之后（“--”结束选项）。\n"
      "选项的取值可写作 --选项 值 或 --选项=值。\n"
      "退出码：0 成功；1 输入被拒绝；2 用法错误或文件错误。\n"
      "tolvane-cli --version 显示版本号。");
  // Blank lines separate the header, each command's block and the closing notes.
  return parts.join(QStringLiteral("\n\n"));
}

}  // namespace tolvane::cli
