// Drags delivered the way Qt delivers them: to one widget (enter, move and drop at its centre),
// or to a window at a point, where Qt itself finds the widget under the point that takes drops
// (a child cut off by its parent, or covered by another, is not found, as for a user).
// Header-only, so that the end-to-end drivers use it too.
#pragma once

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

namespace kvtest {

// A drag of `mime` entering `target` and dropped at its centre; true when the drop was taken.
inline bool dropOn(QWidget *target, const QMimeData &mime)
{
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// A drag of `mime` entering `window` at `at` (window coordinates) and dropped there, as the
// platform hands it to the window; true when the widget Qt found took the drop. A drag no
// widget accepts leaves again without a drop.
inline bool dropAtWindowPoint(QWidget *window, const QPoint &at, const QMimeData &mime)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return false;
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // As the platform does: a taken enter stands for the moves that follow unless they refuse.
    if (enter.isAccepted())
        move.accept();
    QCoreApplication::sendEvent(handle, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// The window point over `widget`'s point `local`.
inline QPoint windowPoint(const QWidget *widget, const QPointF &local)
{
    return widget->mapTo(widget->window(), local.toPoint());
}

} // namespace kvtest
