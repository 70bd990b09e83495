// The DVD export driver: the project it builds, the movies it accepts, and whole exports to an
// image, a folder and a pseudo-drive with what it shows at the end (or does not show after a
// cancel or a failure).
#include "export/BurnWorkflowFixtures.h"

#include "dvdmake/DVDBurn.h"
#include "export/DVDExporter.h"

#include <gtest/gtest.h>

using namespace burntest;

namespace {

// Passing the class itself as the template argument gives this suite its own instantiation of the
// base, and with it separate copies of any static members.
class DVDExporterTest : public DVDMovieTest<DVDExporterTest> {
protected:
    // Runs the event loop until the exporter reports its end or 180000 ms pass. Tests assert the
    // result, because what they check next is settled only at the end.
    static bool waitForEnd(DVDExporter &exporter) { return pumpUntil([&] { return exporter.isFinished(); }, 180000); }

    // Records the paths the exporter shows to the user, so an empty list proves that nothing was
    // shown.
    RecordingReveal reveal_;
};

} // namespace

TEST_F(DVDExporterTest, BuildsProjectFromTheChoices)
{
    DVDExporter exporter;
    // Before a project is built there is no format to report, and the fields checked here are
    // zero.
    const LMFFMovieFileOutputFormat none = exporter.dvdVideoFormat();
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(none.framerate, 0);
    EXPECT_EQ(none.video_bitrate, 0);
    EXPECT_TRUE(exporter.isFinished());
    EXPECT_EQ(exporter.progress(), 0);

    // Values outside the known choices are accepted and mapped: aspect 2 becomes type 0 and format
    // 5 becomes format 1, the one with 576 lines.
    exporter.buildDVDMenu(nullptr, 2, 5);
    ASSERT_TRUE(exporter.dvd());
    EXPECT_EQ(exporter.dvd()->aspectType(), 0);
    EXPECT_EQ(exporter.dvd()->format(), 1);
    EXPECT_EQ(exporter.dvd()->dvdBitrate(), 8000);
    EXPECT_TRUE(exporter.dvd()->loopVideo());
    EXPECT_FALSE(exporter.dvd()->currentMenu());
    // The exporter counts as unfinished from the moment the project is built, not from the start
    // of the burn. Waiting for the end without starting would run into the time limit.
    EXPECT_FALSE(exporter.isFinished());
    const LMFFMovieFileOutputFormat pal = exporter.dvdVideoFormat();
    EXPECT_EQ(pal.width, 720);
    EXPECT_EQ(pal.height, 576);
    EXPECT_EQ(pal.framerate, 25);
    EXPECT_EQ(pal.frameTime, 1);
    // The project keeps its bitrate in thousands, so 8000 there becomes 8000000 here.
    EXPECT_EQ(pal.video_bitrate, 8000000);

    const auto menu = shortMenuTemplate(1);
    ASSERT_TRUE(menu);
    // A second build on the same exporter replaces the first project, including its aspect and
    // format.
    exporter.buildDVDMenu(menu, 1, 0);
    EXPECT_EQ(exporter.dvd()->aspectType(), 1);
    EXPECT_EQ(exporter.dvd()->format(), 0);
    ASSERT_TRUE(exporter.dvd()->currentMenu());
    EXPECT_NE(exporter.dvd()->currentMenu(), menu); // the template itself is left alone
    EXPECT_EQ(exporter.dvdVideoFormat().height, 480);
}

TEST_F(DVDExporterTest, AcceptsOnlyMoviesWithPicturesOfAtLeastOneSecond)
{
    // The two lengths sit on either side of the limit: 0.9 seconds is refused and exactly 1.0 is
    // accepted.
    const QString short09 = dvdReadyMovie(dir_, QStringLiteral("short.dvd"), 0.9);
    const QString one = dvdReadyMovie(dir_, QStringLiteral("one.dvd"), 1.0);
    // At 3 seconds the tone is long enough, so its refusal can only come from having no pictures.
    const QString tone = kvtest::makeTone(dir_, QStringLiteral("tone.m4a"), 3.0);
    ASSERT_FALSE(short09.isEmpty());
    ASSERT_FALSE(one.isEmpty());
    ASSERT_FALSE(tone.isEmpty());
    DVDExporter exporter;
    EXPECT_FALSE(exporter.createMediaWithPath(short09));
    EXPECT_TRUE(exporter.createMediaWithPath(one));
    EXPECT_FALSE(exporter.createMediaWithPath(tone));
    EXPECT_FALSE(exporter.createMediaWithPath(dir_.file(QStringLiteral("missing.dvd"))));
    const auto title = exporter.createNewTitleByPath(one);
    ASSERT_TRUE(title);
    ASSERT_EQ(title->mediaArray().size(), 1);
    // The medium points back to the title that holds it by a plain pointer.
    EXPECT_EQ(title->mediaArray().first()->superData(), title.get());

    // An unusable movie: "Convert failed", and the export ends instead of waiting forever.
    exporter.buildDVDMenu(nullptr, 0, 0);
    // The checks follow without a wait, so the unusable movie must be reported inside this call.
    // It must also set the exporter back to finished, since building the project had marked it
    // unfinished.
    exporter.startBurnDVDVideo(short09, dir_.file(QStringLiteral("out.iso")), QStringLiteral("out"));
    EXPECT_EQ(alerts_.modalTexts(), QStringList{QStringLiteral("Convert failed")});
    EXPECT_TRUE(alerts_.modals.first().informativeText.isEmpty());
    EXPECT_FALSE(exporter.workflow());
    EXPECT_TRUE(exporter.isFinished());
    // The alert carries no detail, yet the exporter still keeps a reason for its caller.
    EXPECT_FALSE(exporter.errorString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("out.iso"))));
}

TEST_F(DVDExporterTest, MakesImageWithMenuAndShowsIt)
{
    DVDExporter exporter;
    exporter.buildDVDMenu(shortMenuTemplate(1), 1, 0);
    const QString iso = dir_.file(QStringLiteral("Trip.iso"));
    exporter.startBurnDVDVideo(movie_, iso, QStringLiteral("Trip"));
    // The output kind is settled during the start call from the path's ending, so it can be read
    // before the export has run.
    EXPECT_EQ(exporter.outputIso(), iso);
    EXPECT_TRUE(exporter.outputfolder().isEmpty());
    EXPECT_FALSE(exporter.isBurn());
    ASSERT_TRUE(waitForEnd(exporter));
    EXPECT_TRUE(exporter.errorString().isEmpty()) << qPrintable(exporter.errorString());
    // The list must match exactly, so showing the image twice would fail as well.
    EXPECT_EQ(reveal_.shown, QStringList{iso});
    EXPECT_TRUE(alerts_.modals.isEmpty());
    const DvdSummary read = readDvd(iso);
    EXPECT_EQ(read.titles, 1);
    EXPECT_TRUE(read.menuVideo);
    EXPECT_EQ(isoVolumeId(iso), QStringLiteral("Trip"));
    // After the end, progress returns to 0 and the workflow is released; the user's movie stays
    // while the work folder is emptied.
    EXPECT_EQ(exporter.progress(), 0);
    EXPECT_FALSE(exporter.workflow());
    EXPECT_TRUE(QFileInfo(movie_).isFile());
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
    exporter.cancel(); // after the end: nothing
}

TEST_F(DVDExporterTest, ExtensionTestIsExactSoCapitalIsoMakesFolder)
{
    DVDExporter exporter;
    exporter.buildDVDMenu(nullptr, 0, 0);
    // The driver program refuses this suffix for an image, but the exporter class takes it as a
    // folder path, and the export succeeds.
    const QString output = dir_.file(QStringLiteral("Trip.ISO"));
    exporter.startBurnDVDVideo(movie_, output, QStringLiteral("Trip"));
    EXPECT_EQ(exporter.outputfolder(), output);
    EXPECT_TRUE(exporter.outputIso().isEmpty());
    ASSERT_TRUE(waitForEnd(exporter));
    EXPECT_TRUE(QFileInfo(output + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")).isFile());
    EXPECT_EQ(readDvd(output).titles, 1);
    EXPECT_EQ(reveal_.shown, QStringList{output});
}

// Each block ends its exporter before the next begins, while the recorders last for the whole
// test. The checks after the blocks therefore cover all three exports.
TEST_F(DVDExporterTest, CancelledOrFailedExportShowsNothingThatIsNotThere)
{
    {
        DVDExporter exporter;
        exporter.buildDVDMenu(shortMenuTemplate(0), 0, 0);
        const QString folder = dir_.file(QStringLiteral("Cancelled.dvdmedia"));
        exporter.startBurnDVDVideo(movie_, folder, QStringLiteral("Cancelled"));
        // The cancel comes before any event is pumped. It is not an error: the export finishes
        // with no alert and no error text.
        exporter.cancel();
        ASSERT_TRUE(waitForEnd(exporter));
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(exporter.errorString().isEmpty());
        EXPECT_TRUE(alerts_.modals.isEmpty());
    }
    {
        DVDExporter exporter;
        // A path to a file that does not exist makes the dvdauthor step fail whatever is
        // installed. It is set before the start so that the export uses it.
        exporter.setToolPath(QStringLiteral("dvdauthor"), dir_.file(QStringLiteral("no-dvdauthor")));
        exporter.buildDVDMenu(nullptr, 0, 0);
        const QString iso = dir_.file(QStringLiteral("Failed.iso"));
        exporter.startBurnDVDVideo(movie_, iso, QStringLiteral("Failed"));
        ASSERT_TRUE(waitForEnd(exporter));
        EXPECT_FALSE(QFileInfo::exists(iso));
        // The exact match holds because the cancelled export above left no alert. It is fatal
        // because first() is called next.
        ASSERT_EQ(alerts_.modalTexts(), QStringList{QStringLiteral("DVD Export Failed")});
        EXPECT_TRUE(alerts_.modals.first().informativeText.contains(QStringLiteral("dvdauthor")));
        EXPECT_EQ(exporter.errorString(), alerts_.modals.first().informativeText);
    }
    {
        // A name that cannot become a volume id ends the export with the reason.
        alerts_.modals.clear();
        DVDExporter exporter;
        exporter.buildDVDMenu(nullptr, 0, 0);
        // The output path is usable here; only the name is at fault, so the error must come from
        // the name.
        exporter.startBurnDVDVideo(movie_, dir_.file(QStringLiteral("x.iso")), QStringLiteral("../x"));
        ASSERT_TRUE(waitForEnd(exporter));
        EXPECT_TRUE(exporter.errorString().contains(QStringLiteral("cannot be used"))) << qPrintable(exporter.errorString());
        EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("x.iso"))));
    }
    EXPECT_TRUE(reveal_.shown.isEmpty());
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}

TEST_F(DVDExporterTest, BurnsToDiscAndShowsNoFile)
{
    // The file is not created first, so the drive holds no data that would need erasing.
    const QString drive = dir_.file(QStringLiteral("disc.img"));
    auto burner = std::make_shared<DVDBurn>();
    // The burner must have its device before the export starts; passing it in place of a path is
    // what makes this export a burn.
    burner->setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:") + drive));
    DVDExporter exporter;
    exporter.buildDVDMenu(nullptr, 0, 1);
    // The project uses format 1 with 576 lines, so the test makes a movie of its own instead of
    // using the shared one.
    const QString pal = dvdReadyMovie(dir_, QStringLiteral("pal.dvd"), 2.0, true);
    ASSERT_FALSE(pal.isEmpty());
    exporter.startBurnDVDVideo(pal, burner, QStringLiteral("Family"));
    EXPECT_TRUE(exporter.isBurn());
    ASSERT_TRUE(waitForEnd(exporter));
    // A burn leaves no file to show, so an alert announces its success instead.
    EXPECT_EQ(alerts_.modalTexts(), QStringList{QStringLiteral("DVD Burn Success")});
    EXPECT_TRUE(reveal_.shown.isEmpty());
    const DvdSummary read = readDvd(drive);
    EXPECT_EQ(read.titles, 1);
    EXPECT_EQ(read.videoFormat, 1);
    EXPECT_EQ(isoVolumeId(drive), QStringLiteral("Family"));
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}

// The exporter goes out of scope in the middle of its run, while the recorders and the work folder
// outlive it and show what happens afterwards.
TEST_F(DVDExporterTest, DestroyedWhileRunningCancelsSafely)
{
    const QString iso = dir_.file(QStringLiteral("Gone.iso"));
    {
        DVDExporter exporter;
        exporter.buildDVDMenu(shortMenuTemplate(0), 0, 0);
        exporter.startBurnDVDVideo(movie_, iso, QStringLiteral("Gone"));
    }
    // The workflow runs on, cancelled, and removes its folder; its end notice reaches no one.
    ASSERT_TRUE(pumpUntil([&] { return workFolderEntries(cache_.workFolder()).isEmpty(); }, 60000));
    // The folder may vanish before the end notice is delivered. Twenty rounds of 10 ms give a
    // queued notice time to arrive, so the checks below would see its effect.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(QFileInfo::exists(iso));
    EXPECT_TRUE(reveal_.shown.isEmpty());
    EXPECT_TRUE(alerts_.modals.isEmpty());
}
