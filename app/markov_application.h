#pragma once

#include <QApplication>

// The exit status of a program that ran out of memory where no command could refuse the work.
inline constexpr int kOutOfMemoryExitStatus = 2;

// The program's application object: Qt's, plus the last resort for an allocation that fails where no
// command's guard can catch it, inside Qt's own code or in the event loop between commands (a late
// layout, a repaint). Such a failure shows "Out of memory." and ends the program with
// kOutOfMemoryExitStatus, instead of leaving a half-changed widget behind or crashing. An exception of
// any other kind that escapes an event is left to the standard handling.
class MarkovApplication : public QApplication {
    Q_OBJECT
  public:
    MarkovApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows "Out of memory." as far as memory allows, then ends the program with kOutOfMemoryExitStatus.
[[noreturn]] void endForLackOfMemory();
