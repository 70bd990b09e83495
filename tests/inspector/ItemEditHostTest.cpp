// The item editor host: which panels each kind of item shows, how they stack and animate, what
// ending does, the restart pairs, apply-to-all over a project, and screenshots of the host.
#include "inspector/FilterViewController.h"
#include "inspector/ItemEditViewController.h"
#include "inspector/MaskViewController.h"
#include "inspector/PhotoMotionViewController.h"
#include "inspector/SlideshowBGViewController.h"
#include "inspector/SlideshowViewController.h"
#include "inspector/TemplateViewController.h"
#include "inspector/TextMotionViewController.h"
#include "inspector/TextPanel.h"
#include "inspector/TransitionDurationBroadcast.h"
#include "inspector/TransitionViewController.h"

#include "platform/ui/AlertService.h"
#include "timeline/model/FilterItem.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/render/RenderController.h"

#include "support/WidgetTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace {

// Follows the order of shownPanels(), so comparing the result with a list checks both which panels
// show and how they are ordered. A panel that is listed but hidden fails the test here, with its
// title in the message.
QStringList titlesOf(const ItemEditViewController &host)
{
    QStringList titles;
    for (PropertyPanel *panel : host.shownPanels()) {
        EXPECT_FALSE(panel->view()->isHidden()) << qPrintable(panel->vTopTitleView()->title());
        titles << panel->vTopTitleView()->title();
    }
    return titles;
}

// Counts from the widget tree instead of shownPanels(), so a panel left over from an earlier item
// is found even when the host no longer lists it. isHidden() is used because isVisible() would be
// false for everything in a host that was never shown.
int visiblePanelCount(const ItemEditViewController &host)
{
    int count = 0;
    // Direct children only: the controls nested inside the panels would otherwise be counted too.
    for (QWidget *child : host.vBackgroundView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        count += child->isHidden() ? 0 : 1;
    return count;
}

// The main window's part: a project of slots; apply-to-all sets them and marks the project.
struct MainWindow : ItemEditViewControllerDelegate {
    ProjectSlots project;
    bool projectEdited = false;
    int willEnd = 0;
    // Not owned. This and `current` must be set before a transition name arrives, since
    // updateTransitionName() uses both without a check.
    ItemEditViewController *host = nullptr;
    std::shared_ptr<PhotoLineItem> current;

    void transitionDurationApplyToAll(double seconds) override
    {
        // The function returns how many transitions it set, so a rejected length, which gives 0,
        // leaves the project unmarked.
        if (applyTransitionDurationToAll(project, seconds) > 0)
            projectEdited = true;
    }
    void itemEditViewControllerWillEndEditting() override { ++willEnd; }
    // Applies a chosen transition the way the main window does: end, change, start.
    void updateTransitionName(const QString &name) override
    {
        // The record changes between the end and the start, while the transition is not being
        // edited; the restart then begins from the new name.
        host->endEdittingTransition();
        current->oTransitionItem()->setStrTransitionName(name);
        // Choosing a transition also switches it on, even if the item had it turned off before.
        current->oTransitionItem()->setBBeUsed(true);
        host->startEdittingPhotoLineItemTransition(current);
    }
};

// Answers alerts for as long as it lives. The destructor sets the current service to null and does
// not restore an earlier one, so two of these must not be nested.
struct AcceptingAlerts : kv::AlertService {
    AcceptingAlerts() { kv::AlertService::setCurrent(this); }
    ~AcceptingAlerts() override { kv::AlertService::setCurrent(nullptr); }
    // Returns the default button at once without opening a dialog, which would block an unattended
    // test.
    int runModal(const kv::AlertRequest &, QWidget *) override { return kv::AlertDefaultReturn; }
};

std::shared_ptr<SlideLineItem> slotWith(QList<std::shared_ptr<PhotoLineItem>> photos)
{
    auto slot = SlideLineItem::create();
    slot->setMtAryPhotoLineItems(photos);
    return slot;
}

} // namespace

// One host goes through the kinds in turn, so a panel that is not hidden again when an item ends
// shows up in the next check. The host itself is never shown by the test with show().
TEST(ItemEditHost, EachKindShowsItsPanels)
{
    ItemEditViewController host;
    host.resize(ItemEditViewController::kWidth, 400);
    const auto photo = std::make_shared<PhotoLineItemImage>();
    const auto clip = std::make_shared<PhotoLineItemVideo>();
    const auto card = std::make_shared<PhotoLineItemText>();
    const auto slot = slotWith({photo});
    const auto title = std::make_shared<TextLineItem>();
    const QStringList pictures{"Motion:", "Transition:", "Filter:", "Mask:"};

    host.startEdittingPhotoLineItem(photo);
    EXPECT_EQ(host.enumEditType(), ItemEditViewController::EditType_Photo);
    EXPECT_EQ(titlesOf(host), pictures);
    host.endEditting();
    host.startEdittingPhotoLineItem(clip);
    EXPECT_EQ(host.enumEditType(), ItemEditViewController::EditType_Video);
    EXPECT_EQ(titlesOf(host), pictures);
    host.endEditting();
    host.startEdittingPhotoLineItem(card);
    EXPECT_EQ(titlesOf(host), (QStringList{"Text:", "Motion:", "Transition:", "Mask:"}));
    // The panel must edit the card's own text item, not a copy, or edits would not reach the
    // slide.
    EXPECT_EQ(host.photoTextPanel()->oCurrentTextItem(), card->oTextItem());
    host.endEditting();
    host.startEdittingSlideLineItem(slot);
    EXPECT_EQ(titlesOf(host), (QStringList{"Slideshow:", "Transition:", "Background:"}));
    host.endEditting();
    host.startEdittingSlideshowPhoto(photo);
    EXPECT_EQ(titlesOf(host), QStringList{"Filter:"});
    host.endEditting();
    host.startEdittingTextLineItem(title);
    EXPECT_EQ(titlesOf(host), (QStringList{"Text:", "Template:"}));
    // The title follows items with up to four panels; a count of 2 shows that none of theirs
    // stayed behind.
    EXPECT_EQ(visiblePanelCount(host), 2);
    host.endEditting();

    // A text slide inside a slot: the host shows, but no panel of the previous item.
    host.startEdittingSlideshowPhoto(card);
    EXPECT_FALSE(host.isHidden());
    EXPECT_EQ(host.enumEditType(), ItemEditViewController::EditType_None);
    EXPECT_EQ(visiblePanelCount(host), 0);
}

// The wheel over a slider of the scrolling pane scrolls the pane and leaves the value; only a
// slider the user has focused takes the wheel. The event is sent as the window system sends
// it (spontaneous), so Qt passes an event a control did not take on to its parents.
TEST(ItemEditHost, TheWheelScrollsThePaneOverItsControls)
{
    ItemEditViewController host;
    host.resize(ItemEditViewController::kWidth, 220); // shorter than a photo's four panels
    // The window has to be shown and active, because hasFocus() further down is true only in the
    // active window.
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    host.startEdittingPhotoLineItem(std::make_shared<PhotoLineItemImage>());
    QTest::qWait(500); // the stacking animation
    QScrollBar *pane = host.slvDisplayView()->verticalScrollBar();
    // Without a scroll range the check that the pane moves could not succeed, so the test stops
    // here.
    ASSERT_GT(pane->maximum(), 0);
    QSlider *slider = nullptr;
    // Takes the first slider that is visible; sliders in panels this item does not show are passed
    // over by isVisible().
    for (QWidget *w : host.vBackgroundView()->findChildren<QWidget *>())
        if (auto *s = qobject_cast<QSlider *>(w); s && s->isVisible() && !slider)
            slider = s;
    ASSERT_NE(slider, nullptr);
    const auto wheel = [&] {
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        // An angle of -120 is one notch of an ordinary wheel turned towards the user, which
        // scrolls down. The pixel delta is left null, as for a mouse without fine scrolling.
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(slider, &event); // sendEvent() would make it non-spontaneous again
    };

    // The middle of the range leaves room both ways, so an unchanged value cannot be explained by
    // the slider standing at a limit. Likewise the pane starts at the top, with room to scroll
    // down.
    slider->setValue((slider->minimum() + slider->maximum()) / 2);
    const int value = slider->value();
    pane->setValue(0);
    wheel();
    EXPECT_EQ(slider->value(), value) << "an unfocused slider keeps its value";
    EXPECT_GT(pane->value(), 0) << "the pane scrolls";
    // With Qt::WheelFocus the first notch would give the slider focus, and the following ones
    // would change its value.
    EXPECT_NE(slider->focusPolicy(), Qt::WheelFocus);

    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    const int scrolled = pane->value();
    wheel();
    EXPECT_NE(slider->value(), value) << "the focused slider takes the wheel";
    // An event the slider accepts is not passed on to its parents, so the pane must stay where the
    // first notch left it.
    EXPECT_EQ(pane->value(), scrolled);
}

TEST(ItemEditHost, StackingCollapsingAndTheAnimation)
{
    ItemEditViewController host;
    host.resize(ItemEditViewController::kWidth, 300);
    host.show();
    host.startEdittingPhotoLineItem(std::make_shared<PhotoLineItemImage>());
    // Motion, transition, filter and mask from top to bottom, 646 in all. The filter panel begins
    // below the first two, at 176 + 176 = 352.
    EXPECT_EQ(host.vBackgroundView()->height(), 176 + 176 + 144 + 150);
    EXPECT_EQ(host.filterPanel()->view()->y(), 352);

    TopTitleView *transitionHeader = host.transitionPanel()->vTopTitleView();
    QTest::mouseClick(transitionHeader, Qt::LeftButton);
    // A collapsed panel keeps its 20 high header. The filter panel moves up to 176 + 20 = 196 and
    // the mask panel to 196 + 144 = 340.
    EXPECT_EQ(host.vBackgroundView()->height(), 176 + 20 + 144 + 150);
    EXPECT_EQ(host.filterPanel()->view()->y(), 196); // at once
    EXPECT_EQ(host.maskPanel()->view()->y(), 340);
    EXPECT_FALSE(host.isAnimating());

    QElapsedTimer clock;
    // Started before the click, so the elapsed time covers the whole animation and the lower bound
    // checked below cannot fail through a late start.
    clock.start();
    QTest::mouseClick(transitionHeader, Qt::LeftButton);
    EXPECT_TRUE(host.isAnimating());
    // The content has its full height from the start of the animation; it is the panels that
    // travel, the filter panel from 196 to 352.
    EXPECT_EQ(host.vBackgroundView()->height(), 646);
    QTest::mouseClick(host.filterPanel()->vTopTitleView(), Qt::LeftButton); // ignored meanwhile
    EXPECT_TRUE(host.filterPanel()->vTopTitleView()->bIsExpansion());
    QTest::qWait(120);
    // Read once and compared with both ends: strictly between them proves that the panel is moving
    // and has not jumped.
    const int midway = host.filterPanel()->view()->y();
    EXPECT_GT(midway, 196);
    EXPECT_LT(midway, 352);
    // The limit of five seconds turns an animation that never ends into a failed check instead of
    // a hanging test.
    while (host.isAnimating() && clock.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_EQ(host.filterPanel()->view()->y(), 352);
    EXPECT_TRUE(host.filterPanel()->vTopTitleView()->bEnable());

    // A resize while the panels move ends the animation at its end and enables the headers.
    QTest::mouseClick(transitionHeader, Qt::LeftButton);
    // The first click collapses at once, the second expands and so starts an animation for the
    // resize to interrupt.
    QTest::mouseClick(transitionHeader, Qt::LeftButton);
    ASSERT_TRUE(host.isAnimating());
    host.resize(ItemEditViewController::kWidth, 320);
    EXPECT_FALSE(host.isAnimating());
    EXPECT_TRUE(transitionHeader->bEnable());
    EXPECT_EQ(host.filterPanel()->view()->y(), 352);

    // A taller inspector: the content takes its height and the panels sit at its top.
    host.resize(ItemEditViewController::kWidth, 900);
    // 900 is more than the 646 the panels need, so the content fills the viewport and the spare
    // room lies below the panels.
    EXPECT_EQ(host.vBackgroundView()->height(), host.slvDisplayView()->viewport()->height());
    EXPECT_EQ(host.motionPanel()->view()->y(), 0);
}

// Follows one host through an end without an item, a title and a photo, counting the delegate's
// calls on the way. A restart of a single part must neither lose values typed elsewhere nor count
// as an end.
TEST(ItemEditHost, EndingDispatchAndRestarts)
{
    ItemEditViewController host;
    MainWindow window;
    window.host = &host;
    host.setODelegate(&window);
    host.endEditting(); // type 0: tells the delegate and hides
    EXPECT_EQ(window.willEnd, 1);
    EXPECT_TRUE(host.isHidden());

    const auto title = std::make_shared<TextLineItem>();
    host.startEdittingTextLineItem(title);
    host.becomeCustomMotion(); // nothing for a title
    EXPECT_TRUE(host.motionPanel()->oCurrentPhotoLineItem() == nullptr);

    const auto photo = std::make_shared<PhotoLineItemImage>();
    window.current = photo;
    host.endEditting();
    host.startEdittingPhotoLineItem(photo);
    // Typed but not read back until after the two restarts and the end: 150 in the field must
    // arrive in the record as 0.5.
    host.filterPanel()->edtBrightness()->typeText(QStringLiteral("150"));
    // Without a delegate the preview controller cannot report back while the name is changed
    // through the host.
    host.transitionPanel()->vCtrlSinglePreviewController()->setODelegate(nullptr);
    // Goes through the host to the window's updateTransitionName(), which calls back into the same
    // host to end and start the transition.
    host.updateTransitionName(QStringLiteral("Wipe.qtz"));
    EXPECT_EQ(photo->oTransitionItem()->strTransitionName(), "Wipe.qtz");
    host.becomeCustomMotion();
    EXPECT_EQ(photo->oMotionItem()->strMotionName(), "Custom.qtz");
    host.endEditting();
    EXPECT_DOUBLE_EQ(photo->oFilterItem()->dBrightness(), 0.5);
    // One for the end without an item, one for the title and one for the photo. The restarts for
    // the transition and the motion add none.
    EXPECT_EQ(window.willEnd, 3);
}

// Apply-to-all reaches every transition of the project, also those of pictures inside a slot,
// leaves names and used flags alone and marks the project edited.
TEST(ItemEditHost, ApplyToAllChangesEverySlotAndMarksTheProject)
{
    ItemEditViewController host;
    MainWindow window;
    window.host = &host;
    host.setODelegate(&window);
    const auto photo = std::make_shared<PhotoLineItemImage>();
    const auto clip = std::make_shared<PhotoLineItemVideo>();
    const auto card = std::make_shared<PhotoLineItemText>();
    const auto inner = std::make_shared<PhotoLineItemImage>();
    const auto slot = slotWith({inner});
    // A name and a cleared flag that apply-to-all must leave as they are; both are checked after
    // the duration has changed.
    clip->oTransitionItem()->setStrTransitionName(QStringLiteral("Wipe.qtz"));
    clip->oTransitionItem()->setBBeUsed(false);
    window.project.photoItems = {photo, clip, card};
    window.project.slideItems = {slot};

    host.startEdittingPhotoLineItem(photo);
    host.transitionPanel()->edtDuration()->typeText(QStringLiteral("1.5"));
    // Must exist before applyToAll(), so that a question it asks is answered with the default
    // button.
    AcceptingAlerts alerts;
    host.transitionPanel()->applyToAll();
    EXPECT_TRUE(window.projectEdited);
    // Covers the three items on the track, the picture inside the slot and the slot's own
    // transition.
    for (const auto &transition : {photo->oTransitionItem(), clip->oTransitionItem(), card->oTransitionItem(),
                                   inner->oTransitionItem(), slot->oTransitionItem()})
        EXPECT_DOUBLE_EQ(transition->dDuration(), 1.5);
    EXPECT_EQ(clip->oTransitionItem()->strTransitionName(), "Wipe.qtz");
    EXPECT_FALSE(clip->oTransitionItem()->bBeUsed());

    // The same over the player's slot records; a bad length changes nothing.
    const QList<std::shared_ptr<PhotoTemplateSlot>> slots{PhotoTemplateSlot::singlePhoto(photo),
                                                          PhotoTemplateSlot::slideshow(slot)};
    // Three transitions: the photo's, the slot's own and that of the picture inside the slot. The
    // clip and the card are not in this list.
    EXPECT_EQ(applyTransitionDurationToAll(slots, 2), 3);
    EXPECT_DOUBLE_EQ(inner->oTransitionItem()->dDuration(), 2);
    EXPECT_EQ(applyTransitionDurationToAll(slots, -1), 0);
    EXPECT_EQ(applyTransitionDurationToAll(slots, std::nan("")), 0);
}

// --- screenshots -------------------------------------------------------------------------------

namespace {

// Common setup of the screenshots. The height given by each test decides how much of the panel
// stack fits without scrolling: 646, for example, is the full height of a photo's four panels.
struct ScreenshotHost {
    ItemEditViewController host;
    explicit ScreenshotHost(int height)
    {
        // Static, so the screenshot tests share one library, created by the first of them and kept
        // until the program ends.
        static const auto library = RenderController::create();
        host.setTemplateLibrary(library);
        host.resize(ItemEditViewController::kWidth, height);
        host.updateDisplaySize(QSizeF(1280, 720));
    }
};

} // namespace

TEST(ScreenshotTest, ItemEditHostForAPhoto)
{
    ScreenshotHost shot(646);
    auto photo = std::make_shared<PhotoLineItemImage>();
    // The records are filled before editing starts, so the picture shows what the panels load from
    // an item, not what was typed into them.
    photo->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    photo->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    photo->oFilterItem()->setDSaturation(1.2);
    photo->oMaskItem()->setValues({0.1, 0.1, 0.8, 0.8});
    shot.host.startEdittingPhotoLineItem(photo);
    shelltest::checkScreenshot(shot.host, QStringLiteral("inspector-photo.png"));
}

TEST(ScreenshotTest, ItemEditHostForAClip)
{
    ScreenshotHost shot(646);
    auto clip = std::make_shared<PhotoLineItemVideo>();
    clip->oMotionItem()->setDUIDuration(8);
    clip->oMotionItem()->setDUIMotionEndAt(5);
    clip->oMotionItem()->setStrMotionName(QStringLiteral("Custom.qtz"));
    clip->oTransitionItem()->setStrTransitionName(QStringLiteral("Wipe.qtz"));
    clip->oTransitionItem()->setBBeUsed(false);
    shot.host.startEdittingPhotoLineItem(clip);
    // Sets the header's state without a click, so the panels have to be stacked again by hand.
    // Doing that without animation puts them in their final places before the picture is taken.
    shot.host.transitionPanel()->vTopTitleView()->setBIsExpansion(false);
    shot.host.flushDisplayFrameWithAnimation(false);
    shelltest::checkScreenshot(shot.host, QStringLiteral("inspector-clip.png"));
}

TEST(ScreenshotTest, ItemEditHostForASlideshow)
{
    ScreenshotHost shot(532);
    auto slot = SlideLineItem::create();
    slot->oSlideshowItem()->setStrSlideshowName(QStringLiteral("Photo Stack.qtz"));
    slot->oTransitionItem()->setStrTransitionName(QStringLiteral("Circle Open.qtz"));
    slot->oSlideshowBGItem()->setEnumColorType(2);
    // Two clearly different colours, so that swapped ends of the gradient would show in the
    // picture.
    slot->oSlideshowBGItem()->setClGradientColorFrom(QColor(30, 60, 160));
    slot->oSlideshowBGItem()->setClGradientColorTo(QColor(240, 200, 90));
    shot.host.startEdittingSlideLineItem(slot);
    shelltest::checkScreenshot(shot.host, QStringLiteral("inspector-slideshow.png"));
}

TEST(ScreenshotTest, ItemEditHostForATextSlide)
{
    ScreenshotHost shot(706);
    auto card = std::make_shared<PhotoLineItemText>();
    card->oTextItem()->setStrContent(QStringLiteral("Summer 2026"));
    card->oTextItem()->setClFontColor(QColor(250, 210, 80));
    card->oMotionItem()->setStrMotionName(QStringLiteral("DownToUp"));
    card->oTransitionItem()->setStrTransitionName(QStringLiteral("Page Curl Corner.qtz"));
    shot.host.startEdittingPhotoLineItem(card);
    shelltest::checkScreenshot(shot.host, QStringLiteral("inspector-text-slide.png"));
}

TEST(ScreenshotTest, ItemEditHostForATitle)
{
    ScreenshotHost shot(395);
    auto title = std::make_shared<TextLineItem>();
    title->oTextItem()->setStrContent(QStringLiteral("The Lake House"));
    title->oTextItem()->setDFontSize(72);
    title->oTemplateItem()->setStrTemplateName(QStringLiteral("Rise.qtz"));
    shot.host.startEdittingTextLineItem(title);
    shelltest::checkScreenshot(shot.host, QStringLiteral("inspector-title.png"));
}
