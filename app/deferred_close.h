#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <cstdint>

// Carries out a close of a window asked for while one of its commands runs, when the command (with its
// dialogs) has ended. Qt drops a window system's close of a window that a modal dialog blocks, and the
// commands' dialogs are modal, so on X11 the close is taken from the window system's message as it
// arrives; a close that reaches the window itself during a command waits the same way.
class DeferredClose : public QAbstractNativeEventFilter {
  public:
    // Filters the application's native events from now on, for the life of this object.
    explicit DeferredClose(QWidget& window);
    ~DeferredClose() override;
    DeferredClose(const DeferredClose&) = delete;
    DeferredClose& operator=(const DeferredClose&) = delete;

    // Marks a command running for its life; when the last one ends, a close asked for meanwhile is
    // carried out (queued, so that the command has returned first).
    class Scope {
      public:
        explicit Scope(DeferredClose& owner) : owner_(owner) { ++owner_.running_; }
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        DeferredClose& owner_;
    };

    bool commandRunning() const { return running_ > 0; }
    // Asks for the close: now when no command runs, else when the last one ends.
    void askToClose();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Whether the X11 event `event` is the window manager's request to close window `window`
    // (WM_PROTOCOLS with WM_DELETE_WINDOW, whose atoms are given).
    static bool isCloseRequest(const void* event, std::uint32_t window, std::uint32_t protocolsAtom,
                               std::uint32_t deleteWindowAtom);

  private:
    QPointer<QWidget> window_;
    int running_ = 0;
    bool closeAsked_ = false;
    std::uint32_t protocolsAtom_ = 0;  // 0 away from X11
    std::uint32_t deleteWindowAtom_ = 0;
};
