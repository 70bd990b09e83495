/*
 * Runs an editing session on the selected photo, slide or title. Starting takes the selection's
 * record from its track, keeps it as the open item, opens the editors for it and archives its
 * settings as a fingerprint. While the session runs, the editors call back here to swap templates
 * or refresh each other, and changes go on to the window. Ending closes the editors first,
 * compares the settings with the fingerprint while the records are still held, and only then lets
 * go of them.
 */
#include "shell/MainWndItemEditorsController.h"

#include "editor/PhotoTemplateView.h"
#include "inspector/QuartzPreviewController.h"
#include "inspector/TransitionDurationBroadcast.h"
#include "platform/foundation/KeyedArchive.h"
#include "shell/MainWndEditorTracks.h"
#include "timeline/model/FilterItem.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

namespace {

// Template kinds as the engine numbers them.
constexpr int kSlideshowTemplate = 0;
constexpr int kMotionTemplate = 1;
constexpr int kTransitionTemplate = 3;
constexpr int kTextTemplate = 4;

// A missing record is stored as an empty string rather than skipped. Each record keeps its place
// in the list, so gaining or losing one also changes the fingerprint.
template <class T>
void appendRecord(QVariantList &list, const std::shared_ptr<T> &record)
{
    list << (record ? kv::objectVariant(record) : QVariant(QString()));
}

} // namespace

// Window and tracks are kept as references, so both must outlive this object.
MainWndItemEditorsController::MainWndItemEditorsController(MainWndController &window, EditorTracks &tracks)
    : window_(window), tracks_(tracks)
{
    QWidget *pane = window.vMediaBrowserBackView();
    vCtrlItemEditViewController_ = new ItemEditViewController(pane);
    vCtrlItemEditViewController_->setGeometry(pane->rect());
    vCtrlItemEditViewController_->setODelegate(this);
    vCtrlItemEditViewController_->setVCtrlQuartzPreviewController(window.vCtrlQuartzPreviewController());

    // Both editors fill the play area, covering the preview while they are shown.
    QWidget *playArea = window.vPlayAreaBackView();
    vCtrlMotionCropViewController_ = std::make_unique<MotionCropViewController>(playArea);
    vCtrlMotionCropViewController_->setODelegate(this);
    vCtrlTextEditViewController_ = std::make_unique<TextEditViewController>(playArea);
    vCtrlTextEditViewController_->setODelegate(this);

    // Each ends once, so all start hidden.
    vCtrlItemEditViewController_->endEditting();
    vCtrlMotionCropViewController_->endEditting();
    vCtrlTextEditViewController_->endEditting();
}

MainWndItemEditorsController::~MainWndItemEditorsController()
{
    // The editor was created with the window's pane as its parent, so the pane may already have
    // deleted it. The QPointer is null in that case, which avoids a second delete.
    if (vCtrlItemEditViewController_) {
        vCtrlItemEditViewController_->setODelegate(nullptr);
        delete vCtrlItemEditViewController_.data();
    }
    // These two editors are destroyed after this body, when the record pointers and the
    // fingerprint, declared later in the class, are already gone. Clearing the delegate keeps a
    // late callback from reaching them.
    vCtrlMotionCropViewController_->setODelegate(nullptr);
    vCtrlTextEditViewController_->setODelegate(nullptr);
}

// --- starting and ending ----------------------------------------------------------------------

bool MainWndItemEditorsController::startEditing(int kind)
{
    // Kinds 0 to 2 come from the photo track: 0 is a template slot, 1 a photo in a template,
    // edited for motion, and 2 a photo edited for crop. Kind 3 is a title. Another value opens
    // nothing.
    if (kind >= 0 && kind <= 2)
        startPhoto(kind);
    else if (kind == 3)
        startText();
    // Taken after the editors have started, so whatever starting them does to the records does not
    // count as an edit.
    startFingerprint_ = settingsFingerprint();
    // Tells whether something is open, not whether this call opened it: it is also true when an
    // earlier item was still open and the new one was refused.
    return oCurrentPhotoLineItem_ || oCurrentSlideLineItem_ || oCurrentTextLineItem_;
}

void MainWndItemEditorsController::startPhoto(int kind)
{
    PhotoLineViewController &photo = tracks_.photo->controller();
    if (kind == 0) {
        auto slot = photo.getChoosePhotoTemplateSlideData();
        // An open item is not replaced; endEditing has to run before another of the same sort can
        // start.
        if (!slot || oCurrentSlideLineItem_)
            return;
        oCurrentSlideLineItem_ = slot;
        vCtrlItemEditViewController_->startEdittingSlideLineItem(slot);
        return;
    }
    auto item = kind == 1 ? photo.getChoosePhotoTemplatePhotoData() : photo.getChoosePhotoItemViewData();
    if (!item || oCurrentPhotoLineItem_)
        return;
    // Set before the editors start, so a callback arriving during the start already finds the open
    // item.
    oCurrentPhotoLineItem_ = item;
    if (kind == 1) {
        vCtrlItemEditViewController_->startEdittingPhotoLineItem(item);
        vCtrlMotionCropViewController_->startEdittingMotionOn(item);
    } else {
        vCtrlItemEditViewController_->startEdittingSlideshowPhoto(item);
        vCtrlMotionCropViewController_->startEdittingCropOn(item);
    }
}

void MainWndItemEditorsController::startText()
{
    TextLineViewController &text = tracks_.text->controller();
    auto item = text.chooseTextItemData();
    if (!item || oCurrentTextLineItem_)
        return;
    oCurrentTextLineItem_ = item;
    vCtrlItemEditViewController_->startEdittingTextLineItem(item);
    updateTitleFit(item);
    vCtrlTextEditViewController_->startEdittingTextLineItem(item);
    // The backdrop is a still taken at the middle of the title's time, not at the play-head, where
    // the title might not be showing.
    vCtrlTextEditViewController_->updateBackgroundImage(
        window_.playControl().getImageForTime(text.getChooseTextItemMiddleTime()));
}

// Without a template library, or a renderer for this item, the fit set earlier stays in place.
// Called when a title opens and again when its template is swapped.
void MainWndItemEditorsController::updateTitleFit(const std::shared_ptr<TextLineItem> &item)
{
    // The label is laid out the way the title's own template fits its text.
    if (const auto &library = window_.vCtrlQuartzPreviewController()->oRenderController())
        if (auto renderer = library->textRenderWithInformation(item->textRenderInfoDic()))
            vCtrlTextEditViewController_->setTitleFit(renderer->titleFit());
}

void MainWndItemEditorsController::endEditing()
{
    // Noted before anything closes, as a call with nothing open must not report a change.
    const bool wasOpen = oCurrentPhotoLineItem_ || oCurrentSlideLineItem_ || oCurrentTextLineItem_;
    vCtrlItemEditViewController_->endEditting();
    vCtrlMotionCropViewController_->endEditting();
    vCtrlTextEditViewController_->endEditting();
    // Compared after the editors have ended, because panels may commit values as they close, and
    // before the records are released, because the fingerprint is built from them. A title whose
    // record was altered gives different bytes, so changed is true.
    const bool changed = wasOpen && settingsFingerprint() != startFingerprint_;
    oCurrentPhotoLineItem_.reset();
    oCurrentSlideLineItem_.reset();
    oCurrentTextLineItem_.reset();
    startFingerprint_.clear();
    // Reported last, when the session is fully closed, so a window that calls back in finds no
    // open item.
    if (changed)
        window_.changeTheProject();
}

void MainWndItemEditorsController::displaySizeDidChange(const QSizeF &size)
{
    vCtrlItemEditViewController_->updateDisplaySize(size);
    vCtrlMotionCropViewController_->updateDisplaySize(size);
    vCtrlTextEditViewController_->updateDisplaySize(size);
}

// Turns the open item's settings into bytes, so two states can be compared with a plain inequality
// and without knowing the fields. A new kind of setting must be added here, or edits to it that no
// editor reports go unnoticed at the end.
QByteArray MainWndItemEditorsController::settingsFingerprint() const
{
    QVariantList records;
    if (const auto &item = oCurrentPhotoLineItem_) {
        appendRecord(records, item->oTransitionItem());
        appendRecord(records, item->oMotionStatusItem());
        appendRecord(records, item->oMotionItem());
        appendRecord(records, item->oImageCropItem());
        appendRecord(records, item->oMaskItem());
        // The filter and text records belong to the subclasses, so the item's real type decides
        // which of them is included.
        if (auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(item))
            appendRecord(records, image->oFilterItem());
        if (auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>(item))
            appendRecord(records, video->oFilterItem());
        if (auto card = std::dynamic_pointer_cast<PhotoLineItemText>(item))
            appendRecord(records, card->oTextItem());
    }
    if (const auto &slot = oCurrentSlideLineItem_) {
        appendRecord(records, slot->oSlideshowItem());
        appendRecord(records, slot->oTransitionItem());
        appendRecord(records, slot->oSlideshowBGItem());
    }
    if (oCurrentTextLineItem_)
        appendRecord(records, oCurrentTextLineItem_);
    return records.isEmpty() ? QByteArray() : kv::KeyedArchiver::archivedDataWithRootObject(records);
}

void MainWndItemEditorsController::projectDidChange(bool relayout)
{
    // Setting the zoom to the rate it already has leaves the scale alone but lays the photo track
    // out again.
    if (relayout)
        window_.changeSlideZoomValue(float(g_TimeLineRate.get()));
    window_.changeTheProject();
}

// Gives nothing when there is no library yet or the name is empty. Callers treat that as a reason
// to leave the item and its editors untouched.
std::optional<TemplateDicInfo> MainWndItemEditorsController::templateNamed(int type, const QString &name) const
{
    const auto &library = window_.vCtrlQuartzPreviewController()->oRenderController();
    if (!library || name.isEmpty())
        return std::nullopt;
    return library->informationOfQuartzTypeQuartzName(type, name);
}

// --- item editor host -------------------------------------------------------------------------

void MainWndItemEditorsController::updatePhotoMotionName(const QString &name)
{
    const auto info = templateNamed(kMotionTemplate, name);
    // A copy of the shared pointer, so the record stays alive and the same even if a callback
    // changes the open item.
    const auto item = oCurrentPhotoLineItem_;
    if (!info || !item || !item->canAcceptInfoDic(*info))
        return;
    // The order is end, update, start. A panel may commit its values when it ends, and those
    // belong to the old template; ending it after the update would write them over the new one.
    vCtrlItemEditViewController_->endEdittingPhotoMotion();
    vCtrlMotionCropViewController_->endEditting();
    item->updateTheInfoDic(*info);
    vCtrlItemEditViewController_->startEdittingPhotoMotion(item);
    vCtrlMotionCropViewController_->startEdittingMotionOn(item);
    // Comes after the restart, so that it acts on the motion editor as opened on the new template.
    vCtrlMotionCropViewController_->becomeStandardMotion();
    projectDidChange(true);
}

void MainWndItemEditorsController::updateTextMotionName(const QString &name)
{
    // Works only on text cards. Their motions are built by the card itself, so no template is
    // looked up in the library.
    const auto card = std::dynamic_pointer_cast<PhotoLineItemText>(oCurrentPhotoLineItem_);
    if (!card)
        return;
    vCtrlItemEditViewController_->endEdittingTextMotion();
    vCtrlMotionCropViewController_->endEditting();
    // A name other than these two leaves the card's motion as it was, but the editors are still
    // restarted and a change is still reported.
    if (name == QLatin1String("UpToDown"))
        card->makeMotionUpToDown();
    else if (name == QLatin1String("DownToUp"))
        card->makeMotionDownToUp();
    vCtrlItemEditViewController_->startEdittingTextMotion(card);
    vCtrlMotionCropViewController_->startEdittingMotionOn(card);
    vCtrlMotionCropViewController_->becomeStandardMotion();
    projectDidChange(true);
}

void MainWndItemEditorsController::updateTransitionName(const QString &name)
{
    const auto info = templateNamed(kTransitionTemplate, name);
    if (!info)
        return;
    // Photo and slot are handled separately and either may refuse the template. The flag gives one
    // report after both, and none if neither took it.
    bool changed = false;
    if (const auto item = oCurrentPhotoLineItem_; item && item->canAcceptInfoDic(*info)) {
        vCtrlItemEditViewController_->endEdittingTransition();
        item->updateTheInfoDic(*info);
        vCtrlItemEditViewController_->startEdittingPhotoLineItemTransition(item);
        changed = true;
    }
    if (const auto slot = oCurrentSlideLineItem_; slot && slot->canAcceptInfoDic(*info)) {
        vCtrlItemEditViewController_->endEdittingTransition();
        slot->updateTheInfoDic(*info);
        vCtrlItemEditViewController_->startEdittingSlideLineItemTransition(slot);
        changed = true;
    }
    if (changed)
        projectDidChange(true);
}

void MainWndItemEditorsController::updateSlideshowName(const QString &name)
{
    const auto slot = oCurrentSlideLineItem_;
    // The library is asked only when a slot is open. This also makes slot non-null wherever info
    // is set, so the next test can use it without a check.
    const auto info = slot ? templateNamed(kSlideshowTemplate, name) : std::nullopt;
    if (!info || !slot->canAcceptInfoDic(*info))
        return;
    vCtrlItemEditViewController_->endEdittingSlideshow();
    slot->updateTheInfoDic(*info);
    vCtrlItemEditViewController_->startEdittingSlideshow(slot);
    projectDidChange(true);
}

void MainWndItemEditorsController::updateTemplateName(const QString &name)
{
    const auto item = oCurrentTextLineItem_;
    const auto info = item ? templateNamed(kTextTemplate, name) : std::nullopt;
    if (!info || !item->canAcceptInfoDic(*info))
        return;
    vCtrlItemEditViewController_->endEdittingTemplate();
    item->updateTheInfoDic(*info);
    vCtrlItemEditViewController_->startEdittingTemplate(item);
    // Another template may fit its text differently, so the label's layout is worked out again
    // from the updated record.
    updateTitleFit(item);
    // No relayout, since a title's template does not touch the photo track.
    projectDidChange(false);
}

void MainWndItemEditorsController::filterDidChange()
{
    const auto item = oCurrentPhotoLineItem_;
    if (!item)
        return;
    // The motion and crop editor shows one of two contents, and the refresh must match the one on
    // display. Outside motion editing only images and videos are refreshed. The change is reported
    // in both cases.
    if (vCtrlMotionCropViewController_->enumEditFunctionType() != MotionCropViewController::EditMotion) {
        const QString kind = item->className();
        if (kind == QLatin1String("PhotoLineItemImage") || kind == QLatin1String("PhotoLineItemVideo"))
            vCtrlMotionCropViewController_->updateCropContentOf(item);
    } else {
        vCtrlMotionCropViewController_->updateMotionContentOf(item);
    }
    projectDidChange(false);
}

void MainWndItemEditorsController::updatePhotoTextItem()
{
    // Only a text card has text to redraw in the motion editor, but the change is reported
    // whatever is open.
    if (oCurrentPhotoLineItem_ && oCurrentPhotoLineItem_->isTextCard())
        vCtrlMotionCropViewController_->updateMotionContentOf(oCurrentPhotoLineItem_);
    projectDidChange(false);
}

void MainWndItemEditorsController::updateNormalTextItem()
{
    // Unlike updatePhotoTextItem, this reports nothing when no title is open.
    if (!oCurrentTextLineItem_)
        return;
    vCtrlTextEditViewController_->updateTextContent();
    projectDidChange(false);
}

void MainWndItemEditorsController::itemEditViewControllerWillEndEditting()
{
    // The editor can also be ended with nothing open, as the constructor does once, and then there
    // is nothing to update.
    if (!oCurrentPhotoLineItem_ && !oCurrentSlideLineItem_ && !oCurrentTextLineItem_)
        return;
    const auto &library = window_.vCtrlQuartzPreviewController()->oRenderController();
    // The transition's settings may have changed during the session, so the thumbnail is rendered
    // anew from the record while it is still held.
    if (library && oCurrentPhotoLineItem_)
        oCurrentPhotoLineItem_->updateTransitionThumbnail(
            library->thumbnailWithInformation(oCurrentPhotoLineItem_->transitionRenderInfoDic()));
    if (library && oCurrentSlideLineItem_)
        oCurrentSlideLineItem_->updateTransitionThumbnail(
            library->thumbnailWithInformation(oCurrentSlideLineItem_->transitionRenderInfoDic()));
    // Laying the photo track out reports a project change, so only an edit asks for it.
    if (settingsFingerprint() != startFingerprint_)
        window_.changeSlideZoomValue(float(g_TimeLineRate.get()));
}

void MainWndItemEditorsController::transitionDurationApplyToAll(double seconds)
{
    ProjectSlots project;
    // Goes through every slot of the photo track, not just the open item. A single-photo slot
    // gives its photo and another slot its slide; empty ones are skipped. With one filled photo
    // slot, one empty photo slot and one slide, the lists hold one photo and one slide.
    for (PhotoTemplateView *slot : tracks_.photo->controller().slots()) {
        if (slot->isSinglePhotoTemplate_()) {
            if (auto item = slot->photoPlayData())
                project.photoItems << item;
        } else if (slot->slideLineItem()) {
            project.slideItems << slot->slideLineItem();
        }
    }
    // Relayout is needed because transition durations affect the track's layout. A result of zero
    // leaves the project unmarked.
    if (applyTransitionDurationToAll(project, seconds) > 0)
        projectDidChange(true);
}

// --- motion and crop editor, title placement editor ---------------------------------------------

void MainWndItemEditorsController::didChangeToCustomStatus()
{
    // The counterpart of becomeStandardMotion: here the motion editor reports the switch to
    // custom, and the item editor is brought into line.
    vCtrlItemEditViewController_->becomeCustomMotion();
}

void MainWndItemEditorsController::previewMotionInMotionCrop()
{
    vCtrlItemEditViewController_->previewMotionInMotionCrop();
}

void MainWndItemEditorsController::doneInMotionCrop()
{
    window_.editItem();
}

void MainWndItemEditorsController::textEditViewDidChangeFrame()
{
    // Reported at once without a relayout, since moving a title does not alter the photo track.
    window_.changeTheProject();
}
