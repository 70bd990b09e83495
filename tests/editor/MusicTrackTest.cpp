// The music and voice-over tracks: adding clips from files, layout, selection, moves, delete,
// zoom, the players' copies and the project archive, with an owner whose axis is 50 px/s.
#include "editor/MusicItemView.h"
#include "editor/MusicLineViewController.h"
#include "editor/RecordAudioLineViewController.h"
#include "editor/TimelineAxisExtension.h"
#include "editor/TrackAudioFiles.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/play/AudioPlayControl.h"

#include "TrackTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using tracktest::FakeOwner;

namespace {

// Owner, folders and track wired for one test. Pixels and seconds convert at the owner's 50 px/s,
// so x 300 is 6 s. With voiceOver the same tests drive the derived voice-over track through the
// music track's interface.
struct MusicRig {
    explicit MusicRig(bool voiceOver = false)
        : track(voiceOver ? new RecordAudioLineViewController : new MusicLineViewController)
    {
        // The delegate must be set before clips are loaded: without an owner, layout writes every
        // time as 0.
        track->setDelegate(&owner);
        if (!voiceOver)
            track->setIsRecordViewControl_(false);
        track->view()->resize(1200, 40);
    }
    // The track goes first, while the owner it holds as delegate and the folders its clips point
    // into still exist.
    ~MusicRig() { track.reset(); }

    // A clip of the file at a frame, without layout.
    MusicItemView *place(const QString &file, qreal x, qreal width)
    {
        // -1 appends, so the new clip is the last one. The expectation does not stop the test: a
        // file the track refuses, such as one under half a second, would leave last() naming an
        // older clip, or nothing in an empty list. The frame set here reaches the record's times
        // only at the next refreshMusictemPoint().
        EXPECT_TRUE(track->loadAudioItemFromPaths({file}, -1));
        MusicItemView *clip = track->musicItems().last();
        clip->setFrameYUp(QRectF(x, 4, width, 32));
        return clip;
    }
    QList<qreal> xs() const
    {
        // Left edges come in list order, not sorted, so comparing them checks the order of the
        // clips as well as their places.
        QList<qreal> result;
        for (MusicItemView *clip : track->musicItems())
            result.append(clip->frameYUp().x());
        return result;
    }

    // The declaration order matters: folders and owner are built before the track and, as members
    // die in reverse, outlive it.
    tracktest::TrackFolders folders;
    FakeOwner owner;
    std::unique_ptr<MusicLineViewController> track;
};

} // namespace

// The first clip takes the photo track's 600 px as its width, starting at the left margin of 4.
// The second load covers the case where a later clip limits the width.
TEST(MusicTrack, ANewMusicClipSpansToThePhotoTrackEndOrTheNextClip)
{
    MusicRig rig;
    const QString song = rig.folders.tone(QStringLiteral("song.wav"), 1.0);
    ASSERT_TRUE(rig.track->loadAudioItemFromPaths({song}, -1));
    ASSERT_EQ(rig.track->musicItems().size(), 1);
    EXPECT_EQ(rig.track->musicItems()[0]->frameYUp(), QRectF(4, 4, 600, 32));

    // A drop at 300 just before a clip at 320: 34 px wide, and the next clip is pushed on.
    rig.track->musicItems()[0]->setFrameYUp(QRectF(320, 4, 100, 32));
    // Only 20 px are free between 300 and 320, yet the clip gets 34. The old clip therefore moves
    // to 300 + 34 = 334, and the new one takes index 0 because it lies to its left.
    ASSERT_TRUE(rig.track->loadAudioItemFromPaths({song}, 300));
    EXPECT_EQ(rig.track->musicItems()[0]->frameYUp(), QRectF(300, 4, 34, 32));
    EXPECT_EQ(rig.track->musicItems()[1]->frameYUp().x(), 334);
    // The times follow the frames; the trims cover the file.
    const auto &record = *rig.track->musicItems()[0]->record();
    // 300 / 50 gives a start of 6 s and 334 / 50 an end of 6.68 s. The timeline span is thus
    // shorter than the 1 s of sound, which the trims still cover whole.
    EXPECT_FLOAT_EQ(record.itemStartTime_, 6.0f);
    EXPECT_FLOAT_EQ(record.itemEndTime_, 334 / 50.0f);
    EXPECT_FLOAT_EQ(record.trimStart_, 0);
    // The length is read from the audio file, so it is compared with a tolerance.
    EXPECT_NEAR(record.trimEnd_, 1.0, 0.03);
}

// One call adds at most one clip: the 0.3 s file is passed over, the 1 s file is taken, and the 2
// s file after it is left alone.
TEST(MusicTrack, TakesTheFirstFileWithHalfASecondOfSound)
{
    MusicRig rig;
    const QString shortOne = rig.folders.tone(QStringLiteral("short.wav"), 0.3);
    const QString longOne = rig.folders.tone(QStringLiteral("long.wav"), 1.0);
    const QString other = rig.folders.tone(QStringLiteral("other.wav"), 2.0);
    ASSERT_TRUE(rig.track->loadAudioItemFromPaths({shortOne, longOne, other}, -1));
    ASSERT_EQ(rig.track->musicItems().size(), 1);
    EXPECT_EQ(QFileInfo(rig.track->musicItems()[0]->record()->audioPath).fileName(), QStringLiteral("long.wav"));
    // The clip plays the copy in the temporary folder, not the source.
    EXPECT_TRUE(rig.track->musicItems()[0]->record()->audioPath.startsWith(g_TempPath.get()));

    // The count is taken after the successful load, so the later check sees just the one notice of
    // the refused drop. Neither a too short nor a missing file may alter the clip already there.
    const int changes = rig.owner.changes;
    EXPECT_FALSE(rig.track->loadAudioItemFromPaths({shortOne, rig.folders.dir.file(QStringLiteral("missing.wav"))}, 10));
    EXPECT_EQ(rig.track->musicItems().size(), 1);
    EXPECT_EQ(rig.owner.changes, changes + 1) << "a refused drop still lays the track out";
}

// Unlike music, which fills the room it finds, a voice-over takes its width from its sound and is
// cut only where the photo track ends.
TEST(MusicTrack, AVoiceOverIsAsLongAsItsAudioButEndsWithThePhotoTrack)
{
    MusicRig rig(true);
    const QString voice = rig.folders.tone(QStringLiteral("voice.wav"), 2.0);
    // photoLength and x are pixels; frame is read only where a clip is expected. In the second row
    // the sound would run from 100 to 200, but the photo track ends at 150, so 50 px remain. In
    // the fourth the remaining room is 600 - 600 = 0, which must not become the width.
    struct Case {
        float photoLength, x;
        bool added;
        QRectF frame;
    } cases[] = {
        {600, 100, true, QRectF(100, 4, 100, 32)}, // 2 s at 50 px/s
        {150, 100, true, QRectF(100, 4, 50, 32)},  // cut at the photo track's end
        {0.5f, 100, false, QRectF()},             // no photo track: nothing
        // At the photo track's end the clip keeps its audio's length instead of a width <= 0.
        {600, 600, true, QRectF(600, 4, 100, 32)},
        {600, 650, true, QRectF(650, 4, 100, 32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        // Each case starts empty; a clip left from the one before would change the count and could
        // push the new clip along.
        rig.track->clearAllData();
        rig.owner.photoLength = c.photoLength;
        EXPECT_EQ(rig.track->loadAudioItemFromPaths({voice}, int(c.x)), c.added);
        ASSERT_EQ(rig.track->musicItems().size(), c.added ? 1 : 0);
        if (c.added) {
            EXPECT_EQ(rig.track->musicItems()[0]->frameYUp(), c.frame);
            EXPECT_TRUE(rig.track->musicItems()[0]->isRecordViewControl());
            // Guards the rows at and past the photo track's end, where a cut to the remaining room
            // would give a clip that ends at or before its start.
            EXPECT_GT(rig.track->musicItems()[0]->record()->itemEndTime_,
                      rig.track->musicItems()[0]->record()->itemStartTime_);
        }
    }
}

// Layout goes from pixels to times and zoom the other way: refreshMusictemPoint() writes times
// from the frames, then flushZoomValue() places the frames for the new rate and leaves the times
// as they are.
TEST(MusicTrack, LayoutPacksWithoutOverlapAndTheZoomKeepsTheTimes)
{
    MusicRig rig;
    const QString song = rig.folders.tone(QStringLiteral("song.wav"), 1.0);
    MusicItemView *a = rig.place(song, 10, 100);
    MusicItemView *b = rig.place(song, 50, 60);
    // Past the photo track's end (600 px = 12 s): the clip keeps its length.
    MusicItemView *c = rig.place(song, 700, 100);
    rig.track->refreshMusictemPoint();
    // The first clip covers 10 to 110, so the second, placed at 50, is pushed to 110 and ends at
    // 170. The third at 700 touches nothing and stays, leaving the gap open.
    EXPECT_EQ(rig.xs(), (QList<qreal>{10, 110, 700}));
    // 700 / 50 is 14 s and 800 / 50 is 16 s, both past the 12 s of the photo track.
    EXPECT_FLOAT_EQ(c->record()->itemStartTime_, 14);
    EXPECT_FLOAT_EQ(c->record()->itemEndTime_, 16);

    // The rate belongs to the owner; the track takes it up only when told to by flushZoomValue().
    // At 0.4 the edges 10, 110 and 700 become 4, 44 and 280.
    rig.owner.rate = 0.4f;
    rig.track->flushZoomValue();
    EXPECT_NEAR(a->frameYUp().x(), 10 * 0.4, 1e-3);
    EXPECT_NEAR(a->frameYUp().width(), 100 * 0.4, 1e-3);
    EXPECT_NEAR(b->frameYUp().x(), 110 * 0.4, 1e-3);
    EXPECT_NEAR(c->frameYUp().x(), 700 * 0.4, 1e-3);
    EXPECT_NEAR(c->frameYUp().width(), 100 * 0.4, 1e-3);
    EXPECT_FLOAT_EQ(c->record()->itemEndTime_, 16) << "a zoom changes no time";

    // A clip at x 2 goes to 4.
    a->setFrameYUp(QRectF(2, 4, 10, 32));
    rig.track->refreshMusictemPoint();
    EXPECT_EQ(a->frameYUp().x(), 4);
}

// Several chosen clips are lifted out together and put back side by side at the drop point, and
// deleting them is one change. Each pass builds four fresh clips and differs only in which of the
// middle two is chosen first.
TEST(MusicTrack, ChosenClipsMoveAsOneRunAndDeleteReportsTheKind)
{
    MusicRig rig;
    const QString song = rig.folders.tone(QStringLiteral("song.wav"), 1.0);
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        rig.track->clearAllData();
        MusicItemView *a = rig.place(song, 10, 50);
        MusicItemView *b = rig.place(song, 100, 50);
        MusicItemView *c = rig.place(song, 200, 50);
        MusicItemView *d = rig.place(song, 300, 50);
        rig.track->refreshMusictemPoint();
        // Chosen in either order, the run keeps the track order.
        rig.track->commandChoose(order == 0 ? b : c);
        rig.track->commandChoose(order == 0 ? c : b);
        // Two clips are chosen, so the owner hears -1 rather than the kind of a single music clip,
        // which is 4.
        EXPECT_EQ(rig.owner.lastKind, -1);
        // An insert point at x 0 lies before every clip, so the run leads and its first clip lands
        // on the left margin of 4. The clips it jumped over follow in their old order.
        rig.track->dragMusicItemsInsrtPointX(0);
        EXPECT_EQ(rig.track->musicItems(), (QList<MusicItemView *>{b, c, a, d}));
        EXPECT_EQ(b->frameYUp().x(), 4);
    }
    // The second pass leaves its run still chosen after the move, so one delete removes both
    // clips, sends one change notice and reports that nothing is chosen. A further delete finds no
    // choice and returns false.
    const int changes = rig.owner.changes;
    EXPECT_TRUE(rig.track->deleteChosenItem());
    EXPECT_EQ(rig.track->musicItems().size(), 2);
    EXPECT_EQ(rig.owner.lastKind, -1);
    EXPECT_EQ(rig.owner.changes, changes + 1);
    EXPECT_FALSE(rig.track->deleteChosenItem());
}

// The owner is told 4 for exactly one chosen clip and -1 for none or several. The clips lie at 10,
// 110, 210 and 310, each 50 wide, so they never overlap and no layout is needed.
TEST(MusicTrack, SelectionFollowsClicksCommandAndShift)
{
    MusicRig rig;
    const QString song = rig.folders.tone(QStringLiteral("song.wav"), 1.0);
    QList<MusicItemView *> clips;
    for (int i = 0; i < 4; ++i)
        clips.append(rig.place(song, 10 + 100 * i, 50));
    clips[1]->chooseTheItem();
    EXPECT_EQ(rig.owner.lastKind, 4);
    EXPECT_EQ(clips[1]->contextMenuTitles(), (QStringList{"Edit", "Delete Selection Item"}));
    // The menu asks the owner for the editing state each time it is built, so the first title
    // changes without touching the clip.
    rig.owner.editing = true;
    EXPECT_EQ(clips[1]->contextMenuTitles().value(0), QStringLiteral("Finish Edit"));
    EXPECT_EQ(rig.track->chooseMusicItem(), clips[1]);
    // The range runs from the clip chosen before to the one clicked, both ends included, so the
    // clip between them joins although it was never clicked.
    rig.track->shiftChoose(clips[3]);
    EXPECT_EQ(rig.track->chosenItems(), (QList<TrackClipView *>{clips[1], clips[2], clips[3]}));
    EXPECT_EQ(rig.owner.lastKind, -1);
    // A plain click on one of several keeps the group; a broadcast from elsewhere clears it.
    clips[2]->chooseTheItem();
    EXPECT_EQ(rig.track->chosenItems().size(), 3);
    // The notification carries no sender, so the track takes it as a choice made elsewhere and
    // drops its own.
    kv::NotificationCenter::defaultCenter().postNotification(kChooseTimeLineItemViewDidChange);
    EXPECT_TRUE(rig.track->chosenItems().isEmpty());
    EXPECT_FALSE(clips[1]->isChoose_());
    // Command-click toggles one clip.
    rig.track->commandChoose(clips[0]);
    rig.track->commandChoose(clips[0]);
    EXPECT_TRUE(rig.track->chosenItems().isEmpty());
    EXPECT_EQ(rig.owner.lastKind, -1);
}

// The record starts with times other than 0, so the zeros at the end prove that layout wrote them.
// The track works on the very record passed in, which is why the test can read the result from its
// own pointer.
TEST(MusicTrack, WithoutAnOwnerEveryTimeIsZeroAndNothingIsReported)
{
    tracktest::TrackFolders folders;
    MusicLineViewController hidden;
    auto record = std::make_shared<MusicItemRecord>();
    record->itemStartTime_ = 3;
    record->itemEndTime_ = 5;
    hidden.addClipRecord(record);
    hidden.refreshMusictemPoint();
    EXPECT_FLOAT_EQ(record->itemStartTime_, 0);
    EXPECT_FLOAT_EQ(record->itemEndTime_, 0);
    EXPECT_FALSE(hidden.isEditing());
}

TEST(MusicTrack, PlayersGetCopiesOfTheClips)
{
    MusicRig rig;
    const QString song = rig.folders.tone(QStringLiteral("song.wav"), 1.0);
    MusicItemView *clip = rig.place(song, 10, 100);
    rig.track->refreshMusictemPoint();
    clip->record()->volumeValue = 0.5f;
    // The list holds values, not records: the volume changed to 2 afterwards must not reach a copy
    // already handed out, which keeps 0.5. The start of 0.2 s is x 10 over 50 px/s, so the layout
    // must have run before the copy is taken.
    const QList<AudioTrackClip> copies = rig.track->aryMusicItems();
    ASSERT_EQ(copies.size(), 1);
    clip->record()->volumeValue = 2;
    EXPECT_FLOAT_EQ(copies[0].volumeValue, 0.5f);
    EXPECT_FLOAT_EQ(copies[0].itemStartTime_, 0.2f);
    // The two copies differ in volume yet count as the same clip, so a player can recognise a clip
    // after its settings were edited.
    EXPECT_TRUE(copies[0].isSameClip(rig.track->aryMusicItems()[0]));
}

// When a name is taken, the next number is added to the name just tried, not to the original. The
// fourth copy finds a, a_1 and a_1_2 taken and so ends as a_1_2_3.
TEST(TrackAudioFiles, FreeNamesGrowAndNeverOverwrite)
{
    kvtest::FixtureDir dir;
    const QString source = kvtest::makeTone(dir, QStringLiteral("a.mp3"), 0.6);
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names.append(QFileInfo(TrackAudioFiles::placeUnderFreeName(source, dir.file(QStringLiteral("out")))).fileName());
    EXPECT_EQ(names, (QStringList{"a.mp3", "a_1.mp3", "a_1_2.mp3", "a_1_2_3.mp3"}));
    QString error;
    // A source that does not exist gives an empty path and fills the error text; callers must test
    // the path before using it.
    EXPECT_TRUE(TrackAudioFiles::placeUnderFreeName(dir.file(QStringLiteral("none.mp3")), dir.path(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// Here the number replaces the one before it and starts at 0, so names do not grow as they do for
// imported files. All three calls share one time, so each must see the names already given out.
TEST(TrackAudioFiles, RecordingsOfOneSecondGetNumberedNames)
{
    kvtest::FixtureDir dir;
    const QDateTime when(QDate(2026, 12, 17), QTime(13, 5, 9));
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names.append(QFileInfo(TrackAudioFiles::reserveRecordingPath(dir.path(), when)).fileName());
    EXPECT_EQ(names, (QStringList{"2026-12-17 13:05:09.m4a", "2026-12-17 13:05:09_0.m4a", "2026-12-17 13:05:09_1.m4a"}));
    // The folder must exist: none is made for the recording, and the answer is an empty path.
    EXPECT_TRUE(TrackAudioFiles::reserveRecordingPath(dir.file(QStringLiteral("no/such")), when).isEmpty());
}

// Follows a save and a reopening: collect the clips in a dictionary, archive it, announce the
// project's path, then read the bytes into a second track. The sources last 1 s and 2 s, so the
// lengths tell which file each restored clip plays although both were named song.wav.
TEST(MusicTrackArchive, SavedClipsComeBackWithTheirOwnFiles)
{
    MusicRig rig;
    // Two clips whose files have the same name keep distinct files in the project.
    QDir(rig.folders.dir.path()).mkpath(QStringLiteral("other"));
    const QString songA = rig.folders.tone(QStringLiteral("song.wav"), 1.0);
    const QString songB = kvtest::makeTone(rig.folders.dir, QStringLiteral("other/song.wav"), 2.0);
    MusicItemView *a = rig.place(songA, 10, 100);
    rig.place(songB, 200, 100);
    rig.track->refreshMusictemPoint();
    a->record()->volumeValue = 0.25f;
    a->record()->fadeInTime_ = 2;

    QVariantMap project;
    rig.track->saveAllDateIntoDic(project);
    QString error;
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(project, &error);
    ASSERT_FALSE(data.isEmpty()) << qPrintable(error);
    // The open track hears of the save through this notification. Afterwards its own records must
    // point into the project folder instead of the temporary one.
    kv::NotificationCenter::defaultCenter().postNotification(kSavingProjectNotification, nullptr,
                                                             {{kNewProjectPathKey, g_ProjectPath.get()}});
    EXPECT_TRUE(a->record()->audioPath.startsWith(g_ProjectPath.get())) << "the path follows the save";

    const QVariantMap restored = kv::KeyedUnarchiver::unarchiveObjectWithData(data, &error).toMap();
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    MusicLineViewController reopened;
    // The reopened track gets the same owner, so times turn into pixels at the same scale and the
    // frames can be compared directly.
    reopened.setDelegate(&rig.owner);
    reopened.readAllDateFromDic(restored);
    ASSERT_EQ(reopened.musicItems().size(), 2);
    const auto &first = *reopened.musicItems()[0]->record();
    const auto &second = *reopened.musicItems()[1]->record();
    EXPECT_NE(first.audioPath, second.audioPath);
    EXPECT_NEAR(AudioPlayControl::getAudioLength(first.audioPath), 1.0, 0.05);
    EXPECT_NEAR(AudioPlayControl::getAudioLength(second.audioPath), 2.0, 0.05);
    EXPECT_FLOAT_EQ(first.volumeValue, 0.25f);
    EXPECT_FLOAT_EQ(first.fadeInTime_, 2);
    EXPECT_EQ(reopened.musicItems()[0]->frameYUp(), a->frameYUp());
    EXPECT_FALSE(reopened.musicItems()[0]->isChoose_());
}

TEST(MusicTrackArchive, DamagedOrOlderClipsReadSafely)
{
    tracktest::TrackFolders folders;
    // A clip written by hand: no volume key (full volume), then one whose file name climbs out.
    struct Writer : kv::Coding {
        QString name;
        bool withVolume = false;
        // The archive stores this class name, so the reader builds a real MusicItemView from keys
        // the test chose itself.
        QString className() const override { return QStringLiteral("MusicItemView"); }
        void encodeWithCoder(kv::KeyedArchiver &coder) override
        {
            coder.encodeObject(name, QStringLiteral("AudioName"));
            coder.encodeDouble(4, QStringLiteral("TrimEndTime"));
            if (withVolume)
                coder.encodeDouble(0.5, QStringLiteral("VolumeValue"));
        }
        bool initWithCoder(kv::KeyedUnarchiver &) override { return true; }
    };
    auto older = std::make_shared<Writer>();
    older->name = QStringLiteral("song.m4a");
    auto climbing = std::make_shared<Writer>();
    climbing->name = QStringLiteral("../../secret");
    // The good clip comes first and the bad one second, so the single clip left shows that one
    // refused entry does not lose its neighbours.
    const QVariantMap project{{kAryMusicViewItems, QVariantList{kv::objectVariant(older), kv::objectVariant(climbing)}}};
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(project);
    const QVariantMap restored = kv::KeyedUnarchiver::unarchiveObjectWithData(data).toMap();
    MusicLineViewController track;
    track.readAllDateFromDic(restored);
    ASSERT_EQ(track.musicItems().size(), 1);
    EXPECT_FLOAT_EQ(track.musicItems()[0]->record()->volumeValue, 1.0f);
    // The archive holds a bare file name; the full path is made on reading from the current
    // project folder, so a project keeps working after it has moved.
    EXPECT_EQ(track.musicItems()[0]->record()->audioPath, QDir(g_ProjectPath.get()).filePath(QStringLiteral("song.m4a")));
}

TEST(TimelineAxisExtension, TheAxisGoesOnPastThePhotoTrack)
{
    using namespace TimelineAxisExtension;
    // A photo track 200 px long lasting 12 s: inside it its own answers stand.
    EXPECT_FLOAT_EQ(timeForPixel(100, 5.5f, 200, 12, 1), 5.5f);
    // The second argument is the photo track's own answer. In the line above, 5.5 comes back
    // although a straight proportion would give 100 / 200 x 12 = 6. The end of the track, 12 s at
    // 200 px, still counts as inside.
    EXPECT_FLOAT_EQ(pixelForTime(12, 200, 200, 12, 1), 200);
    // Past it, the track's mean scale (50 px per 3 s here) both ways, whatever the zoom (the
    // photo track's pixels already follow it).
    EXPECT_FLOAT_EQ(timeForPixel(200 + 50, 12, 200, 12, 1), 15);
    // 50 px past the end at 12 / 200 s per pixel adds 3 s to 12. Applying the zoom again would
    // give a longer time.
    EXPECT_FLOAT_EQ(timeForPixel(200 + 50, 12, 200, 12, 0.4f), 15);
    EXPECT_FLOAT_EQ(pixelForTime(15, 200, 200, 12, 0.4f), 250);
    // An empty photo track: time 0 stands at x 4 (where the first slot would), and the axis runs
    // at 50 px/s times the zoom.
    EXPECT_FLOAT_EQ(pixelForTime(0, 0, 0, 0, 1), 4);
    EXPECT_FLOAT_EQ(timeForPixel(4, 0, 0, 0, 1), 0);
    // 4 + 3 x 50 = 154, and at zoom 0.4 it is 4 + 3 x 20 = 64: the zoom scales the distance but
    // not the margin of 4.
    EXPECT_FLOAT_EQ(pixelForTime(3, 0, 0, 0, 1), 154);
    EXPECT_FLOAT_EQ(pixelForTime(3, 0, 0, 0, 0.4f), 64);
    // There and back must agree: 7.25 s at 35 px/s stands at 257.75 px, and that pixel gives 7.25
    // s again.
    EXPECT_FLOAT_EQ(timeForPixel(pixelForTime(7.25f, 0, 0, 0, 0.7f), 0, 0, 0, 0.7f), 7.25f);
}
