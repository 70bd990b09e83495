// The timeline player over a timeline made of records: the previous slot's last frame at the
// start of a transition, set-ups once per slot, slideshow re-set-ups after jumps, coalesced
// preview frames, the clock across pause and resume, the next slot's picture read ahead (and
// never shown stale), export frames, the motion preview, golden frames of a small timeline,
// and edits on the main thread while the frame thread renders.
#include "PlayControlTestSupport.h"

#include "conversion/OperationThreadQueue.h"
#include "timeline/play/PlayControl.h"
#include "timeline/play/PreviewMotionControl.h"
#include "timeline/play/TextPlayControl.h"
#include "timeline/model/PhotoLineItemText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using namespace play_test;

namespace {

// A photo track of records that notes the times it is asked for.
class CountingTrack : public PhotoTrackRecords
{
public:
    std::shared_ptr<PhotoTemplateSlot> getPhotoTemplateForTime(float time) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            asked_.push_back(time);
        }
        return PhotoTrackRecords::getPhotoTemplateForTime(time);
    }
    std::vector<float> asked()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    std::vector<float> asked_;
};

class RecordingDelegate : public PlayControlDelegate
{
public:
    void flushPlayTime(float time) override { times.push_back(time); }
    kv::Picture flushPlayImage(const kv::Picture &image) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(image);
        threads.push_back(std::this_thread::get_id());
        return image;
    }
    int frameCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(frames.size());
    }
    std::vector<float> times;
    std::mutex mutex;
    std::vector<kv::Picture> frames;
    std::vector<std::thread::id> threads;
};

// Runs the main loop until `done` or twenty seconds have passed (sanitizer builds are slow);
// without `timers` only the work handed to the main thread runs and no timer fires.
template <class Predicate>
bool spinUntil(Predicate done, bool timers = true)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) {
        if (timers) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            QCoreApplication::sendPostedEvents();
            QThread::msleep(1);
        }
    }
    return done();
}

std::shared_ptr<CountingTrack> trackOf(const QList<std::shared_ptr<PhotoTemplateSlot>> &slots)
{
    auto track = std::make_shared<CountingTrack>();
    track->setSlots(slots);
    return track;
}

} // namespace

TEST(PlayControl, PreviousSlotsLastFrameStartsTheTransition)
{
    LibraryScope scope;
    auto red = makePhoto(kv::Color::rgba(1, 0, 0), 2, 1);
    auto green = makePhoto(kv::Color::rgba(0, 1, 0), 2, 1);
    PlayControl player;
    player.setPhotoLineViewController(trackOf({PhotoTemplateSlot::singlePhoto(red), PhotoTemplateSlot::singlePhoto(green)}));
    // Slot 1 starts from black, slot 2 from slot 1's last frame.
    EXPECT_TRUE(near(pixelAt(player.getImageForTime(0.0f), 160, 90), QColor(0, 0, 0, 255)));
    EXPECT_TRUE(near(pixelAt(player.getImageForTime(3.001f), 160, 90), QColor(255, 0, 0)));
    EXPECT_TRUE(near(pixelAt(player.getImageForTime(4.02f), 160, 90), QColor(0, 255, 0)));
    // Playing on from slot 1 took its last frame without loading its picture again; after
    // clearPlay (the timeline may have changed) slot 1 is read afresh.
    EXPECT_EQ(red->small.load(), 1);
    player.clearPlay();
    EXPECT_TRUE(near(pixelAt(player.getImageForTime(3.001f), 160, 90), QColor(255, 0, 0)));
    EXPECT_EQ(red->small.load(), 2);
    // Back into slot 1: from black again; past the end: no picture.
    EXPECT_TRUE(near(pixelAt(player.getImageForTime(0.0f), 160, 90), QColor(0, 0, 0, 255)));
    EXPECT_TRUE(player.getImageForTime(6.5f).isNull());
}

TEST(PlayControl, SlotSetUpOncePerSlotUntilClearPlay)
{
    LibraryScope scope;
    auto photo = makePhoto(kv::Color::rgba(0, 0, 1), 4);
    PlayControl player;
    player.setPhotoLineViewController(trackOf({PhotoTemplateSlot::singlePhoto(photo)}));
    player.getImageForTime(0.5f);
    player.getImageForTime(2.5f);
    player.getImageForTime(1.0f);
    EXPECT_EQ(photo->small.load(), 1);
    player.clearPlay();
    player.getImageForTime(1.5f);
    EXPECT_EQ(photo->small.load(), 2);

    // During an export the first frame after clearPlay uses full-size pictures, on the
    // caller's thread, with the export's time.
    RecordingDelegate owner;
    player.setDelegate(&owner);
    g_isConverting = true;
    player.clearPlay();
    player.getVideoImageAtTime(3.25);
    EXPECT_EQ(photo->source.load(), 1);
    EXPECT_FLOAT_EQ(player.videoConvertedTime(), 3.25f);
    ASSERT_EQ(owner.frameCount(), 1);
    EXPECT_EQ(owner.threads.back(), std::this_thread::get_id());
    g_isConverting = false;
    player.clearPlay();
    player.getImageForTime(1.0f);
    EXPECT_EQ(photo->small.load(), 3);
}

namespace {

// Share of a 320 x 180 frame that is near white (a card's letters on its black).
double whiteShare(const kv::Picture &frame)
{
    if (frame.isNull())
        return 0;
    const QImage image = imageOf(frame, 320, 180);
    int hits = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            hits += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200;
    return hits / (320.0 * 180.0);
}

std::shared_ptr<PhotoLineItemText> makeCard(const QString &text, double transition)
{
    auto card = PhotoLineItemText::itemWithText(text);
    card->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
    card->oMotionItem()->setDDuration(2);
    card->oMotionItem()->setDMotionEndAt(2);
    card->oMotionItem()->setDFadeInDuration(0);
    card->oMotionItem()->setDFadeOutDuration(0);
    card->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    card->oTransitionItem()->setDDuration(transition);
    card->oTransitionItem()->setBBeUsed(transition > 0);
    return card;
}

} // namespace

// A text card draws its words in every slot position: first, after a slideshow (whose
// controller leaves no motion renderer behind), after a photo, in the export and in the motion
// preview; its motion names a card preset or a subtitle template that has no file here.
TEST(PlayControl, TextCardsRenderInEverySlotPosition)
{
    LibraryScope scope;
    auto first = makeCard(QStringLiteral("HELLO"), 0);
    auto afterSlideshow = makeCard(QStringLiteral("WORLD"), 1);
    afterSlideshow->oMotionItem()->setStrMotionName(QStringLiteral("UpToDown"));
    auto afterPhoto = makeCard(QStringLiteral("AGAIN"), 0);
    afterPhoto->oMotionItem()->setStrMotionName(QStringLiteral("Roll Up.qtz"));
    auto slide = makeSlideshow({makePhoto(kv::Color::rgba(0, 0, 1))}, 4);
    auto photo = makePhoto(kv::Color::rgba(0, 1, 0), 2);
    PlayControl player;
    player.setPhotoLineViewController(trackOf({PhotoTemplateSlot::singlePhoto(first), PhotoTemplateSlot::slideshow(slide),
                                               PhotoTemplateSlot::singlePhoto(afterSlideshow),
                                               PhotoTemplateSlot::singlePhoto(photo),
                                               PhotoTemplateSlot::singlePhoto(afterPhoto)}));
    // Slots: card [0, 2), slideshow [2, 6), card [6, 9) with 1 s of transition, photo [9, 11), card [11, 13).
    struct Case {
        float time;
        const char *what;
    };
    for (const Case &c : {Case{1.0f, "first slot"}, Case{8.0f, "after a slideshow"}, Case{12.0f, "after a photo"}}) {
        EXPECT_GT(whiteShare(player.getImageForTime(c.time)), 0.01) << c.what;
        player.clearPlay();
        EXPECT_GT(whiteShare(player.getImageForTime(c.time)), 0.01) << c.what << ", set up afresh";
    }
    // Through the slideshow and into the card's transition, which ends on the card.
    EXPECT_TRUE(near(pixelAt(player.getImageForTime(4.0f), 160, 90), QColor(0, 0, 255)));
    EXPECT_GT(whiteShare(player.getImageForTime(6.999f)), 0.005);

    // The export draws the card from its full-size picture.
    RecordingDelegate owner;
    player.setDelegate(&owner);
    g_isConverting = true;
    player.clearPlay();
    EXPECT_GT(whiteShare(player.getVideoImageAtTime(1.0)), 0.01);
    g_isConverting = false;

    // The motion preview of a card.
    struct Editor : PreviewMotionControlDelegate {
        void showPlayImage(const kv::Picture &image) override { frames.push_back(image); }
        std::vector<kv::Picture> frames;
    } editor;
    quint64 clock = 0;
    PreviewMotionControl preview;
    preview.setClock([&clock] { return clock; });
    preview.setDelegate(&editor);
    preview.setPlayData(afterSlideshow);
    preview.play();
    clock = 1'000'000'000; // item time 2: the middle of the motion
    preview.playProcess();
    ASSERT_EQ(editor.frames.size(), 1u);
    EXPECT_GT(whiteShare(editor.frames[0]), 0.01);
    preview.stop();
}

TEST(PlayControl, SlideshowSetUpAgainOnlyAfterAJumpOfEightPhotos)
{
    LibraryScope scope;
    QList<std::shared_ptr<PhotoLineItem>> list;
    for (int i = 0; i < 14; ++i)
        list.append(makePhoto(kv::Color::rgba(i / 14.0, 1, 0)));
    auto slide = makeSlideshow(list, 5, 1);
    PlayControl player;
    player.setPhotoLineViewController(trackOf({PhotoTemplateSlot::slideshow(slide)}));

    player.getImageForTime(2.0f);
    EXPECT_EQ(player.videoPlayControl().flushRenderTime(), 0);
    player.getImageForTime(46.0f); // step 9: set up afresh
    EXPECT_EQ(player.videoPlayControl().flushRenderTime(), 9);

    player.clearPlay();
    player.getImageForTime(2.0f);
    player.getImageForTime(37.0f); // step 7.2: pictures refreshed only
    EXPECT_EQ(player.videoPlayControl().flushRenderTime(), 0);
    // Composition seconds: 36 s of slideshow at 5 s per photo on a 4 s template.
    EXPECT_EQ(player.videoPlayControl().flushImageTime(), 28);
    // Back into the transition: refreshed again, and its end shows photo 0.
    const QColor end = pixelAt(player.getImageForTime(0.999f), 160, 90);
    EXPECT_TRUE(near(end, QColor(0, 255, 0), 8));
    EXPECT_EQ(player.videoPlayControl().flushImageTime(), 0);
}

TEST(PlayControl, BusyFrameThreadRendersOnlyTheNewestRequest)
{
    LibraryScope scope;
    auto track = trackOf({PhotoTemplateSlot::singlePhoto(makePhoto(kv::Color::white(), 10))});
    OperationThreadQueue queue;
    RecordingDelegate owner;
    PlayControl player;
    player.setFrameQueue(&queue);
    player.setDelegate(&owner);
    player.setPhotoLineViewController(track);

    std::promise<void> release;
    std::shared_future<void> busy = release.get_future().share();
    queue.addOperation([busy] { busy.wait(); });
    for (int i = 1; i <= 10; ++i)
        player.flushNewThreadPlayImage(0.5f * float(i));
    std::atomic<bool> drained{false};
    queue.addOperation([&drained] { drained = true; });
    release.set_value();
    ASSERT_TRUE(spinUntil([&] { return drained.load(); }));

    EXPECT_EQ(owner.frameCount(), 1);
    ASSERT_EQ(track->asked().size(), 1u);
    EXPECT_FLOAT_EQ(track->asked().front(), 5.0f);
    EXPECT_EQ(owner.threads.front(), std::this_thread::get_id()); // shown on the main thread
}

TEST(PlayControl, PauseAndPlayContinueFromThePausedTime)
{
    LibraryScope scope;
    quint64 clock = 0;
    OperationThreadQueue queue;
    RecordingDelegate owner;
    PlayControl player;
    player.setClock([&clock] { return clock; });
    player.setFrameQueue(&queue);
    player.setDelegate(&owner);

    player.play();
    EXPECT_EQ(player.playState(), 1);
    EXPECT_TRUE(player.isTimerRunning());
    clock = 2'000'000'000;
    player.playProcess();
    EXPECT_FLOAT_EQ(player.playTime(), 2.0f);
    player.pause();
    EXPECT_EQ(player.playState(), 2);
    EXPECT_FALSE(player.isTimerRunning());

    clock = 9'000'000'000; // time passes while paused
    player.play();
    clock = 9'500'000'000;
    player.playProcess();
    EXPECT_FLOAT_EQ(player.playTime(), 2.5f);

    // A seek while playing continues from the new time, still playing.
    player.seekPlayTime(20.0f);
    clock = 10'000'000'000;
    player.playProcess();
    EXPECT_FLOAT_EQ(player.playTime(), 20.5f);
    EXPECT_EQ(player.playState(), 1);
    EXPECT_FLOAT_EQ(owner.times.back(), 20.5f);
    player.pause();

    // An owner that takes no play times: ticks move nothing.
    struct Deaf : PlayControlDelegate {
        bool respondsToFlushPlayTime() const override { return false; }
    } deaf;
    player.setDelegate(&deaf);
    player.seekPlayTime(40.0f);
    EXPECT_FLOAT_EQ(player.playTime(), 20.5f);
    player.setDelegate(nullptr);
    // Let the queued frame steps (which show their frames on this thread) finish.
    std::atomic<bool> drained{false};
    queue.addOperation([&drained] { drained = true; });
    EXPECT_TRUE(spinUntil([&] { return drained.load(); }));
}

namespace {

// A still image read from its file, noting how each set-up made its motion picture: read from
// the file, or from a picture read ahead.
class FilePhoto : public PhotoLineItemImage
{
public:
    kv::Picture smallMotionCIImageAtTime(double time) override
    {
        ++reads;
        return PhotoLineItemImage::smallMotionCIImageAtTime(time);
    }
    kv::Picture sourceMotionCIImageAtTime(double time) override
    {
        ++reads;
        return PhotoLineItemImage::sourceMotionCIImageAtTime(time);
    }
    kv::Picture reducedSourceMotionCIImageAtTime(double time, double scale) override
    {
        ++reads;
        return PhotoLineItemImage::reducedSourceMotionCIImageAtTime(time, scale);
    }
    kv::Picture motionPictureFromRead(const kv::Picture &picture) override
    {
        ++readAhead;
        return PhotoLineItemImage::motionPictureFromRead(picture);
    }
    PictureFileRead motionPictureRead(bool source, double scale) override
    {
        ++namedReads;
        return PhotoLineItemImage::motionPictureRead(source, scale);
    }
    std::atomic<int> namedReads{0};
    std::atomic<int> reads{0};
    std::atomic<int> readAhead{0};
};

// A w x h JPEG: `left` on the left half, `right` on the right half.
void writeHalves(const QString &path, const QColor &left, const QColor &right, int w = 400, int h = 300)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(left);
    QPainter(&image).fillRect(w / 2, 0, w - w / 2, h, right);
    ASSERT_TRUE(image.save(path, "JPEG", 95));
}

std::shared_ptr<FilePhoto> filePhoto(const QString &path)
{
    auto photo = std::make_shared<FilePhoto>();
    photo->setStrSourceImagePath(path);
    photo->setStrSmallImagePath(path);
    photo->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    photo->oMotionItem()->setDDuration(2);
    photo->oMotionItem()->setDMotionEndAt(2);
    photo->oTransitionItem()->setBBeUsed(false);
    return photo;
}

// Two 2 s slots of photo files (red | blue, then green | yellow) played through a frame thread
// on a clock the test moves; the play timer never fires, so frames come only from the test.
struct ReadAheadRig {
    LibraryScope scope;
    QTemporaryDir dir;
    QString firstPath = dir.filePath(QStringLiteral("first.jpg"));
    QString nextPath = dir.filePath(QStringLiteral("next.jpg"));
    std::shared_ptr<FilePhoto> first, next;
    OperationThreadQueue queue;
    RecordingDelegate owner;
    quint64 clock = 0;
    std::unique_ptr<PlayControl> player = std::make_unique<PlayControl>();

    ReadAheadRig()
    {
        writeHalves(firstPath, Qt::red, Qt::blue);
        writeHalves(nextPath, Qt::green, Qt::yellow);
        first = filePhoto(firstPath);
        next = filePhoto(nextPath);
        player->setClock([this] { return clock; });
        player->setFrameQueue(&queue);
        player->setDelegate(&owner);
        player->setPhotoLineViewController(
            trackOf({PhotoTemplateSlot::singlePhoto(first), PhotoTemplateSlot::singlePhoto(next)}));
    }
    ~ReadAheadRig()
    {
        player->pause();
        drain();
        player.reset();
    }
    // Waits until every frame step queued so far has run (shown its frame, read ahead).
    void drain()
    {
        std::atomic<bool> drained{false};
        queue.addOperation([&drained] { drained = true; });
        EXPECT_TRUE(spinUntil([&] { return drained.load(); }, false));
    }
    // The player's tick at `time`; the newest frame shown once it has been drawn.
    kv::Picture tickAt(float time)
    {
        clock = quint64(double(time) * 1e9);
        player->playProcess();
        drain();
        std::lock_guard<std::mutex> lock(owner.mutex);
        return owner.frames.empty() ? kv::Picture() : owner.frames.back();
    }
    std::shared_ptr<PhotoLineItem> readAhead() { return player->videoPlayControl().prefetchedItem(); }
};

// The frame at `time` of a player set up afresh, reading every picture from its file.
kv::Picture freshFrame(const std::shared_ptr<PhotoTrackSource> &track, float time)
{
    PlayControl player;
    player.setPhotoLineViewController(track);
    return player.getImageForTime(time);
}

int differingPixels(const kv::Picture &a, const kv::Picture &b)
{
    const QImage x = imageOf(a, 320, 180), y = imageOf(b, 320, 180);
    int off = 0;
    for (int row = 0; row < 180; ++row)
        for (int column = 0; column < 320; ++column)
            off += !near(x.pixelColor(column, row), y.pixelColor(column, row), 3);
    return off;
}

} // namespace

// While playing, the frame thread reads the next slot's picture once it has shown a frame, and
// the slot's set-up takes it instead of reading the file. An edit of the next photo after the
// read is never shown stale: what the read still stands for (rotation, colour) is laid on
// afresh; another file, or the file replaced, is read again.
TEST(PlayControl, NextSlotsPictureReadAheadAndNeverStale)
{
    struct Case {
        const char *name;
        std::function<void(ReadAheadRig &)> edit;
        bool readAheadUsed;
        bool changesPicture = true;
    };
    const Case cases[] = {
        {"unchanged", [](ReadAheadRig &) {}, true, false},
        {"turned a quarter", [](ReadAheadRig &r) { r.next->oMotionStatusItem()->setEnumRotationDegree(1); }, true},
        {"brightened", [](ReadAheadRig &r) { r.next->oFilterItem()->setDBrightness(0.4); }, true},
        {"another photo",
         [](ReadAheadRig &r) {
             const QString other = r.dir.filePath(QStringLiteral("other.jpg"));
             writeHalves(other, Qt::white, Qt::black);
             r.next->setStrSmallImagePath(other);
         },
         false},
        {"file replaced", [](ReadAheadRig &r) { writeHalves(r.nextPath, Qt::black, Qt::cyan, 480, 320); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadAheadRig rig;
        ASSERT_TRUE(rig.dir.isValid());
        const kv::Picture unedited = freshFrame(rig.player->photoLineViewController(), 3.0f);
        const int uneditedReads = rig.next->reads.load();
        rig.player->play();
        rig.tickAt(0.5f);
        ASSERT_EQ(rig.readAhead(), rig.next);
        rig.tickAt(1.0f);
        EXPECT_EQ(rig.next->namedReads.load(), 1); // read once per slot
        EXPECT_EQ(rig.next->reads.load(), uneditedReads);

        c.edit(rig);
        const kv::Picture expected = freshFrame(rig.player->photoLineViewController(), 3.0f);
        if (c.changesPicture) {
            EXPECT_GT(differingPixels(expected, unedited), 320 * 180 / 4); // the edit shows
        }
        const int freshReads = rig.next->reads.load(); // the fresh frame's own read
        const kv::Picture shown = rig.tickAt(3.0f);
        EXPECT_LE(differingPixels(shown, expected), 320 * 180 / 200);
        EXPECT_EQ(rig.next->readAhead.load(), c.readAheadUsed ? 1 : 0);
        EXPECT_EQ(rig.next->reads.load() - freshReads, c.readAheadUsed ? 0 : 1);
    }
}

// Nothing is read ahead while paused, and a seek or a timeline change drops what was read; an
// export frame never takes a preview picture read ahead.
TEST(PlayControl, ReadAheadOnlyWhilePlayingAndDroppedBySeeksAndChanges)
{
    ReadAheadRig rig;
    rig.player->seekPlayTime(0.5f);
    rig.drain();
    EXPECT_EQ(rig.readAhead(), nullptr);

    rig.player->play();
    rig.tickAt(0.6f);
    ASSERT_EQ(rig.readAhead(), rig.next);
    // The seek's own frame is still on its way (it waits for this thread): nothing kept.
    rig.player->seekPlayTime(0.7f);
    EXPECT_EQ(rig.readAhead(), nullptr);
    rig.drain();
    EXPECT_EQ(rig.readAhead(), rig.next); // read again after the seek
    rig.player->clearPlay();
    EXPECT_EQ(rig.readAhead(), nullptr);
    rig.tickAt(0.8f);
    ASSERT_EQ(rig.readAhead(), rig.next);

    rig.player->pause();
    g_isConverting = true;
    rig.player->getVideoImageAtTime(3.0);
    g_isConverting = false;
    EXPECT_EQ(rig.next->readAhead.load(), 0);
}

// An export reads its first slot's picture ahead before its first frame is asked for, reduced
// as the set-up would reduce it, and that frame's set-up takes it: it reads no file and draws
// the frame a set-up reading the file draws. An export cancelled while preparing its sound
// drops what it read; the next export of the same timeline reads it again.
TEST(PlayControl, ExportReadsItsFirstSlotAheadEveryTime)
{
    ReadAheadRig rig;
    const QSizeF exportSize = g_exportSize.get();
    g_exportSize = QSizeF(160, 90); // the 400x300 photo is drawn reduced
    g_isConverting = true;
    rig.player->clearPlay();
    rig.player->readAheadForExport(0);
    EXPECT_TRUE(spinUntil([&] { return rig.readAhead() == rig.first; }));
    rig.player->clearPlay(); // cancelled before its first frame
    EXPECT_EQ(rig.readAhead(), nullptr);

    rig.player->readAheadForExport(0);
    EXPECT_TRUE(spinUntil([&] { return rig.readAhead() == rig.first; }));
    const int reads = rig.first->reads.load();
    const kv::Picture frame = rig.player->getVideoImageAtTime(0.1);
    EXPECT_EQ(rig.first->readAhead.load(), 2); // each read ahead made ready when read
    EXPECT_EQ(rig.first->reads.load(), reads);
    PlayControl fresh;
    fresh.setPhotoLineViewController(rig.player->photoLineViewController());
    const kv::Picture read = fresh.getVideoImageAtTime(0.1);
    EXPECT_EQ(rig.first->reads.load(), reads + 1);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(imageOf(frame, 160, 90), imageOf(read, 160, 90));
    g_isConverting = false;
    g_exportSize = exportSize;
    rig.player->clearPlay();
}

// Edits of the next photo and timeline changes on the main thread while the frame thread
// renders and reads ahead; afterwards the slot change shows the last state. Run under
// ThreadSanitizer this shows no report.
TEST(PlayControl, EditsWhileTheFrameThreadReadsAhead)
{
    ReadAheadRig rig;
    const QString other = rig.dir.filePath(QStringLiteral("other.jpg"));
    writeHalves(other, Qt::white, Qt::black);
    rig.player->play();
    for (int round = 0; round < 80; ++round) {
        rig.clock = quint64((0.3 + 0.9 * (round % 4)) * 1e9); // both slots, back and forth
        rig.player->playProcess();
        rig.next->setStrSmallImagePath(round % 3 ? rig.nextPath : other);
        rig.next->oMotionStatusItem()->setEnumRotationDegree(round % 2);
        if (round % 5 == 0)
            rig.player->clearPlay();
        QCoreApplication::sendPostedEvents();
    }
    rig.next->setStrSmallImagePath(other);
    rig.tickAt(0.5f);
    const kv::Picture shown = rig.tickAt(3.0f);
    EXPECT_LE(differingPixels(shown, freshFrame(rig.player->photoLineViewController(), 3.0f)), 320 * 180 / 200);
}

TEST(PreviewMotionControl, PlaysTheMotionPhaseAndEndsBeforeTheItemEnd)
{
    LibraryScope scope;
    struct Editor : PreviewMotionControlDelegate {
        void showPlayImage(const kv::Picture &image) override { frames.push_back(image); }
        void previewTheMotionEnd() override { ++ends; }
        std::vector<kv::Picture> frames;
        int ends = 0;
    } editor;
    quint64 clock = 0;
    auto item = makePhoto(kv::Color::rgba(0, 0, 1), 5, 1);
    PreviewMotionControl preview;
    preview.setClock([&clock] { return clock; });
    preview.setDelegate(&editor);
    preview.setPlayData(nullptr);
    EXPECT_FLOAT_EQ(preview.playEndTime(), 0);
    preview.setPlayData(item);
    EXPECT_FLOAT_EQ(preview.playStartTime(), 1);
    EXPECT_FLOAT_EQ(preview.playEndTime(), 6);
    preview.play();
    preview.playProcess(); // item time 1: motion progress 0, not the transition
    ASSERT_EQ(editor.frames.size(), 1u);
    EXPECT_TRUE(near(pixelAt(editor.frames[0], 160, 90), QColor(0, 0, 255)));
    clock = 4'800'000'000;
    preview.playProcess();
    EXPECT_EQ(editor.ends, 0);
    clock = 4'900'000'000; // item time 5.9
    preview.playProcess();
    EXPECT_EQ(editor.ends, 1);
    EXPECT_FALSE(preview.isPlaying());

    // An item shorter than 0.1 s ends at the first tick without a frame.
    PreviewMotionControl shortPreview;
    shortPreview.setClock([&clock] { return clock; });
    shortPreview.setDelegate(&editor);
    auto brief = makePhoto(kv::Color::white(), 0.05, 0);
    shortPreview.setPlayData(brief);
    EXPECT_FLOAT_EQ(shortPreview.playStartTime(), 0);
    shortPreview.play();
    shortPreview.playProcess();
    EXPECT_EQ(editor.frames.size(), 3u - 1u);
    EXPECT_EQ(editor.ends, 2);
}

// With a render queue the frames are made there, never on the tick: ticks that come while
// the queue is busy leave one request, the newest, and its picture reaches the editor on the
// main thread; after stop() nothing more is shown.
TEST(PreviewMotionControl, RendersOnlyTheNewestRequestOnItsQueue)
{
    LibraryScope scope;
    struct Editor : PreviewMotionControlDelegate {
        void showPlayImage(const kv::Picture &image) override
        {
            frames.push_back(image);
            onMain = onMain && QThread::currentThread() == qApp->thread();
        }
        std::vector<kv::Picture> frames;
        bool onMain = true;
    } editor;
    auto item = makePhoto(kv::Color::rgba(0, 0, 1), 5, 0);
    OperationThreadQueue queue;
    quint64 clock = 0;
    PreviewMotionControl preview;
    preview.setClock([&clock] { return clock; });
    preview.setDelegate(&editor);
    preview.setRenderQueue(&queue);
    preview.setPlayData(item); // set up on the queue
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    std::promise<void> gate;
    queue.addOperation([opened = gate.get_future().share()] { opened.wait(); });
    preview.play();
    for (int i = 0; i < 5; ++i) {
        clock = quint64(i) * 100'000'000;
        preview.playProcess();
    }
    EXPECT_TRUE(editor.frames.empty());
    gate.set_value();
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    QCoreApplication::processEvents();
    ASSERT_EQ(editor.frames.size(), 1u);
    EXPECT_TRUE(editor.onMain);
    EXPECT_TRUE(near(pixelAt(editor.frames[0], 160, 90), QColor(0, 0, 255)));

    // A frame still on its way when the preview stops is not shown.
    clock = 600'000'000;
    preview.playProcess();
    preview.stop();
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.frames.size(), 1u);
}

// Golden frames: photos, a clip, a slideshow slot and a title over them.
class GoldenTimeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scope = std::make_unique<LibraryScope>(QSizeF(320, 180));
        auto first = std::make_shared<TestPhoto>(halvesPicture(800, 600, kv::Color::rgba(0.9, 0.2, 0.1),
                                                                kv::Color::rgba(0.1, 0.3, 0.9)));
        first->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
        first->oMotionItem()->setDDuration(3);
        first->oMotionItem()->setDMotionEndAt(3);
        // Pans at twice the cover size from the left (red) half to the right (blue) half.
        first->oMotionStatusItem()->setSMotionStatusStart({-0.5, 0, 0.5});
        first->oMotionStatusItem()->setSMotionStatusEnd({0.5, 0, 0.5});
        first->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
        first->oTransitionItem()->setBBeUsed(false);
        auto clip = makeClip(std::make_shared<TimeCodedMovie>(2.0), 1.0);
        auto slide = makeSlideshow({makePhoto(kv::Color::rgba(0.2, 0.8, 0.2)), makePhoto(kv::Color::rgba(0.8, 0.8, 0.1))}, 2, 1);
        slide->oSlideshowBGItem()->setEnumColorType(SlideshowBGItem::ColorType_Single);
        slide->oSlideshowBGItem()->setClSingleColor(QColor(40, 40, 90));
        auto track = std::make_shared<PhotoTrackRecords>();
        // Slots: [0, 3) photo, [3, 6) clip with a 1 s transition, [6, 11) slideshow.
        track->setSlots({PhotoTemplateSlot::singlePhoto(first), PhotoTemplateSlot::singlePhoto(clip),
                         PhotoTemplateSlot::slideshow(slide)});
        texts = std::make_shared<TextTrackRecords>();
        texts->setClips({TextTrackClip::withItem(makeTitle(QStringLiteral("Korvane"), 4), 5.0f, 9.0f)});
        player = std::make_unique<PlayControl>();
        player->setPhotoLineViewController(track);
        titles = std::make_unique<TextPlayControl>();
        titles->setTextTimeLineViewController(texts);
    }
    // What the main window shows: the title over the photo track.
    kv::Picture frameAt(float time)
    {
        const kv::Picture photo = player->getImageForTime(time);
        const kv::Picture title = titles->getImageForTextAtTime(time);
        return title.isNull() ? photo : title.sourceOver(photo);
    }

    std::unique_ptr<LibraryScope> scope;
    std::shared_ptr<TextTrackRecords> texts;
    std::unique_ptr<PlayControl> player;
    std::unique_ptr<TextPlayControl> titles;
};

TEST_F(GoldenTimeline, FramesAtChosenTimes)
{
    const float times[] = {0.0f, 1.5f, 3.5f, 4.5f, 6.5f, 7.0f, 8.5f, 10.9f};
    const QString folder = kvtest::sourceDir() + QStringLiteral("/tests/timeline/golden/");
    const bool update = qEnvironmentVariableIsSet("KORVANE_UPDATE_GOLDEN");
    for (float time : times) {
        const QImage frame = imageOf(frameAt(time), 320, 180);
        const QString path = folder + QStringLiteral("timeline-%1.png").arg(double(time), 0, 'f', 1);
        if (update) {
            QDir().mkpath(folder);
            ASSERT_TRUE(frame.save(path));
            continue;
        }
        QImage golden(path);
        ASSERT_FALSE(golden.isNull()) << path.toStdString();
        golden = golden.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        ASSERT_EQ(golden.size(), frame.size());
        int off = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x)
                if (!near(golden.pixelColor(x, y), frame.pixelColor(x, y), 3))
                    ++off;
        EXPECT_LE(off, 320 * 180 / 200) << path.toStdString();
    }

    // What the goldens show, checked independently of them.
    // The first photo pans from its left (red) half to its right (blue) half.
    EXPECT_TRUE(near(pixelAt(frameAt(0.0f), 5, 90), QColor(230, 51, 26), 8));
    EXPECT_TRUE(near(pixelAt(frameAt(0.0f), 314, 90), QColor(230, 51, 26), 8));
    EXPECT_TRUE(near(pixelAt(frameAt(2.99f), 5, 90), QColor(26, 77, 230), 8));
    // Half-way through the clip's transition: between the photo's last frame and the clip.
    const QColor mid = pixelAt(frameAt(3.5f), 160, 90);
    EXPECT_GT(mid.green(), 60);
    // The clip at 1.5 s into its motion: red = 1.5 / 2 of the time code.
    EXPECT_NEAR(pixelAt(player->getImageForTime(5.5f), 160, 90).red(), 191, 4);
    // The slideshow (composition at twice the pace): photo 0, then photo 1, in the background.
    EXPECT_TRUE(near(pixelAt(frameAt(7.0f), 50, 30), QColor(51, 204, 51), 8));
    EXPECT_TRUE(near(pixelAt(frameAt(8.5f), 50, 30), QColor(51, 204, 51), 8));
    EXPECT_TRUE(near(pixelAt(frameAt(10.9f), 160, 90), QColor(204, 204, 26), 8));
    EXPECT_TRUE(near(pixelAt(frameAt(10.9f), 4, 4), QColor(40, 40, 90), 8));
    // The title is on screen from 5 to 9 s and nowhere else.
    EXPECT_FALSE(titles->getImageForTextAtTime(7.0f).isNull());
    EXPECT_TRUE(titles->getImageForTextAtTime(9.5f).isNull());
}

// Edits and deletes on the main thread while the frame thread renders: every frame of the
// timeline's first 3 s (always covered by a slot) is drawn, and once the first state is put
// back the frame thread shows it, not a renderer left from an edit. Run under
// ThreadSanitizer (build with -DKORVANE_TSAN=ON) this shows no report.
TEST_F(GoldenTimeline, EditsWhileTheFrameThreadRenders)
{
    auto track = std::static_pointer_cast<PhotoTrackRecords>(player->photoLineViewController());
    const auto slots = track->slots();
    std::atomic<bool> stop{false};
    std::atomic<int> rendered{0}, missing{0};
    OperationThreadQueue frameThread;
    frameThread.addOperation([&] {
        std::vector<uchar> pixels(320 * 180 * 4);
        float time = 0;
        while (!stop.load()) {
            const kv::Picture photo = player->getVideoImageAtTime(time);
            if (time < 3 && photo.isNull())
                ++missing;
            const kv::Picture title = titles->getImageForTextAtTime(time);
            const kv::Picture frame = title.isNull() ? photo : title.sourceOver(photo);
            if (!frame.isNull())
                frame.render(kv::PixelRect{0, 0, 320, 180}, pixels.data(), 320 * 4);
            time = time > 11 ? 0.0f : time + 0.37f;
            ++rendered;
        }
    });
    QElapsedTimer timer;
    timer.start();
    int round = 0;
    while (timer.elapsed() < 1500 || rendered.load() < 30) {
        ++round;
        auto first = slots[0]->photoPlayData();
        first->oMotionStatusItem()->setSMotionStatusStart({0.1 * (round % 5), 0, 0.5 + 0.1 * (round % 4)});
        first->oTransitionItem()->setDDuration(0.5 * (round % 3));
        first->oTransitionItem()->setBBeUsed(round % 2 == 0);
        auto slide = slots[2]->slidePlayData();
        auto list = slide->mtAryPhotoLineItems();
        if (round % 3 == 0)
            list.append(makePhoto(kv::Color::rgba(0.1, 0.1, 0.1 * (round % 10))));
        else if (list.size() > 1)
            list.removeLast();
        slide->setMtAryPhotoLineItems(list);
        slide->oSlideshowItem()->setDDuration(1 + round % 3);
        // Delete a slot and put it back; drop the title and make a new one.
        track->setSlots(round % 2 ? QList<std::shared_ptr<PhotoTemplateSlot>>{slots[1], slots[2]} : slots);
        texts->setClips({TextTrackClip::withItem(makeTitle(QStringLiteral("Edit %1").arg(round), 3), 1.0f + round % 4, 6.0f)});
        player->clearPlay();
        titles->clearPlay();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    ASSERT_TRUE(frameThread.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(missing.load(), 0);

    // The first state again: the photo's start framing shows only its red half, where every
    // edited framing reached into the blue half.
    auto first = slots[0]->photoPlayData();
    first->oMotionStatusItem()->setSMotionStatusStart({-0.5, 0, 0.5});
    first->oTransitionItem()->setBBeUsed(false);
    track->setSlots(slots);
    player->clearPlay();
    kv::Picture restored;
    frameThread.addOperation([&] { restored = player->getVideoImageAtTime(0.0); });
    ASSERT_TRUE(frameThread.waitUntilAllOperationsAreFinished());
    EXPECT_TRUE(near(pixelAt(restored, 5, 90), QColor(230, 51, 26), 8));
    EXPECT_TRUE(near(pixelAt(restored, 314, 90), QColor(230, 51, 26), 8));
}
