// Helpers of the item editor tests: mouse drags sent as real Qt events to a widget, at local
// y-up points, and a record of what an editor told its delegate.
#pragma once

#include "inspector/YUpFrameView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace inspectortest {

// The Qt position of a y-up point of `view`.
inline QPointF qtPoint(const YUpFrameView &view, const QPointF &yUp)
{
    return QPointF(yUp.x(), view.frame().height() - yUp.y());
}

inline void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &local, Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at `from` (y-up, in the view), moves through `steps` to `to`, releases there.
inline void drag(YUpFrameView &view, const QPointF &from, const QPointF &to, int steps = 4)
{
    // The view moves under the pointer while it is dragged: every position is taken against
    // its place at the press, as a window-fixed pointer would be.
    const QPointF origin = view.frame().topLeft();
    const auto local = [&](const QPointF &p) { return qtPoint(view, p - (view.frame().topLeft() - origin)); };
    sendMouse(&view, QEvent::MouseButtonPress, local(from), Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        sendMouse(&view, QEvent::MouseMove, local(from + (to - from) * (double(i) / steps)), Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, local(to), Qt::NoButton);
}

inline void pressKey(QWidget *widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace inspectortest
