// The export controller with a fake main window: the audio pieces, the movie format, the
// checks before an export, and whole exports through the windows (a movie read back with
// ffprobe, a DVD image read with libdvdread, a burn to a "stdio:" pseudo-drive, a cancel and
// a failure midway). Each export test has a private cache folder for the DVD work.
#include "shell/ExportController.h"
#include "shell/ProgressWndController.h"

#include "dvdmake/DVDBurn.h"
#include "export/BurnWorkflowFixtures.h"
#include "export/DVDExporter.h"
#include "export/TimelineConverter.h"
#include "export/TimelineOutputMusicItem.h"
#include "platform/disc/DiscDevice.h"
#include "platform/ui/Popover.h"
#include "timeline/model/ProjectGlobals.h"

#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using encodetest::number;

namespace {

// The main window as the export sees it: a timeline of a given length whose frames are a
// colour ramp over time, and audio clips given by the test.
class FakeMainWindow : public ExportHost {
public:
    // Seconds. The colour ramp is spread over this length, and the tests size their exports with
    // it: 0.5 s at 30 frames a second is about 15 pictures.
    float length = 2.0f;
    ExportAudioTracks tracks;
    QStringList calls;
    // Atomic because the frame thread counts up while a timer on the test's own thread reads it,
    // as the cancel test does.
    std::atomic<int> frames{0};
    std::function<void()> onFrame; // on the frame thread, before each picture
    // Slows each picture down, so that a test can act while the export is still running. It sleeps
    // on the frame thread and does not hold up the windows.
    int frameDelayMs = 0;

    float getVideoLength() override { return length; }
    void pauseForExport() override { calls << QStringLiteral("pause"); }
    void saveProject() override { calls << QStringLiteral("save"); }
    void flushPhotoAudioPlay() override { calls << QStringLiteral("flushPhotoAudioPlay"); }
    void clearPlay() override { calls << QStringLiteral("clearPlay"); }
    ExportAudioTracks audioTracks() override { return tracks; }

    // Runs on the frame thread, so whatever it shares with the test is atomic or set before the
    // export starts.
    kv::Picture getVideoImageAtTime(float time) override
    {
        ++frames;
        if (onFrame)
            onFrame();
        if (frameDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(frameDelayMs));
        // Read anew for every picture, so a size that the export sets for its own run, as the DVD
        // export does, shows in the pictures at once.
        const QSizeF size = g_exportSize.get();
        const int w = int(size.width()), h = int(size.height());
        QByteArray pixels(w * h * 4, char(0));
        // Black to full over the length: time 1 of length 2 gives 127. The 0.1 floor prevents a
        // division by zero, and the clamp holds times past the end at 255.
        const char level = char(std::clamp(int(time / std::max(0.1f, length) * 255), 0, 255));
        for (int i = 0; i < w * h; ++i) {
            pixels[i * 4] = level;
            pixels[i * 4 + 1] = char(120);
            // Works on bytes even where char is signed: level 200 is stored as -56, 255 + 56 is
            // 311, and its low byte is 55, which is 255 - 200.
            pixels[i * 4 + 2] = char(255 - level);
            pixels[i * 4 + 3] = char(255);
        }
        return kv::Picture::fromPixels(pixels, w, h, w * 4, kv::PixelLayout::RGBA, kv::AlphaMode::Ignored);
    }
};

// Takes the place of the player, the file manager and the browser, so a finished export opens
// nothing on the machine running the tests. Each line is a verb, a space and the path or address,
// in the order of the calls.
class RecordingDestinations : public ExportDestinations {
public:
    QStringList done;
    void openWithPlayer(const QString &path) override { done << QStringLiteral("play ") + path; }
    void reveal(const QString &path) override { done << QStringLiteral("reveal ") + path; }
    void openUrl(const QString &url) override { done << QStringLiteral("open ") + url; }
};

// A clip heard from start to end on the timeline, using the sound between trimStart and trimEnd.
// The fade-in of 0.5 and the volume of 0.8 are fixed here because the pieces test expects them
// back unchanged. The path names no real file; a test that exports sound must replace it.
ExportAudioClip clip(float start, float end, float trimStart, float trimEnd, float fadeOut = 0)
{
    ExportAudioClip c;
    c.audioPath = QStringLiteral("/a.wav");
    c.itemStartTime_ = start;
    c.itemEndTime_ = end;
    c.trimStart_ = trimStart;
    c.trimEnd_ = trimEnd;
    c.fadeOutTime_ = fadeOut;
    c.fadeInTime_ = 0.5f;
    c.volumeValue = 0.8f;
    return c;
}

} // namespace

// A clip whose span is longer than its trimmed sound is repeated until the span is full, and the
// last repeat is cut. The pieces of all three tracks come back as one list sorted by start time.
TEST(ExportControllerTest, MusicPiecesRepeatCutAndSort)
{
    struct Piece {
        double start, duration, fadeOut;
    };
    // In "looped" the span 2 to 12 is filled with 4 s of sound (1 to 5): pieces at 2 and 6 are
    // whole, and the one at 10 has only 2 s left. Only the last piece fades out, for at least 3 s:
    // a fade of 0 or 1 becomes 3, while 5 is kept.
    const struct {
        const char *name;
        ExportAudioTracks tracks;
        QList<Piece> expected;
    } cases[] = {
        {"looped", {{clip(2, 12, 1, 5)}, {}, {}}, {{2, 4, 0}, {6, 4, 0}, {10, 2, 3}}},
        {"exact", {{clip(0, 4, 0, 4, 1)}, {}, {}}, {{0, 4, 3}}},
        {"long fade kept", {{clip(0, 4, 0, 4, 5)}, {}, {}}, {{0, 4, 5}}},
        {"three tracks", {{clip(5, 6, 0, 1)}, {clip(1, 2, 0, 1)}, {clip(3, 4, 0, 1)}}, {{1, 1, 3}, {3, 1, 3}, {5, 1, 3}}},
        // A clip with no trimmed length would repeat forever; one with no span is not heard.
        {"no length", {{clip(0, 10, 3, 3), clip(0, 10, 5, 2), clip(4, 4, 0, 2), clip(1, 2, 0, 1)}, {}, {}}, {{1, 1, 3}}},
    };
    for (const auto &c : cases) {
        const auto pieces = ExportController::musicPieces(c.tracks);
        // Stops the test on a wrong count, since the loop below indexes the expected list by the
        // piece's number.
        ASSERT_EQ(pieces.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            EXPECT_NEAR(pieces[i]->start(), c.expected[i].start, 1e-4) << c.name << " " << i;
            EXPECT_NEAR(pieces[i]->mediaDuration(), c.expected[i].duration, 1e-4) << c.name << " " << i;
            EXPECT_NEAR(pieces[i]->fadeOut(), c.expected[i].fadeOut, 1e-4) << c.name << " " << i;
            // Unlike the fade-out, the fade-in is on each piece, repeats included.
            EXPECT_NEAR(pieces[i]->fadeIn(), 0.5, 1e-6);
            EXPECT_FLOAT_EQ(pieces[i]->volume(), 0.8f);
        }
    }
    // Every repeat starts again at the trim start, 1 s into the file, and does not read on from
    // where the piece before it ended.
    const auto looped = ExportController::musicPieces({{clip(2, 12, 1, 5)}, {}, {}});
    for (const auto &piece : looped)
        EXPECT_NEAR(piece->mediaStart(), 1.0, 1e-6);
}

// Fractions are dropped, not rounded: 720.9 becomes 720 and 29.97 becomes 29. The bit rate goes
// from kilobits to bits before it is cut, so 2500.7 keeps its fraction as 2500700.
TEST(ExportControllerTest, MovieFormatIsCutToWholeNumbers)
{
    const LMFFMovieFileOutputFormat format = ExportController::movieFormat(QSizeF(1280.6, 720.9), 29.97f, 2500.7f);
    EXPECT_EQ(format.width, 1280);
    EXPECT_EQ(format.height, 720);
    EXPECT_EQ(format.framerate, 29);
    EXPECT_EQ(format.frameTime, 1);
    EXPECT_EQ(format.video_bitrate, 2500700);
    EXPECT_EQ(format.video_codec, lm_get_codec_id_by_name(QStringLiteral("h264")));
    EXPECT_EQ(format.sample_rate, lm_get_default_movie_file_ouput_format().sample_rate);
}

// A timeline of 0.1 s counts as empty. The check comes before the host is touched, so a refused
// export neither pauses nor saves the project.
TEST(ExportControllerTest, NothingToExportShowsTheAlertOnly)
{
    burntest::AnsweringAlerts alerts;
    FakeMainWindow host;
    host.length = 0.1f;
    ExportController controller(&host);
    // Only an anchor for the popover to open against; it needs a size but is not shown itself.
    QWidget button;
    button.resize(80, 30);
    controller.exportMovie(&button);
    EXPECT_EQ(alerts.modalTexts(), QStringList{QStringLiteral("The export video is null, please load your photo or video.")});
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(controller.popover()->isVisible());

    // The same controller must accept the next try, so the refusal leaves no state behind. Here
    // the host is paused first and saved second.
    host.length = 3;
    controller.exportMovie(&button);
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("pause"), QStringLiteral("save")}));
    EXPECT_TRUE(controller.popover()->isVisible());
    controller.closeExportMenu();
    EXPECT_FALSE(controller.popover()->isVisible());
}

// Each command saves, pauses and then blocks in the export window's modal run, so the test can
// look at the window only from inside that run.
TEST(ExportControllerTest, MenuCommandsOpenTheWindowForTheirDestination)
{
    FakeMainWindow host;
    ExportController controller(&host);
    // An empty drive list keeps the DVD pane from looking for real drives on the test machine.
    controller.exportWndController()->setDeviceSource([] { return QList<std::shared_ptr<kv::DiscDevice>>(); });
    const struct {
        void (ExportController::*command)();
        int code;
    } commands[] = {{&ExportController::exportToDVD, 0},      {&ExportController::exportToiTunes, 1},
                    {&ExportController::exportToMovie, 2},    {&ExportController::exportToFacebook, 3},
                    {&ExportController::exportToYouTube, 4}};
    for (const auto &c : commands) {
        host.calls.clear();
        // Stays -1 if the timer below never fires, which no destination code can match.
        int seen = -1;
        // Queued before the command is called: it fires in the modal loop the command starts,
        // reads the destination and cancels. Without the cancel the command would not return.
        QTimer::singleShot(0, [&] {
            seen = controller.exportWndController()->shareType_();
            controller.exportWndController()->cancel();
        });
        (controller.*c.command)();
        EXPECT_EQ(seen, c.code);
        // A cancelled window leaves only the save and the pause, in the opposite order to
        // exportMovie().
        EXPECT_EQ(host.calls, (QStringList{QStringLiteral("save"), QStringLiteral("pause")}));
    }
}

// Runs real exports against the fake host. The controller keeps pointers to the host and the
// destinations, so both must outlive it.
class ExportRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A small picture keeps the encoding short. The DVD test also checks that this size is
        // back after its export.
        g_exportSize = QSizeF(320, 180);
        // Work files go to the same private folder as the output, so the cancel test finds
        // leftovers of either kind by listing one folder.
        g_TempPath = dir_.path();
        controller_ = std::make_unique<ExportController>(&host_);
        controller_->setPollInterval(50);
        controller_->setDestinations(&destinations_);
    }
    void TearDown() override
    {
        // The controller goes first, before the global size changes under it and before the host
        // and destinations it points to are destroyed.
        controller_.reset();
        g_exportSize = QSizeF(1280, 720);
    }

    // Sets the export window up for a movie and presses Export inside its modal run.
    void exportThroughWindow(int code, const QString &name, float fps, float kbps)
    {
        ExportWndController *window = controller_->exportWndController();
        const auto &ui = window->controls();
        // The export call further down blocks in the window's modal run, so the fields are filled
        // and the button pressed by a timer queued beforehand.
        QTimer::singleShot(0, [=, this] {
            ui.edtVideoName_->setText(name);
            ui.lblSavePath_->setText(dir_.path());
            // If the box is not editable, setCurrentText() selects only a text already in its list
            // and otherwise leaves the choice as it was. The rate must therefore print as an entry
            // does: 25 as "25", not "25.0".
            ui.popFrameRate_->setCurrentText(QString::number(fps));
            ui.popBitRate_->setCurrentText(QString::number(kbps));
            ui.btnShare_->click();
        });
        // The same codes as the menu commands use: 1 iTunes, 2 movie, 3 Facebook and, by default,
        // YouTube. Code 0, the DVD, is not reached from here; those tests call runExport()
        // themselves.
        switch (code) {
        case 1:
            controller_->ExportiTunes();
            break;
        case 2:
            controller_->ExportMovie();
            break;
        case 3:
            controller_->ExportFacebook();
            break;
        default:
            controller_->ExportYouTube();
            break;
        }
    }

    // Everything the export started has stopped.
    void expectIdle()
    {
        // Checked after success, cancel and failure alike, because a timer or flag left over from
        // one export would disturb the next.
        EXPECT_FALSE(controller_->isPolling());
        EXPECT_FALSE(controller_->progressWndController()->isTimerRunning());
        EXPECT_FALSE(controller_->progressWndController()->isVisible());
        EXPECT_FALSE(controller_->isExporting());
        EXPECT_FALSE(g_isConverting.load());
    }

    // Declared before the controller, so it is built first and destroyed last: the DVD work folder
    // is in place for as long as the controller lives.
    burntest::CacheHome cache_;
    // Records the message boxes an export would show, so a failure does not wait for a click and
    // its text can be printed by the checks.
    burntest::AnsweringAlerts alerts_;
    burntest::RecordingReveal reveal_;
    kvtest::FixtureDir dir_;
    FakeMainWindow host_;
    RecordingDestinations destinations_;
    std::unique_ptr<ExportController> controller_;
};

TEST_F(ExportRunTest, MovieThroughTheWindowsAtTheChosenSizeAndRate)
{
    // One second of tone under a clip two seconds long: the sound has to be repeated once to fill
    // the movie.
    const QString tone = kvtest::makeTone(dir_, QStringLiteral("tone.wav"), 1.0);
    host_.tracks.music = {clip(0, 2, 0, 1)};
    host_.tracks.music[0].audioPath = tone;
    exportThroughWindow(2, QStringLiteral("Trip.mp4"), 25, 2000);
    // The typed ending .mp4 is replaced: the movie is written as .mov.
    const QString movie = dir_.file(QStringLiteral("Trip.mov"));
    // A failed export reports itself through an alert, so the alert texts are printed to show the
    // reason.
    ASSERT_TRUE(QFileInfo(movie).isFile()) << qPrintable(alerts_.modalTexts().join(QLatin1Char(';')));
    const auto probe = encodetest::probe(movie);
    const auto video = probe.stream(QStringLiteral("video"));
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(number(video, "width"), 320);
    EXPECT_EQ(number(video, "height"), 180);
    EXPECT_EQ(video.value("r_frame_rate").toString(), "25/1");
    // The tolerance is a little over one picture, which lasts 0.04 s at 25 a second.
    EXPECT_NEAR(number(video, "duration"), 2.0, 0.05);
    EXPECT_FALSE(probe.stream(QStringLiteral("audio")).isEmpty());
    EXPECT_EQ(destinations_.done, QStringList{QStringLiteral("reveal ") + movie});
    EXPECT_EQ(controller_->frameRate_(), 25);
    EXPECT_TRUE(host_.calls.contains(QStringLiteral("flushPhotoAudioPlay")));
    // Clearing the play state must be the host's last call, after everything the export asks of
    // it.
    EXPECT_EQ(host_.calls.last(), QStringLiteral("clearPlay"));
    expectIdle();
}

// iTunes gets the movie opened in a player. Facebook and YouTube get it revealed in its folder and
// then their page opened, in that order.
TEST_F(ExportRunTest, EachMovieDestinationFinishesItsOwnWay)
{
    host_.length = 0.5f;
    const struct {
        int code;
        QStringList done; // "%1" is the movie
    } cases[] = {
        {1, {QStringLiteral("play %1")}},
        {3, {QStringLiteral("reveal %1"), QStringLiteral("open ") + ExportController::kFacebookPage}},
        {4, {QStringLiteral("reveal %1"), QStringLiteral("open ") + ExportController::kYouTubePage}},
    };
    for (const auto &c : cases) {
        destinations_.done.clear();
        // A name of its own for each case (D1, D3, D4), so no movie is numbered past an earlier
        // one and the file checked is the one just made.
        const QString name = QStringLiteral("D%1").arg(c.code);
        exportThroughWindow(c.code, name, 30, 8000);
        const QString movie = dir_.file(name + QStringLiteral(".mov"));
        ASSERT_TRUE(QFileInfo(movie).isFile()) << c.code;
        // Only lines with the placeholder get the path filled in; the page addresses are compared
        // as they are.
        QStringList expected;
        for (const QString &line : c.done)
            expected << (line.contains(QLatin1String("%1")) ? line.arg(movie) : line);
        EXPECT_EQ(destinations_.done, expected);
        expectIdle();
    }
}

TEST_F(ExportRunTest, CancelMidwayLeavesNoFileAndNoLiveTimer)
{
    // 20 s at 25 pictures a second is 500 pictures, and at 5 ms each they take at least 2.5 s.
    // That leaves ample time to cancel after the first 20.
    host_.length = 20;
    host_.frameDelayMs = 5;
    ExportRequest request;
    request.outputPath = dir_.file(QStringLiteral("cancel.mov"));
    request.frameRate = 25;
    // Cancel as the user does, with the Cancel button, once frames are being made.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Over 20 pictures proves that the export is really under way. The visibility check keeps
        // later ticks from clicking again once the window has closed.
        if (host_.frames > 20 && controller_->progressWndController()->isVisible())
            controller_->progressWndController()->cancelButton()->click();
    });
    poll.start(20);
    // Blocks until the export ends, while the timer above still fires in its event loop. A cancel
    // and a failure both return false; wasCancelled() tells them apart.
    EXPECT_FALSE(controller_->runExport(request));
    poll.stop();
    EXPECT_TRUE(controller_->wasCancelled());
    expectIdle();
    // runExport() may return before the converter has stopped its work. The folder is looked at
    // only after that, or a file about to be removed could still be there.
    ASSERT_TRUE(burntest::pumpUntil([&] { return controller_->timelineConverter()->isConvertFinished(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(request.outputPath));
    // The temporary folder is this same folder, so an empty listing covers the work files as well
    // as the movie.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // A cancel is the user's own choice: it shows no failure message and opens no destination.
    EXPECT_TRUE(alerts_.modals.isEmpty());
    EXPECT_TRUE(destinations_.done.isEmpty());
}

// The folder exists when the export starts and is gone at the first picture, so the failure comes
// in mid-run and not from a check beforehand. The export must report it once and still stop
// everything.
TEST_F(ExportRunTest, AnExportEndingWithoutItsFileSaysSoAndCloses)
{
    host_.length = 1;
    QDir(dir_.path()).mkdir(QStringLiteral("gone"));
    const QString folder = dir_.file(QStringLiteral("gone"));
    // The destination's folder disappears while the pictures are made.
    std::atomic<bool> removed{false};
    // Called for every picture on the frame thread; the exchange lets only the first call remove
    // the folder.
    host_.onFrame = [&] {
        if (!removed.exchange(true))
            QDir(folder).removeRecursively();
    };
    ExportRequest request;
    request.outputPath = folder + QStringLiteral("/lost.mov");
    EXPECT_FALSE(controller_->runExport(request));
    // False from runExport() must mean a failure here, so that the user gets the message a cancel
    // leaves out.
    EXPECT_FALSE(controller_->wasCancelled());
    ASSERT_EQ(alerts_.modals.size(), 1);
    EXPECT_EQ(alerts_.modals[0].messageText, QStringLiteral("Export Failed"));
    EXPECT_FALSE(alerts_.modals[0].informativeText.isEmpty());
    EXPECT_FALSE(controller_->errorString().isEmpty());
    EXPECT_TRUE(destinations_.done.isEmpty());
    expectIdle();
}

// Writes an image file with a one-page menu and follows the progress from the pictures to the
// finished DVD. The first half of the bar belongs to making the movie and the second to the DVD
// work.
TEST_F(ExportRunTest, DvdImageWithAMenuReadsBackAndTheBarRunsThroughHalfWay)
{
    host_.length = 2;
    ExportRequest request;
    request.code = 0;
    // The movie made on the way to the DVD; the image itself goes to dvdOutput below.
    request.outputPath = dir_.file(QStringLiteral("tempVideo.dvd"));
    request.menu = burntest::shortMenuTemplate(1);
    ASSERT_TRUE(request.menu);
    // Aspect 1 is 16:9, standard 1 is PAL and kind 3 writes an .iso file. Together the first two
    // fix the picture size checked below.
    request.aspect = 1;
    request.standard = 1;
    request.dvdKind = 3;
    request.dvdOutput = dir_.file(QStringLiteral("Holiday.iso"));
    request.dvdName = QStringLiteral("Holiday");
    QList<double> seen;
    // Atomic since the frame thread writes them. The progress list needs no such care: its timer
    // runs on the test's own thread.
    std::atomic<int> renderedWidth{0}, renderedHeight{0};
    host_.onFrame = [&] {
        renderedWidth = int(g_exportSize.get().width());
        renderedHeight = int(g_exportSize.get().height());
    };
    QTimer sampler;
    // The export blocks this thread but runs its event loop, so the bar is sampled every 20 ms
    // throughout.
    QObject::connect(&sampler, &QTimer::timeout, [&] { seen << controller_->currentProgress(); });
    sampler.start(20);
    const bool done = controller_->runExport(request);
    sampler.stop();
    ASSERT_TRUE(done) << qPrintable(controller_->errorString() + alerts_.modalTexts().join(QLatin1Char(';')));
    const burntest::DvdSummary dvd = burntest::readDvd(request.dvdOutput);
    EXPECT_EQ(dvd.titles, 1);
    // Rendered at the PAL 16:9 display size.
    EXPECT_EQ(renderedWidth.load(), 1024);
    // 576 lines at 16:9 are 576 * 16 / 9 = 1024 wide.
    EXPECT_EQ(renderedHeight.load(), 576);
    EXPECT_EQ(g_exportSize.get(), QSizeF(320, 180)); // the project's size is back
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double p) { return p > 0 && p <= 0.5; }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double p) { return p > 0.5; }));
    // The bar must not jump back, above all where the second stage takes over at one half.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(controller_->currentProgress(), 1.0);
    expectIdle();
}

// The "stdio:" address makes an ordinary file act as the drive, so the whole burn runs without
// hardware and the result can be read back from that file.
TEST_F(ExportRunTest, BurnToAStdioPseudoDrive)
{
    host_.length = 1.5f;
    const QString drive = dir_.file(QStringLiteral("disc.img"));
    auto burner = std::make_shared<DVDBurn>();
    burner->setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:") + drive));
    // Stops here if the pseudo-drive was not accepted; otherwise the failure would only appear
    // after the pictures had been made.
    ASSERT_TRUE(burner->isValid());
    ExportRequest request;
    request.code = 0;
    request.outputPath = dir_.file(QStringLiteral("tempVideo.dvd"));
    request.aspect = 0;
    // Kind 0 burns to the disc, so the request has a burner and no dvdOutput path. It has no menu
    // either, which covers a DVD that goes straight to its title.
    request.dvdKind = 0;
    request.burner = burner;
    request.dvdName = QStringLiteral("BURNT");
    ASSERT_TRUE(controller_->runExport(request)) << qPrintable(controller_->errorString() + alerts_.modalTexts().join(QLatin1Char(';')));
    // The workflow is still there after the export, so its own result can be asked for as well as
    // the disc's.
    ASSERT_TRUE(controller_->dvdWorkflow());
    EXPECT_TRUE(controller_->dvdWorkflow()->burnSuccess());
    EXPECT_EQ(burntest::readDvd(drive).titles, 1);
    // The DVD's name ends up as the volume name of the disc.
    EXPECT_EQ(burntest::isoVolumeId(drive), QStringLiteral("BURNT"));
    expectIdle();
}
