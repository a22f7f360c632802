#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>

// Shows the busy cursor over every window of the program for the life of this object, so a command
// that works for a while is not taken for a hang. Dialogs opened meanwhile would show it too: keep the
// scope to the work between them.
class BusyCursor {
  public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Between the steps of a long command: lets the windows repaint what was uncovered or resized, and
    // takes no user input, which waits until the command has ended.
    static void repaintWindows() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
};
