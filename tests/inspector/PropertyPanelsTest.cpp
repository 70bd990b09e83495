// The property panels on their records: what each shows when it starts, how typed text and
// slider moves are taken, what reaches the record when and what is reported.
#include "inspector/FilterViewController.h"
#include "inspector/MaskViewController.h"
#include "inspector/PhotoMotionViewController.h"
#include "inspector/SlideshowBGViewController.h"
#include "inspector/SlideshowViewController.h"
#include "inspector/TemplateViewController.h"
#include "inspector/TextMotionViewController.h"
#include "inspector/TextPanel.h"
#include "inspector/TransitionViewController.h"

#include "platform/ui/AlertService.h"
#include "platform/ui/OpenPanelService.h"
#include "timeline/model/FilterItem.h"
#include "timeline/model/MaskItem.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/SlideshowBGItem.h"
#include "timeline/model/SlideshowItem.h"
#include "timeline/model/TemplateItem.h"
#include "timeline/model/TextItem.h"
#include "timeline/model/TransitionItem.h"

#include "support/MediaFixtures.h"

#include <QComboBox>
#include <QCheckBox>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

// Records what the panels report, with the record's value at the moment of the report.
struct Reports : ItemEditViewControllerDelegate {
    // The prefix tells which callback delivered a name, so one list shows both the kind and the
    // order of the reports.
    QStringList names;
    int filterChanges = 0;
    int photoTextChanges = 0;
    int normalTextChanges = 0;
    QList<double> appliedDurations;
    // Runs inside the report itself, which lets a test read the record before the panel goes on.
    // It may be left empty; the callbacks test it first because calling an empty std::function
    // throws.
    std::function<void()> onChange;

    void updatePhotoMotionName(const QString &name) override { names << QStringLiteral("motion:") + name; }
    void updateTransitionName(const QString &name) override { names << QStringLiteral("transition:") + name; }
    void updateTextMotionName(const QString &name) override { names << QStringLiteral("textmotion:") + name; }
    void filterDidChange() override { ++filterChanges; if (onChange) onChange(); }
    void updatePhotoTextItem() override { ++photoTextChanges; if (onChange) onChange(); }
    void updateNormalTextItem() override { ++normalTextChanges; if (onChange) onChange(); }
    void transitionDurationApplyToAll(double seconds) override { appliedDurations << seconds; }
};

// Answers every alert with one button and counts them.
struct AnsweringAlerts : kv::AlertService {
    int answer = kv::AlertDefaultReturn;
    QStringList asked;
    // The object installs itself as the alert service for its own lifetime, so a panel's question
    // is answered at once instead of waiting for a user. Declare it before the call that asks.
    AnsweringAlerts() { kv::AlertService::setCurrent(this); }
    ~AnsweringAlerts() override { kv::AlertService::setCurrent(nullptr); }
    int runModal(const kv::AlertRequest &alert, QWidget *) override
    {
        asked << alert.messageText;
        return answer;
    }
};

// The motion ends together with the item: motionOf(12) gives a duration and a motion end of 12,
// with a maximum of 20 unless another is passed.
std::shared_ptr<MotionItem> motionOf(double duration, double maxDuration = 20)
{
    auto motion = std::make_shared<MotionItem>();
    motion->setDMaxDuration(maxDuration);
    motion->setDUIDuration(duration);
    motion->setDUIMotionEndAt(duration);
    return motion;
}

} // namespace

// --- filter ------------------------------------------------------------------------------------

TEST(FilterPanel, ShowsTheRecordAsPercentages)
{
    // Saturation is shown as value x 100 and brightness as (value + 1) x 100, so -1 is 0% and 0.5
    // is 150%. Contrast is value x 100 up to 1; above that the range 1..4 is squeezed into
    // 100..200%, so 2.5 gives 100 + 1.5 / 3 x 100 = 150%.
    struct Case {
        double saturation, brightness, contrast;
        const char *shown[3];
    };
    const Case cases[] = {
        {1, 0, 1, {"100%", "100%", "100%"}},
        {0.5, -1, 4, {"50%", "0%", "200%"}},
        {2, 0.5, 2.5, {"200%", "150%", "150%"}},
        {1, 0, 0.5, {"100%", "100%", "50%"}},
    };
    // One panel serves all the cases, so a control that is not reloaded would show the previous
    // record's value.
    FilterViewController panel;
    for (const Case &c : cases) {
        auto record = FilterItem::create();
        record->setDSaturation(c.saturation);
        record->setDBrightness(c.brightness);
        record->setDContrast(c.contrast);
        panel.startEdittingFilterItem(record);
        EXPECT_EQ(panel.edtSaturation()->text(), c.shown[0]);
        EXPECT_EQ(panel.edtBrightness()->text(), c.shown[1]);
        EXPECT_EQ(panel.edtContrast()->text(), c.shown[2]);
        panel.endEditting();
        // Opening and closing keeps the record as it was.
        EXPECT_DOUBLE_EQ(record->dContrast(), c.contrast);
        EXPECT_DOUBLE_EQ(record->dBrightness(), c.brightness);
    }
}

// A bare number is a percentage like the field shows; values beyond 0..200 % are bounded.
TEST(FilterPanel, TypedTextIsReadAsAPercentage)
{
    struct Case {
        const char *typed;
        const char *shown;
        double saturation;
    };
    // The field shows whole percents while the record keeps the fraction: "12.5%" shows 12% but
    // stores 0.125, and a bare "0.5" means half a percent, 0.005. The last three inputs are
    // refused, and the field goes back to the record's 80%.
    const Case cases[] = {
        {"150%", "150%", 1.5}, {"50", "50%", 0.5}, {"0.5", "0%", 0.005}, {"250%", "200%", 2},
        {"12.5%", "12%", 0.125}, {"5%%", "80%", 0.8}, {"abc", "80%", 0.8}, {"-10%", "80%", 0.8},
    };
    FilterViewController panel;
    Reports reports;
    panel.setODelegate(&reports);
    for (const Case &c : cases) {
        auto record = FilterItem::create();
        // No accepted input leads to 0.8, so finding 80% afterwards marks a refusal.
        record->setDSaturation(0.8);
        panel.startEdittingFilterItem(record);
        double seen = -1;
        reports.onChange = [&] { seen = record->dSaturation(); };
        // The count is taken after the record is opened, and the difference is compared, because
        // reports lives through all the cases.
        const int before = reports.filterChanges;
        panel.edtSaturation()->typeText(QString::fromLatin1(c.typed));
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(panel.edtSaturation()->text(), c.shown);
        EXPECT_DOUBLE_EQ(record->dSaturation(), c.saturation);
        // Acceptance is derived from the expected text; the second half would let a row that types
        // "80%" itself count as accepted. The std::string wrappers compare characters, where bare
        // const char pointers would compare addresses.
        const bool accepted = std::string(c.shown) != "80%" || std::string(c.typed) == "80%";
        EXPECT_EQ(reports.filterChanges - before, accepted ? 1 : 0);
        if (accepted) {
            EXPECT_DOUBLE_EQ(seen, c.saturation); // the record is written before the report
        }
    }
}

TEST(FilterPanel, ContrastAboveNeutralIsCompressedOnTheSlider)
{
    FilterViewController panel;
    auto record = FilterItem::create();
    panel.startEdittingFilterItem(record);
    // 150% is halfway through the upper part, so 1 + 0.5 x 3 = 2.5. The 250% typed next is first
    // bounded to 200%, which is 1 + 1 x 3 = 4.
    panel.edtContrast()->typeText(QStringLiteral("150%"));
    EXPECT_DOUBLE_EQ(record->dContrast(), 2.5);
    panel.edtContrast()->typeText(QStringLiteral("250%"));
    EXPECT_DOUBLE_EQ(record->dContrast(), 4);
    // The slider works in fractions of 100%, so 0.25 shows 25% and stores 0.25 - 1 = -0.75.
    panel.sldBrightness()->moveTo(0.25);
    EXPECT_EQ(panel.edtBrightness()->text(), "25%");
    EXPECT_DOUBLE_EQ(record->dBrightness(), -0.75);
    // The reset reaches the record directly; the check follows without endEditting.
    panel.resetArguments();
    EXPECT_TRUE(record->snapshot().isNeutral());
}

// --- mask --------------------------------------------------------------------------------------

TEST(MaskPanel, LabelFieldsAndClamps)
{
    MaskViewController panel;
    // The fractional width shows two roundings: the size label cuts 1279.9 down to 1279, while the
    // mask field rounds it to 1280.
    panel.updateDisplaySize(QSizeF(1279.9, 720));
    auto record = MaskItem::create();
    panel.startEdittingMaskItem(record);
    EXPECT_EQ(panel.tlkSourceSize()->text(), "1279 x 720");
    EXPECT_EQ(panel.edtMaskWidth()->text(), "1280");

    panel.updateDisplaySize(QSizeF(1280, 720));
    // Holds the getter of the field to type into as a member pointer, and the text expected in all
    // four fields afterwards, since an edit of one can change its partner.
    struct Step {
        PanelTextField *(MaskViewController::*field)() const;
        const char *typed;
        const char *x, *y, *w, *h;
    };
    // The rows build on each other, so their order matters. X + width stays within 1280: X 100
    // leaves 1180, and X 2000 stops at 1280 and leaves 0. Moving X back to 500 does not regrow the
    // width, but typing width 1000 pushes X back to 1280 - 1000 = 280. Y 12.7 rounds to 13 and
    // leaves 707; "-5" and "1,5" are refused, while an empty height counts as 0.
    const Step steps[] = {
        {&MaskViewController::edtMaskX, "100", "100", "0", "1180", "720"},
        {&MaskViewController::edtMaskX, "2000", "1280", "0", "0", "720"},
        {&MaskViewController::edtMaskX, "500", "500", "0", "0", "720"},
        {&MaskViewController::edtMaskWidth, "1000", "280", "0", "1000", "720"},
        {&MaskViewController::edtMaskY, "12.7", "280", "13", "1000", "707"},
        {&MaskViewController::edtMaskY, "-5", "280", "13", "1000", "707"},
        {&MaskViewController::edtMaskY, "1,5", "280", "13", "1000", "707"},
        {&MaskViewController::edtMaskHeight, "", "280", "13", "1000", "0"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        (panel.*s.field)()->typeText(QString::fromLatin1(s.typed));
        EXPECT_EQ(panel.edtMaskX()->text(), s.x);
        EXPECT_EQ(panel.edtMaskY()->text(), s.y);
        EXPECT_EQ(panel.edtMaskWidth()->text(), s.w);
        EXPECT_EQ(panel.edtMaskHeight()->text(), s.h);
    }
    // The record holds fractions of the output size, not pixels, so the expected values divide by
    // 1280 and 720. They are already there while the panel is still editing.
    const MaskValues values = record->snapshot();
    EXPECT_DOUBLE_EQ(values.dX, 280.0 / 1280);
    EXPECT_DOUBLE_EQ(values.dY, 13.0 / 720);
    EXPECT_DOUBLE_EQ(values.dWidth, 1000.0 / 1280);
    EXPECT_DOUBLE_EQ(values.dHeight, 0);

    panel.resetArguments();
    EXPECT_FALSE(record->isMasked());
}

// The display is rounded to pixels of the output size; the record keeps its fractions until
// the user types into a field.
TEST(MaskPanel, OutputSizeChangesQuantiseTheDisplayOnly)
{
    MaskViewController panel;
    panel.updateDisplaySize(QSizeF(1280, 720));
    auto record = MaskItem::create();
    // 0.3333 falls between pixels at each size used here: 426.6 shows as 427 at width 1280, and
    // 239.98 as 240 at 720. Reading the field back would store 240 / 720 = 0.33333, which the
    // exact comparison below would catch.
    record->setValues({0.3333, 0, 0.5, 1});
    panel.startEdittingMaskItem(record);
    EXPECT_EQ(panel.edtMaskX()->text(), "427");
    panel.updateDisplaySize(QSizeF(720, 480));
    EXPECT_EQ(panel.edtMaskWidth()->text(), "360");
    EXPECT_EQ(panel.edtMaskX()->text(), "240");
    panel.updateDisplaySize(QSizeF(1920, 1080));
    panel.endEditting();
    EXPECT_DOUBLE_EQ(record->dX(), 0.3333);
    EXPECT_DOUBLE_EQ(record->dWidth(), 0.5);

    panel.startEdittingMaskItem(record);
    // The size is still 1920 x 1080, so 960 is 0.5 again. X must keep its 0.3333 although a
    // neighbouring field was typed into, because 640 + 960 fits and nothing has to be pushed.
    panel.edtMaskWidth()->typeText(QStringLiteral("960"));
    panel.endEditting();
    EXPECT_DOUBLE_EQ(record->dWidth(), 0.5);
    EXPECT_DOUBLE_EQ(record->dX(), 0.3333);

    // With no output size nothing is written.
    MaskViewController sizeless;
    auto other = MaskItem::create();
    sizeless.startEdittingMaskItem(other);
    // Ten pixels cannot be turned into a fraction without a width to divide by, so the record has
    // to stay as created.
    sizeless.edtMaskX()->typeText(QStringLiteral("10"));
    sizeless.endEditting();
    EXPECT_FALSE(other->isMasked());
}

// --- motion ------------------------------------------------------------------------------------

TEST(MotionPanel, MotionEndFollowsTheDurationByKind)
{
    auto video = std::make_shared<PhotoLineItemVideo>();
    video->setOMotionItem(motionOf(12));
    PhotoMotionViewController panel;
    panel.startEdittingPhotoLineItem(video);
    // For a video the motion may end at 5 seconds at the latest, even though this item lasts 12;
    // with a shorter duration the duration is the limit.
    EXPECT_DOUBLE_EQ(panel.sldMotionEndAt()->maxValue(), 5);
    panel.sldDuration()->moveTo(3);
    EXPECT_DOUBLE_EQ(panel.sldMotionEndAt()->maxValue(), 3);
    EXPECT_EQ(panel.edtMotionEndAt()->text(), "3.0S");
    // Lengthening the item again takes the motion end along from 3, but just as far as the 5
    // second cap.
    panel.sldDuration()->moveTo(12);
    EXPECT_DOUBLE_EQ(panel.sldMotionEndAt()->doubleValue(), 5);
    // The typed 30 is bounded by the record's maximum of 20, the default of motionOf.
    panel.edtDuraion()->typeText(QStringLiteral("30"));
    EXPECT_EQ(panel.edtDuraion()->text(), "20.0S");
    EXPECT_EQ(panel.edtMotionEndAt()->text(), "5.0S");
    panel.endEditting();

    auto photo = std::make_shared<PhotoLineItemImage>();
    photo->setOMotionItem(motionOf(5));
    panel.startEdittingPhotoLineItem(photo);
    // A still image has no 5 second cap: its motion end follows the duration to 7.5 and then to
    // the bounded 20.
    panel.sldDuration()->moveTo(7.5);
    EXPECT_EQ(panel.edtMotionEndAt()->text(), "7.5S");
    EXPECT_DOUBLE_EQ(panel.sldMotionEndAt()->doubleValue(), 7.5);
    panel.edtDuraion()->typeText(QStringLiteral("30"));
    EXPECT_EQ(panel.edtMotionEndAt()->text(), "20.0S");
    panel.edtFadeInDuration()->typeText(QStringLiteral("x"));
    EXPECT_EQ(panel.edtFadeInDuration()->text(), "1.0S");
    // The fade of 9 is accepted while the motion end is still 20. The end is then shortened to 6,
    // and the stored fade is cut to match, so the order of these two edits matters.
    panel.edtFadeInDuration()->typeText(QStringLiteral("9"));
    EXPECT_EQ(panel.edtFadeInDuration()->text(), "9.0S");
    panel.edtMotionEndAt()->typeText(QStringLiteral("6"));
    panel.endEditting();
    const MotionTiming timing = photo->oMotionItem()->snapshot();
    EXPECT_DOUBLE_EQ(timing.dDuration, 20);
    EXPECT_DOUBLE_EQ(timing.dMotionEndAt, 6);
    EXPECT_DOUBLE_EQ(timing.dFadeInDuration, 6); // bounded by the motion end
}

TEST(MotionPanel, CustomMotionAndTemplateChoice)
{
    auto photo = std::make_shared<PhotoLineItemImage>();
    PhotoMotionViewController panel;
    Reports reports;
    panel.setODelegate(&reports);
    panel.startEdittingPhotoLineItem(photo);
    // Turning custom writes the name straight into the record and switches the preview menu's
    // look, but it is not reported as a motion name.
    panel.becomeCustomMotion();
    EXPECT_EQ(photo->oMotionItem()->strMotionName(), "Custom.qtz"); // at once, before any commit
    EXPECT_TRUE(panel.vCtrlSinglePreviewController()->menu().isCustomLook());
    EXPECT_TRUE(reports.names.isEmpty());
}

// --- transition --------------------------------------------------------------------------------

TEST(TransitionPanel, DurationUseAndApplyToAll)
{
    TransitionViewController panel;
    Reports reports;
    panel.setODelegate(&reports);
    // The limit is set before the record is opened; the record's 2 seconds fit in it, while the 3
    // typed later is cut to 2.5.
    panel.sldDuration()->setMaxValue(2.5);
    auto record = TransitionItem::create();
    record->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    record->setDDuration(2);
    panel.startEdittingTransitionItem(record);
    EXPECT_EQ(panel.edtDuration()->text(), "2.0S");
    EXPECT_TRUE(panel.btnUsingTransition()->isChecked());
    panel.edtDuration()->typeText(QStringLiteral("3"));
    EXPECT_EQ(panel.edtDuration()->text(), "2.5S");
    EXPECT_DOUBLE_EQ(panel.sldDuration()->doubleValue(), 2.5);

    AnsweringAlerts alerts;
    // The alternate button declines the question, so no duration may reach the delegate.
    alerts.answer = kv::AlertAlternateReturn;
    panel.applyToAll();
    EXPECT_TRUE(reports.appliedDurations.isEmpty()); // "Cancel"
    alerts.answer = kv::AlertDefaultReturn;
    // beginTyping leaves the text uncommitted. applyToAll has to take it in before it reports, or
    // the delegate would get the earlier 2.5; 1.26 is rounded to tenths on the way, giving 1.3.
    panel.edtDuration()->beginTyping(QStringLiteral("1.26")); // still being edited
    panel.applyToAll();
    EXPECT_EQ(alerts.asked.last(), TransitionViewController::kApplyToAllQuestion);
    EXPECT_EQ(reports.appliedDurations, QList<double>{1.3});
    EXPECT_EQ(panel.edtDuration()->text(), "1.3S");

    // Switching the transition off clears the use flag alone: the duration and the name survive,
    // so it can be switched on again with its old settings.
    panel.btnUsingTransition()->setChecked(false);
    panel.endEditting();
    EXPECT_FALSE(record->bBeUsed());
    EXPECT_DOUBLE_EQ(record->dDuration(), 1.3);
    EXPECT_EQ(record->strTransitionName(), "Dissolve.qtz");
}

// --- slideshow and title template --------------------------------------------------------------

TEST(SlideshowPanel, DurationReachesTheRecordWhenEditingEnds)
{
    SlideshowViewController panel;
    auto record = SlideshowItem::create();
    // The slider's upper end comes from this maximum, which is also what bounds the typed 25.
    record->setDMaxDuration(20);
    record->setDDuration(5);
    panel.startEdittingSlideshowItem(record);
    EXPECT_DOUBLE_EQ(panel.sldDuration()->maxValue(), 20);
    EXPECT_EQ(panel.edtDuration()->text(), "5.0S");
    panel.edtDuration()->typeText(QStringLiteral("25"));
    EXPECT_EQ(panel.edtDuration()->text(), "20.0S");
    // The field already shows 20, but the record keeps 5 until endEditting.
    EXPECT_DOUBLE_EQ(record->dDuration(), 5);
    panel.edtDuration()->typeText(QStringLiteral("abc"));
    EXPECT_EQ(panel.edtDuration()->text(), "20.0S");
    // Rounding is for display: the field shows 7.3 while the slider's exact 7.26 is what gets
    // stored.
    panel.sldDuration()->moveTo(7.26);
    EXPECT_EQ(panel.edtDuration()->text(), "7.3S");
    panel.endEditting();
    EXPECT_DOUBLE_EQ(record->dDuration(), 7.26);
    panel.endEditting(); // nothing held: nothing written
}

TEST(TemplatePanel, MoveDurations)
{
    TemplateViewController panel;
    auto record = TemplateItem::create();
    panel.startEdittingTemplateItem(record);
    EXPECT_EQ(panel.edtMoveInDuration()->text(), "1.0S");
    EXPECT_EQ(panel.edtMoveOutDuration()->text(), "1.0S");
    panel.edtMoveInDuration()->typeText(QStringLiteral("2.5"));
    // 99 is cut to the longest move of 5 seconds as soon as it is typed, whereas the record still
    // holds its old durations until endEditting.
    panel.edtMoveOutDuration()->typeText(QStringLiteral("99"));
    EXPECT_EQ(panel.edtMoveOutDuration()->text(), "5.0S");
    EXPECT_DOUBLE_EQ(record->dMoveInDuration(), 1);
    panel.endEditting();
    EXPECT_DOUBLE_EQ(record->dMoveInDuration(), 2.5);
    EXPECT_DOUBLE_EQ(record->dMoveOutDuration(), 5);
    // The helper bounds a duration to 0.5..5 seconds: 0.2 is raised, 3 passes unchanged and 7 is
    // lowered.
    EXPECT_DOUBLE_EQ(TemplateViewController::getAllowedDuration(0.2), 0.5);
    EXPECT_DOUBLE_EQ(TemplateViewController::getAllowedDuration(3), 3);
    EXPECT_DOUBLE_EQ(TemplateViewController::getAllowedDuration(7), 5);
}

// --- text slide motion ---------------------------------------------------------------------

TEST(TextMotionPanel, TypesAndTiming)
{
    auto slide = std::make_shared<PhotoLineItemText>();
    auto motion = motionOf(5);
    motion->setStrMotionName(QStringLiteral("DownToUp"));
    slide->setOMotionItem(motion);
    TextMotionViewController panel;
    Reports reports;
    panel.setODelegate(&reports);
    panel.startEdittingPhotoLineItem(slide);
    // "DownToUp" is entry 1 of the pop-up and "UpToDown" entry 0.
    EXPECT_EQ(panel.iMotionIndex(), 1);
    EXPECT_DOUBLE_EQ(panel.sldDuration()->maxValue(), 20);
    // Unlike a video's, a text slide's motion end is limited by the duration alone, so the limit
    // goes from 5 to 8 with the duration below.
    EXPECT_DOUBLE_EQ(panel.sldMotionEndAt()->maxValue(), 5);
    panel.motionTypeChosen(1);
    EXPECT_TRUE(reports.names.isEmpty()); // the type already shown

    panel.sldDuration()->moveTo(8);
    EXPECT_DOUBLE_EQ(panel.sldMotionEndAt()->maxValue(), 8);
    EXPECT_EQ(panel.edtMotionEndAt()->text(), "8.0S");
    panel.edtDuraion()->typeText(QStringLiteral("5"));
    panel.edtMotionEndAt()->typeText(QStringLiteral("9"));
    EXPECT_EQ(panel.edtMotionEndAt()->text(), "5.0S");
    // Fade-in and fade-out must fit together before the motion end. With an end of 5 and a fade-in
    // of 2, the typed fade-out of 4 is stored as 5 - 2 = 3.
    panel.edtFadeInDuration()->typeText(QStringLiteral("2"));
    panel.edtFadeOutDuration()->typeText(QStringLiteral("4"));
    panel.endEditting();
    EXPECT_DOUBLE_EQ(motion->dFadeOutDuration(), 3);

    motion->setStrMotionName(QStringLiteral("Custom.qtz"));
    // The record is opened again so that the panel picks up the new name, for which the pop-up
    // gains a third entry.
    panel.startEdittingPhotoLineItem(slide);
    EXPECT_EQ(panel.ppBtnMotionType()->count(), 3);
    EXPECT_EQ(panel.ppBtnMotionType()->currentText(), "Custom");
    panel.becomeCustomMotion();
    EXPECT_EQ(panel.ppBtnMotionType()->count(), 3); // one "Custom" only
    // Choosing a regular type removes the extra entry. This is also the one name report of the
    // whole test, so neither opening the record nor becoming custom may add to the list.
    panel.motionTypeChosen(0);
    EXPECT_EQ(panel.ppBtnMotionType()->count(), 2);
    EXPECT_EQ(reports.names, QStringList{QStringLiteral("textmotion:UpToDown")});
}

// --- text panels -------------------------------------------------------------------------------

TEST(TextPanels, EveryChangeIsStoredAndReported)
{
    PhotoTextViewController slidePanel;
    NormalTextViewController titlePanel;
    // Both panels share one recorder; their changes stay apart because each kind of text has its
    // own callback and counter.
    Reports reports;
    slidePanel.setODelegate(&reports);
    titlePanel.setODelegate(&reports);

    auto slideText = TextItem::create();
    slidePanel.startEdittingTextItem(slideText);
    EXPECT_EQ(reports.photoTextChanges, 0); // showing the record reports nothing
    // Empty content is replaced by a placeholder in both the field and the record. The title panel
    // below does the same with a different text, "Add Text Here".
    slidePanel.edtContent()->setText(QString());
    EXPECT_EQ(slidePanel.edtContent()->text(), "Text Here");
    EXPECT_EQ(slideText->strContent(), "Text Here");
    slidePanel.clwlFontColor()->pick(Qt::red);
    EXPECT_EQ(slideText->clFontColor(), QColor(Qt::red));
    // The text and the colour each have to report at least once; the lower bound leaves open
    // whether one edit reports more often.
    EXPECT_GE(reports.photoTextChanges, 2);

    auto titleText = TextItem::create();
    titlePanel.startEdittingTextItem(titleText);
    // A new text record starts at size 60 in "Lucida Grande", and the pop-up names that family
    // whether or not it is installed.
    EXPECT_DOUBLE_EQ(titlePanel.sldFontSize()->doubleValue(), 60);
    EXPECT_EQ(titlePanel.ppBtnFontName()->selectedFamily(), "Lucida Grande");
    titlePanel.edtContent()->setText(QString());
    EXPECT_EQ(titleText->strContent(), "Add Text Here");
    titlePanel.sldFontSize()->moveTo(90);
    EXPECT_DOUBLE_EQ(titleText->dFontSize(), 90);
    EXPECT_GE(reports.normalTextChanges, 2);
    titlePanel.endEditting();
    slidePanel.endEditting();
    slidePanel.endEditting(); // nothing held: nothing written
}

// The font pop-up stores the family name, also after its menu was opened and closed.
TEST(TextPanels, FontNamesStayFamilyNames)
{
    const QStringList families = QFontDatabase::families();
    // Taking the last entry of an empty list is not allowed, so a machine without fonts stops the
    // test here.
    ASSERT_FALSE(families.isEmpty());
    const QString family = families.last();
    NormalTextViewController panel;
    auto record = TextItem::create();
    record->setStrFontName(family);
    panel.startEdittingTextItem(record);
    panel.ppBtnFontName()->showPopup();
    EXPECT_TRUE(panel.ppBtnFontName()->isMenuStyled());
    panel.ppBtnFontName()->hidePopup();
    // Changing the size makes the panel store its values after the menu has closed, so a name
    // altered by the menu's styling would show up in the record.
    panel.sldFontSize()->moveTo(40);
    EXPECT_EQ(record->strFontName(), family);
    EXPECT_EQ(panel.strTempFontName(), family);

    auto unknown = TextItem::create();
    // A family that is not installed must pass through unchanged, or merely opening a text would
    // replace its font.
    unknown->setStrFontName(QStringLiteral("No Such Family 123"));
    panel.startEdittingTextItem(unknown);
    EXPECT_EQ(panel.ppBtnFontName()->selectedFamily(), "No Such Family 123");
    panel.endEditting();
    EXPECT_EQ(unknown->strFontName(), "No Such Family 123");
}

// --- background --------------------------------------------------------------------------------

TEST(BackgroundPanel, NewRecordRoundTripsUnchanged)
{
    SlideshowBGViewController panel;
    auto record = SlideshowBGItem::create();
    panel.startEdittingSlideshowBGItem(record);
    EXPECT_EQ(panel.selectedMode(), 0);
    // The panel is not shown in this test, so isVisible would be false for every child; isHidden
    // tells which views were hidden explicitly.
    EXPECT_FALSE(panel.vColorSettingView()->isHidden());
    EXPECT_TRUE(panel.vSingleColorView()->isHidden());
    EXPECT_TRUE(panel.vGradientColorView()->isHidden());
    // Colour type 0 uses neither the single colour nor the gradient, so both editors are hidden
    // and the preview is fully transparent.
    EXPECT_EQ(panel.vColorDisplayView()->clColorFrom().alpha(), 0);
    panel.endEditting();
    EXPECT_EQ(record->enumBackgroundType(), 0);
    EXPECT_EQ(record->enumColorType(), 0);
    EXPECT_EQ(record->clSingleColor(), QColor(Qt::black));
    EXPECT_EQ(record->clGradientColorFrom(), QColor(Qt::yellow));
    EXPECT_EQ(record->clGradientColorTo(), QColor(Qt::green));
}

// Every control is loaded from the record, so a picture background keeps its colour settings
// even after an edit of another slot left the controls elsewhere.
TEST(BackgroundPanel, EveryFieldRoundTripsInBothModes)
{
    kvtest::FixtureDir fixtures;
    const QString picture = fixtures.file(QStringLiteral("back.png"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));

    SlideshowBGViewController panel;
    // Opening and closing a plain record first leaves the controls in colour mode, so the picture
    // record that follows cannot pass on leftover values.
    auto first = SlideshowBGItem::create();
    panel.startEdittingSlideshowBGItem(first);
    panel.endEditting();

    auto record = SlideshowBGItem::create();
    // Background type 1 is the picture. The colour settings are unused in that mode, yet must come
    // back unchanged from endEditting.
    record->setEnumBackgroundType(1);
    record->setEnumColorType(3);
    record->setClSingleColor(QColor(10, 20, 30));
    record->setClGradientColorFrom(QColor(200, 0, 0));
    record->setClGradientColorTo(QColor(0, 0, 200));
    record->setStrImagePath(picture);
    panel.startEdittingSlideshowBGItem(record);
    EXPECT_EQ(panel.selectedMode(), 1);
    EXPECT_FALSE(panel.vImageDisplayView()->imgDisplayImage().isNull());
    panel.endEditting();
    EXPECT_EQ(record->enumBackgroundType(), 1);
    EXPECT_EQ(record->enumColorType(), 3);
    EXPECT_EQ(record->clSingleColor(), QColor(10, 20, 30));
    EXPECT_EQ(record->clGradientColorFrom(), QColor(200, 0, 0));
    EXPECT_EQ(record->strImagePath(), picture);

    // Colour mode: a vertical gradient; the single well changes no gradient preview but is stored.
    panel.startEdittingSlideshowBGItem(record);
    panel.chooseBackgroundModeColor();
    panel.chooseColorMode(2);
    EXPECT_EQ(panel.vColorDisplayView()->enumGradientDirection(), 2);
    EXPECT_EQ(panel.vColorDisplayView()->clColorFrom(), QColor(200, 0, 0));
    // The gradient preview keeps its red start, but the white pick is stored when editing ends,
    // even after the switch to the picture mode and back.
    panel.clwlSingleColor()->pick(Qt::white);
    EXPECT_EQ(panel.vColorDisplayView()->clColorFrom(), QColor(200, 0, 0));
    panel.chooseBackgroundModeImage();
    panel.chooseBackgroundModeColor();
    EXPECT_EQ(panel.ppBtnColorMode()->currentIndex(), 2);
    // Clearing the picture bypasses the usual wait for endEditting; the background and colour
    // types are checked after it.
    panel.clearImage();
    EXPECT_TRUE(record->strImagePath().isEmpty()); // at once
    panel.endEditting();
    EXPECT_EQ(record->enumBackgroundType(), 0);
    EXPECT_EQ(record->enumColorType(), 2);
    EXPECT_EQ(record->clSingleColor(), QColor(Qt::white));
}

TEST(BackgroundPanel, ChoosingAPictureStoresItsPathAtOnce)
{
    // Stands in for the file dialog: it checks that one file is asked for and returns the prepared
    // answer, where an empty list means the user cancelled.
    struct Chooser : kv::ui::OpenPanelService {
        QStringList answer;
        QStringList runModal(const kv::ui::OpenPanelRequest &request, QWidget *) override
        {
            EXPECT_FALSE(request.allowsMultipleSelection);
            EXPECT_FALSE(request.canChooseDirectories);
            return answer;
        }
    } chooser;
    // The service keeps a pointer to this local object, so it has to be reset before the test
    // returns and chooser is gone.
    kv::ui::OpenPanelService::setCurrent(&chooser);
    SlideshowBGViewController panel;
    auto record = SlideshowBGItem::create();
    panel.startEdittingSlideshowBGItem(record);
    chooser.answer = {QStringLiteral("/no/such/picture.png")};
    panel.chooseImage();
    EXPECT_EQ(record->strImagePath(), "/no/such/picture.png"); // unreadable: stored, no preview
    EXPECT_TRUE(panel.vImageDisplayView()->imgDisplayImage().isNull());
    chooser.answer.clear();
    panel.chooseImage(); // cancelled
    EXPECT_EQ(record->strImagePath(), "/no/such/picture.png");
    kv::ui::OpenPanelService::setCurrent(nullptr);
}
