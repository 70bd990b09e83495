#include "dvdmake/DVDMenuItem.h"

#include "platform/foundation/GeometryStrings.h"

#include <QPainter>

#include <cmath>

QStringList DVDMenuItem::allCoderKeys()
{
    return {QStringLiteral("frameObject"),   QStringLiteral("jump"),           QStringLiteral("type"),
            QStringLiteral("disabled"),      QStringLiteral("frameResource"), QStringLiteral("buttonResource"),
            QStringLiteral("textSource")};
}

QString DVDMenuItem::frameObject() const { return kv::stringFromRect(frame_); }

void DVDMenuItem::setFrameObject(const QString &text) { frame_ = kv::rectFromString(text).value_or(QRectF()); }

bool DVDMenuItem::hasJump() const { return jumpTitle_ || !jumpMenu_.expired(); }

void DVDMenuItem::setJump(const std::shared_ptr<DVDTitleSource> &title)
{
    jumpMenu_.reset();
    jumpTitle_ = title;
}

void DVDMenuItem::setJump(const std::shared_ptr<DVDMenu> &menu)
{
    jumpTitle_.reset();
    jumpMenu_ = menu;
}

void DVDMenuItem::clearJump()
{
    jumpTitle_.reset();
    jumpMenu_.reset();
}

void DVDMenuItem::setTextSource(const std::shared_ptr<DVDMenuTextResource> &source)
{
    textSource_ = source;
    if (textSource_)
        textSource_->setMenuItem(this);
}

bool DVDMenuItem::isValid() const
{
    return !disabled_ && (type_ == DVDMenuItemTypeText || hasJump());
}

QImage DVDMenuItem::imageAtTime(int64_t time) const
{
    if (!isValid() && time != kDVDMenuPreviewTime)
        return {};
    switch (type_) {
    case DVDMenuItemTypeButton:
        return buttonResource_ ? buttonResource_->image() : QImage();
    case DVDMenuItemTypeText:
    case DVDMenuItemTypeTextTitle:
        return textSource_ ? textSource_->textSourceImage() : QImage();
    case DVDMenuItemTypeTitleFrame:
        return titleFrameImage(time);
    default:
        return {};
    }
}

QImage DVDMenuItem::titleFrameImage(int64_t time) const
{
    // The item's picture is as large as its frame, one pixel per point.
    const int w = int(std::ceil(std::max(0.0, frame_.width())));
    const int h = int(std::ceil(std::max(0.0, frame_.height())));
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return {};
    const QRectF all(0, 0, w, h);
    const auto title = jumpTitle_;
    const bool useVideoFrame = title && title->useVideoFrame();

    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (time == kDVDMenuPreviewTime) {
        if (frameResource_)
            painter.drawImage(all, frameResource_->frameImage());
        painter.end();
        return picture;
    }

    painter.save();
    const QRectF inset = all.adjusted(5, 5, -5, -5);
    if (useVideoFrame && inset.isValid())
        painter.fillRect(inset, Qt::black);
    painter.setClipRect(inset.isValid() ? inset : QRectF());
    if (title)
        title->fillImageAtTime(time, &painter);
    painter.restore();

    if (useVideoFrame && frameResource_) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(all, frameResource_->maskImage());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(all, frameResource_->frameImage());
    }
    painter.end();
    return picture;
}

std::shared_ptr<DVDMenuItem> DVDMenuItem::copy() const
{
    auto item = std::make_shared<DVDMenuItem>();
    item->frame_ = frame_;
    item->jumpTitle_ = jumpTitle_;
    item->jumpMenu_ = jumpMenu_;
    item->type_ = type_;
    item->disabled_ = disabled_;
    item->frameResource_ = frameResource_;
    item->buttonResource_ = buttonResource_;
    if (textSource_)
        item->setTextSource(textSource_->copy());
    return item;
}
