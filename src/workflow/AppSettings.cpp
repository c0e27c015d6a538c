/*
 * Loads the program's INI settings file into AppSettings and writes a window's SettingsToSave back
 * into it, both through IniFile. LoadSettings cleans each raw value the way the Windows profile
 * functions would, using ProfileText and ParseProfileInt, and falls back to a default whenever a
 * key is missing or its number will not parse. SaveSettings reloads the whole file first, so that
 * sections and keys it does not touch survive the rewrite. It always writes the core invoice keys.
 * Optional keys are written only when they hold a value or were already in the file.
 */
#include "workflow/AppSettings.h"

#include <algorithm>

#include <QFileInfo>

#include "base/IniFile.h"
#include "base/Text.h"

namespace tolvane {

const char* const kDefaultWebSite = "https://tolvane.example.com/";
// Off until a deployment names its version file in [Update] VersionUrl: checking an
// address nobody serves would only cost every start a failed request.
const char* const kDefaultUpdateUrl = "";

namespace {
// Returns the folder part of `path` only when it names a directory that exists now. Otherwise,
// including when `path` is empty, it returns `desktop`, so a file dialog never opens in a vanished
// folder.
QString FolderOrDesktop(const QString& path, const QString& desktop) {
  const QString folder = FolderPart(path);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return desktop;
}
}  // namespace

// Quotes are stripped only when the first and last characters are the same quote mark and there
// are at least two characters. So `  "abc"  ` gives `abc`, while `"abc'` and a lone `"` stay as
// they are.
QString ProfileText(const QString& raw) {
  QString text = Trim(raw);
  if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
      text.back() == text.front()) {
    text = text.mid(1, text.size() - 2);
  }
  return text;
}

// The value is parsed as a 64-bit number and then range-checked, so text beyond int range gives
// nothing rather than a wrapped value. Hexadecimal needs at least one digit after the prefix:
// "0x1F" gives 31, but "0x" falls through to decimal and fails. A signed form such as "-0x10" also
// fails. Empty text gives nothing.
std::optional<int> ParseProfileInt(const QString& text) {
  bool ok = false;
  qlonglong value = 0;
  if (text.size() > 2 &&
      (text.startsWith(QStringLiteral("0x")) || text.startsWith(QStringLiteral("0X")))) {
    value = text.mid(2).toLongLong(&ok, 16);
  } else {
    value = text.toLongLong(&ok, 10);
  }
  if (!ok || value < INT_MIN || value > INT_MAX) return std::nullopt;
  return int(value);
}

AppSettings LoadSettings(const QString& path, const QString& desktop) {
  // Values are read as the Windows profile functions read them: blanks
  // around them and one pair of enclosing quotes are not part of the value.
  struct ProfileReader {
    IniFile ini;
    // A key that is absent yields `fallback` untouched, but a key that is present and blank yields
    // an empty string. Likewise, `SPBMBBH=` reads as "" and not as "30.0".
    QString Value(const QString& section, const QString& key, const QString& fallback) const {
      const auto value = ini.Value(section, key);
      return value ? ProfileText(*value) : fallback;
    }
  } const ini{IniFile::Load(path)};
  AppSettings s;
  s.note = ini.ini.Note();
  s.read_path = ini.Value(QStringLiteral("Files"), QStringLiteral("Read"), QString());
  s.write_path = ini.Value(QStringLiteral("Files"), QStringLiteral("Write"), QString());
  s.read_folder = FolderOrDesktop(s.read_path, desktop);
  s.write_folder = FolderOrDesktop(s.write_path, desktop);
  // A missing or non-numeric KPXE gives index 2, the same as the struct's default.
  s.limit_index =
      ParseProfileInt(ini.Value(QStringLiteral("FPSetup"), QStringLiteral("KPXE"), QString()))
          .value_or(2);
  s.reviewer = ini.Value(QStringLiteral("FPSetup"), QStringLiteral("FHR"), QString());
  s.payee = ini.Value(QStringLiteral("FPSetup"), QStringLiteral("SHR"), QString());
  s.code_version =
      ini.Value(QStringLiteral("FPSetup"), QStringLiteral("SPBMBBH"), QStringLiteral("30.0"));
  s.web_site = ini.Value(QStringLiteral("Web"), QStringLiteral("Site"),
                         QString::fromLatin1(kDefaultWebSite));
  s.update_url = ini.Value(QStringLiteral("Update"), QStringLiteral("VersionUrl"),
                           QString::fromLatin1(kDefaultUpdateUrl));
  s.contact = ini.Value(QStringLiteral("Web"), QStringLiteral("QQ"), QString());
  // Any nonzero number turns the option on. Text that does not parse counts as off.
  s.loose_match =
      ParseProfileInt(ini.Value(QStringLiteral("ZDFM"), QStringLiteral("MHPP"), QString()))
          .value_or(0) != 0;
  s.split_by_limit =
      ParseProfileInt(ini.Value(QStringLiteral("Split"), QStringLiteral("ByLimit"), QString()))
          .value_or(0) != 0;
  // A negative MaxLines is clamped to 0, which means no cap on lines per invoice.
  s.split_max_lines = std::max(
      0, ParseProfileInt(ini.Value(QStringLiteral("Split"), QStringLiteral("MaxLines"), QString()))
             .value_or(0));
  // Unlike the loose-match and split keys, only the exact value 1 counts here; FPLX=2 reads as an
  // ordinary invoice.
  s.special_invoice =
      ParseProfileInt(ini.Value(QStringLiteral("FPSetup"), QStringLiteral("FPLX"), QString()))
          .value_or(0) == 1;
  s.seller_name = ini.Value(QStringLiteral("FPSetup"), QStringLiteral("XFMC"), QString());
  s.seller_tax_number = ini.Value(QStringLiteral("FPSetup"), QStringLiteral("XFSH"), QString());
  s.seller_address_phone =
      ini.Value(QStringLiteral("FPSetup"), QStringLiteral("XFDZDH"), QString());
  s.seller_bank_account = ini.Value(QStringLiteral("FPSetup"), QStringLiteral("XFYHZH"), QString());
  s.small_taxpayer =
      ParseProfileInt(ini.Value(QStringLiteral("FPSetup"), QStringLiteral("NSRLX"), QString()))
          .value_or(0) == 1;
  const auto number = [&ini](const char* key) {
    return ParseProfileInt(
        ini.Value(QStringLiteral("Window"), QString::fromLatin1(key), QString()));
  };
  const auto left = number("Left"), top = number("Top");
  const auto width = number("Width"), height = number("Height");
  // All four numbers must parse and the size must be positive. Otherwise main_window stays a
  // default QRect, which is invalid and therefore is not written back on save.
  if (left && top && width && height && *width > 0 && *height > 0) {
    s.main_window = QRect(*left, *top, *width, *height);
  }
  // Maximized is read even when no frame was stored, and it defaults to off.
  s.main_maximized = number("Maximized").value_or(0) != 0;
  const auto goods_width = number("GoodsWidth"), goods_height = number("GoodsHeight");
  if (goods_width && goods_height && *goods_width > 0 && *goods_height > 0) {
    s.goods_window = QSize(*goods_width, *goods_height);
  }
  return s;
}

void SaveSettings(const QString& path, const SettingsToSave& values) {
  // The existing file is loaded so that SetValue only replaces the keys named below and leaves
  // every other entry in place.
  IniFile ini = IniFile::Load(path);
  // A blank filename leaves the previous path in the file, so the next start still opens the last
  // folder used.
  if (!IsBlank(values.read_filename)) {
    ini.SetValue(QStringLiteral("Files"), QStringLiteral("Read"), values.read_filename);
  }
  if (!IsBlank(values.xml_filename)) {
    ini.SetValue(QStringLiteral("Files"), QStringLiteral("Write"), values.xml_filename);
  }
  // These five keys are written on every save, even when they are blank.
  ini.SetValue(QStringLiteral("FPSetup"), QStringLiteral("KPXE"),
               QString::number(values.limit_index));
  ini.SetValue(QStringLiteral("FPSetup"), QStringLiteral("FHR"), values.reviewer);
  ini.SetValue(QStringLiteral("FPSetup"), QStringLiteral("SHR"), values.payee);
  ini.SetValue(QStringLiteral("FPSetup"), QStringLiteral("SPBMBBH"), values.code_version);
  // Off is the default: a file that never had the option stays as it was.
  if (values.loose_match || ini.Value(QStringLiteral("ZDFM"), QStringLiteral("MHPP")).has_value()) {
    ini.SetValue(QStringLiteral("ZDFM"), QStringLiteral("MHPP"),
                 values.loose_match ? QStringLiteral("1") : QStringLiteral("0"));
  }
  // The split is off unless chosen; a file that never had it stays as it was.
  if (values.split_by_limit || ini.Value(QStringLiteral("Split"), QStringLiteral("ByLimit"))) {
    ini.SetValue(QStringLiteral("Split"), QStringLiteral("ByLimit"),
                 values.split_by_limit ? QStringLiteral("1") : QStringLiteral("0"));
  }
  // Zero counts as "no cap" and is written only when the file already has MaxLines, so that
  // turning a cap off overwrites the old number.
  if (values.split_max_lines > 0 ||
      ini.Value(QStringLiteral("Split"), QStringLiteral("MaxLines"))) {
    ini.SetValue(QStringLiteral("Split"), QStringLiteral("MaxLines"),
                 QString::number(values.split_max_lines));
  }
  if (values.special_invoice ||
      ini.Value(QStringLiteral("FPSetup"), QStringLiteral("FPLX")).has_value()) {
    ini.SetValue(QStringLiteral("FPSetup"), QStringLiteral("FPLX"),
                 values.special_invoice ? QStringLiteral("1") : QStringLiteral("0"));
  }
  // The seller is optional: a file that never had it stays as it was.
  const auto set_text = [&ini](const char* key, const QString& value) {
    const QString name = QString::fromLatin1(key);
    if (!IsBlank(value) || ini.Value(QStringLiteral("FPSetup"), name).has_value()) {
      ini.SetValue(QStringLiteral("FPSetup"), name, value);
    }
  };
  set_text("XFMC", values.seller_name);
  set_text("XFSH", values.seller_tax_number);
  set_text("XFDZDH", values.seller_address_phone);
  set_text("XFYHZH", values.seller_bank_account);
  if (values.small_taxpayer ||
      ini.Value(QStringLiteral("FPSetup"), QStringLiteral("NSRLX")).has_value()) {
    ini.SetValue(QStringLiteral("FPSetup"), QStringLiteral("NSRLX"),
                 values.small_taxpayer ? QStringLiteral("1") : QStringLiteral("0"));
  }
  const auto set = [&ini](const char* key, int value) {
    ini.SetValue(QStringLiteral("Window"), QString::fromLatin1(key), QString::number(value));
  };
  // Maximized is written only together with a valid frame, so a never-shown window leaves the
  // whole [Window] frame untouched.
  if (values.main_window.isValid()) {
    set("Left", values.main_window.x());
    set("Top", values.main_window.y());
    set("Width", values.main_window.width());
    set("Height", values.main_window.height());
    set("Maximized", values.main_maximized ? 1 : 0);
  }
  if (values.goods_window.isValid()) {
    set("GoodsWidth", values.goods_window.width());
    set("GoodsHeight", values.goods_window.height());
  }
  // Saving happens once, after every key has been set; a failure to write throws, per the
  // declaration.
  ini.Save(path);
}

}  // namespace tolvane
