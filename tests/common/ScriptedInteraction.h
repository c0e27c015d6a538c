#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "app/Interaction.h"

namespace tolvane::test {

// An Interaction for tests: every call is recorded (kind and exact text) and
// answered from a queue. A question or file dialog that no answer was queued
// for fails the running test at once; answers still queued when the test
// clears the script or ends fail it too, since the dialog they were meant for
// never came.
class ScriptedInteraction : public Interaction {
 public:
  struct Call {
    QString
        kind;  // Confirm, Information, Warning, Error, Plain, OpenFile, SaveFile, OpenExternally
    QString text;           // message text, or the dialog's title
    QString start;          // dialogs: the start file or folder
    QString proposed_name;  // SaveFile only
    QString filter;         // dialogs only
    bool default_yes = false;
  };

  // Answers, consumed in order by the matching kind of call.
  void AnswerConfirm(bool yes) { confirms_.push_back(yes); }
  // The user presses Esc on the next question: Ask returns nothing, Confirm false.
  void AnswerEscape() { confirms_.push_back(std::nullopt); }
  void AnswerOpenFile(const QString& path) { open_files_.push_back(path); }
  void AnswerSaveFile(const QString& path) { save_files_.push_back(path); }
  ScriptedInteraction() = default;
  ~ScriptedInteraction() override;
  ScriptedInteraction(const ScriptedInteraction&) = delete;
  ScriptedInteraction& operator=(const ScriptedInteraction&) = delete;

  bool Confirm(const QString& text, bool default_yes) override;
  // Logged as a Confirm: the user sees the same question box.
  std::optional<bool> Ask(const QString& text, bool default_yes) override;
  void Information(const QString& text) override;
  void Warning(const QString& text) override;
  void Error(const QString& text) override;
  void Plain(const QString& text) override;
  QString OpenFile(const QString& title, const QString& filter, const QString& start) override;
  QString SaveFile(const QString& title, const QString& filter, const QString& start_folder,
                   const QString& proposed_name) override;
  // Succeeds unless `OpenExternallyFails` was set (a desktop without a launcher).
  bool OpenExternally(const QString& path_or_url) override;
  void OpenExternallyFails(bool fails) { open_externally_fails_ = fails; }

  const QList<Call>& Calls() const { return calls_; }
  // "Kind: text" per call, for readable comparisons.
  QStringList Log() const;
  QStringList Unexpected() const { return unexpected_; }
  // Texts of the calls of one kind.
  QStringList Texts(const QString& kind) const;
  // Forgets the calls; fails the running test when scripted answers are left.
  void Clear();

 private:
  void Unexpected(const QString& call);
  void FailOnUnusedAnswers();

  QList<Call> calls_;
  QStringList unexpected_;
  std::deque<std::optional<bool>> confirms_;
  std::deque<QString> open_files_;
  std::deque<QString> save_files_;
  bool open_externally_fails_ = false;
};

}  // namespace tolvane::test
