/*
 * Keeps what one slideshow slot needs to play, and works out from it how long the slot lasts.
 * Template dictionaries and the apply-to-all notification change the slideshow and transition
 * sub-records, and the duration methods read them back together with the picture list. The mutex
 * guards only this record's own pointers, list and thumbnail: methods fetch a sub-record through
 * its getter, which releases the lock, and then work on it. Archiving covers the thumbnail and the
 * three sub-records but not the pictures, so after decoding, the list has to be set again before
 * the slideshow has a length.
 */
#include "timeline/model/SlideLineItem.h"

#include <QDebug>

KV_REGISTER_CODING_CLASS(SlideLineItem);

namespace {
// Archive keys, used for both writing and reading; with a changed key, archives already written
// would no longer yield that entry.
const QString kThumb = QStringLiteral("SLI_TransitionThumb");
const QString kSlideshow = QStringLiteral("SLI_SlideshowItem");
const QString kTransition = QStringLiteral("SLI_TransitionItem");
const QString kBackground = QStringLiteral("SLI_SlideshowBGItem");
// Values of the QuartzType entry that this record accepts; the transition one also labels the
// render info.
const QString kSlideshowType = QStringLiteral("QuartzType_Slideshow");
const QString kTransitionType = QStringLiteral("QuartzType_Transition");
} // namespace

SlideLineItem::SlideLineItem()
    : oSlideshowItem_(SlideshowItem::create()),
      oTransitionItem_(TransitionItem::create()),
      oSlideshowBGItem_(SlideshowBGItem::create())
{
    // The handler captures a bare `this`, so the destructor has to remove the observer.
    kv::NotificationCenter::defaultCenter().addObserver(
        this, kTransitionDurationApplyToAllNotification, nullptr,
        [this](const kv::Notification &n) { transitionDurationApplyToAll(n); });
}

SlideLineItem::~SlideLineItem()
{
    kv::NotificationCenter::defaultCenter().removeObserver(this);
}

void SlideLineItem::updateProjectPathAfterIniting(const QString &folder)
{
    oSlideshowBGItem()->updateProjectPathAfterIniting(folder);
}

bool SlideLineItem::canAcceptInfoDic(const TemplateDicInfo &info) const
{
    const QString type = info.value(TemplateKeys::QuartzType).toString();
    return type == kSlideshowType || type == kTransitionType;
}

void SlideLineItem::updateTheInfoDic(const TemplateDicInfo &info)
{
    const QString type = info.value(TemplateKeys::QuartzType).toString();
    if (type == kSlideshowType) {
        oSlideshowItem()->applyTemplate(info);
    } else if (type == kTransitionType) {
        // One pointer is held for the whole update, so the name, duration and flag reach the same
        // object even if the transition is replaced meanwhile.
        const std::shared_ptr<TransitionItem> transition = oTransitionItem();
        transition->setStrTransitionName(info.value(TemplateKeys::QuartzName).toString());
        // Zero is accepted. A missing, non-finite or negative value leaves the old duration, yet
        // the new name stays and the transition is still switched on.
        const auto best = record_support::numberForKey(info, TemplateKeys::BestDuration);
        if (best && *best >= 0)
            transition->setDDuration(*best);
        else
            qWarning() << "Transition template" << info.value(TemplateKeys::QuartzName).toString()
                       << "has no usable BestDuration; the duration stays" << transition->dDuration();
        transition->setBBeUsed(true);
    }
}

bool SlideLineItem::canAcceptPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item) const
{
    return item && !item->isTextCard();
}

QString SlideLineItem::slideshowName() const
{
    return oSlideshowItem()->strSlideshowName();
}

void SlideLineItem::updateTransitionThumbnail(const QImage &image)
{
    setImgTransitionThumb(thumbnailsOfImage(image));
}

bool SlideLineItem::isTransitionUsed() const
{
    return oTransitionItem()->bBeUsed();
}

void SlideLineItem::useTransitionOrNot(bool used)
{
    // Only the flag changes; the stored duration is kept and counts again once the transition is
    // switched back on.
    oTransitionItem()->setBBeUsed(used);
}

RenderInfoDic SlideLineItem::transitionRenderInfoDic() const
{
    return makeRenderInfoDic(kTransitionType, oTransitionItem()->strTransitionName());
}

double SlideLineItem::renderDuration() const
{
    return transitionDuration() + slideshowDuration();
}

double SlideLineItem::transitionDuration() const
{
    // A snapshot takes the flag and the duration together, so a change in between cannot mix old
    // and new values.
    const TransitionValues v = oTransitionItem()->snapshot();
    return v.bBeUsed ? v.dDuration : 0.0;
}

// Each picture gets the per-photo duration plus its own video length, with the first and last
// shares scaled by their ratios. With 4 s per photo, ratios 0.5 and 1.5 and three stills, the
// total is 2 + 4 + 6 = 12 s. A single picture counts as the first, so the last ratio is not
// applied; an empty list gives 0.
double SlideLineItem::slideshowDuration() const
{
    const SlideshowValues s = oSlideshowItem()->snapshot();
    const QList<std::shared_ptr<PhotoLineItem>> items = mtAryPhotoLineItems();
    const qsizetype n = items.size();
    double total = 0;
    for (qsizetype i = 0; i < n; ++i) {
        double share = s.dDuration;
        if (i == 0)
            share = s.dFirstRatio * s.dDuration;
        else if (i == n - 1)
            share = s.dLastRatio * s.dDuration;
        // A null entry still takes its share of time and merely adds no video length.
        total += share + (items[i] ? items[i]->videoLength() : 0.0);
    }
    return total;
}

double SlideLineItem::slideshowMetaDuration() const
{
    return oSlideshowItem()->dDuration();
}

double SlideLineItem::slideshowMetaRatio() const
{
    const SlideshowValues s = oSlideshowItem()->snapshot();
    // Written as a negated comparison so that NaN also ends up here. Otherwise 3 s per photo
    // against a standard of 2 s gives 1.5.
    if (!(s.dStandardDuration >= record_support::kMinimumDuration))
        return 1.0;
    return s.dDuration / s.dStandardDuration;
}

double SlideLineItem::slideshowFirstRatio() const
{
    return oSlideshowItem()->dFirstRatio();
}

double SlideLineItem::slideshowLastRatio() const
{
    return oSlideshowItem()->dLastRatio();
}

double SlideLineItem::slideshowVideoStartRatio() const
{
    return oSlideshowItem()->dVideoStartRatio();
}

void SlideLineItem::transitionDurationApplyToAll(const kv::Notification &notification)
{
    const auto seconds = record_support::numberForKey(notification.userInfo, kTransitionDurationKey);
    if (!seconds || *seconds < 0) {
        qWarning() << "TransitionDurationApplyToAll: no usable duration";
        return;
    }
    // Set even while the transition is switched off, so the new length applies if it is used
    // later.
    oTransitionItem()->setDDuration(*seconds);
}

QImage SlideLineItem::thumbnailsOfImage(const QImage &image)
{
    return PhotoLineItem::thumbnailDrawing(image, true);
}

// Setting null stores a fresh default object instead, which is why the other methods use the
// getters' results without a null check.
#define KV_SLIDE_OBJECT(Type, getter, setter, field)                                               \
    std::shared_ptr<Type> SlideLineItem::getter() const                                            \
    {                                                                                              \
        std::lock_guard<std::mutex> lock(m_);                                                      \
        return field;                                                                              \
    }                                                                                              \
    void SlideLineItem::setter(const std::shared_ptr<Type> &item)                                  \
    {                                                                                              \
        std::lock_guard<std::mutex> lock(m_);                                                      \
        field = item ? item : Type::create();                                                      \
    }

KV_SLIDE_OBJECT(SlideshowItem, oSlideshowItem, setOSlideshowItem, oSlideshowItem_)
KV_SLIDE_OBJECT(TransitionItem, oTransitionItem, setOTransitionItem, oTransitionItem_)
KV_SLIDE_OBJECT(SlideshowBGItem, oSlideshowBGItem, setOSlideshowBGItem, oSlideshowBGItem_)

QList<std::shared_ptr<PhotoLineItem>> SlideLineItem::mtAryPhotoLineItems() const
{
    std::lock_guard<std::mutex> lock(m_);
    // The copied list still points to the same picture records; only the list itself is
    // independent.
    return mtAryPhotoLineItems_;
}

void SlideLineItem::setMtAryPhotoLineItems(const QList<std::shared_ptr<PhotoLineItem>> &items)
{
    std::lock_guard<std::mutex> lock(m_);
    mtAryPhotoLineItems_ = items;
}

void SlideLineItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    QImage thumb;
    std::shared_ptr<SlideshowItem> slideshow;
    std::shared_ptr<TransitionItem> transition;
    std::shared_ptr<SlideshowBGItem> background;
    {
        // The pointers are copied out so that the lock is not held during encoding, where the
        // background may copy its picture file into the project folder.
        std::lock_guard<std::mutex> lock(m_);
        thumb = imgTransitionThumb_;
        slideshow = oSlideshowItem_;
        transition = oTransitionItem_;
        background = oSlideshowBGItem_;
    }
    coder.encodeObject(thumb.isNull() ? QVariant() : QVariant(thumb), kThumb);
    coder.encodeObject(slideshow, kSlideshow);
    coder.encodeObject(transition, kTransition);
    coder.encodeObject(background, kBackground);
}

bool SlideLineItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    // Everything is decoded into locals first, so a failed archive leaves this record unchanged.
    const QImage thumb = coder.decodeImage(kThumb);
    auto slideshow = coder.decodeObjectOfClass<SlideshowItem>(kSlideshow);
    auto transition = coder.decodeObjectOfClass<TransitionItem>(kTransition);
    auto background = coder.decodeObjectOfClass<SlideshowBGItem>(kBackground);
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    imgTransitionThumb_ = thumb;
    // A sub-record missing from the archive keeps its defaults.
    if (slideshow)
        oSlideshowItem_ = slideshow;
    if (transition)
        oTransitionItem_ = transition;
    if (background)
        oSlideshowBGItem_ = background;
    mtAryPhotoLineItems_.clear();
    return true;
}
