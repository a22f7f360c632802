#pragma once

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

// Shows the busy cursor over every window of the program for the life of this object, so a command
// that works for a while is not taken for a hang. Dialogs opened meanwhile would show it too: keep the
// scope to the work between them.
class BusyCursor {
  public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Between the steps of a long command: repaints every shown window now, so that what changed or was
    // uncovered shows. Processes no event: one could start a command, close a window or change a widget
    // while the widgets are bound to the model's stores. Events wait until the command has ended.
    static void repaintWindows() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) window->repaint();
        }
    }
};
