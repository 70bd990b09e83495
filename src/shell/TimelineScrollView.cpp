#include "shell/TimelineScrollView.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

TimelineScrollView::TimelineScrollView(QWidget *parent) : QScrollArea(parent) {}

void TimelineScrollView::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    // Pixel deltas (touchpads) move by their pixels; wheel notches by the bar's steps, three
    // lines a notch as Qt's own views do.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const bool sideways = std::abs(angle.x()) > std::abs(angle.y());
    int step = 0;
    if (!pixels.isNull())
        step = -(sideways ? pixels.x() : pixels.y());
    else
        step = -(sideways ? angle.x() : angle.y()) * bar->singleStep() * 3 / 120;
    if (step == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() + step);
    event->accept();
}
