/*
 * Implements Interaction with modal Qt message boxes and file dialogs, each run through exec() and
 * captioned kCaption. Owner chooses each one's parent at the moment of the call, so the result
 * depends on whatever modal window is active then. Filters arrive as pipe-separated pairs, and
 * ToQtFilter turns them into Qt's form before any file dialog sees them.
 */
#include "app/QtInteraction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

namespace tolvane {

namespace {
const QString kCaption = QStringLiteral("Tolvane");

// A box raised while a modal window (the goods import window) is open belongs
// above that window, not behind it with the main window.
QWidget* Owner(QWidget* fallback) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return fallback;
}

void Show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  // Blocks until the box is closed; there is nothing to return, so every way of closing it counts
  // the same.
  QMessageBox box(icon, kCaption, text, QMessageBox::Ok, Owner(parent));
  box.exec();
}
}  // namespace

bool QtInteraction::Confirm(const QString& text, bool default_yes) {
  QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                  Owner(parent_));
  box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
  // Only a Yes answer returns true; the default button decides what Enter gives.
  return box.exec() == QMessageBox::Yes;
}

std::optional<bool> QtInteraction::Ask(const QString& text, bool default_yes) {
  QMessageBox box(QMessageBox::Question, kCaption, text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Owner(parent_));
  box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
  // Esc and the close button mean "not now", never No.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return true;
    case QMessageBox::No:
      return false;
    default:
      return std::nullopt;
  }
}

void QtInteraction::Information(const QString& text) {
  Show(parent_, QMessageBox::Information, text);
}
void QtInteraction::Warning(const QString& text) { Show(parent_, QMessageBox::Warning, text); }
void QtInteraction::Error(const QString& text) { Show(parent_, QMessageBox::Critical, text); }
void QtInteraction::Plain(const QString& text) { Show(parent_, QMessageBox::NoIcon, text); }

QString QtInteraction::ToQtFilter(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList out;
  // Walks description and pattern pairs; a trailing description without patterns is dropped, e.g.
  // "XML|*.xml|Extra" gives one filter.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts.at(i + 1);
    // Qt separates patterns with spaces, and "*.*" becomes "*" so that every file matches.
    patterns.replace(u';', u' ');
    if (patterns == QStringLiteral("*.*")) patterns = QStringLiteral("*");
    QString description = parts.at(i);
    // Qt reads the patterns from the last parentheses; drop any already in the text.
    description.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)$")));
    out << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns);
  }
  return out.join(QStringLiteral(";;"));
}

QString QtInteraction::OpenFile(const QString& title, const QString& filter, const QString& start) {
  return QFileDialog::getOpenFileName(Owner(parent_), title, start, ToQtFilter(filter));
}

QString QtInteraction::SaveFile(const QString& title, const QString& filter,
                                const QString& start_folder, const QString& proposed_name) {
  QFileDialog dialog(Owner(parent_), title, start_folder, ToQtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Keeps Qt's overwrite confirmation on, so choosing an existing file asks before the path is
  // returned.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setSizeGripEnabled(true);
  if (!proposed_name.isEmpty()) {
    // Preselects the proposed name inside the start folder, with the joined path normalised by
    // cleanPath.
    dialog.selectFile(QDir::cleanPath(QDir(start_folder).filePath(proposed_name)));
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  // Cancelling gives an empty string; a chosen path comes back with the platform's native
  // separators.
  return files.isEmpty() ? QString() : QDir::toNativeSeparators(files.first());
}

bool QtInteraction::OpenExternally(const QString& path_or_url) {
  // An existing file becomes a file URL, and anything else is parsed strictly as a URL; the result
  // is openUrl's success flag.
  const QUrl url = QFileInfo::exists(path_or_url) ? QUrl::fromLocalFile(path_or_url)
                                                  : QUrl(path_or_url, QUrl::StrictMode);
  return QDesktopServices::openUrl(url);
}

}  // namespace tolvane
