/*
 * Turns number, system and database engine errors into Chinese sentences for the user, with the
 * original text kept after them in full-width brackets. Two fixed tables drive the lookup: kKnown
 * pairs an errno value and its lower-case English wording with a sentence, and kEngineTexts pairs
 * fragments of engine messages with sentences. SystemErrorText matches by code and
 * DescribeSystemText by substring of the lower-cased text, and both build their result through
 * WithDetail. NumberTextHint is separate: it guesses from the characters of a cell's text what the
 * user should change.
 */
#include "base/SystemText.h"

#include <QtCore/qlogging.h>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace tolvane {

namespace {

struct Known {
  int code;
  const char* english;  // how the C library and Qt say it, lower case
  const char16_t* chinese;
};

// The errors a bookkeeper meets when saving to a stick, a share or a
// protected folder, and the engine's commonest complaints.
const Known kKnown[] = {
    {EROFS, "read-only file system", u"文件系统为只读（如写保护的U盘或光盘），不能写入"},
    {ENOENT, "no such file or directory", u"文件或文件夹不存在"},
    {EACCES, "permission denied", u"没有权限访问该文件或文件夹"},
    {EPERM, "operation not permitted", u"系统不允许此操作"},
    {ENOSPC, "no space left on device", u"磁盘空间不足"},
#ifdef EDQUOT
    {EDQUOT, "disk quota exceeded", u"磁盘配额已用完"},
#endif
    {EISDIR, "is a directory", u"该路径是一个文件夹，不是文件"},
    {ENOTDIR, "not a directory", u"路径中的某一部分不是文件夹"},
    {EEXIST, "file exists", u"文件已存在"},
    {EBUSY, "device or resource busy", u"文件或设备正被占用"},
    {ETXTBSY, "text file busy", u"文件正被占用"},
    {EIO, "input/output error", u"读写磁盘时出错（磁盘或U盘可能已损坏或被拔出）"},
    {ENAMETOOLONG, "file name too long", u"文件名或路径太长"},
    {EMFILE, "too many open files", u"打开的文件太多"},
    {ENOMEM, "cannot allocate memory", u"内存不足"},
    {EFBIG, "file too large", u"文件太大"},
    {EXDEV, "invalid cross-device link", u"不能跨磁盘移动文件"},
};

// The database engine's own texts (sqlite3_errmsg), found as part of a message.
struct KnownText {
  const char* english;
  const char16_t* chinese;
};
// This table is searched only after kKnown has found nothing, and the first fragment contained in
// the text wins, so two entries may share one sentence.
const KnownText kEngineTexts[] = {
    {"attempt to write a readonly database",
     u"数据库文件是只读的，不能保存（请检查文件和文件夹的写入权限）"},
    {"database is locked", u"数据库文件正被其他程序使用，请稍后再试"},
    {"database table is locked", u"数据库文件正被其他程序使用，请稍后再试"},
    {"no such table", u"数据库文件中缺少所需的表，文件可能不是本程序的数据库或已损坏"},
    {"no such column", u"数据库文件的表结构不对，文件可能来自其他版本或已损坏"},
    {"file is not a database", u"文件已损坏或不是数据库文件"},
    {"database disk image is malformed", u"数据库文件已损坏"},
    {"unable to open database file", u"无法打开数据库文件"},
    {"disk i/o error", u"读写磁盘时出错"},
    {"database or disk is full", u"磁盘空间不足，数据库无法保存"},
    {"out of memory", u"内存不足"},
    {"std::bad_alloc", u"内存不足，操作未能完成"},
};

QString WithDetail(const char16_t* chinese, const QString& raw) {
  QString text = QString::fromUtf16(chinese);
  // For example, ENOSPC with raw "No space left on device" gives "磁盘空间不足（No space left on
  // device）"; an empty raw text gives the sentence alone.
  if (!raw.isEmpty()) text += u'（' + raw + u'）';
  return text;
}

}  // namespace

QString NotANumberText(const QString& text) {
  return QStringLiteral("“%1”不是有效的数字").arg(text);
}

QString NumberTextHint(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("单元格为空");
  bool full_width = false;
  for (const QChar c : text) {
    // U+FF10 to U+FF19 are the full-width digits 0 to 9.
    if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) full_width = true;
  }
  // The checks run in a fixed order and the first that fits decides, so "１,２" gets the half-width
  // hint, not a separator hint.
  if (full_width || text.contains(u'．')) return QStringLiteral("请使用半角数字");
  if (text.contains(u'%') || text.contains(u'％')) return QStringLiteral("请写成小数，如0.13");
  if (text.contains(u'¥') || text.contains(u'￥') || text.contains(u'$') ||
      text.contains(QStringLiteral("元"))) {
    return QStringLiteral("请去掉货币符号和单位");
  }
  if (text.contains(u',') || text.contains(u'，')) {
    static const QRegularExpression grouped(
        QStringLiteral("^[+-]?\\d{1,3}([,，]\\d{3})+(\\.\\d*)?$"));
    // "1,200.5" matches the grouping pattern and is told to drop the separators; "1,5" does not
    // match and is told to use '.' as the decimal point.
    return grouped.match(text).hasMatch() ? QStringLiteral("请去掉千位分隔符")
                                          : QStringLiteral("小数点请用“.”，不要用逗号");
  }
  if (text.contains(u' ')) return QStringLiteral("请去掉数字中间的空格");
  // Digits and an exponent that no double holds (1e400).
  if (text.count(u'.') <= 1 &&
      std::all_of(text.begin(), text.end(),
                  [](QChar c) {
                    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' ||
                           c == u'+' || c == u'-';
                  }) &&
      std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return QStringLiteral("数值超出可计算的范围");
  }
  // The general request for a number, used when no specific problem was recognised.
  return QStringLiteral("请填写数字");
}

QString SystemErrorText(int error_code) {
  const QString raw = qt_error_string(error_code);
  for (const Known& k : kKnown) {
    // Codes are compared with the C library's errno constants; the system's text is kept in
    // brackets after the sentence.
    if (k.code == error_code) return WithDetail(k.chinese, raw);
  }
  // An unknown code still gets a Chinese frame around the system's own text.
  return QStringLiteral("系统错误（%1）").arg(raw);
}

QString DescribeSystemText(const QString& raw) {
  const QString lower = raw.toLower();
  for (const Known& k : kKnown) {
    // The lower-cased text only has to contain the wording, so "Permission denied" inside a longer
    // Qt message still matches.
    if (lower.contains(QLatin1String(k.english))) return WithDetail(k.chinese, raw);
  }
  for (const KnownText& k : kEngineTexts) {
    if (lower.contains(QLatin1String(k.english))) return WithDetail(k.chinese, raw);
  }
  // Text that matches nothing is returned unchanged, with no brackets.
  return raw;
}

}  // namespace tolvane
