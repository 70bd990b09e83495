/*
 * Implements what still images, clips and text cards share: settings records, template handling,
 * durations, thumbnails and archiving, with empty answers for the operations each kind replaces. A
 * template enters through updateTheInfoDic, which spreads its values over the settings records;
 * renderers later read them back through the duration and render info methods. For a save,
 * prepareToSave comes first, then the records are archived, and the saving notification finally
 * moves the paths of records that belong to that save. The record's mutex guards its own fields,
 * including the pointers to the settings records, but not the values inside those records.
 */
#include "timeline/model/PhotoLineItem.h"

#include "platform/picture/RasterBoundary.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/ProjectMediaFiles.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

KV_REGISTER_CODING_CLASS(PhotoLineItem);

std::atomic<qint64> PhotoLineItem::Static_Image_Save_Index{0};
std::atomic<qint64> PhotoLineItem::Static_Video_Save_Index{0};
// Starts at 0 while a new record's own mark starts at -1, so a record that was never placed or
// restored does not follow a save.
std::atomic<qint64> PhotoLineItem::s_saveGeneration{0};

namespace {
// Stored project keys: they have to stay as they are, including the differing prefix of the crop
// key, or existing projects lose the matching settings.
const QString kType = QStringLiteral("BPI_PhotoLineType");
const QString kTransition = QStringLiteral("BPI_TransitionItem");
const QString kMotionStatus = QStringLiteral("BPI_MotionStatusItem");
const QString kMotion = QStringLiteral("BPI_MotionItem");
const QString kCrop = QStringLiteral("IPI_ImageCropItem");
const QString kMask = QStringLiteral("BPI_MaskItem");
// The same three type names are matched against incoming templates and written into the render
// info, so both directions depend on them.
const QString kMotionType = QStringLiteral("QuartzType_Motion");
const QString kSubtitleType = QStringLiteral("QuartzType_Subtitle");
const QString kTransitionType = QStringLiteral("QuartzType_Transition");
} // namespace

// All five settings records exist from construction on. Together with the setters, which replace
// null by a default record, and initWithCoder, which keeps the default for a missing one, this
// lets the methods below use the pointers without a null check.
PhotoLineItem::PhotoLineItem()
    : oTransitionItem_(TransitionItem::create()),
      oMotionStatusItem_(MotionStatusItem::create()),
      oMotionItem_(MotionItem::create()),
      oImageCropItem_(ImageCropItem::create()),
      oMaskItem_(MaskItem::create())
{
    // The callbacks hold a bare this pointer, so the registration must not outlive the record; the
    // destructor removes it.
    auto &center = kv::NotificationCenter::defaultCenter();
    center.addObserver(this, kSavingProjectNotification, nullptr,
                       [this](const kv::Notification &n) { updateProjectPathAfterSaving(n); });
    center.addObserver(this, kTransitionDurationApplyToAllNotification, nullptr,
                       [this](const kv::Notification &n) { transitionDurationApplyToAll(n); });
}

PhotoLineItem::~PhotoLineItem()
{
    kv::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- class operations ---------------------------------------------------------------------

std::shared_ptr<PhotoLineItem> PhotoLineItem::itemWithSourceImagePath(const QString &sourcePath, const QString &smallPath)
{
    // The factories build the derived kind. That matters beyond the overrides, because isTextCard
    // decides by className and not by enumPhotoLineType.
    return PhotoLineItemImage::itemWithSourceImagePath(sourcePath, smallPath);
}

std::shared_ptr<PhotoLineItem> PhotoLineItem::itemWithVideoPath(const QString &path)
{
    return PhotoLineItemVideo::itemWithVideoPath(path);
}

std::shared_ptr<PhotoLineItem> PhotoLineItem::itemWithText(const QString &text)
{
    return PhotoLineItemText::itemWithText(text);
}

void PhotoLineItem::prepareToSave()
{
    // Must run before the records are archived. Raising the generation makes every earlier mark
    // stale: a record marked in generation 3 stops following once the counter is 4, until it is
    // marked again.
    Static_Image_Save_Index = 0;
    Static_Video_Save_Index = 0;
    ++s_saveGeneration;
}

void PhotoLineItem::failPlacing(kv::KeyedArchiver &coder, const QString &what, const QString &error)
{
    // The same text goes to the log and into the coder, whose failed state then carries the
    // reason.
    const QString message = project_media::copyErrorMessage(what, error);
    qWarning().noquote() << message;
    coder.failWithError(message);
}

// --- archiving ----------------------------------------------------------------------------

void PhotoLineItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    std::shared_ptr<TransitionItem> transition;
    std::shared_ptr<MotionStatusItem> status;
    std::shared_ptr<MotionItem> motion;
    std::shared_ptr<ImageCropItem> crop;
    std::shared_ptr<MaskItem> mask;
    qint32 type;
    {
        // The lock is held just long enough to copy the type and the pointers. The archive is
        // written after it is released, so accessors on other threads do not wait for the
        // encoding, and the shared pointers keep the records alive even if a setter replaces one
        // meanwhile.
        std::lock_guard<std::mutex> lock(m_);
        type = enumPhotoLineType_;
        transition = oTransitionItem_;
        status = oMotionStatusItem_;
        motion = oMotionItem_;
        crop = oImageCropItem_;
        mask = oMaskItem_;
    }
    coder.encodeInt(type, kType);
    coder.encodeObject(transition, kTransition);
    coder.encodeObject(status, kMotionStatus);
    coder.encodeObject(motion, kMotion);
    coder.encodeObject(crop, kCrop);
    coder.encodeObject(mask, kMask);
}

bool PhotoLineItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    // Everything is decoded into locals first, so a failed archive returns false with this record
    // unchanged.
    const qint64 type = coder.decodeInt(kType);
    auto transition = coder.decodeObjectOfClass<TransitionItem>(kTransition);
    auto status = coder.decodeObjectOfClass<MotionStatusItem>(kMotionStatus);
    auto motion = coder.decodeObjectOfClass<MotionItem>(kMotion);
    auto crop = coder.decodeObjectOfClass<ImageCropItem>(kCrop);
    auto mask = coder.decodeObjectOfClass<MaskItem>(kMask);
    if (coder.failed())
        return false;
    std::lock_guard<std::mutex> lock(m_);
    enumPhotoLineType_ = qint32(type);
    // A settings record missing from the archive keeps its defaults, so no query meets a
    // missing record.
    if (transition)
        oTransitionItem_ = transition;
    if (status)
        oMotionStatusItem_ = status;
    if (motion)
        oMotionItem_ = motion;
    if (crop)
        oImageCropItem_ = crop;
    if (mask)
        oMaskItem_ = mask;
    // A restored record counts as placed in the current generation, so it follows path changes
    // until the next prepareToSave asks for a new mark.
    markRestored();
    return true;
}

// --- replaced by the kinds ----------------------------------------------------------------

void PhotoLineItem::updateProjectPathAfterIniting(const QString &) {}

// Motions and transitions suit every kind, subtitle templates just text cards. A template without
// a type reads as an empty string and is refused.
bool PhotoLineItem::canAcceptInfoDic(const TemplateDicInfo &info) const
{
    const QString type = info.value(TemplateKeys::QuartzType).toString();
    if (type == kMotionType)
        return true;
    if (type == kSubtitleType)
        return isTextCard();
    if (type == kTransitionType)
        return true;
    return false;
}

void PhotoLineItem::updateTheInfoDic(const TemplateDicInfo &info)
{
    const QString type = info.value(TemplateKeys::QuartzType).toString();
    // A subtitle template carries its values like a motion and takes the same path. The text card
    // condition is not tested again here, so callers need canAcceptInfoDic first; an unknown type
    // changes nothing.
    if (type == kMotionType || type == kSubtitleType)
        updateMotionInfoDic(info);
    else if (type == kTransitionType)
        updateTransitionInfoDic(info);
}

// From here on, the base answers for kinds that do not override a call: no action, a null picture
// or image, an empty size, or length 0. Callers therefore have to cope with null results.
void PhotoLineItem::fixDuration() {}
kv::Picture PhotoLineItem::smallFilterCIImageWith(qint32) { return kv::Picture(); }
kv::Picture PhotoLineItem::sourceMotionCIImageAtTime(double) { return kv::Picture(); }
kv::Picture PhotoLineItem::smallMotionCIImageAtTime(double) { return kv::Picture(); }
QSizeF PhotoLineItem::sourceMotionImageSize() { return QSizeF(); }
PictureFileRead PhotoLineItem::motionPictureRead(bool, double) { return PictureFileRead(); }
kv::Picture PhotoLineItem::motionPictureFromRead(const kv::Picture &) { return kv::Picture(); }

kv::Picture PhotoLineItem::reducedSourceMotionCIImageAtTime(double time, double)
{
    // Ignoring the scale is allowed, since reduced decoding is an option and not a duty: a kind
    // without it delivers the full picture over the same extent.
    return sourceMotionCIImageAtTime(time);
}

kv::Picture PhotoLineItem::sourceSlideshowCIImageAtTime(double) { return kv::Picture(); }
kv::Picture PhotoLineItem::smallSlideshowCIImageAtTime(double) { return kv::Picture(); }
double PhotoLineItem::videoLength() const { return 0; }
QImage PhotoLineItem::sourceImageAtTime(double) { return QImage(); }
QImage PhotoLineItem::smallImageAtTime(double) { return QImage(); }

// --- shared operations --------------------------------------------------------------------

void PhotoLineItem::updateTransitionThumbnail(const QImage &image)
{
    setImgTransitionThumb(thumbnailsOfImage(image));
}

double PhotoLineItem::renderDuration() const
{
    // An unused transition adds nothing: with a 5 s motion and a 1 s transition the result is 6 s
    // when the transition is used and 5 s when it is not.
    return transitionDuration() + motionDuration();
}

double PhotoLineItem::motionDuration() const
{
    return oMotionItem()->dDuration();
}

double PhotoLineItem::transitionDuration() const
{
    // The flag and the duration come from one snapshot, so a change on another thread cannot pair
    // an old flag with a new duration.
    const TransitionValues v = oTransitionItem()->snapshot();
    return v.bBeUsed ? v.dDuration : 0.0;
}

bool PhotoLineItem::isTransitionUsed() const
{
    return oTransitionItem()->bBeUsed();
}

void PhotoLineItem::useTransitionOrNot(bool used)
{
    oTransitionItem()->setBBeUsed(used);
}

RenderInfoDic PhotoLineItem::motionRenderInfoDic() const
{
    // A text card announces its motion under the subtitle type, the counterpart of
    // updateTheInfoDic accepting both types as motions.
    return makeRenderInfoDic(isTextCard() ? kSubtitleType : kMotionType, oMotionItem()->strMotionName());
}

RenderInfoDic PhotoLineItem::transitionRenderInfoDic() const
{
    return makeRenderInfoDic(kTransitionType, oTransitionItem()->strTransitionName());
}

bool PhotoLineItem::isCustomMotion() const
{
    // The template name alone decides; enumMotionType is not consulted.
    return oMotionItem()->strMotionName() == QStringLiteral("Custom.qtz");
}

bool PhotoLineItem::isMasked() const
{
    return oMaskItem()->isMasked();
}

bool PhotoLineItem::isCropFree() const
{
    return oImageCropItem()->bIsFreeCroped();
}

void PhotoLineItem::setCropFreeOrNot(bool free)
{
    oImageCropItem()->setBIsFreeCroped(free);
}

bool PhotoLineItem::isEqualMotionWith(const QString &name) const
{
    return oMotionItem()->strMotionName() == name;
}

bool PhotoLineItem::isEqualTransitionWith(const QString &name) const
{
    return oTransitionItem()->strTransitionName() == name;
}

void PhotoLineItem::updateProjectPathAfterSaving(const kv::Notification &notification)
{
    // A notification without a folder leaves the paths alone, and so does a record not marked for
    // the current save. The call that follows is virtual, so each kind rebuilds its own paths; the
    // base version does nothing.
    const QString folder = notification.userInfo.value(kNewProjectPathKey).toString();
    if (folder.isEmpty() || !followsSave())
        return;
    updateProjectPathAfterIniting(folder);
}

void PhotoLineItem::transitionDurationApplyToAll(const kv::Notification &notification)
{
    // Zero is a valid duration; a missing or negative one leaves the old value. Whether the
    // transition is used does not change, so an unused one just remembers the new length.
    const auto seconds = record_support::numberForKey(notification.userInfo, kTransitionDurationKey);
    if (!seconds || *seconds < 0) {
        qWarning() << "TransitionDurationApplyToAll: no usable duration";
        return;
    }
    oTransitionItem()->setDDuration(*seconds);
}

void PhotoLineItem::updateMotionInfoDic(const TemplateDicInfo &info)
{
    // Fetched once, so all the timing changes reach the same record even if the setter swaps it in
    // between.
    const std::shared_ptr<MotionItem> motion = oMotionItem();
    motion->setStrMotionName(info.value(TemplateKeys::QuartzName).toString());
    // A template without a usable best duration keeps the picture's current duration.
    const auto best = record_support::numberForKey(info, TemplateKeys::BestDuration);
    if (best && *best >= record_support::kMinimumDuration)
        motion->setDDuration(*best);
    else
        qWarning() << "Motion template" << info.value(TemplateKeys::QuartzName).toString()
                   << "has no usable BestDuration; the duration stays" << motion->dDuration();
    // Has to follow the new duration, because the stop time is taken from it and the edited values
    // are copied from the result. With a best duration of 8 s the movement stops at 8 s, with
    // fades of 1 s each.
    motion->standardize();
    // Called after standardize, so a kind that overrides it sees the finished timing and has the
    // last word on it.
    fixDuration();

    // A missing dictionary turns into an empty map at each level, so a template without arguments
    // resets both framings to {0, 0, 1} rather than keeping those of the previous template.
    const QVariantMap arguments = info.value(TemplateKeys::DefaultArguments).toMap();
    oMotionStatusItem()->updateWithStartInfo(arguments.value(TemplateKeys::FromInfo).toMap(),
                                             arguments.value(TemplateKeys::ToInfo).toMap());
    // No mask information means the whole frame; a missing side keeps the whole-frame value.
    const QVariantMap maskInfo = arguments.value(TemplateKeys::MaskInfo).toMap();
    // Starting from the whole frame, a template that gives just Width = 0.5 yields x 0, y 0, width
    // 0.5, height 1.
    MaskValues mask;
    mask.dX = record_support::numberOr(maskInfo, TemplateKeys::X, 0);
    mask.dY = record_support::numberOr(maskInfo, TemplateKeys::Y, 0);
    mask.dWidth = record_support::numberOr(maskInfo, TemplateKeys::Width, 1);
    mask.dHeight = record_support::numberOr(maskInfo, TemplateKeys::Height, 1);
    oMaskItem()->setValues(mask);
}

void PhotoLineItem::updateTransitionInfoDic(const TemplateDicInfo &info)
{
    const std::shared_ptr<TransitionItem> transition = oTransitionItem();
    transition->setStrTransitionName(info.value(TemplateKeys::QuartzName).toString());
    const auto best = record_support::numberForKey(info, TemplateKeys::BestDuration);
    // Unlike a motion, a transition may last 0 s, so the lower limit here is 0 and not
    // kMinimumDuration.
    if (best && *best >= 0)
        transition->setDDuration(*best);
    else
        qWarning() << "Transition template" << info.value(TemplateKeys::QuartzName).toString()
                   << "has no usable BestDuration; the duration stays" << transition->dDuration();
    // Choosing a transition also switches it on, even when its duration was unusable and the old
    // one stays.
    transition->setBBeUsed(true);
}

QImage PhotoLineItem::NSImageFromCIImage(const kv::Picture &picture)
{
    // An infinite picture has no size an image could be allocated for, so it is turned away before
    // its extent is read.
    if (picture.isNull() || picture.isInfinite())
        return QImage();
    const QRectF extent = picture.extent();
    // Written as negated comparisons so that a NaN width or height is rejected too.
    if (!(extent.width() > 1) || !(extent.height() > 1))
        return QImage();
    return kv::qimageFromPicture(picture, kv::PixelRect::enclosing(extent));
}

QImage PhotoLineItem::thumbnailsOfImage(const QImage &image) const
{
    // A text card is fitted, since filling the box could cut off its text.
    return thumbnailDrawing(image, !isTextCard());
}

QImage PhotoLineItem::thumbnailDrawing(const QImage &image, bool fill)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return QImage();
    const double w0 = kThumbnailWidth, h0 = kThumbnailHeight;
    // Comparing the ratios tells which side limits the drawing. A 160 x 90 image has ratio 1.78
    // against the box's 1.14: filling keeps the height of 70 and widens to about 124.4, fitting
    // keeps the width of 80 and lowers the height to 45. Equal ratios keep 80 x 70 in both modes.
    const double r = double(image.width()) / double(image.height());
    const double box = w0 / h0;
    double w = w0, h = h0;
    if (fill) {
        if (r > box) { h = h0; w = h0 * r; }
        else if (r < box) { w = w0; h = w0 / r; }
    } else {
        if (r > box) { w = w0; h = w0 / r; }
        else if (r < box) { h = h0; w = h0 * r; }
    }
    QImage thumb(kThumbnailWidth, kThumbnailHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before drawing. The black stays
    // visible as bars beside a fitted picture and behind transparent parts.
    thumb.fill(Qt::black);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Centred; the rectangle is symmetric, so y-up and y-down placement agree.
    painter.drawImage(QRectF((w0 - w) / 2, (h0 - h) / 2, w, h), image);
    // Ends painting on the image before it is returned.
    painter.end();
    return thumb;
}

// --- properties ---------------------------------------------------------------------------

#define KV_RECORD_OBJECT(Type, getter, setter, field)                                              \
    std::shared_ptr<Type> PhotoLineItem::getter() const                                            \
    {                                                                                              \
        std::lock_guard<std::mutex> lock(m_);                                                      \
        return field;                                                                              \
    }                                                                                              \
    void PhotoLineItem::setter(const std::shared_ptr<Type> &item)                                  \
    {                                                                                              \
        std::lock_guard<std::mutex> lock(m_);                                                      \
        field = item ? item : Type::create();                                                      \
    }

// Each getter hands out a shared pointer copied under the lock, so a caller can go on using a
// record after a setter has replaced it, though it then no longer sees the item's current
// settings. Setting null installs a fresh default record.
KV_RECORD_OBJECT(TransitionItem, oTransitionItem, setOTransitionItem, oTransitionItem_)
KV_RECORD_OBJECT(MotionStatusItem, oMotionStatusItem, setOMotionStatusItem, oMotionStatusItem_)
KV_RECORD_OBJECT(MotionItem, oMotionItem, setOMotionItem, oMotionItem_)
KV_RECORD_OBJECT(ImageCropItem, oImageCropItem, setOImageCropItem, oImageCropItem_)
KV_RECORD_OBJECT(MaskItem, oMaskItem, setOMaskItem, oMaskItem_)
