// The zoom control's arithmetic and hit areas, and the audio clip editor's trim, fade, volume
// and preview rules on an 8 s file.
#include "editor/AudioEditViewController.h"
#include "editor/MusicItemView.h"
#include "editor/MusicLineViewController.h"
#include "editor/ZoomBackView.h"

#include "TrackTestSupport.h"

#include <QMouseEvent>

#include "platform/audio/NullAudioSink.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

TEST(ZoomSlider, PressesAndDragsGiveTheClampedValue)
{
    ZoomSliderModel model;
    model.setMinValue_(0.4f);
    // The range runs from 0.4 to 1.0, and the buttons step by 2% of it: 0.6 * 0.02 = 0.012. Minus
    // from 0.41 would give 0.398 and is held at 0.4; plus at 1.0 stays at 1.0 but still returns a
    // value. At x = 21 the minus button wins over the knob track, so the result is 0.988 and not
    // the 0.4 that the track gives at its left end.
    struct Case {
        const char *name;
        float start;
        QPointF press;
        float reported;
    } cases[] = {
        {"knob track at 72.5", 1.0f, {72.5, 8}, 0.7f},
        {"plus at the maximum still reports", 1.0f, {125, 8}, 1.0f},
        {"minus below the minimum clamps", 0.41f, {10, 8}, 0.4f},
        {"the overlap of minus and knob track is minus", 1.0f, {21, 8}, 1.0f - 0.6f * 0.02f},
        {"knob track left of the range", 1.0f, {25, 8}, 0.4f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The button cases step from the current value, so every case sets its own start and does
        // not inherit the result of the one before.
        model.setFloatValue_(c.start);
        bool grabbed = false;
        const auto value = model.press(c.press, &grabbed);
        ASSERT_TRUE(value.has_value());
        EXPECT_FLOAT_EQ(*value, c.reported);
    }
    EXPECT_FLOAT_EQ(model.valueForPointX(200), 1.0f);
    EXPECT_FLOAT_EQ(model.valueForPointX(0), 0.4f);
    // Starts as true to prove that a press which hits nothing writes false, and does not simply
    // leave the flag alone.
    bool grabbed = true;
    EXPECT_FALSE(model.press(QPointF(140, 18), &grabbed).has_value());
    EXPECT_FALSE(grabbed);

    // Raising the minimum above the current value pulls the value up with it, from 0.2 to 0.4, so
    // it cannot be left outside the range.
    ZoomSliderModel raised;
    raised.setFloatValue_(0.2f);
    raised.setMinValue_(0.4f);
    EXPECT_FLOAT_EQ(raised.floatValue_(), 0.4f);
}

TEST(ZoomSlider, TheViewReportsEveryPressAndDrag)
{
    ZoomBackView view;
    view.setMinValue_(0.4f);
    QList<float> reports;
    view.setOnZoomChanged([&](float v) { reports.append(v); });
    const auto send = [&](QEvent::Type type, qreal x, qreal yUp) {
        // The hit areas are given with y counted from the bottom, while Qt counts from the top, so
        // the height is flipped here.
        const QPointF p(x, view.height() - yUp);
        // A release event names the button let go but lists no button as still held, as Qt does
        // for a real mouse.
        QMouseEvent event(type, p, view.mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, 72.5, 8);
    EXPECT_TRUE(view.isKnobPressed());
    // Once the knob is held, moves outside the track still count and are held at the ends: 200
    // gives the maximum, 0 the minimum.
    send(QEvent::MouseMove, 200, 8);
    send(QEvent::MouseMove, 0, 8);
    send(QEvent::MouseButtonRelease, 0, 8);
    EXPECT_FALSE(view.isKnobPressed());
    // One report for the press and one for each move. The release reports nothing, as it changes
    // no value.
    ASSERT_EQ(reports.size(), 3);
    EXPECT_FLOAT_EQ(reports[0], 0.7f);
    EXPECT_FLOAT_EQ(reports[1], 1.0f);
    EXPECT_FLOAT_EQ(reports[2], 0.4f);
}

namespace {

struct EditorRig {
    EditorRig()
    {
        track.setDelegate(&owner);
        track.view()->resize(800, 40);
        editor.setDelegate(&editorOwner);
        const QString file = folders.tone(QStringLiteral("eight.wav"), 8.0);
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(track.loadAudioItemFromPaths({file}, -1));
        clip = track.musicItems()[0];
    }
    struct EditorOwner : AudioEditViewControllerDelegate {
        int changes = 0;
        int ended = 0;
        void changeTheProject() override { ++changes; }
        void audioEditDidEnd() override { ++ended; }
    } editorOwner;
    tracktest::TrackFolders folders;
    tracktest::FakeOwner owner;
    MusicLineViewController track;
    AudioEditViewController editor;
    // Borrowed from the track, and valid only while the track keeps the clip. The editor is
    // declared after the track, so it is destroyed first.
    MusicItemView *clip = nullptr;
};

} // namespace

TEST(AudioEditor, HandlesStayTwoSecondsApartWithinTheFile)
{
    EditorRig rig;
    // 1.5 s apart, less than the 2 s rule, to show that opening leaves an existing short trim as
    // it is. The rule applies only once a handle is moved.
    rig.clip->record()->trimStart_ = 3.0f;
    rig.clip->record()->trimEnd_ = 4.5f;
    rig.editor.startAudioEditWithItem(rig.clip);
    ASSERT_NEAR(rig.editor.fileLength(), 8.0, 0.02);
    // Opening writes nothing, even a trimmed part shorter than the rule allows.
    EXPECT_FLOAT_EQ(rig.clip->record()->trimStart_, 3.0f);
    EXPECT_FLOAT_EQ(rig.clip->record()->trimEnd_, 4.5f);
    // The text drops the fraction: 4.5 - 3.0 = 1.5 s reads 00:01.
    EXPECT_EQ(rig.editor.lengthText(), QStringLiteral("00:01"));

    // The left handle at 2.0 s, the right dragged to 3.0 s: it stays at 4.0 s.
    const float L = rig.editor.fileLength();
    // The trim setters take a fraction of the file's length. Dividing by the measured length, not
    // by 8, makes the handle land on exactly 2.0 s even if the file is slightly longer or shorter.
    rig.editor.setLeftTrim(2.0f / L);
    EXPECT_NEAR(rig.clip->record()->trimStart_, 2.0, 1e-3);
    rig.editor.setRightTrim(3.0f / L);
    EXPECT_NEAR(rig.clip->record()->trimEnd_, 4.0, 1e-3);
    EXPECT_EQ(rig.editor.lengthText(), QStringLiteral("00:02"));
    EXPECT_EQ(rig.editor.rightTimeText(), QStringLiteral("00:04"));
    // With the right handle at 4.0 s, the left may go no further than 4.0 - 2.0 = 2.0 s, so the
    // request for 3.5 s ends where the handle already was.
    rig.editor.setLeftTrim(3.5f / L);
    EXPECT_NEAR(rig.clip->record()->trimStart_, 2.0, 1e-3) << "2.0 s before the right handle";

    // Dragging the left handle past the right one stops it 2.0 s before it.
    rig.editor.trimView()->resize(596, 34);
    const QSizeF btn = rig.editor.trimView()->btnSize_();
    // The left handle's edge travels over the view's width less one handle. Its rate times this
    // length gives the edge, and 1 px more puts the press just inside it. At 2.0 s of 8 s the rate
    // is about 0.25.
    const qreal u = 596 - btn.width();
    rig.editor.trimView()->pressAt(QPointF(u * rig.editor.trimView()->leftTrimRate_() + 1, 1));
    ASSERT_EQ(rig.editor.trimView()->dragType_(), AudioTrimEditView::LeftHandle);
    rig.editor.trimView()->dragTo(QPointF(590, 1));
    EXPECT_NEAR(rig.clip->record()->trimStart_, 2.0, 1e-3);
    rig.editor.trimView()->release();

    // The right handle never leaves the file.
    rig.editor.setRightTrim(1.5f);
    // A rate above 1 is held at the end of the file: 1.5 would mean about 12 s in a file of 8 s.
    EXPECT_NEAR(rig.clip->record()->trimEnd_, L, 1e-3);
}

TEST(AudioEditor, FadesVolumeAndTheDoneButton)
{
    EditorRig rig;
    rig.clip->record()->volumeValue = 0.5f;
    rig.editor.startAudioEditWithItem(rig.clip);
    EXPECT_EQ(rig.editor.volumeText(), QStringLiteral("50%"));
    EXPECT_FLOAT_EQ(rig.clip->record()->volumeValue, 0.5f);

    rig.editor.fadeIn(3);
    EXPECT_FLOAT_EQ(rig.clip->record()->fadeInTime_, 3);
    // Typed volumes are percentages held between 0 and 200. Text that is not a number counts as 0,
    // and the field then shows the value in use: 250 is stored as 2.0 and shown as 200%.
    struct Case {
        QString typed;
        float volume;
        QString shown;
    } cases[] = {{"250", 2.0f, "200%"}, {"-5", 0, "0%"}, {"abc", 0, "0%"}, {"75", 0.75f, "75%"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.typed));
        rig.editor.volumeTextEntered(c.typed);
        EXPECT_FLOAT_EQ(rig.clip->record()->volumeValue, c.volume);
        EXPECT_EQ(rig.editor.volumeText(), c.shown);
    }

    // The first call hides the editor, reports one change and one end, and lets go of the clip.
    // With no clip left, the second call must not report the end again.
    rig.editor.done();
    EXPECT_TRUE(rig.editor.isHidden());
    EXPECT_EQ(rig.editorOwner.changes, 1);
    EXPECT_EQ(rig.editorOwner.ended, 1);
    EXPECT_EQ(rig.editor.editedItem(), nullptr);
    rig.editor.done();
    EXPECT_EQ(rig.editorOwner.ended, 1) << "a closed editor ends nothing";
}

TEST(AudioEditor, PreviewEndsAtTheRightHandle)
{
    // The preview plays into a test sink, never into the shared sound server that the
    // recording tests measure.
    kv::AudioBackend::setCurrent(kv::NullAudioSink::create());
    // Declared before the rig, so the editor and its preview are gone before the test sink is
    // taken away. It also runs when the test leaves early.
    const auto restoreBackend = qScopeGuard([] { kv::AudioBackend::setCurrent(nullptr); });
    EditorRig rig;
    rig.clip->record()->trimStart_ = 1.0f;
    rig.clip->record()->trimEnd_ = 4.0f;
    rig.editor.startAudioEditWithItem(rig.clip);
    rig.editor.previewAudio();
    EXPECT_TRUE(rig.editor.isPreview());
    // Play times are fed in by hand, so the test need not wait for sound to play. At 3.9 s the
    // preview goes on; at exactly 4.0 s, the right handle, it ends.
    rig.editor.playTimeForAudio(3.9f, 8);
    EXPECT_TRUE(rig.editor.isPreview());
    rig.editor.playTimeForAudio(4.0f, 8);
    EXPECT_FALSE(rig.editor.isPreview());
    EXPECT_FALSE(rig.editor.isPlaying());
    EXPECT_FLOAT_EQ(rig.editor.trimView()->playRate_(), 0);
}

TEST(AudioEditor, AClipWithoutSoundIsShownButNeverWritten)
{
    EditorRig rig;
    // The clip is loaded from a real file first and only then pointed at one that was never made,
    // so the editor finds a length of 0.
    rig.clip->record()->audioPath = rig.folders.dir.file(QStringLiteral("gone.wav"));
    rig.clip->record()->trimStart_ = 1;
    rig.clip->record()->trimEnd_ = 3;
    rig.editor.startAudioEditWithItem(rig.clip);
    EXPECT_FLOAT_EQ(rig.editor.fileLength(), 0);
    // With a length of 0, any fraction of the file comes to 0 s. Writing it would wipe the stored
    // trim of 1 to 3 s, so edits must leave the record alone.
    rig.editor.setLeftTrim(0.5f);
    rig.editor.setRightTrim(0.9f);
    rig.editor.volumeTextEntered(QStringLiteral("150"));
    rig.editor.seekPlay(0.5f);
    EXPECT_FLOAT_EQ(rig.clip->record()->trimStart_, 1);
    EXPECT_FLOAT_EQ(rig.clip->record()->trimEnd_, 3);
    // 1 is the volume the clip was loaded with, so the typed 150 did not get through.
    EXPECT_FLOAT_EQ(rig.clip->record()->volumeValue, 1);
    EXPECT_FALSE(rig.editor.trimView()->canBeEdit_());
    EXPECT_EQ(rig.editor.lengthText(), QStringLiteral("--:--"));
}
