// The text track: titles at the play-head and from template drops, layout, the title player's
// lookups, selection, moves and the project archive.
#include "editor/TextItemView.h"
#include "editor/TextLineViewController.h"
#include "platform/foundation/KeyedArchive.h"

#include "TrackTestSupport.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

struct TextRig {
    TextRig()
    {
        track.setDelegate(&owner);
        track.setTemplateLookup(tracktest::fakeLibrary());
        track.view()->resize(1200, 40);
    }
    // Adds a title at the play-head and finds its view by search: the first clip at or right of
    // the play-head that still has the default text and was not handed out before. Null if there
    // is none.
    TextItemView *titleAt(float playhead)
    {
        owner.playhead = playhead;
        track.addTextHere();
        for (TextItemView *clip : track.textItems())
            if (clip->frameYUp().x() >= playhead && clip->strText_() == kAddTextHere &&
                !known.contains(clip)) {
                known.append(clip);
                return clip;
            }
        return nullptr;
    }
    QList<qreal> xs() const
    {
        QList<qreal> result;
        for (TextItemView *clip : track.textItems())
            result.append(clip->frameYUp().x());
        return result;
    }

    // Declared before the track, so it is destroyed after the track that has it as delegate.
    tracktest::FakeOwner owner;
    TextLineViewController track;
    QList<TextItemView *> known;
};

} // namespace

TEST(TextTrack, NewTitlesGoAtThePlayheadAndPushTheOthersRight)
{
    TextRig rig;
    TextItemView *first = rig.titleAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->frameYUp(), QRectF(4, 4, 150, 32));
    // 50 px make one second: x 4 to 154 is 0.08 s to 3.08 s.
    EXPECT_FLOAT_EQ(first->clipStartTime(), 4 / 50.0f);
    EXPECT_FLOAT_EQ(first->clipEndTime(), 154 / 50.0f);
    // The duration is the difference of the two float times taken as doubles, so the expected
    // value has to round in the same way.
    EXPECT_DOUBLE_EQ(first->textLineItem()->rendertDuration(), double(154 / 50.0f) - double(4 / 50.0f));

    // Left half of a clip: before it, which moves right; right half: after it.
    first->setFrameYUp(QRectF(200, 4, 150, 32));
    // The clip now covers 200 to 350 with its middle at 275. 220 is left of that, so the new title
    // takes 220 and the old one moves to 370. Then 450 is just right of the second clip's middle
    // at 445, so the third title starts at that clip's end, 520.
    rig.track.refreshTextItemPoint();
    rig.owner.playhead = 220;
    rig.track.addTextHere();
    EXPECT_EQ(rig.xs(), (QList<qreal>{220, 370}));
    rig.owner.playhead = 450;
    rig.track.addTextHere();
    EXPECT_EQ(rig.xs(), (QList<qreal>{220, 370, 520}));
}

TEST(TextTrack, ThePlayerGetsTheTitleUnderATime)
{
    TextRig rig;
    for (int i = 0; i < 3; ++i)
        rig.track.addTextItemInPoint(1000, {});
    // Titles 0–10 s, 10–12 s, a gap, 14–15 s.
    const QList<QRectF> frames{{0, 4, 500, 32}, {500, 4, 100, 32}, {700, 4, 50, 32}};
    for (int i = 0; i < 3; ++i)
        rig.track.textItems()[i]->setFrameYUp(frames[i]);
    // Times are derived from the frames set above, at 50 px a second; the empty stretch from 600
    // to 700 px stays as the gap from 12 to 14 s.
    rig.track.refreshTextItemTime();
    struct Case {
        float t;
        // At 10 s one title ends and the next begins: the earlier one wins, and 10.01 s already
        // gives the next.
        int index; // -1: none
    } cases[] = {{-1, -1}, {0, 0}, {10, 0}, {10.01f, 1}, {12.5f, -1}, {14.5f, 2}, {20, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        const auto clip = rig.track.getTextItemForAtTime(c.t);
        if (c.index < 0)
            EXPECT_EQ(clip, nullptr);
        else
            EXPECT_EQ(clip, rig.track.textItems()[c.index]->trackClip());
    }
}

TEST(TextTrack, ChosenTitlesMoveAsOneRunAndShiftCommandRules)
{
    TextRig rig;
    for (int i = 0; i < 5; ++i)
        rig.track.addTextItemInPoint(1000, {});
    QList<TextItemView *> clips = rig.track.textItems();
    // Starts at 10, 210, 410, 610 and 810, each 150 wide, so 50 px lie between neighbours.
    for (int i = 0; i < 5; ++i)
        clips[i]->setFrameYUp(QRectF(10 + 200 * i, 4, 150, 32));
    rig.track.refreshTextItemPoint();

    clips[0]->chooseTheItem();
    rig.track.shiftChoose(clips[0]);
    EXPECT_EQ(rig.track.chosenItems().size(), 1) << "shift on the chosen clip itself changes nothing";
    // The owner is told 3 while a single title is chosen, and -1 for several or none.
    EXPECT_EQ(rig.owner.lastKind, 3);
    rig.track.shiftChoose(clips[2]);
    // Shift takes the whole range, so the clip between the two ends is chosen as well.
    EXPECT_EQ(rig.track.chosenItems(), (QList<TrackClipView *>{clips[0], clips[1], clips[2]}));
    EXPECT_EQ(rig.owner.lastKind, -1);

    // Dropped at 700, before the fifth title: the run follows the fourth, which ends at 760.
    rig.track.dragTextItemsInsrtPointX(700);
    EXPECT_EQ(rig.track.textItems(), (QList<TextItemView *>{clips[3], clips[0], clips[1], clips[2], clips[4]}));
    EXPECT_EQ(clips[0]->frameYUp().x(), 760);
    EXPECT_EQ(clips[1]->frameYUp().x(), 910);
    // 16 s is 800 px, inside the moved clip's new span of 760 to 910.
    EXPECT_EQ(rig.track.getTextItemForAtTime(16), clips[0]->trackClip()) << "the player sees the new order";

    rig.track.chooseItem(nullptr);
    rig.track.commandChoose(clips[4]);
    EXPECT_EQ(rig.owner.lastKind, 3);
    // Command on a clip that is already chosen takes it out again, which leaves nothing chosen.
    rig.track.commandChoose(clips[4]);
    EXPECT_EQ(rig.owner.lastKind, -1);
    EXPECT_EQ(rig.track.chooseTextItemData(), nullptr);
}

TEST(TextTrack, ATextTemplateOnAClipAppliesAndOthersAreRefused)
{
    TextRig rig;
    rig.track.addTextItemInPoint(10, {});
    TextItemView *clip = rig.track.textItems()[0];
    // Counted after the title was added, so only the two drops are measured: the refused one must
    // report nothing, the applied one exactly one change.
    const int changes = rig.owner.changes;
    std::unique_ptr<QMimeData> motion(tracktest::templateDrag(QuartzType_Motion, QStringLiteral("Zoom")));
    EXPECT_FALSE(clip->acceptTemplateDrop(motion.get()));
    EXPECT_EQ(rig.owner.changes, changes);
    std::unique_ptr<QMimeData> text(tracktest::templateDrag(QuartzType_Text, QStringLiteral("Neon")));
    EXPECT_TRUE(clip->acceptTemplateDrop(text.get()));
    EXPECT_EQ(clip->textLineItem()->templateName(), QStringLiteral("Neon"));
    EXPECT_EQ(rig.owner.changes, changes + 1);
    EXPECT_FALSE(clip->isAccept_());
}

TEST(TextTrack, SavedTitlesComeBackUnchosenWithoutAChangeReport)
{
    TextRig rig;
    rig.track.addTextItemInPoint(10, {});
    rig.track.addTextItemInPoint(300, {});
    // Chosen before saving, to show that the choice does not come back with the title.
    rig.track.textItems()[1]->chooseTheItem();
    rig.track.textItems()[1]->textLineItem()->oTextItem()->setStrContent(QStringLiteral("Hello"));
    QVariantMap project;
    rig.track.saveAllDateIntoDic(project);
    // Goes through real archive bytes rather than handing the map over, so everything the track
    // saves must survive encoding.
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(project);
    ASSERT_FALSE(data.isEmpty());

    // A separate owner, so its count holds just what reading the project reports.
    tracktest::FakeOwner owner;
    TextLineViewController reopened;
    reopened.setDelegate(&owner);
    reopened.readAllDateFromDic(kv::KeyedUnarchiver::unarchiveObjectWithData(data).toMap());
    ASSERT_EQ(reopened.textItems().size(), 2);
    EXPECT_EQ(reopened.textItems()[1]->frameYUp(), rig.track.textItems()[1]->frameYUp());
    EXPECT_FLOAT_EQ(reopened.textItems()[1]->clipStartTime(), rig.track.textItems()[1]->clipStartTime());
    EXPECT_EQ(reopened.textItems()[1]->strText_(), QStringLiteral("Hello"));
    EXPECT_FALSE(reopened.textItems()[1]->isChoose_());
    EXPECT_EQ(owner.changes, 0);
    // The player's lookup has to work straight after reading, with no refresh call in between; 0.1
    // s past the start is well inside the title.
    EXPECT_EQ(reopened.getTextItemForAtTime(reopened.textItems()[1]->clipStartTime() + 0.1f),
              reopened.textItems()[1]->trackClip());
}
