// The voice-over recording: the recording bar, the window's meter, names, volume and device list, and a
// whole recording from the sound server's monitor onto the voice-over track (skipped without
// a sound server).
#include "editor/MusicItemView.h"
#include "editor/RecordAudioLineViewController.h"
#include "editor/RecordAudioWndController.h"
#include "editor/VoiceOverSession.h"
#include "capture/BuildInAudioRecord.h"
#include "platform/audio/NullAudioSink.h"
#include "platform/audio/PulseAudioBackend.h"
#include "timeline/play/AudioPlayControl.h"

#include "support/AudioSignals.h"
#include "support/DeviceListBackend.h"
#include "support/SoundServerLock.h"
#include "TrackTestSupport.h"
#include "platform/ui/AlertService.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The playback as the main window runs it: the play-head moves with the clock once started.
struct FakePlayback : VoiceOverPlayback {
    explicit FakePlayback(tracktest::FakeOwner &owner) : owner(owner) {}
    void pausePlayback() override { calls.append(QStringLiteral("pause")); }
    void setProjectAudioMuted(bool muted) override { calls.append(muted ? QStringLiteral("mute") : QStringLiteral("unmute")); }
    void startPlaybackFromPlayhead() override
    {
        // The calls are logged in order, because the tests check the sequence as well as which
        // calls were made.
        calls.append(QStringLiteral("play"));
        // The start position is kept apart from owner.playhead, which tick() overwrites. Adding
        // the whole elapsed time to the moving value would count earlier time again.
        startX = owner.playhead;
        clock.start();
    }
    void stopPlayback() override { calls.append(QStringLiteral("stop")); }
    void tick()
    {
        // The clock is invalid until playback has started, and its elapsed time means nothing
        // before then. Once started from 250 at 50 px per second, 1500 ms put the play-head at 250
        // + 1.5 * 50 = 325. Stopping does not reset the clock, so the test ticks only while the
        // session records.
        if (clock.isValid())
            owner.playhead = startX + float(clock.elapsed()) / 1000.0f * owner.scale();
    }
    // A reference, so the owner has to outlive the playback. The tests declare it first.
    tracktest::FakeOwner &owner;
    QStringList calls;
    QElapsedTimer clock;
    float startX = 0;
};

// Alerts answered at once; their messages are kept.
class AnsweringAlerts : public kv::AlertService {
public:
    // Becomes the current alert service for as long as the object lives. The destructor sets null
    // and not the service that was there before, so two of these should not overlap.
    AnsweringAlerts() { kv::AlertService::setCurrent(this); }
    ~AnsweringAlerts() override { kv::AlertService::setCurrent(nullptr); }
    int runModal(const kv::AlertRequest &alert, QWidget *) override
    {
        asked << alert.messageText;
        return kv::AlertDefaultReturn;
    }
    QStringList asked;
};

// Input devices the test changes between refreshes, as a user plugging microphones in and out.
class ChangingInputs : public kvtest::DeviceListBackend {
public:
    struct Source {
        const char *name;
        const char *description;
    };
    // Read afresh at every sources() call, so assigning a new list is enough to change what the
    // window finds at its next refresh.
    QList<Source> current;

    QList<kv::AudioDeviceInfo> sources() override
    {
        QList<kv::AudioDeviceInfo> list;
        for (const Source &source : current) {
            kv::AudioDeviceInfo info;
            info.name = QString::fromLatin1(source.name);
            info.description = QString::fromLatin1(source.description);
            list.append(info);
        }
        return list;
    }
};

} // namespace

TEST(VoiceOverWindow, ARefreshedDeviceListKeepsTheChosenDevice)
{
    using Sources = QList<ChangingInputs::Source>;
    struct Case {
        const char *name;
        Sources before;
        int choose;
        Sources after;
        const char *chosenAfter; // the source the recorder records from after the refresh
        int indexAfter;
    };
    // The source name identifies a device, not its row or its description. In the first case mic-b
    // moves from row 1 to row 2 and stays chosen. In the second it is gone and the first device
    // takes over. In the third both descriptions are the same, and only the name usb-2 tells them
    // apart.
    const Case cases[] = {
        {"a device plugged in ahead", {{"mic-a", "Mic A"}, {"mic-b", "Mic B"}}, 1,
         {{"mic-c", "Mic C"}, {"mic-a", "Mic A"}, {"mic-b", "Mic B"}}, "mic-b", 2},
        {"the chosen device unplugged", {{"mic-a", "Mic A"}, {"mic-b", "Mic B"}}, 1, {{"mic-a", "Mic A"}}, "mic-a", 0},
        {"two devices of one name", {{"usb-1", "USB Mic"}, {"usb-2", "USB Mic"}}, 1,
         {{"usb-1", "USB Mic"}, {"usb-2", "USB Mic"}}, "usb-2", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new backend and window for each case, so no earlier choice carries over. The test
        // keeps its own pointer to the backend to swap the list under the living window.
        auto backend = std::make_shared<ChangingInputs>();
        backend->current = c.before;
        RecordAudioWndController window(backend);
        window.resetVideoAudioDevicePopBtn();
        ASSERT_EQ(window.devicePopUp()->count(), c.before.size());
        window.devicePopUp()->setCurrentIndex(c.choose);
        // Changing the index from code does not make a QComboBox emit activated(), which is
        // reserved for the user's choice. The test emits it, so that the window passes the device
        // on to the recorder.
        window.devicePopUp()->activated(c.choose);
        EXPECT_EQ(window.audioRecorder().audioRecorder()->deviceSourceName(), QString::fromLatin1(c.before[c.choose].name));

        backend->current = c.after;
        // The same call that filled the list now has to rebuild it and find the earlier choice
        // again.
        window.resetVideoAudioDevicePopBtn();
        EXPECT_EQ(window.devicePopUp()->count(), c.after.size());
        EXPECT_EQ(window.devicePopUp()->currentIndex(), c.indexAfter);
        EXPECT_EQ(window.audioRecorder().audioRecorder()->deviceSourceName(), QString::fromLatin1(c.chosenAfter));
    }
}

TEST(VoiceOverTrack, TheBarGrowsFromTheStartToThePlayhead)
{
    tracktest::FakeOwner owner;
    RecordAudioLineViewController track;
    track.setDelegate(&owner);
    track.view()->resize(800, 40);
    // The fractions show the rounding. The bar starts at whole pixel 250, and the start time comes
    // from that pixel too: 250 / 50 = 5.0 s, where 250.8 would give 5.016 s.
    owner.playhead = 250.8f;
    track.startRecordVoiceover();
    EXPECT_TRUE(track.isRecordingBarShown());
    EXPECT_EQ(track.recordingBarFrame().x(), 250);
    owner.playhead = 310.5f;
    track.timerShowRecordView();
    // The width is cut to whole pixels as well: 310.5 - 250 = 60.5 becomes 60.
    EXPECT_EQ(track.recordingBarFrame(), QRectF(250, 2, 60, 36));
    // A zoom during the recording: the start keeps its time.
    owner.rate = 0.5f;
    owner.playhead = 200;
    // At half the zoom a second takes 25 px, so the start at 5.0 s moves to 125 and the bar
    // reaches 200 - 125 = 75 px. A start remembered in pixels would stay at 250, to the right of
    // the play-head.
    track.timerShowRecordView();
    EXPECT_EQ(track.recordingBarFrame().x(), 125);
    EXPECT_EQ(track.recordingBarFrame().width(), 75);
    track.stopRecordVoiceover();
    EXPECT_FALSE(track.isRecordingBarShown());
    // Stopping clears the position and width but keeps the bar's 2 px margin and height. The start
    // time also survives, so it can still be read after the recording has ended.
    EXPECT_EQ(track.recordingBarFrame(), QRectF(0, 2, 0, 36));
    EXPECT_FLOAT_EQ(track.recordStartTime(), 5.0f);
}

TEST(VoiceOverWindow, MeterNamesVolumeAndAFailedStartPutEverythingBack)
{
    // Five equal pushes of 0.2 give 0.6, three times the input. A single push of 1.0 into a fresh
    // meter gives 1.5, half of that ratio, so the shown value depends on earlier pushes too.
    LevelMeterSmoothing meter;
    float shown = 0;
    for (int i = 0; i < 5; ++i)
        shown = meter.push(0.2);
    EXPECT_FLOAT_EQ(shown, 0.6f);
    EXPECT_FLOAT_EQ(LevelMeterSmoothing().push(1.0), 1.5f);

    tracktest::TrackFolders folders;
    RecordAudioWndController window(kv::NullAudioSink::create());
    // 755 is chosen to tell the two roundings apart: the label drops the fraction and says 75%,
    // while the recorder gets the exact 0.755.
    window.volumeSlider()->setValue(755);
    EXPECT_EQ(window.volumeLabelText(), QStringLiteral("75%"));
    EXPECT_DOUBLE_EQ(window.audioRecorder().recordVolume(), 0.755);

    window.resetVideoAudioDevicePopBtn();
    window.startGetLevel();
    EXPECT_TRUE(window.isMeterRunning());
    // The null sink lists no input device: Start says so and starts nothing.
    AnsweringAlerts alerts;
    // The alert service has to be in place before this call, which asks a modal question when
    // there is no device. The meter was started earlier, and the refusal must leave it running.
    window.startRecord();
    EXPECT_FALSE(window.wasStartChosen());
    EXPECT_EQ(alerts.asked, QStringList{QStringLiteral("There is no audio input device.")});
    EXPECT_TRUE(window.isMeterRunning());
    // Choosing the output path needs no device. It does need the temporary folder set up by
    // folders above.
    ASSERT_TRUE(window.configRecordForExportPath());
    EXPECT_TRUE(window.finishRecordPath_().startsWith(g_TempPath.get()));
    EXPECT_TRUE(window.finishRecordPath_().endsWith(QStringLiteral(".m4a")));

    // A recorder that does not start puts everything back.
    tracktest::FakeOwner owner;
    RecordAudioLineViewController track;
    track.setDelegate(&owner);
    FakePlayback playback(owner);
    VoiceOverSession session(window, track, playback);
    EXPECT_FALSE(session.start());
    // The first three calls prepare playback: project audio is muted because playing it was not
    // asked for. The last two undo that once the recorder has failed to start.
    EXPECT_EQ(playback.calls, (QStringList{"pause", "mute", "play", "stop", "unmute"}));
    EXPECT_FALSE(track.isRecordingBarShown());
    // Stopping a session that never got going is allowed and yields an empty path, with no clip to
    // place.
    EXPECT_TRUE(session.stop().path.isEmpty());
    window.cancelRecord();
    EXPECT_FALSE(window.isMeterRunning());
}

TEST(VoiceOverPulse, ARecordingLandsAtThePlayheadWithItsLength)
{
    // Declared first so that it is held for the whole test and released last, after the tone, the
    // window and the session are gone.
    kvtest::SoundServerLock soundServer;
    auto backend = std::make_shared<kv::PulseAudioBackend>(QStringLiteral("Korvane tests"), 3000);
    if (!backend->isServerAvailable())
        GTEST_SKIP() << "no sound server answers";
    // The callback holds this by reference and carries the phase from one buffer to the next, so
    // the sine has no jump between them. It is declared before the stream so that it outlives it.
    double phase = 0.0;
    auto tone = backend->createOutputStream("voice", {}, [&phase](float *out, std::size_t n) {
        kvtest::fillSine(out, n, 600.0, 0.4, 44100, phase);
        return true;
    });
    ASSERT_TRUE(tone->start());

    tracktest::TrackFolders folders;
    tracktest::FakeOwner owner;
    owner.photoLength = 5000; // 100 s
    owner.playhead = 250;     // 5 s
    RecordAudioLineViewController track;
    track.setDelegate(&owner);
    track.view()->resize(800, 40);
    RecordAudioWndController window(backend);
    window.show(); // lists the input devices and takes the first, as the user sees them
    if (window.audioRecorder().audioInputDevices().isEmpty())
        GTEST_SKIP() << "the sound server offers no input device (scripts/test.sh starts one that hears the tone)";
    window.startGetLevel();
    // As the user does: the meter shows the voice before the recording starts.
    for (int i = 0; i < 250 && window.levelIndicatorValue() < RecordAudioWndController::kMeterMaximum / 2; ++i)
        QTest::qWait(20);
    // The wait before this gives up after 250 rounds of 20 ms, about 5 s. Without a sounding
    // meter, the recording below could be silent and still have the right length.
    ASSERT_GE(window.levelIndicatorValue(), RecordAudioWndController::kMeterMaximum / 2)
        << "the tone does not reach the meter";
    // With project audio wanted, the session unmutes at the start where the failed-start test
    // above saw it mute.
    window.setPlayProjectAudio(true);
    window.startRecord();
    ASSERT_TRUE(window.wasStartChosen());

    FakePlayback playback(owner);
    VoiceOverSession session(window, track, playback);
    ASSERT_TRUE(session.start()) << qPrintable(window.audioRecorder().lastError());
    EXPECT_EQ(playback.calls, (QStringList{"pause", "unmute", "play"}));
    QElapsedTimer wall;
    wall.start();
    // The play-head has to keep moving while the session records, and qWait runs the event loop
    // between steps so that timers and queued signals are served.
    while (wall.elapsed() < 1500) {
        playback.tick();
        QTest::qWait(20);
    }
    const VoiceOverSession::Ending ending = session.stop();
    const QString recorded = ending.path;
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_TRUE(ending.placed) << qPrintable(ending.reason);
    // The file holds the recording (the capture's buffering may add a little at either end).
    const float length = AudioPlayControl::getAudioLength(recorded);
    EXPECT_NEAR(length, 1.5, 0.3);

    ASSERT_EQ(track.musicItems().size(), 1);
    const MusicItemRecord &clip = *track.musicItems()[0]->record();
    // One pixel is 1 / 50 = 0.02 s on this time axis, so the tolerance allows a start that is off
    // by a single pixel.
    EXPECT_NEAR(clip.itemStartTime_, 5.0, 0.021) << "at the play-head's time";
    // The clip is compared with the length measured from the file and not with 1.5 s, since
    // capture buffering changes both alike.
    EXPECT_NEAR(clip.itemEndTime_ - clip.itemStartTime_, length, 0.15);
    EXPECT_TRUE(clip.isRecordViewControl);
}
