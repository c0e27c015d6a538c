#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "app/Interaction.h"

namespace tolvane {

// The text of an error a handler raised, as the general error box shows it.
// The text shown when memory ran out.
QString OutOfMemoryText();

QString ErrorText(const std::exception& e);

// Runs one of a window's handlers: an error it raises ends that handler only,
// is shown in the general error box, and the program goes on.
void RunGuarded(Interaction& ui, const std::function<void()>& handler);

}  // namespace tolvane
