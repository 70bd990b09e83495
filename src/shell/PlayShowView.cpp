#include "shell/PlayShowView.h"

#include "platform/ui/Accessibility.h"
#include "platform/picture/RasterBoundary.h"

#include <QPainter>

#include <cmath>

PlayShowView::PlayShowView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Preview"));
    kv::ui::setAccessibleRole(this, QAccessible::Graphic);
    setImageShow(kv::Picture());
}

void PlayShowView::setImageShow(const kv::Picture &picture)
{
    std::lock_guard lock(mutex_);
    imageShow_ = picture;
}

kv::Picture PlayShowView::imageShow() const
{
    std::lock_guard lock(mutex_);
    return imageShow_;
}

void PlayShowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const kv::Picture picture = imageShow();
    if (picture.isNull())
        return;
    // An endless picture (a plain colour) is shown over the view's own size.
    const QRectF extent = picture.isInfinite() ? QRectF(0, 0, width(), height()) : picture.extent();
    // Frames are rendered at the output size; anything far larger is not a frame to show.
    if (extent.isEmpty() || extent.width() * extent.height() > 8192.0 * 8192.0)
        return;
    const kv::PixelRect pixels{int(std::floor(extent.x())), int(std::floor(extent.y())),
                               int(std::ceil(extent.width())), int(std::ceil(extent.height()))};
    const QImage frame = kv::qimageFromPicture(picture, pixels);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), frame);
}
