#pragma once

#include <QString>
#include <functional>

#include "app/application_title.h"

// The error box's text for a failure: `message` with a full stop appended unless it ends with one, then
// a note on what OK and Cancel do.
QString errorBoxText(const QString& message);

// Shows the modal error box for `message`, centred on the screen, with OK (the default) and Cancel;
// Escape and the close box act as Cancel. Returns after OK; Cancel ends the process at once with exit
// code 0.
void showErrorBox(const QString& message);

// Runs `command` and never lets an exception leave: a failure ends the command at the failing step and is
// shown with showErrorBox; after OK the caller goes on with whatever the command had done.
void runGuarded(const std::function<void()>& command);
