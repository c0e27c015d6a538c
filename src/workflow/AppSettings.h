#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace tolvane {

// The values kept in the settings file from one run to the next.
struct AppSettings {
  QString read_path;    // [Files] Read
  QString write_path;   // [Files] Write
  QString read_folder;  // derived: folder of read_path if it exists, else the Desktop
  QString write_folder;
  int limit_index = 2;                            // [FPSetup] KPXE
  QString reviewer;                               // [FPSetup] FHR
  QString payee;                                  // [FPSetup] SHR
  QString code_version = QStringLiteral("30.0");  // [FPSetup] SPBMBBH
  // Addresses of our own, never written back: the web site and the update check.
  QString web_site;
  QString update_url;
  QString contact;              // shown after "作者QQ：" in the status bar
  bool loose_match = false;     // [ZDFM] MHPP: 模糊匹配 for 自动赋码
  bool split_by_limit = false;  // [Split] ByLimit: 超限额拆分
  int split_max_lines = 0;      // [Split] MaxLines: lines per invoice, 0 for no cap
  bool special_invoice = false;  // [FPSetup] FPLX: 1 增值税专用发票, else 普通发票 (数电导入表)
  // The seller, for the preview only: [FPSetup] XFMC, XFSH, XFDZDH, XFYHZH.
  QString seller_name;
  QString seller_tax_number;
  QString seller_address_phone;
  QString seller_bank_account;
  bool small_taxpayer = false;  // [FPSetup] NSRLX: 1 小规模纳税人, else 一般纳税人
  // [Window]: where the user left the windows; invalid when never saved.
  QRect main_window;            // Left, Top, Width, Height: the normal (not maximized) frame
  bool main_maximized = false;  // Maximized
  QSize goods_window;           // GoodsWidth, GoodsHeight
  // What the reading of the file skipped or refused, to tell the user; empty
  // when it was read whole (or is missing).
  QString note;
};

extern const char* const kDefaultWebSite;
extern const char* const kDefaultUpdateUrl;

// Reads the file (missing or malformed: the defaults). `desktop` is the
// fallback folder.
AppSettings LoadSettings(const QString& path, const QString& desktop);

// The window's values to write back.
struct SettingsToSave {
  QString read_filename;  // written unless blank
  QString xml_filename;   // written unless blank
  int limit_index = -1;
  QString reviewer;
  QString payee;
  QString code_version;
  bool loose_match = false;      // written when on, or when the file has the key already
  bool split_by_limit = false;   // the same
  int split_max_lines = 0;       // the same
  bool special_invoice = false;  // the same
  bool small_taxpayer = false;   // the same
  QRect main_window;             // written when valid
  bool main_maximized = false;
  QSize goods_window;  // written when valid
  // The seller: each written when not blank, or when the file has the key already.
  QString seller_name;
  QString seller_tax_number;
  QString seller_address_phone;
  QString seller_bank_account;
};
// Keeps every other section and key; throws Error "无法写入文件 %s".
void SaveSettings(const QString& path, const SettingsToSave& values);

// A value as the Windows profile functions return it: blanks at both ends
// trimmed, one pair of enclosing quotes removed.
QString ProfileText(const QString& raw);

// "0x"/"0X" hexadecimal when longer than two characters, else decimal; nothing
// when the text is no valid integer.
std::optional<int> ParseProfileInt(const QString& text);

}  // namespace tolvane
