#pragma once

#include <QString>
#include <atomic>
#include <stdexcept>

namespace tolvane {

// An error whose own text is what the user sees in the general error box.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// Raised when text is not a plain decimal number.
class NumberError : public Error {
 public:
  using Error::Error;
};

// Raised when the user stopped a long operation; nothing it would have
// changed was changed.
class Cancelled : public Error {
 public:
  Cancelled() : Error(QStringLiteral("操作已取消。")) {}
};

// A stop request shared between the thread that runs a long operation and the
// one that may stop it.
using CancelFlag = std::atomic<bool>;

}  // namespace tolvane
