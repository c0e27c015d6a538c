#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>

#include "base/Interaction.h"

namespace tolvane::test {

// An Interaction for tests: every call is recorded (kind and exact text) and
// answered from a queue. A dialog that was not expected is recorded as an
// unexpected call, so a test checks Unexpected() (or uses ExpectNothingElse).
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
  void AnswerOpenFile(const QString& path) { open_files_.push_back(path); }
  void AnswerSaveFile(const QString& path) { save_files_.push_back(path); }
  // Message boxes (Information, Warning, Error, Plain) need no answer; they are
  // only allowed while `AllowMessages` is on (the default).
  void AllowMessages(bool allow) { allow_messages_ = allow; }

  bool Confirm(const QString& text, bool default_yes) override;
  void Information(const QString& text) override;
  void Warning(const QString& text) override;
  void Error(const QString& text) override;
  void Plain(const QString& text) override;
  QString OpenFile(const QString& title, const QString& filter, const QString& start) override;
  QString SaveFile(const QString& title, const QString& filter, const QString& start_folder,
                   const QString& proposed_name) override;
  void OpenExternally(const QString& path_or_url) override;

  const QList<Call>& Calls() const { return calls_; }
  // "Kind: text" per call, for readable comparisons.
  QStringList Log() const;
  QStringList Unexpected() const { return unexpected_; }
  // Texts of the calls of one kind.
  QStringList Texts(const QString& kind) const;
  void Clear();

 private:
  QList<Call> calls_;
  QStringList unexpected_;
  std::deque<bool> confirms_;
  std::deque<QString> open_files_;
  std::deque<QString> save_files_;
  bool allow_messages_ = true;
};

}  // namespace tolvane::test
