/*
 * Hosts the property panels and decides which of them are live for the item being edited. A start
 * method loads the item's records into its panels and then calls displayWithType, which stores the
 * type, sets visibility and stacks the panels. That stored type drives the rest: panelsOfType
 * turns it into the list used for stacking and for committing in endEditting. Stacking happens at
 * once or through an animation group held in oViewsAnimations_, and the headers stay disabled
 * while that group runs. Panel reports arrive through the delegate interface and go on to the
 * host's own delegate.
 */
#include "inspector/ItemEditViewController.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/PaneWheel.h"
#include "inspector/FilterViewController.h"
#include "inspector/MaskViewController.h"
#include "inspector/PhotoMotionViewController.h"
#include "inspector/SlideshowBGViewController.h"
#include "inspector/SlideshowViewController.h"
#include "inspector/TemplateViewController.h"
#include "inspector/TextMotionViewController.h"
#include "inspector/TextPanel.h"
#include "inspector/TransitionViewController.h"
#include "platform/ui/UiGeometry.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/TextLineItem.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// Gives null for a null item and for kinds without a filter, such as a text slide; callers rely on
// that to tell them apart.
std::shared_ptr<FilterItem> filterOf(const std::shared_ptr<PhotoLineItem> &item)
{
    if (auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(item))
        return image->oFilterItem();
    if (auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>(item))
        return video->oFilterItem();
    return nullptr;
}

} // namespace

// The inspector: a scroll view over the content view that holds the ten panels.
void ItemEditViewController::buildView()
{
    // Qt holds back the resize event of a widget that is not shown yet, so resizeEvent first runs
    // when scroll_ already exists.
    resize(kWidth, 600);
    QPalette palette;
    palette.setColor(QPalette::Window, kv::ui::grey(0.12));
    setPalette(palette);
    setAutoFillBackground(true);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size is set by flushDisplayFrameWithAnimation, so the scroll area must not
    // resize it.
    scroll_->setWidgetResizable(false);
    scroll_->setPalette(palette);
    content_ = new QWidget;
    content_->setPalette(palette);
    content_->setAutoFillBackground(true);
    content_->resize(PropertyPanel::kPanelWidth, 0);
    // The scroll area takes ownership of the content widget here.
    scroll_->setWidget(content_);
    scroll_->setGeometry(rect());
}

ItemEditViewController::ItemEditViewController(QWidget *parent)
    : QWidget(parent), motion_(std::make_unique<PhotoMotionViewController>()),
      transition_(std::make_unique<TransitionViewController>()), filter_(std::make_unique<FilterViewController>()),
      mask_(std::make_unique<MaskViewController>()), slideshow_(std::make_unique<SlideshowViewController>()),
      background_(std::make_unique<SlideshowBGViewController>()),
      photoText_(std::make_unique<PhotoTextViewController>()),
      textMotion_(std::make_unique<TextMotionViewController>()),
      normalText_(std::make_unique<NormalTextViewController>()), template_(std::make_unique<TemplateViewController>())
{
    buildView();
    motion_->setODelegate(this);
    transition_->setODelegate(this);
    filter_->setODelegate(this);
    slideshow_->setODelegate(this);
    photoText_->setODelegate(this);
    textMotion_->setODelegate(this);
    normalText_->setODelegate(this);
    template_->setODelegate(this);
    // Reparenting hides a widget in Qt, so the panels stay invisible until displayWithType shows
    // those of a type.
    for (PropertyPanel *panel : allPanels()) {
        panel->view()->setParent(content_);
        panel->vTopTitleView()->setODelegate(this);
    }
    // These two calls are handed only content_, so they have to follow the loop that puts the
    // panels' views into it.
    kv::ui::nameControlsByLabels(content_); // each field and slider by the label beside it
    kv::ui::takeWheelOnlyWhenFocused(content_); // the wheel scrolls the pane over its controls
    displayWithType(EditType_None);
}

ItemEditViewController::~ItemEditViewController()
{
    // Stopped before the members go, because the animation moves views that belong to the panels.
    if (oViewsAnimations_)
        oViewsAnimations_->stop();
}

// Feeds the steps that concern the whole set: parenting, header delegate, library, visibility and
// header enabling. A panel left out here would miss them all. The order has no effect on the
// stacking.
std::vector<PropertyPanel *> ItemEditViewController::allPanels() const
{
    return {motion_.get(),    transition_.get(), filter_.get(),     mask_.get(),       slideshow_.get(),
            background_.get(), photoText_.get(),  textMotion_.get(), normalText_.get(), template_.get()};
}

// The order given here is the order on screen, top first. The lists must also match what the start
// methods load: a panel that is started but not listed for its type would be neither shown nor
// ended by endEditting.
std::vector<PropertyPanel *> ItemEditViewController::panelsOfType(int type) const
{
    switch (type) {
    case EditType_Photo:
    case EditType_Video: return {motion_.get(), transition_.get(), filter_.get(), mask_.get()};
    case EditType_TextPhoto: return {photoText_.get(), textMotion_.get(), transition_.get(), mask_.get()};
    case EditType_Slideshow: return {slideshow_.get(), transition_.get(), background_.get()};
    case EditType_SlideshowPhoto: return {filter_.get()};
    case EditType_Text: return {normalText_.get(), template_.get()};
    default: return {};
    }
}

std::vector<PropertyPanel *> ItemEditViewController::shownPanels() const
{
    return panelsOfType(enumEditType_);
}

void ItemEditViewController::setVCtrlQuartzPreviewController(QuartzPreviewController *browser)
{
    for (PropertyPanel *panel : allPanels())
        panel->setOQuartzPreviewController(browser);
}

void ItemEditViewController::setTemplateLibrary(std::shared_ptr<const RenderController> library)
{
    for (PropertyPanel *panel : allPanels())
        panel->setTemplateLibrary(library);
}

// --- starting and ending ------------------------------------------------------------------------

void ItemEditViewController::startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    show();
    const QString kind = item->className();
    if (kind == QLatin1String("PhotoLineItemImage") || kind == QLatin1String("PhotoLineItemVideo")) {
        motion_->startEdittingPhotoLineItem(item);
        transition_->startEdittingTransitionItem(item->oTransitionItem());
        // The filter is passed through filterOf because the base item is not asked for one; the
        // panel accepts null.
        filter_->startEdittingFilterItem(filterOf(item));
        mask_->startEdittingMaskItem(item->oMaskItem());
        // Comes after the panels are loaded, so that the stacking reads their header heights with
        // the new item in place.
        displayWithType(kind == QLatin1String("PhotoLineItemImage") ? EditType_Photo : EditType_Video);
    } else if (auto text = std::dynamic_pointer_cast<PhotoLineItemText>(item)) {
        photoText_->startEdittingTextItem(text->oTextItem());
        textMotion_->startEdittingPhotoLineItem(item);
        transition_->startEdittingTransitionItem(item->oTransitionItem());
        mask_->startEdittingMaskItem(item->oMaskItem());
        displayWithType(EditType_TextPhoto);
    }
}

void ItemEditViewController::startEdittingSlideLineItem(const std::shared_ptr<SlideLineItem> &slot)
{
    if (!slot)
        return;
    show();
    slideshow_->startEdittingSlideshowItem(slot->oSlideshowItem());
    transition_->startEdittingTransitionItem(slot->oTransitionItem());
    background_->startEdittingSlideshowBGItem(slot->oSlideshowBGItem());
    displayWithType(EditType_Slideshow);
}

void ItemEditViewController::startEdittingSlideshowPhoto(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    show();
    // Looked up before a panel is touched, so an item without a filter leaves the filter panel as
    // it was.
    const std::shared_ptr<FilterItem> filter = filterOf(item);
    if (!filter) {
        // A text slide inside a slot: nothing of it is edited here, and the panels of the
        // previous item must not show again without their records.
        displayWithType(EditType_None);
        return;
    }
    filter_->startEdittingFilterItem(filter);
    displayWithType(EditType_SlideshowPhoto);
}

void ItemEditViewController::startEdittingTextLineItem(const std::shared_ptr<TextLineItem> &item)
{
    if (!item)
        return;
    show();
    normalText_->startEdittingTextItem(item->oTextItem());
    template_->startEdittingTemplateItem(item->oTemplateItem());
    displayWithType(EditType_Text);
}

void ItemEditViewController::endEditting()
{
    // The panels commit first, so the delegate already finds the final values in the records when
    // it is told. The type is kept, so the layout is still that of the ended item.
    for (PropertyPanel *panel : panelsOfType(enumEditType_))
        panel->endEditting();
    if (oDelegate_)
        oDelegate_->itemEditViewControllerWillEndEditting();
    hide();
}

// First of the pairs that restart a single panel without touching type or stacking. The order is
// end, change the record, start: ending commits the panel's old values, so a change made before it
// could be overwritten.
void ItemEditViewController::startEdittingPhotoMotion(const std::shared_ptr<PhotoLineItem> &item)
{
    motion_->startEdittingPhotoLineItem(item);
}

void ItemEditViewController::endEdittingPhotoMotion()
{
    motion_->endEditting();
}

void ItemEditViewController::startEdittingTextMotion(const std::shared_ptr<PhotoLineItem> &item)
{
    textMotion_->startEdittingPhotoLineItem(item);
}

void ItemEditViewController::endEdittingTextMotion()
{
    textMotion_->endEditting();
}

void ItemEditViewController::startEdittingPhotoLineItemTransition(const std::shared_ptr<PhotoLineItem> &item)
{
    if (item)
        transition_->startEdittingTransitionItem(item->oTransitionItem());
}

void ItemEditViewController::startEdittingSlideLineItemTransition(const std::shared_ptr<SlideLineItem> &slot)
{
    if (slot)
        transition_->startEdittingTransitionItem(slot->oTransitionItem());
}

// Closes the transition panel for photo items and slideshow slots alike, since both load the same
// panel.
void ItemEditViewController::endEdittingTransition()
{
    transition_->endEditting();
}

void ItemEditViewController::startEdittingSlideshow(const std::shared_ptr<SlideLineItem> &slot)
{
    if (slot)
        slideshow_->startEdittingSlideshowItem(slot->oSlideshowItem());
}

void ItemEditViewController::endEdittingSlideshow()
{
    slideshow_->endEditting();
}

void ItemEditViewController::startEdittingTemplate(const std::shared_ptr<TextLineItem> &item)
{
    if (item)
        template_->startEdittingTemplateItem(item->oTemplateItem());
}

void ItemEditViewController::endEdittingTemplate()
{
    template_->endEditting();
}

// The stored type picks between the two motion panels; for types that show neither, the call does
// nothing.
void ItemEditViewController::becomeCustomMotion()
{
    if (enumEditType_ == EditType_Photo || enumEditType_ == EditType_Video)
        motion_->becomeCustomMotion();
    else if (enumEditType_ == EditType_TextPhoto)
        textMotion_->becomeCustomMotion();
}

void ItemEditViewController::previewMotionInMotionCrop()
{
    if (enumEditType_ == EditType_Photo || enumEditType_ == EditType_Video)
        motion_->previewMotionInMotionCrop();
    else if (enumEditType_ == EditType_TextPhoto)
        textMotion_->previewMotionInMotionCrop();
}

// Goes to the mask panel whether or not it is shown at the moment.
void ItemEditViewController::updateDisplaySize(const QSizeF &size)
{
    mask_->updateDisplaySize(size);
}

// --- stacking -----------------------------------------------------------------------------------

void ItemEditViewController::displayWithType(int type)
{
    // Stored first, because the stacking below reads the type from this member and not from an
    // argument.
    enumEditType_ = type;
    const std::vector<PropertyPanel *> shown = panelsOfType(type);
    for (PropertyPanel *panel : allPanels())
        panel->view()->setVisible(std::find(shown.begin(), shown.end(), panel) != shown.end());
    flushDisplayFrameWithAnimation(false);
}

void ItemEditViewController::enableHeaders(bool enable)
{
    for (PropertyPanel *panel : allPanels())
        panel->vTopTitleView()->setBEnable(enable);
}

// Places the panels of the current type below one another, each as high as its header reports.
// With animate false the frames are set directly; with true each view glides from its present
// geometry to its new one. Content height and offsets are computed the same way in both cases.
void ItemEditViewController::flushDisplayFrameWithAnimation(bool animate)
{
    if (animate) {
        // A click on a header during the move would ask for another stacking, so the headers stay
        // off until animationDidEnd.
        enableHeaders(false);
    } else if (oViewsAnimations_) {
        // A re-stack at once (the inspector was resized) ends a running animation where it
        // would have ended, so the two never move the panels against each other.
        oViewsAnimations_->stop();
        oViewsAnimations_->deleteLater();
        // Qt does not emit finished for an animation stopped midway, so the clean-up is called by
        // hand; without it the headers would stay disabled.
        animationDidEnd();
    }
    const std::vector<PropertyPanel *> panels = panelsOfType(enumEditType_);
    qint64 total = 0;
    for (PropertyPanel *panel : panels)
        total += panel->vTopTitleView()->currentBackViewHeight();
    const int visibleHeight = scroll_->viewport()->height();
    // The content fills at least the viewport: panels of 100 and 150 in a viewport of 600 give a
    // content height of 600, with the panels at 0 and 100. At a total of 900 it becomes 900 and
    // scrolls.
    if (visibleHeight > total)
        total = visibleHeight;
    content_->resize(PropertyPanel::kPanelWidth, int(total));

    // Top-down: in the content's y-up space panel i stands at H - o - h; in Qt's at o.
    auto *group = animate ? new QParallelAnimationGroup(this) : nullptr;
    qint64 offset = 0;
    for (PropertyPanel *panel : panels) {
        const qint64 h = panel->vTopTitleView()->currentBackViewHeight();
        QWidget *view = panel->view();
        const QRect frame(0, int(offset), view->width(), int(h));
        if (group) {
            auto *move = new QPropertyAnimation(view, "geometry", group);
            move->setDuration(kAnimationMilliseconds);
            // Starts from where the view stands now, so a move that replaces a running one
            // continues without a jump.
            move->setStartValue(view->geometry());
            move->setEndValue(frame);
            group->addAnimation(move);
        } else {
            view->setGeometry(frame);
        }
        offset += h;
    }
    if (!group)
        return;
    // The older group would otherwise keep driving the same geometries against the new one. The
    // headers are not re-enabled here, as the new group still needs them off.
    if (oViewsAnimations_) {
        oViewsAnimations_->stop();
        oViewsAnimations_->deleteLater();
    }
    // Stored before start(), so that the finished handler recognises its group even if it ends at
    // once.
    oViewsAnimations_ = group;
    QObject::connect(group, &QAbstractAnimation::finished, this, [this, group] {
        // Only the current group may clear the pointer and enable the headers; a superseded one
        // just deletes itself.
        if (oViewsAnimations_ == group)
            animationDidEnd();
        group->deleteLater();
    });
    group->start();
}

void ItemEditViewController::animationDidEnd()
{
    // Cleared by hand because the group is only deleted later, and isAnimating must turn false
    // now.
    oViewsAnimations_ = nullptr;
    enableHeaders(true);
}

void ItemEditViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Has to precede the re-stack, which reads the viewport height to size the content.
    scroll_->setGeometry(rect());
    flushDisplayFrameWithAnimation(false);
}

// --- forwarding ---------------------------------------------------------------------------------

void ItemEditViewController::updatePhotoMotionName(const QString &name)
{
    // As in the other forwarders below, a report is dropped while no delegate is set.
    if (oDelegate_)
        oDelegate_->updatePhotoMotionName(name);
}

void ItemEditViewController::updateTransitionName(const QString &name)
{
    if (oDelegate_)
        oDelegate_->updateTransitionName(name);
}

void ItemEditViewController::updateTextMotionName(const QString &name)
{
    if (oDelegate_)
        oDelegate_->updateTextMotionName(name);
}

void ItemEditViewController::updateSlideshowName(const QString &name)
{
    if (oDelegate_)
        oDelegate_->updateSlideshowName(name);
}

void ItemEditViewController::updateTemplateName(const QString &name)
{
    if (oDelegate_)
        oDelegate_->updateTemplateName(name);
}

void ItemEditViewController::filterDidChange()
{
    if (oDelegate_)
        oDelegate_->filterDidChange();
}

void ItemEditViewController::updatePhotoTextItem()
{
    if (oDelegate_)
        oDelegate_->updatePhotoTextItem();
}

void ItemEditViewController::updateNormalTextItem()
{
    if (oDelegate_)
        oDelegate_->updateNormalTextItem();
}

void ItemEditViewController::transitionDurationApplyToAll(double seconds)
{
    if (oDelegate_)
        oDelegate_->transitionDurationApplyToAll(seconds);
}
