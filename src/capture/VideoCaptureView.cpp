#include "capture/VideoCaptureView.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

VideoCaptureView::VideoCaptureView(QWidget *parent) : QWidget(parent)
{
    setGeometry(0, 0, 100, 100);
    // The picture and the veil cover every pixel; the background need not be cleared first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoCaptureView::setBorderWidth(float width)
{
    borderWidth_ = width;
    update();
}

void VideoCaptureView::setBorderColor(const QColor &color)
{
    borderColor_ = color;
    update();
}

void VideoCaptureView::presentFrame(const QImage &picture)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        slot_.picture = picture;
        if (slot_.repaintPending)
            return;
        slot_.repaintPending = true;
    }
    // Posted to this object: dropped with it if the view goes before the event is served.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

QImage VideoCaptureView::latestFrame() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return slot_.picture;
}

void VideoCaptureView::paintEvent(QPaintEvent *event)
{
    QImage picture;
    {
        std::lock_guard<std::mutex> guard(lock_);
        picture = slot_.picture;
        slot_.repaintPending = false;
    }
    QPainter painter(this);
    if (picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform); // a camera picture is mostly shrunk
        painter.drawImage(QRectF(rect()), picture);              // stretched to the bounds
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    painter.fillRect(event->rect(), QColor::fromRgbF(0, 0, 0, 0.1f));
    if (borderWidth_ > 0 && borderColor_.isValid()) {
        painter.setPen(QPen(borderColor_, 2.0 * borderWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()));
    }
}
