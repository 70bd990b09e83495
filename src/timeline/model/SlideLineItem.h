// The record of a multi-photo slideshow slot: its pictures in play order (kept by the slot
// view), the slideshow template and timing, the transition into the slot and the background.
// Shared like the picture records: std::shared_ptr, every accessor whole under the lock; the
// picture list is handed out as a copy.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/SlideshowBGItem.h"
#include "timeline/model/SlideshowItem.h"
#include "timeline/model/TemplateDicInfo.h"
#include "timeline/model/TransitionItem.h"

#include <QImage>
#include <QList>

#include <memory>
#include <mutex>

class SlideLineItem : public kv::Coding
{
public:
    SlideLineItem(); // init: observes "TransitionDurationApplyToAll", default sub-records
    ~SlideLineItem() override;
    SlideLineItem(const SlideLineItem &) = delete;
    SlideLineItem &operator=(const SlideLineItem &) = delete;
    static std::shared_ptr<SlideLineItem> create() { return std::make_shared<SlideLineItem>(); }

    QString className() const override { return QStringLiteral("SlideLineItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    void updateProjectPathAfterIniting(const QString &folder);
    bool canAcceptInfoDic(const TemplateDicInfo &info) const;
    void updateTheInfoDic(const TemplateDicInfo &info);
    bool canAcceptPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item) const;
    QString slideshowName() const;
    void updateTransitionThumbnail(const QImage &image);
    bool isTransitionUsed() const;
    void useTransitionOrNot(bool used);
    RenderInfoDic transitionRenderInfoDic() const;
    double renderDuration() const;
    double transitionDuration() const;
    double slideshowDuration() const;
    double slideshowMetaDuration() const;
    // Per-photo over standard duration; 1 when the standard duration is not usable.
    double slideshowMetaRatio() const;
    double slideshowFirstRatio() const;
    double slideshowLastRatio() const;
    double slideshowVideoStartRatio() const;
    void transitionDurationApplyToAll(const kv::Notification &notification);
    static QImage thumbnailsOfImage(const QImage &image);

    KV_RECORD_PROPERTY(QImage, imgTransitionThumb, setImgTransitionThumb, imgTransitionThumb_)
    std::shared_ptr<SlideshowItem> oSlideshowItem() const;
    void setOSlideshowItem(const std::shared_ptr<SlideshowItem> &item);
    std::shared_ptr<TransitionItem> oTransitionItem() const;
    void setOTransitionItem(const std::shared_ptr<TransitionItem> &item);
    std::shared_ptr<SlideshowBGItem> oSlideshowBGItem() const;
    void setOSlideshowBGItem(const std::shared_ptr<SlideshowBGItem> &item);
    // The pictures in play order (a copy); the slot view replaces the whole list.
    QList<std::shared_ptr<PhotoLineItem>> mtAryPhotoLineItems() const;
    void setMtAryPhotoLineItems(const QList<std::shared_ptr<PhotoLineItem>> &items);

private:
    mutable std::mutex m_;
    QImage imgTransitionThumb_;
    std::shared_ptr<SlideshowItem> oSlideshowItem_;
    std::shared_ptr<TransitionItem> oTransitionItem_;
    std::shared_ptr<SlideshowBGItem> oSlideshowBGItem_;
    QList<std::shared_ptr<PhotoLineItem>> mtAryPhotoLineItems_;
};
