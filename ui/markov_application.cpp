#include "markov_application.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "command_guard.h"

namespace {

// Kept back from the start, so that the message box still finds memory once everything else is taken.
constexpr std::size_t kReserveBytes = 8u << 20;
std::unique_ptr<char[]>& reserve() {
    static std::unique_ptr<char[]> block;
    return block;
}

void onTerminate() {
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            endForLackOfMemory();
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

MarkovApplication::MarkovApplication(int& argc, char** argv) : QApplication(argc, argv) {
    reserve().reset(new char[kReserveBytes]);
    // Touched, so it is resident memory that a memory limit counts and that freeing gives back.
    std::memset(reserve().get(), 0, kReserveBytes);
    std::set_terminate(onTerminate);
}

bool MarkovApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        endForLackOfMemory();
    }
}

void endForLackOfMemory() {
    static bool ending = false;
    std::fputs("Out of memory.\n", stderr);
    if (!ending) {
        ending = true;
        reserve().reset();
        try {
            QMessageBox box(QMessageBox::Critical, applicationTitle(),
                            QStringLiteral("Out of memory.\n\nThe program ends now."), QMessageBox::Ok);
            box.exec();
        } catch (...) {
            // Not even the box fitted; the message went to the standard error stream.
        }
    }
    std::fflush(nullptr);
    std::_Exit(kOutOfMemoryExitStatus);
}
