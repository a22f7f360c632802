#include "app/markov_application.h"

#include <sys/mman.h>

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "app/application_title.h"

namespace {

// Kept back from the start, so that the message box still finds memory once everything else is taken.
// Resident (so that a memory limit counts it and freeing it gives it back), made so by the kernel in
// one call rather than page by page, which is slow on a virtual machine (bench/NOTES.md).
constexpr std::size_t kReserveBytes = 8u << 20;
class Reserve {
  public:
    ~Reserve() { release(); }
    void take() {
        void* block = mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        block_ = block;
    }
    void release() {
        if (block_ != nullptr) munmap(block_, kReserveBytes);
        block_ = nullptr;
    }

  private:
    void* block_ = nullptr;
};
Reserve& reserve() {
    static Reserve block;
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
    reserve().take();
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
        reserve().release();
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
