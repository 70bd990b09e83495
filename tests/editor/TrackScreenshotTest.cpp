// How the music, voice-over and text tracks, the zoom control, the audio clip editor and the
// voice-over window look: pixel probes of the clip colours and screenshots in docs/screenshots.
#include "editor/AudioEditViewController.h"
#include "editor/MusicItemView.h"
#include "editor/RecordAudioLineViewController.h"
#include "editor/RecordAudioWndController.h"
#include "editor/TextItemView.h"
#include "editor/TextLineViewController.h"
#include "editor/ZoomBackView.h"
#include "platform/audio/NullAudioSink.h"
#include "platform/ui/UiGeometry.h"

#include "support/WidgetTestSupport.h"
#include "TrackTestSupport.h"

#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using shelltest::near;
using shelltest::pixelYUp;

namespace {

// Three tracks stacked as the main window stacks them (text, music, voice-over) over the
// timeline's dark background, with the zoom control below.
struct TrackPanel {
    TrackPanel()
    {
        // The three 40 px tracks fill the top 120 px, which leaves the last 50 px of the panel for
        // the zoom control moved to y = 140.
        panel.setFixedSize(700, 170);
        panel.setAutoFillBackground(true);
        QPalette pal = panel.palette();
        pal.setColor(QPalette::Window, kv::ui::grey(0.2));
        panel.setPalette(pal);
        int y = 0;
        // The casts are needed because a braced list of pointers to different classes has no
        // common type for the loop to deduce.
        for (ClipTrackController *track : {static_cast<ClipTrackController *>(&text), static_cast<ClipTrackController *>(&music),
                                           static_cast<ClipTrackController *>(&voice)}) {
            track->setDelegate(&owner);
            track->view()->setParent(&panel);
            track->view()->setGeometry(0, y, 700, 40);
            y += 40;
        }
        music.setIsRecordViewControl_(false);
        zoom.setParent(&panel);
        zoom.move(12, 140);
        // The minimum goes in first, so 0.7 is set against the final range: halfway between 0.4
        // and the maximum of 1.0, which puts the knob mid-track.
        zoom.setMinValue_(0.4f);
        zoom.setFloatValue_(0.7f);
    }

    // Declared first, so the temporary and project paths are set before the track controllers are
    // built and cleared only after they are gone.
    tracktest::TrackFolders folders;
    tracktest::FakeOwner owner;
    // Must stay ahead of the controllers and the zoom control. Members are destroyed in reverse
    // order, so zoom, which is both a member and a child of this widget, unlinks itself before the
    // panel deletes its remaining children.
    QWidget panel;
    TextLineViewController text;
    MusicLineViewController music;
    RecordAudioLineViewController voice;
    ZoomBackView zoom;
};

} // namespace

TEST(TrackLook, ClipColoursAndTheChosenFrame)
{
    struct Case {
        const char *name;
        TrackClipLook look;
        QColor top, bottom;
    } cases[] = {
        {"music", {QColor(210, 230, 40), QColor(66, 113, 2), {}, {}, false}, QColor(210, 230, 40), QColor(66, 113, 2)},
        {"voice-over", {QColor(114, 98, 2), QColor(114, 146, 2), {}, {}, false}, QColor(114, 98, 2), QColor(114, 146, 2)},
        {"text", {QColor(60, 200, 100), QColor(32, 104, 37), {}, {}, true}, QColor(60, 200, 100), QColor(32, 104, 37)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(200, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. The alpha checks below only mean something if the
        // image starts out clear.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter, so drawing is finished before any pixel is read.
            QPainter painter(&image);
            TrackClipView::drawClipLook(painter, QRectF(0, 0, 200, 32), c.look);
        }
        // Right of the divider, away from the lines: the gradient runs from the top colour down.
        const QColor top = pixelYUp(image, 150, 29), bottom = pixelYUp(image, 150, 2);
        if (c.look.chosen) {
            EXPECT_TRUE(near(pixelYUp(image, 150, 30), QColor(251, 207, 15), 12)) << "the chosen frame";
            // The frame covers the topmost rows, so the gradient is probed lower down and with a
            // wider tolerance. On an even ramp over 32 rows, green has already dropped about 13 of
            // the 96 steps from 200 to 104 at this row.
            EXPECT_TRUE(near(pixelYUp(image, 150, 27), c.top, 24));
        } else {
            EXPECT_TRUE(near(top, c.top, 16));
            EXPECT_TRUE(near(bottom, c.bottom, 16));
        }
        EXPECT_EQ(pixelYUp(image, 0, 0).alpha(), 0) << "rounded corners stay clear";
    }
    QImage tiny(10, 32, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(Qt::transparent);
    {
        // The probe at x = 1, half way up, lies in the middle of the 3 px clip, so any fill at all
        // would show there.
        QPainter painter(&tiny);
        TrackClipView::drawClipLook(painter, QRectF(0, 0, 3, 32), cases[0].look);
    }
    EXPECT_EQ(pixelYUp(tiny, 1, 16).alpha(), 0) << "a clip 3 px wide draws nothing";
}

TEST(ScreenshotTest, AudioAndTextTracks)
{
    TrackPanel rig;
    rig.owner.playhead = 20;
    rig.text.addTextHere();
    rig.text.addTextItemInPoint(260, {});
    // Index 1 is taken to be the second clip added. It gets the title and the chosen frame, so the
    // picture shows a plain clip and a chosen one side by side.
    rig.text.textItems()[1]->textLineItem()->oTextItem()->setStrContent(QStringLiteral("Summer by the Sea"));
    rig.text.textItems()[1]->chooseTheItem();
    const QString song = rig.folders.tone(QStringLiteral("Morning Walk.wav"), 75.0);
    ASSERT_TRUE(rig.music.loadAudioItemFromPaths({song}, -1));
    // The frame is set by hand because 75 s at 50 px per second would span 3750 px, and the clip's
    // right end would fall far outside the 700 px panel.
    rig.music.musicItems()[0]->setFrameYUp(QRectF(4, 4, 420, 32));
    rig.music.refreshMusictemPoint();
    const QString voice = rig.folders.tone(QStringLiteral("Voice-over 1.wav"), 4.0);
    ASSERT_TRUE(rig.voice.loadAudioItemFromPaths({voice}, 60));
    // The recording bar starts at the play-head's position when recording starts and reaches to
    // its position at the next timer call. Moving it from 330 to 470 between the two calls draws a
    // bar 140 px wide without recording anything.
    rig.owner.playhead = 330;
    rig.voice.startRecordVoiceover();
    rig.owner.playhead = 470;
    rig.voice.timerShowRecordView();

    const QImage shot = shelltest::render(rig.panel);
    shelltest::checkScreenshot(shot, QStringLiteral("timeline-audio-text-tracks.png"));
}

TEST(ScreenshotTest, AudioClipEditor)
{
    tracktest::TrackFolders folders;
    tracktest::FakeOwner owner;
    MusicLineViewController music;
    music.setDelegate(&owner);
    const QString song = folders.tone(QStringLiteral("Morning Walk.wav"), 8.0);
    ASSERT_TRUE(music.loadAudioItemFromPaths({song}, -1));
    MusicItemView *clip = music.musicItems()[0];
    // The record is filled in before the editor opens, since opening is when the editor takes its
    // trim handles and volume from it. On the 8 s file, 2 s and 6 s put the handles at a quarter
    // and three quarters of the length.
    clip->record()->trimStart_ = 2;
    clip->record()->trimEnd_ = 6;
    clip->record()->fadeInTime_ = 1;
    clip->record()->volumeValue = 0.8f;
    AudioEditViewController editor;
    editor.startAudioEditWithItem(clip);
    editor.seekPlay(0.4f);
    shelltest::checkScreenshot(editor, QStringLiteral("audio-clip-editor.png"));
}

TEST(ScreenshotTest, VoiceOverWindow)
{
    tracktest::TrackFolders folders;
    // The null sink lists no input device, so the picture does not depend on the microphones of
    // the machine that runs the test.
    RecordAudioWndController window(kv::NullAudioSink::create());
    window.resetVideoAudioDevicePopBtn();
    // The slider counts in thousandths, so 800 shows as 80%.
    window.volumeSlider()->setValue(800);
    shelltest::checkScreenshot(window, QStringLiteral("voice-over-window.png"));
}
