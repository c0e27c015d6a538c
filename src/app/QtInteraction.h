/*
 * Declares the Interaction that shows real message boxes and file dialogs. Each box and dialog is
 * owned by the active modal window when one is open, and otherwise by the widget held here.
 */
#pragma once

#include <QWidget>

#include "app/Interaction.h"

namespace tolvane {

// Real message boxes and file dialogs, captioned "Tolvane".
class QtInteraction : public Interaction {
 public:
  explicit QtInteraction(QWidget* parent = nullptr) : parent_(parent) {}
  // Takes effect from the next box or dialog, because each call reads parent_ afresh.
  void SetParent(QWidget* parent) { parent_ = parent; }

  bool Confirm(const QString& text, bool default_yes) override;
  std::optional<bool> Ask(const QString& text, bool default_yes) override;
  void Information(const QString& text) override;
  void Warning(const QString& text) override;
  void Error(const QString& text) override;
  void Plain(const QString& text) override;
  QString OpenFile(const QString& title, const QString& filter, const QString& start) override;
  QString SaveFile(const QString& title, const QString& filter, const QString& start_folder,
                   const QString& proposed_name) override;
  bool OpenExternally(const QString& path_or_url) override;

  // "Desc|*.a;*.b|All|*.*" to Qt's "Desc (*.a *.b);;All (*)".
  static QString ToQtFilter(const QString& filter);

 private:
  // May be null; a box then has no owner unless a modal window is open.
  QWidget* parent_;
};

}  // namespace tolvane
