// How the photo track is stored in a project: the slots under "AllPhotoTemplateItems", each
// with its photo item views, its slideshow record and its transition box. The views are
// widgets and live on the main thread, so the archive holds plain records of them, written
// under the views' class names and keys, and the controller makes views from them on restore.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/SlideLineItem.h"

#include <QRectF>

class PhotoItemView;
class PhotoTemplateView;
class TransitionViewItem;

// A photo item view: "PhotoLineItemData", "ShowImageCount", "VideoLength", "IsSinglePhoto",
// "IsVideoItem" and its frame.
class PhotoItemViewArchive : public kv::Coding
{
public:
    QString className() const override { return QStringLiteral("PhotoItemView"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;
    static std::shared_ptr<PhotoItemViewArchive> of(const PhotoItemView &view);
    // A new view from the record (main thread).
    PhotoItemView *makeView() const;

    QRectF frame;
    std::shared_ptr<PhotoLineItem> record;
    qint64 showImageCount = 0;
    double videoLength = 0;
    bool isSinglePhoto = false;
    bool isVideoItem = false;
};

// A transition box: its frame and whether it is hidden.
class TransitionViewItemArchive : public kv::Coding
{
public:
    QString className() const override { return QStringLiteral("TransitionViewItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    QRectF frame;
    bool hidden = true;
};

// A slot: "SlideLineData", "TransitionItem", "AllPhotosData", "IsSinglePhotoTemplate",
// "SlideOnlyOnePhoto" and its frame.
class PhotoTemplateViewArchive : public kv::Coding
{
public:
    QString className() const override { return QStringLiteral("PhotoTemplateView"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;
    static std::shared_ptr<PhotoTemplateViewArchive> of(PhotoTemplateView &slot);
    // A new slot with its item views (main thread); its delegate is not set.
    PhotoTemplateView *makeView() const;

    QRectF frame;
    std::shared_ptr<SlideLineItem> slide;
    std::shared_ptr<TransitionViewItemArchive> transition;
    QList<std::shared_ptr<PhotoItemViewArchive>> photos;
    bool isSinglePhotoTemplate = false;
    bool slideOnlyOnePhoto = false;
};
