#pragma once

#include <QString>
#include <optional>

namespace tolvane {

// Every question, message box, file dialog and "open with the system" goes
// through this seam, so tests answer dialogs without timers.
class Interaction {
 public:
  virtual ~Interaction() = default;

  // A confirmation with Yes and No; any answer but Yes is false.
  virtual bool Confirm(const QString& text, bool default_yes) = 0;
  // A question where neither answer may be taken for a refusal: Yes, No, or
  // nothing (the user pressed Esc, 取消 or closed the box).
  virtual std::optional<bool> Ask(const QString& text, bool default_yes) = 0;
  virtual void Information(const QString& text) = 0;
  virtual void Warning(const QString& text) = 0;
  virtual void Error(const QString& text) = 0;
  // A box without an icon, for texts built at run time.
  virtual void Plain(const QString& text) = 0;
  // Filters use the toolkit form "Description|*.a;*.b|Other|*.*". Empty on cancel.
  virtual QString OpenFile(const QString& title, const QString& filter, const QString& start) = 0;
  virtual QString SaveFile(const QString& title, const QString& filter, const QString& start_folder,
                           const QString& proposed_name) = 0;
  // Opens a file or web address with the desktop's program for it; false when
  // nothing could open it.
  virtual bool OpenExternally(const QString& path_or_url) = 0;
};

}  // namespace tolvane
