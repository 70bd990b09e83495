// The clips' mouse rules and the tracks' drop targets: edge drags, group moves against their
// neighbours, the drag and drop they turn into, the insert marker and drops of files, clips and
// templates.
#include "editor/MusicItemView.h"
#include "editor/MusicLineBackView.h"
#include "editor/MusicLineViewController.h"
#include "editor/RecordAudioLineViewController.h"
#include "editor/TextItemView.h"
#include "editor/TextLineViewController.h"
#include "editor/TrackClipGesture.h"
#include "platform/foundation/KeyedArchive.h"

#include "TrackTestSupport.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace TrackClipGesture;

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &qtPos, Qt::KeyboardModifiers modifiers = {})
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, qtPos, widget->mapToGlobal(qtPos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A mouse event at a track x (the clip's local position follows the clip as it moves).
void sendAtTrackX(QWidget *clip, QEvent::Type type, qreal trackX)
{
    sendMouse(clip, type, QPointF(trackX - clip->x(), 10));
}

std::unique_ptr<QMimeData> clipDrag(const QString &type, double grab)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(type, kv::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{kMouseDownXValue, grab}}));
    return mime;
}

} // namespace

TEST(TrackClipGesture, EdgesAndMovesStopAtTheNeighbours)
{
    const QRectF clip(100, 4, 100, 32);
    struct Resize {
        const char *name;
        bool left;
        float dx, neighbour, minWidth;
        QRectF expected;
    } resizes[] = {
        {"left past the width: the minimum, right edge kept", true, 300, 0, 35, QRectF(165, 4, 35, 32)},
        {"left stops at the previous clip", true, -80, 60, 35, QRectF(60, 4, 140, 32)},
        {"left of the first clip down to 0", true, -150, 0, 20, QRectF(0, 4, 200, 32)},
        {"right to the minimum", false, -300, -1, 20, QRectF(100, 4, 20, 32)},
        {"right stops at the next clip", false, 200, 250, 35, QRectF(100, 4, 150, 32)},
        {"a next clip closer than the minimum wins", false, -300, 110, 20, QRectF(100, 4, 10, 32)},
        {"the last clip has no right limit", false, 500, -1, 35, QRectF(100, 4, 600, 32)},
    };
    for (const Resize &r : resizes) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.left ? resizeLeft(clip, r.dx, r.neighbour, r.minWidth) : resizeRight(clip, r.dx, r.neighbour, r.minWidth),
                  r.expected);
    }
    struct Move {
        const char *name;
        float dx, pre, next;
        float offset;
        bool dragOut;
    } moves[] = {
        {"free", 10, 50, 400, 10, false},
        {"19 px into the previous clip only clamps", -69, 50, 400, -50, false},
        {"20 px starts a drag", -70, 50, 400, -50, true},
        {"19 px into the next clip only clamps", 219, 50, 400, 200, false},
        {"20 px into the next clip starts a drag", 220, 50, 400, 200, true},
        {"left of the track start never drags", -200, 0, 400, -100, false},
        {"the last clip is free to the right", 500, 50, -1, 500, false},
    };
    for (const Move &m : moves) {
        SCOPED_TRACE(m.name);
        const MoveStep step = move(clip, m.dx, m.pre, m.next);
        EXPECT_FLOAT_EQ(step.offset, m.offset);
        EXPECT_EQ(step.dragOut, m.dragOut);
    }
    EXPECT_EQ(zoneAt(QPointF(6.9, 5), QSizeF(100, 32)), Zone::LeftEdge);
    EXPECT_EQ(zoneAt(QPointF(7, 5), QSizeF(100, 32)), Zone::Move);
    EXPECT_EQ(zoneAt(QPointF(93, 5), QSizeF(100, 32)), Zone::RightEdge);
}

TEST(TrackMouse, PushingAClipIntoItsNeighbourDragsItOutAndItsTimesFollow)
{
    tracktest::TrackFolders folders;
    tracktest::FakeOwner owner;
    MusicLineViewController track;
    track.setDelegate(&owner);
    track.setIsRecordViewControl_(false);
    track.view()->resize(800, 40);
    const QString song = folders.tone(QStringLiteral("song.wav"), 1.0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(track.loadAudioItemFromPaths({song}, -1));
    const QList<QRectF> frames{{10, 4, 100, 32}, {120, 4, 100, 32}, {300, 4, 100, 32}};
    for (int i = 0; i < 3; ++i)
        track.musicItems()[i]->setFrameYUp(frames[i]);
    track.refreshMusictemPoint();
    MusicItemView *c = track.musicItems()[2];

    QByteArray payload;
    QString type;
    QPointer<QDrag> started;
    track.setDragRunner([&](QDrag *drag) {
        started = drag;
        type = drag->mimeData()->formats().value(0);
        payload = drag->mimeData()->data(type);
        // The drop lands elsewhere: the clip stays where the move left it.
    });
    sendAtTrackX(c, QEvent::MouseButtonPress, 350);
    sendAtTrackX(c, QEvent::MouseMove, 251);
    EXPECT_EQ(c->frameYUp().x(), 220) << "19 px past the neighbour only clamps";
    EXPECT_TRUE(payload.isEmpty());
    sendAtTrackX(c, QEvent::MouseMove, 250);
    ASSERT_FALSE(payload.isEmpty()) << "20 px starts the drag";
    EXPECT_EQ(type, kDragViewMusicItemPasteboard);
    EXPECT_DOUBLE_EQ(kv::KeyedUnarchiver::unarchiveObjectWithData(payload).toMap().value(kMouseDownXValue).toDouble(), 30)
        << "the grab offset: the pointer's x in the clip held at 220";
    // Laid out when the drag returned: the times are those under the new place.
    EXPECT_FLOAT_EQ(c->record()->itemStartTime_, 220 / 50.0f);
    EXPECT_FLOAT_EQ(c->record()->itemEndTime_, 320 / 50.0f);
    sendAtTrackX(c, QEvent::MouseButtonRelease, 250);
    // The drag was made on the heap and is gone once the event loop has run (as Qt deletes it
    // after a real drag).
    ASSERT_TRUE(started);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(started);

    // A click without movement lays nothing out.
    const int changes = owner.changes;
    sendMouse(track.musicItems()[0], QEvent::MouseButtonPress, QPointF(50, 10));
    sendMouse(track.musicItems()[0], QEvent::MouseButtonRelease, QPointF(50, 10));
    EXPECT_EQ(owner.changes, changes);
    EXPECT_EQ(track.chooseMusicItem(), track.musicItems()[0]);

    // The left edge dragged right stops at 35 px wide with its right edge kept.
    MusicItemView *a = track.musicItems()[0];
    sendAtTrackX(a, QEvent::MouseButtonPress, 12);
    sendAtTrackX(a, QEvent::MouseMove, 310);
    EXPECT_EQ(a->frameYUp(), QRectF(75, 4, 35, 32));
    sendAtTrackX(a, QEvent::MouseButtonRelease, 310);
    EXPECT_EQ(owner.changes, changes + 1);
}

TEST(TrackDrop, TheMarkerStandsAtTheDropPlaceOfEachTrack)
{
    tracktest::TrackFolders folders;
    tracktest::FakeOwner owner;
    TextLineViewController text;
    text.setDelegate(&owner);
    text.setTemplateLookup(tracktest::fakeLibrary());
    text.view()->resize(800, 40);
    MusicLineViewController music;
    music.setDelegate(&owner);
    music.setIsRecordViewControl_(false);
    music.view()->resize(800, 40);

    // A text clip dragged with a grab offset of 30: the marker at x - 31, the group at x - 30.
    text.addTextItemInPoint(10, {});
    text.textItems()[0]->chooseTheItem();
    auto drag = clipDrag(kDragViewTextItemPasteboard, 30);
    ASSERT_TRUE(text.textLineBackView()->hover(drag.get(), 200));
    EXPECT_TRUE(text.textLineBackView()->isMarkerShown());
    EXPECT_EQ(text.textLineBackView()->markerX(), 169);

    // Each track keeps its own marker: the music marker is shown and hidden on its own.
    music.musicLineBackView()->drawInsertLine(50);
    EXPECT_TRUE(music.musicLineBackView()->isMarkerShown());
    text.textLineBackView()->drawInsertLine(-1);
    EXPECT_FALSE(text.textLineBackView()->isMarkerShown());
    EXPECT_TRUE(music.musicLineBackView()->isMarkerShown());
    text.textLineBackView()->drawInsertLine(120);
    EXPECT_TRUE(text.textLineBackView()->isMarkerShown()) << "shown again after it was hidden";

    EXPECT_TRUE(text.textLineBackView()->performDrop(drag.get(), 200));
    EXPECT_EQ(text.textItems()[0]->frameYUp().x(), 170);
    EXPECT_FALSE(text.textLineBackView()->isMarkerShown());

    // A text template adds a title at the pointer; a motion template is refused.
    std::unique_ptr<QMimeData> textTemplate(tracktest::templateDrag(QuartzType_Text, QStringLiteral("Neon")));
    EXPECT_TRUE(text.textLineBackView()->hover(textTemplate.get(), 400));
    EXPECT_EQ(text.textLineBackView()->markerX(), 399);
    text.textLineBackView()->performDrop(textTemplate.get(), 400);
    ASSERT_EQ(text.textItems().size(), 2);
    EXPECT_EQ(text.textItems()[1]->frameYUp().x(), 400);
    EXPECT_EQ(text.textItems()[1]->textLineItem()->templateName(), QStringLiteral("Neon"));
    std::unique_ptr<QMimeData> motion(tracktest::templateDrag(QuartzType_Motion, QStringLiteral("Zoom")));
    EXPECT_FALSE(text.textLineBackView()->hover(motion.get(), 500));
    EXPECT_FALSE(text.textLineBackView()->isMarkerShown());

    // Files dropped on the music track at 120.7 land at 120; voice-over clips are not taken.
    auto files = std::make_unique<QMimeData>();
    files->setUrls({QUrl::fromLocalFile(folders.tone(QStringLiteral("song.wav"), 1.0))});
    EXPECT_TRUE(music.musicLineBackView()->performDrop(files.get(), 120.7f));
    ASSERT_EQ(music.musicItems().size(), 1);
    EXPECT_EQ(music.musicItems()[0]->frameYUp().x(), 120);
    EXPECT_FALSE(music.musicLineBackView()->accepts(clipDrag(kDragViewAudioItemPasteboard, 5).get()));
    EXPECT_TRUE(music.musicLineBackView()->accepts(clipDrag(kDragViewMusicItemPasteboard, 5).get()));
    RecordAudioLineViewController voice;
    EXPECT_FALSE(voice.musicLineBackView()->accepts(clipDrag(kDragViewMusicItemPasteboard, 5).get()));
}
