/*
 * Drops X11 client messages that offer the focus to a hidden window of the program before Qt acts
 * on them. installFocusGuard() looks up the atoms and creates the filter, which registers itself
 * with the application. Native events then pass through the filter, and only focus offers go on to
 * isStaleFocusOffer(), which searches the window list.
 */
#include "platform/ui/FocusGuard.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kv::ui {

namespace {

const QString kGuardName = QStringLiteral("kv-focus-guard");

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the server create an atom that does not exist yet. The reply is allocated by xcb
    // and freed here; it is null on an error, which gives XCB_ATOM_NONE.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

class FocusGuardFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    FocusGuardFilter(xcb_atom_t protocols, xcb_atom_t takeFocus, xcb_atom_t activeWindow, QObject *owner)
        : QObject(owner), protocols_(protocols), takeFocus_(takeFocus), activeWindow_(activeWindow)
    {
        setObjectName(kGuardName);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FocusGuardFilter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent with SendEvent, as window managers send theirs: 0xa1 &
        // 0x7f is 0x21, XCB_CLIENT_MESSAGE. Without the mask those offers would pass unseen.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        // WM_PROTOCOLS carries other requests too, such as closing the window, so its first data
        // word must be WM_TAKE_FOCUS.
        const bool offer = client->format == 32
                           && ((client->type == protocols_ && client->data.data32[0] == takeFocus_)
                               || client->type == activeWindow_);
        return offer && isStaleFocusOffer(client->window);
    }

private:
    const xcb_atom_t protocols_;
    const xcb_atom_t takeFocus_;
    const xcb_atom_t activeWindow_;
};

} // namespace

void installFocusGuard()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || application->findChild<QObject *>(kGuardName, Qt::FindDirectChildrenOnly))
        return;
    const xcb_atom_t protocols = internAtom(x11->connection(), "WM_PROTOCOLS");
    const xcb_atom_t takeFocus = internAtom(x11->connection(), "WM_TAKE_FOCUS");
    const xcb_atom_t activeWindow = internAtom(x11->connection(), "_NET_ACTIVE_WINDOW");
    if (protocols != XCB_ATOM_NONE && takeFocus != XCB_ATOM_NONE && activeWindow != XCB_ATOM_NONE)
        new FocusGuardFilter(protocols, takeFocus, activeWindow, application);
}

bool isStaleFocusOffer(quintptr windowId)
{
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && window->winId() == WId(windowId))
            return !window->isVisible();
    return false;
}

} // namespace kv::ui
