#pragma once

#include <QString>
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

}  // namespace tolvane
