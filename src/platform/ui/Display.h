// Whether the program runs with a real display: false on the display-less platforms
// (offscreen, minimal) and without a GUI application, where the services only log. And where
// a window opens over the window it belongs to.
#pragma once

#include <QRect>

class QWidget;

namespace kv::ui {

bool hasDisplay();

// The top-left corner that centres a window of `size` over `over`, kept inside `screen` where
// it fits (else at the screen's top-left).
QPoint centredOrigin(const QSize &size, const QRect &over, const QRect &screen);

// Moves a top-level window (a sheet, a modal window, an alert) so that it opens centred over
// its parent's window, or over its screen without a parent. Call before showing it: a window
// that has been moved once is no longer placed by Qt.
void centreOverParent(QWidget *window);

} // namespace kv::ui
