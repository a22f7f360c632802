/*
 * Holds back a close asked for during a command and carries it out afterwards. Requests arrive
 * through askToClose() or as X11 messages caught by nativeEventFilter(), and both are remembered
 * in closeAsked_. Scope objects count the running commands, and the one that brings the count to
 * zero queues the close. Where the constructor finds no X11 connection the atoms stay 0 and the
 * filter lets every event pass.
 */
#include "app/deferred_close.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    // A failed reply gives 0, which is no valid atom; for WM_PROTOCOLS it also turns the filter
    // off.
    return reply ? reply->atom : 0;
}

}  // namespace

DeferredClose::DeferredClose(QWidget& window) : window_(&window) {
    auto* application = qGuiApp;
    if (application == nullptr) return;
    // Every application offers the X11 interface; only on X11 does it have a connection.
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr) {
        protocolsAtom_ = internAtom(x11->connection(), "WM_PROTOCOLS");
        deleteWindowAtom_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DeferredClose::~DeferredClose() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

DeferredClose::Scope::~Scope() {
    // The count drops on every path: of two nested scopes the inner leaves 1 and returns, the
    // outer reaches 0 and goes on.
    if (--owner_.running_ > 0 || !owner_.closeAsked_) return;
    owner_.closeAsked_ = false;
    if (owner_.window_) {
        QMetaObject::invokeMethod(owner_.window_.data(), &QWidget::close, Qt::QueuedConnection);
    }
}

void DeferredClose::askToClose() {
    if (commandRunning()) {
        closeAsked_ = true;
    } else if (window_) {
        window_->close();
    }
}

bool DeferredClose::isCloseRequest(const void* event, std::uint32_t window, std::uint32_t protocolsAtom,
                                   std::uint32_t deleteWindowAtom) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // The top bit marks an event sent by another client, so it is masked off before the type is
    // compared.
    if ((generic->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(event);
    return client->format == 32 && client->window == window && client->type == protocolsAtom &&
           client->data.data32[0] == deleteWindowAtom;
}

bool DeferredClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!commandRunning() || protocolsAtom_ == 0 || !window_ || window_->windowHandle() == nullptr ||
        eventType != "xcb_generic_event_t")
        return false;
    const auto window = static_cast<std::uint32_t>(window_->windowHandle()->winId());
    if (!isCloseRequest(message, window, protocolsAtom_, deleteWindowAtom_)) return false;
    closeAsked_ = true;
    // Returning true keeps Qt from handling the message as well, so the request is not acted on
    // twice.
    return true;
}
