/*
 * Stands in for the program's dialogs during tests: each call first appends a Call record to
 * calls_, so Calls, Log and Texts see every dialog, expected or not. Questions and file dialogs
 * then take their answer from the front of their own queue. An empty queue goes to Unexpected,
 * which keeps the call in unexpected_ and fails the running test, and the dialog returns no value
 * or an empty path. Message boxes only record. Clear and the destructor both go through
 * FailOnUnusedAnswers, so queued answers that no dialog consumed are reported either way.
 */
#include "common/ScriptedInteraction.h"

#include <QTest>

namespace tolvane::test {

// Reports leftover answers when a test ends without calling Clear; outside a running test function
// the check does nothing.
ScriptedInteraction::~ScriptedInteraction() { FailOnUnusedAnswers(); }

void ScriptedInteraction::Unexpected(const QString& call) {
  unexpected_ << call;
  // Recorded against the running test; the dialog still returns its "no" answer.
  if (QTest::currentTestFunction()) {
    QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: ") + call), __FILE__, __LINE__);
  }
}

void ScriptedInteraction::FailOnUnusedAnswers() {
  // Each queue counts separately: two Confirm answers and one SaveFile answer left give left = 3
  // and the message "3 scripted answer(s) never used".
  const size_t left = confirms_.size() + open_files_.size() + save_files_.size();
  if (left == 0 || !QTest::currentTestFunction()) return;
  QTest::qFail(qPrintable(QStringLiteral("%1 scripted answer(s) never used").arg(left)), __FILE__,
               __LINE__);
}

std::optional<bool> ScriptedInteraction::Ask(const QString& text, bool default_yes) {
  // The record is appended before the queue is checked, so an unexpected question also shows up in
  // Log.
  calls_.append({QStringLiteral("Confirm"), text, {}, {}, {}, default_yes});
  if (confirms_.empty()) {
    Unexpected(QStringLiteral("Confirm: ") + text);
    return std::nullopt;
  }
  // A queued nullopt, which AnswerEscape pushes, is returned unchanged, so Ask yields no value for
  // it.
  const std::optional<bool> answer = confirms_.front();
  confirms_.pop_front();
  return answer;
}

bool ScriptedInteraction::Confirm(const QString& text, bool default_yes) {
  // value_or(false) makes both an Esc answer and an unexpected question read as "no".
  return Ask(text, default_yes).value_or(false);
}

// Message boxes need no answer: a test compares them through Calls() or Log().
#define TOLVANE_MESSAGE(Kind)                                        \
  void ScriptedInteraction::Kind(const QString& text) {              \
    calls_.append({QStringLiteral(#Kind), text, {}, {}, {}, false}); \
  }
// Each expansion defines one override whose kind is the stringized argument, so Log shows entries
// such as "Warning: text".
TOLVANE_MESSAGE(Information)
TOLVANE_MESSAGE(Warning)
TOLVANE_MESSAGE(Error)
TOLVANE_MESSAGE(Plain)
#undef TOLVANE_MESSAGE

QString ScriptedInteraction::OpenFile(const QString& title, const QString& filter,
                                      const QString& start) {
  // The title goes into text and the start path into start, so Texts("OpenFile") returns dialog
  // titles.
  calls_.append({QStringLiteral("OpenFile"), title, start, {}, filter, false});
  if (open_files_.empty()) {
    Unexpected(QStringLiteral("OpenFile: ") + title);
    return {};
  }
  const QString answer = open_files_.front();
  open_files_.pop_front();
  return answer;
}

QString ScriptedInteraction::SaveFile(const QString& title, const QString& filter,
                                      const QString& start_folder, const QString& proposed_name) {
  calls_.append({QStringLiteral("SaveFile"), title, start_folder, proposed_name, filter, false});
  if (save_files_.empty()) {
    Unexpected(QStringLiteral("SaveFile: ") + title);
    return {};
  }
  const QString answer = save_files_.front();
  save_files_.pop_front();
  return answer;
}

bool ScriptedInteraction::OpenExternally(const QString& path_or_url) {
  calls_.append({QStringLiteral("OpenExternally"), path_or_url, {}, {}, {}, false});
  // No queue is used here: the result depends only on the flag set by OpenExternallyFails, which
  // Clear leaves as it is.
  return !open_externally_fails_;
}

QStringList ScriptedInteraction::Log() const {
  QStringList out;
  for (const Call& c : calls_) out << c.kind + QStringLiteral(": ") + c.text;
  return out;
}

QStringList ScriptedInteraction::Texts(const QString& kind) const {
  QStringList out;
  for (const Call& c : calls_) {
    if (c.kind == kind) out << c.text;
  }
  return out;
}

void ScriptedInteraction::Clear() {
  // The check runs before the queues are emptied; otherwise leftover answers would be dropped
  // without a failure.
  FailOnUnusedAnswers();
  calls_.clear();
  unexpected_.clear();
  confirms_.clear();
  open_files_.clear();
  save_files_.clear();
}

}  // namespace tolvane::test
