/*
 * Turns the photo track's slots into plain records that a keyed archiver can store, and builds
 * widgets from those records again. On saving, the slot's of() copies its state and calls the
 * photo's of() for each child, then the encodeWithCoder methods write the result under fixed keys.
 * On loading, initWithCoder refills the records and the slot's makeView() creates the photo views
 * and hands them to the new slot. The model records are shared with the live views, not cloned,
 * and take the current project path from g_ProjectPath both before encoding and after decoding.
 */
#include "editor/PhotoTrackArchive.h"

#include "editor/PhotoItemView.h"
#include "editor/PhotoTemplateView.h"
#include "editor/TransitionViewItem.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"


namespace {

// The archive classes are stored under the views' names.
[[maybe_unused]] const bool registeredByViewNames = [] {
    // Runs during static initialization, for its side effect only. Each name must equal the
    // className() of the same archive class.
    kv::registerCodingClass<PhotoItemViewArchive>(QStringLiteral("PhotoItemView"));
    kv::registerCodingClass<TransitionViewItemArchive>(QStringLiteral("TransitionViewItem"));
    kv::registerCodingClass<PhotoTemplateViewArchive>(QStringLiteral("PhotoTemplateView"));
    return true;
}();

} // namespace

// --- photo item view ------------------------------------------------------------------------

void PhotoItemViewArchive::encodeWithCoder(kv::KeyedArchiver &coder)
{
    // The record's encoder places its media files into the folder being saved.
    if (record)
        record->setStrProjectPath(g_ProjectPath.get());
    // These keys must stay equal to those read in initWithCoder, or stored projects lose the
    // value.
    coder.encodeRect(frame, QStringLiteral("Frame"));
    coder.encodeObject(record, QStringLiteral("PhotoLineItemData"));
    coder.encodeInt(showImageCount, QStringLiteral("ShowImageCount"));
    coder.encodeDouble(videoLength, QStringLiteral("VideoLength"));
    coder.encodeBool(isSinglePhoto, QStringLiteral("IsSinglePhoto"));
    coder.encodeBool(isVideoItem, QStringLiteral("IsVideoItem"));
}

bool PhotoItemViewArchive::initWithCoder(kv::KeyedUnarchiver &coder)
{
    frame = coder.decodeRect(QStringLiteral("Frame"));
    // May come back null; the slot's makeView() then leaves this photo out.
    record = coder.decodeObjectOfClass<PhotoLineItem>(QStringLiteral("PhotoLineItemData"));
    if (record)
        record->updateProjectPathAfterIniting(g_ProjectPath.get());
    showImageCount = coder.decodeInt(QStringLiteral("ShowImageCount"));
    videoLength = coder.decodeDouble(QStringLiteral("VideoLength"));
    isSinglePhoto = coder.decodeBool(QStringLiteral("IsSinglePhoto"));
    isVideoItem = coder.decodeBool(QStringLiteral("IsVideoItem"));
    return true;
}

std::shared_ptr<PhotoItemViewArchive> PhotoItemViewArchive::of(const PhotoItemView &view)
{
    auto archive = std::make_shared<PhotoItemViewArchive>();
    archive->frame = QRectF(view.geometry());
    // The archive holds the record the view hands out, so the project path set while encoding
    // lands on that record too.
    archive->record = view.photoLineItem();
    archive->showImageCount = view.showImageCount();
    archive->videoLength = view.videoLength();
    archive->isSinglePhoto = view.isSinglePhoto_();
    archive->isVideoItem = view.isVideoItem();
    return archive;
}

PhotoItemView *PhotoItemViewArchive::makeView() const
{
    // Created without a parent, so the caller owns it until a parent takes it.
    auto *view = new PhotoItemView();
    // A frame with no width or height is not valid, and the view then keeps its default geometry.
    if (frame.isValid())
        view->setGeometry(frame.toRect());
    // The count is clamped while still 64 bits wide, so narrowing to int cannot wrap: 5000000000
    // becomes 100000 and -3 becomes 0.
    view->restore(record, int(std::clamp<qint64>(showImageCount, 0, 100000)), float(videoLength), isSinglePhoto,
                  isVideoItem);
    return view;
}

// --- transition box -------------------------------------------------------------------------

void TransitionViewItemArchive::encodeWithCoder(kv::KeyedArchiver &coder)
{
    coder.encodeRect(frame, QStringLiteral("Frame"));
    coder.encodeBool(hidden, QStringLiteral("Hidden"));
}

bool TransitionViewItemArchive::initWithCoder(kv::KeyedUnarchiver &coder)
{
    frame = coder.decodeRect(QStringLiteral("Frame"));
    hidden = coder.decodeBool(QStringLiteral("Hidden"));
    return true;
}

// --- slot -----------------------------------------------------------------------------------

void PhotoTemplateViewArchive::encodeWithCoder(kv::KeyedArchiver &coder)
{
    // The background gets its path first because encoding the slide below comes too late to change
    // it.
    if (slide)
        if (auto background = slide->oSlideshowBGItem())
            background->setStrProjectPath(g_ProjectPath.get());
    coder.encodeRect(frame, QStringLiteral("Frame"));
    coder.encodeObject(slide, QStringLiteral("SlideLineData"));
    coder.encodeObject(transition, QStringLiteral("TransitionItem"));
    // Keeps playing order, which is the only record of each photo's position; a slot without
    // photos writes an empty list.
    QVariantList list;
    for (const auto &photo : photos)
        list.append(kv::objectVariant(photo));
    coder.encodeObject(QVariant(list), QStringLiteral("AllPhotosData"));
    coder.encodeBool(isSinglePhotoTemplate, QStringLiteral("IsSinglePhotoTemplate"));
    coder.encodeBool(slideOnlyOnePhoto, QStringLiteral("SlideOnlyOnePhoto"));
}

bool PhotoTemplateViewArchive::initWithCoder(kv::KeyedUnarchiver &coder)
{
    frame = coder.decodeRect(QStringLiteral("Frame"));
    slide = coder.decodeObjectOfClass<SlideLineItem>(QStringLiteral("SlideLineData"));
    if (slide)
        slide->updateProjectPathAfterIniting(g_ProjectPath.get());
    transition = coder.decodeObjectOfClass<TransitionViewItemArchive>(QStringLiteral("TransitionItem"));
    // Entries that do not decode as a photo are dropped. Photos are appended, so this expects a
    // newly made archive object.
    for (const QVariant &entry : coder.decodeArray(QStringLiteral("AllPhotosData")))
        if (auto photo = kv::objectFromVariant<PhotoItemViewArchive>(entry))
            photos.append(photo);
    isSinglePhotoTemplate = coder.decodeBool(QStringLiteral("IsSinglePhotoTemplate"));
    slideOnlyOnePhoto = coder.decodeBool(QStringLiteral("SlideOnlyOnePhoto"));
    return true;
}

std::shared_ptr<PhotoTemplateViewArchive> PhotoTemplateViewArchive::of(PhotoTemplateView &slot)
{
    auto archive = std::make_shared<PhotoTemplateViewArchive>();
    archive->frame = QRectF(slot.geometry());
    archive->slide = slot.slideLineItem();
    // Without a box the transition stays null, and makeView() then leaves the new slot's box as it
    // is.
    if (TransitionViewItem *box = slot.transitionViewItem()) {
        archive->transition = std::make_shared<TransitionViewItemArchive>();
        archive->transition->frame = QRectF(box->geometry());
        // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be
        // false when just a parent is not shown.
        archive->transition->hidden = box->isHidden();
    }
    for (PhotoItemView *view : slot.aryPhotoItems())
        archive->photos.append(PhotoItemViewArchive::of(*view));
    archive->isSinglePhotoTemplate = slot.isSinglePhotoTemplate_();
    archive->slideOnlyOnePhoto = slot.slideOnlyOnePhoto_();
    return archive;
}

PhotoTemplateView *PhotoTemplateViewArchive::makeView() const
{
    auto *slot = new PhotoTemplateView();
    if (frame.isValid())
        slot->setGeometry(frame.toRect());
    QList<PhotoItemView *> views;
    // Of three photos whose second has no record, two views are made, and the third photo moves up
    // to index 1.
    for (const auto &photo : photos)
        if (photo->record)
            views.append(photo->makeView());
    // A slot stored without a slideshow record gets a new one, so restore() is not passed a null
    // slide.
    slot->restore(slide ? slide : SlideLineItem::create(), views, isSinglePhotoTemplate, slideOnlyOnePhoto);
    // Done after restore(), so the stored frame and hidden state have the last word over whatever
    // restore() does to the box.
    if (TransitionViewItem *box = slot->transitionViewItem(); box && transition) {
        if (transition->frame.isValid())
            box->setGeometry(transition->frame.toRect());
        box->setHidden(transition->hidden);
    }
    // A single photo's transition thumbnail is made again from its transition.
    if (isSinglePhotoTemplate && !views.isEmpty())
        if (auto library = g_renderController.get(); library && views.first()->photoLineItem()) {
            // Just the first view matters in a single-photo slot. With no render controller the
            // thumbnail is not remade here.
            const auto record = views.first()->photoLineItem();
            record->updateTransitionThumbnail(library->thumbnailWithInformation(record->transitionRenderInfoDic()));
        }
    return slot;
}
