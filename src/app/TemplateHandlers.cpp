// 复制模板, 操作说明 and the web site link of the status bar.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/TmainForm.h"
#include "base/AtomicFile.h"
#include "base/SystemText.h"
#include "base/Text.h"

namespace tolvane {

namespace {

// Copies `source` over `target` as a whole (ReplaceFileAtomically), so a
// failed copy leaves an existing file as it was. Returns the reason of a
// failure, or nothing.
std::optional<QString> CopyReplacing(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.exists()) return QStringLiteral("找不到模板文件 %1").arg(source);
  if (!in.open(QIODevice::ReadOnly)) return DescribeSystemText(in.errorString());
  const QByteArray bytes = in.readAll();
  if (in.error() != QFile::NoError) return DescribeSystemText(in.errorString());
  return ReplaceFileAtomically(target, bytes);
}

}  // namespace

void TmainForm::Btn_DirClick() {
  const bool xlsx =
      Ui().Confirm(QStringLiteral("请问这电脑上安装的Excel的版本是2007或更新的版本吗?"), true);
  const QString name =
      xlsx ? QStringLiteral("开票清单模板.xlsx") : QStringLiteral("开票清单模板.xls");
  if (template_start_folder_.isEmpty()) template_start_folder_ = DesktopFolder();
  const QString chosen =
      Ui().SaveFile(QString(), QStringLiteral("Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx"),
                    template_start_folder_, name);
  if (chosen.isEmpty()) return;
  template_start_folder_ = FolderPart(chosen);
  if (const QString own = Paths().OwnFileAt(chosen); !own.isEmpty()) {
    Ui().Error(OwnFileRefusedMessage(own, chosen));
    return;
  }
  if (const auto reason = CopyReplacing(Paths().TemplateFile(name), chosen)) {
    // Opening whatever happens to be at the chosen path would mislead the user.
    Ui().Error(QStringLiteral("复制模板失败：") + *reason);
    return;
  }
  if (!Ui().OpenExternally(chosen)) {
    Ui().Information(
        QStringLiteral("模板已复制到：\n%1\n\n没有找到可以打开它的程序，请用Excel或WPS表格打开。")
            .arg(QDir::toNativeSeparators(chosen)));
  }
}

void TmainForm::OpenUserGuide() {
  // The guide shipped beside the program, made from the README at build time.
  const QString guide = QDir(ProgramFolder()).filePath(QStringLiteral("使用说明.html"));
  if (!QFileInfo(guide).isFile()) {
    Ui().Error(QStringLiteral("找不到操作说明文件：\n%1\n请重新安装软件。")
                   .arg(QDir::toNativeSeparators(guide)));
    return;
  }
  if (!Ui().OpenExternally(guide)) {
    Ui().Information(QStringLiteral("没有找到可以打开网页的程序，请用浏览器打开：\n%1")
                         .arg(QDir::toNativeSeparators(guide)));
  }
}

}  // namespace tolvane
