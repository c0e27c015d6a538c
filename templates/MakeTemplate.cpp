// Build-time tool: writes the sales list template workbook (.xlsx) that the
// import reads: a header row with the thirteen columns A to M and one example line.
#include <xlsxwriter.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolvane-mktemplate OUT.xlsx\n");
    return 2;
  }
  lxw_workbook* workbook = workbook_new(argv[1]);
  if (!workbook) return 1;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "销货清单");

  lxw_format* header = workbook_add_format(workbook);
  format_set_bold(header);
  format_set_align(header, LXW_ALIGN_CENTER);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  format_set_bg_color(header, 0xDDEBF7);
  format_set_border(header, LXW_BORDER_THIN);
  format_set_num_format(header, "@");

  // Codes, quantities and prices stay exactly as typed: a number format would
  // turn a 19-digit code into 1.05E+18 and drop trailing zeros of a price.
  lxw_format* text = workbook_add_format(workbook);
  format_set_num_format(text, "@");
  lxw_format* money = workbook_add_format(workbook);
  format_set_num_format(money, "0.00");
  lxw_format* rate = workbook_add_format(workbook);
  format_set_num_format(rate, "0%");

  struct Column {
    const char* caption;
    double width;
    lxw_format* format;
  };
  const Column columns[13] = {
      {"商品名称", 24, text},
      {"规格型号", 14, text},
      {"计量单位", 10, text},
      {"数量", 10, text},
      {"单价", 12, text},
      {"金额", 14, money},
      {"税率", 8, rate},
      {"税收分类编码", 22, text},
      {"企业自编码", 14, text},
      {"是否使用优惠政策", 18, text},
      {"零税率标识", 12, text},
      {"优惠政策说明", 18, text},
      {"差额税计算扣除额", 18, text},
  };
  for (int c = 0; c < 13; ++c) {
    worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columns[c].width, columns[c].format);
    worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].caption, header);
  }
  worksheet_set_row(sheet, 0, 20, nullptr);
  worksheet_freeze_panes(sheet, 1, 0);

  lxw_comment_options note = {};
  note.x_scale = 2.0;
  note.y_scale = 1.2;
  worksheet_write_comment_opt(sheet, 0, 6,
                              "税率填数字，导入时读作小数：显示为 13% 的单元格读作 0.13。"
                              "请勿填文字“13%”。",
                              &note);
  worksheet_write_comment_opt(sheet, 0, 5,
                              "金额可以是含税金额或不含税金额，导入时会询问。金额不能为0。", &note);
  worksheet_write_comment_opt(
      sheet, 0, 7, "19位税收分类编码，以文本格式填写；也可以在导入后在表格中录入或自动赋码。",
      &note);

  // One example line that imports cleanly.
  worksheet_write_string(sheet, 1, 0, "办公桌", nullptr);
  worksheet_write_string(sheet, 1, 1, "DK-1400", nullptr);
  worksheet_write_string(sheet, 1, 2, "张", nullptr);
  worksheet_write_string(sheet, 1, 3, "2", nullptr);
  worksheet_write_string(sheet, 1, 4, "136", nullptr);
  worksheet_write_number(sheet, 1, 5, 272, nullptr);
  worksheet_write_number(sheet, 1, 6, 0.13, nullptr);
  worksheet_write_string(sheet, 1, 7, "1050201010000000000", nullptr);
  worksheet_write_string(sheet, 1, 8, "A-001", nullptr);

  return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
