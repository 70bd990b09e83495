// Keeps the keyboard focus with a window that can take it, on X11.
//
// The window manager offers the focus to a newly mapped window (WM_TAKE_FOCUS), and Qt asks for
// a modal window's activation once it is mapped (_NET_ACTIVE_WINDOW comes back to the window),
// some milliseconds after the program maps it. A window hidden in between — the progress sheet
// of an import that ended at once — is still made the application's active window by Qt's xcb
// platform, while the X server keeps the focus on the window beneath. Every key then goes to the
// hidden window, and clicks into the main window's fields focus nothing until the user leaves
// the window and comes back. The guard drops such stale offers; the focus stays where it is.
#pragma once

#include <QtGlobal>

namespace kv::ui {

// Installs the guard on the running application when it draws on an X server; elsewhere (the
// offscreen platform, Wayland) it does nothing. Once per application; the application owns it.
void installFocusGuard();

// Whether an offer of the focus to the native window `windowId` is stale: the id belongs to one
// of the application's windows and that window is hidden. Offers to other windows stand.
bool isStaleFocusOffer(quintptr windowId);

} // namespace kv::ui
