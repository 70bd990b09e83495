// The DVD workflow end to end with the real tools: outputs with and without a menu read back
// with libdvdread and isoinfo, the tools' environment, failures that stop the job, outputs that
// are not the job's, burning to pseudo-drives (success, a full device, a disc holding data, a
// cancel during the burn), progress and the work folder's clean-up.
#include "export/BurnWorkflowFixtures.h"

#include "dvdmake/DVDBurn.h"
#include "export/DVDWorkSteps.h"
#include "support/DiscFixtures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace burntest;

namespace {

// Drives the DVD job through its public calls and judges it by what it leaves on disk and by the
// alerts it raises. Most tests build a project from the shared movie, take a workflow, call burn()
// to prepare the job, and then let runWorkflow() carry it to its end. Errors can surface at two
// points, so tests check isFailed() after burn() for refusals and again after the run for failing
// tools. Tool paths have to be set before burn(), and alert answers before the alert can appear.
// The fixture's work folder, movie and alert record are shared by the jobs of a test, so later
// jobs see what earlier ones left.
class BurnWorkflowTest : public DVDMovieTest<BurnWorkflowTest> {
protected:
    // A workflow whose tools write their environment to logs in the test folder.
    std::shared_ptr<BurnDVDWorkflow> newWorkflow()
    {
        // The wrappers leave logs named dvdauthor.env and spumux.env. Tests also use them as
        // evidence that a tool ran, because no log exists until its wrapper is started. mkisofs
        // keeps its default path here.
        auto workflow = std::make_shared<BurnDVDWorkflow>();
        for (const QString &tool : {QStringLiteral("dvdauthor"), QStringLiteral("spumux")})
            workflow->setToolPath(tool, environmentWrapper(dir_, tool, dir_.file(tool + QStringLiteral(".env"))));
        return workflow;
    }
};

// One parameter of the output suite: the kind of target crossed with whether the project gets a
// menu. The strings are compared literally in the test and also become part of the test name.
struct OutputCase {
    const char *output; // "folder", "package" or "iso"
    bool menu;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// OutputCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const OutputCase &c, std::ostream *os)
{
    *os << c.output << (c.menu ? " with menu" : " without menu");
}

// Adds GetParam() to the fixture. It is a class of its own so that the plain TEST_F cases can go
// on using BurnWorkflowTest without a parameter.
class BurnWorkflowOutputTest : public BurnWorkflowTest, public ::testing::WithParamInterface<OutputCase> {};

} // namespace

// Runs one job per parameter and checks it at three moments: after burn() has prepared it, on each
// tick while it runs, and once it has ended.
TEST_P(BurnWorkflowOutputTest, MakesReadableDVDAndRemovesWorkFolder)
{
    const OutputCase c = GetParam();
    const QString kind = QLatin1String(c.output);
    const QString output = kind == QLatin1String("folder")    ? dir_.file(QStringLiteral("My DVD"))
                           : kind == QLatin1String("package") ? dir_.file(QStringLiteral("My DVD.dvdmedia"))
                                                              : dir_.file(QStringLiteral("My DVD.iso"));
    // ISO 9660 gives the volume identifier 32 bytes, so this name is two too long. The image has
    // to carry "Holiday at the seaside summer 20", with the last "24" cut off, rather than make
    // the job fail.
    const QString name = QStringLiteral("Holiday at the seaside summer 2024"); // 34 bytes
    auto dvd = projectForMovie(movie_, c.menu);
    // Guards the menu half of the matrix: if the project came without its menu, the "with menu"
    // cases would test the same thing as the others.
    ASSERT_EQ(dvd->menus().size(), c.menu ? 1 : 0);

    auto workflow = newWorkflow();
    const bool iso = kind == QLatin1String("iso");
    // Exactly one of the two output paths is filled. A package goes through the folder argument
    // just as a plain folder does, and the null burner means that no disc is involved.
    workflow->burn(dvd, name, cache_.workFolder(), iso ? QString() : output, iso ? output : QString(), nullptr);
    ASSERT_FALSE(workflow->isFailed()) << qPrintable(workflow->errorString());
    // The path is taken now because the folder is expected to be gone after the run, when its
    // absence is checked.
    const QString job = workflow->jobFolder();
    EXPECT_TRUE(QFileInfo(job).isDir());
    // The masked bits must all be clear: no reading by group or others, and no entering by others.
    // Write bits and the group's execute bit are not covered by this check.
    EXPECT_EQ(QFileInfo(job).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther), QFile::Permissions());
    // The title is linked into the job folder, not copied. The clean-up therefore has to remove
    // the link without touching its target, which is why the movie's existence is checked at the
    // end.
    EXPECT_TRUE(QFileInfo(job + QStringLiteral("/title0.dvd")).isSymLink());

    double last = 0;
    // The ticks are folded into one flag and checked after the run, so a bar that jumps back gives
    // one failure instead of one for each tick.
    bool monotonic = true;
    ASSERT_TRUE(runWorkflow(*workflow, [&] {
        const double now = workflow->progress();
        // The 1e-9 allows for rounding when weighted steps are summed; a real step backwards is
        // far larger. The upper limit has no such slack.
        monotonic = monotonic && now >= last - 1e-9 && now <= 1.0;
        last = now;
    }));
    ASSERT_FALSE(workflow->isFailed()) << qPrintable(workflow->errorString());
    EXPECT_TRUE(monotonic);
    EXPECT_DOUBLE_EQ(workflow->progress(), 1.0);
    // The steps fill the whole bar, menu pages included.
    EXPECT_NEAR(workflow->progressComplete() / (workflow->totalProgress() - workflow->zeroProgress()), 1.0, 1e-9);

    // Reading the result back with a DVD reader covers all three kinds with the same call, since
    // it is given either a folder or an image.
    const DvdSummary read = readDvd(output);
    ASSERT_TRUE(read.opened) << qPrintable(output);
    EXPECT_EQ(read.titles, 1);
    EXPECT_EQ(read.menuVideo, c.menu);
    EXPECT_GT(read.titleBlocks, 100);
    EXPECT_EQ(read.videoFormat, 0);
    // An image has no directory to look into, so its volume name is checked instead; folder and
    // package must hold the VIDEO_TS.IFO of a normal DVD.
    if (iso)
        EXPECT_EQ(isoVolumeId(output), QStringLiteral("Holiday at the seaside summer 20"));
    else
        EXPECT_TRUE(QFileInfo(output + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")).isFile());

    // The job's folder is gone, the movie it linked is not.
    EXPECT_FALSE(QFileInfo::exists(job));
    // Looks at the whole work folder, so stray files beside the job's folder are caught as well.
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
    EXPECT_TRUE(QFileInfo(movie_).isFile());
    EXPECT_TRUE(alerts_.modals.isEmpty());

    // dvdauthor (and spumux, with a menu) were given nothing but the TV standard.
    EXPECT_EQ(fileLines(dir_.file(QStringLiteral("dvdauthor.env"))), QStringList{QStringLiteral("VIDEO_FORMAT=NTSC")});
    // Without a menu the log must be missing altogether, which shows that spumux was not started
    // at all, not merely that its result went unused.
    if (c.menu)
        EXPECT_EQ(fileLines(dir_.file(QStringLiteral("spumux.env"))), QStringList{QStringLiteral("VIDEO_FORMAT=NTSC")});
    else
        EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("spumux.env"))));
}

INSTANTIATE_TEST_SUITE_P(Outputs, BurnWorkflowOutputTest,
                         ::testing::Values(OutputCase{"folder", false}, OutputCase{"folder", true},
                                           OutputCase{"package", false}, OutputCase{"package", true},
                                           OutputCase{"iso", false}, OutputCase{"iso", true}),
                         [](const ::testing::TestParamInfo<OutputCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique. {"iso", true} becomes
                             // "isoWithMenu".
                             return std::string(info.param.output) + (info.param.menu ? "WithMenu" : "WithoutMenu");
                         });

TEST_F(BurnWorkflowTest, RefusesBadNamesBeforeMakingAnything)
{
    // The list covers a null name, path separators, the two special directory entries, blanks
    // alone, and 300 characters, which is more than the 255 bytes a file name may have on common
    // file systems.
    for (const QString &name : {QString(), QStringLiteral("/"), QStringLiteral("a/b"), QStringLiteral(".."),
                               QStringLiteral("."), QStringLiteral("   "), QString(300, QLatin1Char('x'))}) {
        auto workflow = newWorkflow();
        const QString iso = dir_.file(QStringLiteral("out.iso"));
        workflow->burn(projectForMovie(movie_, false), name, cache_.workFolder(), QString(), iso, nullptr);
        EXPECT_TRUE(workflow->isFailed()) << qPrintable(name);
        EXPECT_TRUE(workflow->errorString().contains(QStringLiteral("cannot be used"))) << qPrintable(workflow->errorString());
        // An empty path here shows that the name was refused before the job folder was made, so
        // there is nothing to clean up.
        EXPECT_TRUE(workflow->jobFolder().isEmpty());
        // A refused workflow can still be run: it must come to an end at once with no output, so a
        // caller needs no special path for it.
        ASSERT_TRUE(runWorkflow(*workflow));
        EXPECT_TRUE(workflow->isFinished());
        EXPECT_FALSE(QFileInfo::exists(iso));
        EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
    }
}

TEST_F(BurnWorkflowTest, FailedToolStopsTheJobWithClearError)
{
    // Each case swaps one tool for a shell script, or for a path that does not exist, and names
    // the text the error must contain. The spumux case with "exit 0" reports success but writes
    // nothing, so the job has to look at the output as well as the exit status.
    struct Case {
        const char *tool;
        QString body; // empty: the tool is missing
        bool menu;
        const char *message;
    } cases[] = {
        {"dvdauthor", QString(), false, "The tool \"dvdauthor\" was not found"},
        {"dvdauthor", QStringLiteral("echo 'ERR:  no video in title' >&2; exit 1"), false,
         "dvdauthor failed (exit status 1): ERR:  no video in title"},
        {"spumux", QStringLiteral("exit 0"), true, "spumux wrote an empty menu video"},
        {"spumux", QStringLiteral("echo 'ERR: bad subpicture' >&2; exit 2"), true, "spumux failed (exit status 2)"},
        {"mkisofs", QStringLiteral("echo 'genisoimage: Volume ID string too long' >&2; exit 1"), false,
         "mkisofs failed (exit status 1): genisoimage: Volume ID string too long"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const QString tool = QLatin1String(c.tool);
        auto workflow = newWorkflow();
        // The marker appears as soon as mkisofs is started. It is how the test tells that the
        // image step was not reached after an earlier tool failed.
        const QString marker = dir_.file(QStringLiteral("mkisofs-ran-%1").arg(index));
        workflow->setToolPath(QStringLiteral("mkisofs"),
                              script(dir_, QStringLiteral("mkisofs-%1").arg(index),
                                     QStringLiteral("touch '%1'\nexec /usr/bin/genisoimage \"$@\"").arg(marker)));
        // This has to come after the mkisofs wrapper is set. In the mkisofs case it replaces that
        // wrapper, and for the other tools it replaces the environment wrapper from newWorkflow().
        workflow->setToolPath(tool, c.body.isEmpty() ? dir_.file(QStringLiteral("no-such-") + tool)
                                                     : script(dir_, tool + QString::number(index), c.body));
        // Numbered paths keep the cases apart; a leftover from one case could otherwise raise the
        // "already exists" question in the next.
        const QString folder = dir_.file(QStringLiteral("folder-%1").arg(index));
        const QString iso = dir_.file(QStringLiteral("image-%1.iso").arg(index));
        ++index;
        // Both a folder and an image are asked for. When mkisofs fails the DVD has already been
        // authored, so the missing folder shows that outputs are delivered only after the image
        // step has succeeded.
        workflow->burn(projectForMovie(movie_, c.menu), QStringLiteral("DVD"), cache_.workFolder(), folder, iso, nullptr);
        // Even a missing tool is not reported by burn(); the failure belongs to the run.
        ASSERT_FALSE(workflow->isFailed()) << qPrintable(workflow->errorString());
        ASSERT_TRUE(runWorkflow(*workflow));
        EXPECT_TRUE(workflow->isFailed());
        EXPECT_TRUE(workflow->errorString().contains(QLatin1String(c.message))) << qPrintable(workflow->errorString());
        // Nothing after the failure ran, nothing reached the outputs, the job folder is gone.
        if (tool != QLatin1String("mkisofs")) {
            // Skipped for mkisofs because its wrapper was replaced above, so a missing marker
            // would say nothing there.
            EXPECT_FALSE(QFileInfo::exists(marker));
        }
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_FALSE(QFileInfo::exists(iso));
        EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
        // A failed job also ends with a full bar, so a progress display does not stay stuck part
        // of the way.
        EXPECT_DOUBLE_EQ(workflow->progress(), 1.0);
    }
}

// The jobs build on each other and their order matters: the same image file is first kept, then
// kept again through a failing job, and at last replaced. The text "user data" serves as proof
// that the file was not touched.
TEST_F(BurnWorkflowTest, OutputsThatAreNotTheJobsAreKept)
{
    // A file at the image path: the default answer keeps it and nothing is made.
    const QString iso = dir_.file(QStringLiteral("kept.iso"));
    {
        QFile file(iso);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("user data");
    }
    // No answer has been set yet, so the alert gets its default button, which is the one that
    // keeps the file.
    auto first = newWorkflow();
    first->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), QString(), iso, nullptr);
    EXPECT_TRUE(first->isFailed());
    EXPECT_TRUE(first->errorString().contains(QStringLiteral("already exists"))) << qPrintable(first->errorString());
    // Has to be an ASSERT, as the next line indexes the list.
    ASSERT_EQ(alerts_.modals.size(), 1);
    EXPECT_EQ(alerts_.modals[0].alternateButton, QStringLiteral("Replace"));
    ASSERT_TRUE(runWorkflow(*first));
    EXPECT_EQ(fileLines(iso), QStringList{QStringLiteral("user data")});

    // A folder of the user's own is never replaced, even when the caller allows replacing.
    const QString folder = dir_.file(QStringLiteral("Documents"));
    // A VIDEO_TS folder alone is not enough to make this a DVD folder: the letter beside it is the
    // user's, and replacing the folder would delete it.
    QDir().mkpath(folder + QStringLiteral("/VIDEO_TS"));
    QFile(folder + QStringLiteral("/letter.txt")).open(QIODevice::WriteOnly);
    auto second = newWorkflow();
    second->setReplaceExistingOutputs(true);
    second->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), folder, QString(), nullptr);
    EXPECT_TRUE(second->isFailed());
    EXPECT_TRUE(second->errorString().contains(QStringLiteral("not a DVD folder"))) << qPrintable(second->errorString());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/letter.txt")));

    // Replacing agreed: the old image stays while a failing job runs ...
    alerts_.answer = [](const kv::AlertRequest &) { return int(kv::AlertAlternateReturn); };
    auto failing = newWorkflow();
    failing->setToolPath(QStringLiteral("dvdauthor"), script(dir_, QStringLiteral("failing"), QStringLiteral("exit 1")));
    // The question is now answered with "Replace", so burn() succeeds and the failure comes later,
    // from dvdauthor. The old file must outlive it, which means it may not be removed when
    // permission is given.
    failing->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), QString(), iso, nullptr);
    ASSERT_FALSE(failing->isFailed()) << qPrintable(failing->errorString());
    ASSERT_TRUE(runWorkflow(*failing));
    EXPECT_TRUE(failing->isFailed());
    EXPECT_EQ(fileLines(iso), QStringList{QStringLiteral("user data")});

    // ... and is replaced by the finished one.
    auto replacing = newWorkflow();
    // Uses a different volume name from the other jobs, so the check below can tell that the image
    // is this job's.
    replacing->burn(projectForMovie(movie_, false), QStringLiteral("NEWDVD"), cache_.workFolder(), QString(), iso, nullptr);
    ASSERT_TRUE(runWorkflow(*replacing));
    ASSERT_FALSE(replacing->isFailed()) << qPrintable(replacing->errorString());
    EXPECT_EQ(isoVolumeId(iso), QStringLiteral("NEWDVD"));

    // An earlier DVD folder may be replaced; it goes only once the new one is in place.
    const QString dvdFolder = dir_.file(QStringLiteral("Old DVD"));
    QDir().mkpath(dvdFolder + QStringLiteral("/VIDEO_TS"));
    // A DVD with a single title has no ninth title set. If this file is gone afterwards, the old
    // folder was replaced as a whole and not merged with the new one.
    QFile(dvdFolder + QStringLiteral("/VIDEO_TS/VTS_09_0.IFO")).open(QIODevice::WriteOnly);
    auto folderJob = newWorkflow();
    folderJob->setReplaceExistingOutputs(true);
    folderJob->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), dvdFolder, QString(), nullptr);
    ASSERT_TRUE(runWorkflow(*folderJob));
    ASSERT_FALSE(folderJob->isFailed()) << qPrintable(folderJob->errorString());
    EXPECT_FALSE(QFileInfo::exists(dvdFolder + QStringLiteral("/VIDEO_TS/VTS_09_0.IFO")));
    EXPECT_EQ(readDvd(dvdFolder).titles, 1);
    // Looks for a hidden set-aside copy of an old output beside the new one. Names starting with a
    // dot are listed only when QDir::Hidden is given, so without that flag this check could not
    // fail.
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral(".*replaced*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}

// Asks for an image file and a burn in the same job, so that the image can serve as the reference
// for what reached the disc.
TEST_F(BurnWorkflowTest, BurnsTheImageToPseudoDriveByteForByte)
{
    const QString drive = dir_.file(QStringLiteral("disc.img"));
    auto burner = std::make_shared<DVDBurn>();
    // libburn treats a "stdio:" address as a drive backed by a file. The file does not exist yet,
    // so the disc counts as blank and no question about erasing appears among the alerts.
    burner->setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:") + drive));
    ASSERT_TRUE(burner->isValid());
    const QString iso = dir_.file(QStringLiteral("copy.iso"));
    auto workflow = newWorkflow();
    workflow->burn(projectForMovie(movie_, true), QStringLiteral("BURNT"), cache_.workFolder(), QString(), iso, burner);
    ASSERT_TRUE(runWorkflow(*workflow));
    ASSERT_FALSE(workflow->isFailed()) << qPrintable(workflow->errorString());
    EXPECT_TRUE(workflow->burnSuccess());
    EXPECT_EQ(alerts_.modalTexts(), QStringList{QStringLiteral("DVD Burn Success")});
    EXPECT_TRUE(alerts_.sheets.isEmpty());
    ASSERT_TRUE(QFileInfo(iso).isFile());
    // Comparing sizes first gives a clearer message when the burn was cut short or padded.
    EXPECT_EQ(QFileInfo(drive).size(), QFileInfo(iso).size());
    EXPECT_TRUE(kvtest::sameFileContent(drive, iso));
    EXPECT_EQ(readDvd(drive).titles, 1);
    EXPECT_EQ(isoVolumeId(drive), QStringLiteral("BURNT"));
    EXPECT_DOUBLE_EQ(workflow->progress(), 1.0);
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}

TEST_F(BurnWorkflowTest, DiscHoldingDataIsErasedOnlyWhenTheUserAgrees)
{
    const QString drive = dir_.file(QStringLiteral("rewritable.img"));
    {
        QFile file(drive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 64 blocks of 2048 bytes make 131072 bytes, so the pseudo-drive is seen as holding data.
        // The size is compared again after the refusal.
        file.write(QByteArray(64 * 2048, 'd'));
    }
    auto burner = std::make_shared<DVDBurn>();
    burner->setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:") + drive));
    ASSERT_TRUE(burner->mediaNeedsOverwriteConfirmation());

    // The default answer keeps the disc as it is; no failure sheet follows.
    auto declined = newWorkflow();
    // Neither a folder nor an image is given: the disc is the sole destination, and declining
    // leaves the job with nothing to deliver.
    declined->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), QString(), QString(), burner);
    ASSERT_TRUE(runWorkflow(*declined));
    EXPECT_FALSE(declined->burnSuccess());
    EXPECT_EQ(alerts_.modalTexts(), QStringList{QStringLiteral("The disc in the drive holds data.")});
    EXPECT_TRUE(alerts_.sheets.isEmpty());
    EXPECT_EQ(QFileInfo(drive).size(), 64 * 2048);
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());

    // Agreed: the disc is written.
    alerts_.modals.clear();
    alerts_.answer = [](const kv::AlertRequest &alert) {
        // Picks the button by its title, because the same handler also answers the success message
        // that follows; that one gets its default answer.
        return alert.alternateButton == QStringLiteral("Erase and Burn") ? int(kv::AlertAlternateReturn)
                                                                          : int(kv::AlertDefaultReturn);
    };
    auto agreed = newWorkflow();
    agreed->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), QString(), QString(), burner);
    ASSERT_TRUE(runWorkflow(*agreed));
    EXPECT_TRUE(agreed->burnSuccess());
    EXPECT_EQ(alerts_.modalTexts(),
              (QStringList{QStringLiteral("The disc in the drive holds data."), QStringLiteral("DVD Burn Success")}));
    // The drive held nothing but the letter d before, so one readable title shows that the new DVD
    // took its place.
    EXPECT_EQ(readDvd(drive).titles, 1);
}

// Follows the failure sheet through two rounds: the first is answered with "Retry", the burn fails
// again, and the second sheet is answered with "Cancel".
TEST_F(BurnWorkflowTest, FullDeviceShowsBurnFailedSheetRetryThenCancel)
{
    auto burner = std::make_shared<DVDBurn>();
    // On Linux each write to /dev/full fails with "no space left on device", so the burn fails
    // every time, retries included.
    burner->setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:/dev/full")));
    ASSERT_TRUE(burner->isValid());
    auto workflow = newWorkflow();
    workflow->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), QString(), QString(), burner);
    QList<bool> retryEnabledAtAnswer;
    // The sheets do not block, so they are answered from the tick callback. Ended sheets stay in
    // the list; they are skipped, and the list's size tells the first round from the second.
    ASSERT_TRUE(runWorkflow(*workflow, [&] {
        for (const auto &sheet : alerts_.sheets) {
            if (sheet->isEnded())
                continue;
            if (alerts_.sheets.size() == 1) {
                // "Retry" starts disabled and is enabled once the drive can take the image.
                if (sheet->isButtonEnabled(kv::AlertDefaultReturn)) {
                    retryEnabledAtAnswer.append(true);
                    sheet->end(kv::AlertDefaultReturn);
                }
            } else {
                sheet->end(kv::AlertAlternateReturn);
            }
        }
    }));
    ASSERT_EQ(alerts_.sheets.size(), 2);
    const kv::AlertRequest &sheet = alerts_.sheets[0]->request();
    EXPECT_EQ(sheet.messageText, QStringLiteral("Burn Failed"));
    EXPECT_EQ(sheet.informativeText,
              QStringLiteral("It maybe caused by the DVD Disc or the DVD Driver. You can insert a blank disc and try again."));
    EXPECT_EQ(sheet.defaultButton, QStringLiteral("Retry"));
    EXPECT_EQ(sheet.alternateButton, QStringLiteral("Cancel"));
    // Exactly one entry: the first sheet was answered once, and with its button enabled.
    EXPECT_EQ(retryEnabledAtAnswer, QList<bool>{true});
    EXPECT_EQ(alerts_.sheets[1]->returnCode(), int(kv::AlertAlternateReturn));
    EXPECT_FALSE(workflow->burnSuccess());
    // Giving up after a failed burn is the user's choice, so it is not reported as an error of the
    // workflow.
    EXPECT_FALSE(workflow->isFailed());
    EXPECT_TRUE(alerts_.modals.isEmpty()); // "Cancel" ends the burn without a further message
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}

TEST_F(BurnWorkflowTest, CancelReachesTheRunningBurn)
{
    kvtest::SlowPipeDrive pipe(dir_.file(QStringLiteral("pipe")));
    ASSERT_TRUE(pipe.isOpen());
    auto burner = std::make_shared<DVDBurn>();
    burner->setDevice(kv::DiscDevice::deviceForAddress(pipe.address()));
    auto workflow = newWorkflow();
    workflow->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), QString(), QString(), burner);
    bool cancelled = false;
    ASSERT_TRUE(runWorkflow(*workflow, [&] {
        // Waiting for the first bytes makes sure that the cancel lands in the burn itself and not
        // in an earlier step. The flag keeps it to a single call.
        if (!cancelled && pipe.bytesRead() > 0) {
            workflow->cancel();
            cancelled = true;
        }
    }));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(workflow->isCanceled());
    EXPECT_FALSE(workflow->burnSuccess());
    // Shows that the cancel was passed on to the burner and did not stop at the workflow.
    EXPECT_TRUE(burner->isCancelled());
    EXPECT_GT(pipe.bytesRead(), 0);
    // The limit of 2097152 bytes lies below the size of the whole image, so staying under it means
    // that the writing stopped early.
    EXPECT_LT(pipe.bytesRead(), 2 * 1024 * 1024); // a 3 s DVD is several megabytes
    EXPECT_TRUE(alerts_.sheets.isEmpty());
    EXPECT_TRUE(alerts_.modals.isEmpty());
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}

TEST_F(BurnWorkflowTest, CancelDuringMenuConversionLeavesNothing)
{
    const QString folder = dir_.file(QStringLiteral("cancelled"));
    auto workflow = newWorkflow();
    workflow->burn(projectForMovie(movie_, true), QStringLiteral("DVD"), cache_.workFolder(), folder, QString(), nullptr);
    bool cancelled = false;
    ASSERT_TRUE(runWorkflow(*workflow, [&] {
        // Progress above zero is the first sign that a step is at work, which puts the cancel near
        // the start of the job.
        if (!cancelled && workflow->progress() > 0) {
            workflow->cancel();
            cancelled = true;
        }
    }));
    EXPECT_TRUE(workflow->isCanceled());
    EXPECT_FALSE(workflow->isFailed());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("dvdauthor.env")))); // no later tool ran
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}

// Checks the arithmetic of the progress bar without running any step, so no tool is wrapped and a
// plain workflow will do.
TEST_F(BurnWorkflowTest, StepWeightsFillTheBar)
{
    // One linked title of 100 MB and one menu page, burned.
    const QString big = dir_.file(QStringLiteral("big.dvd"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Just the length of the file matters for the weights. Extending it without writing gives
        // the full 100 MB while taking up almost no disk space.
        ASSERT_TRUE(file.resize(100 * 1024 * 1024)); // sparse
    }
    auto dvd = projectForMovie(movie_, true);
    // Has to happen before burn(), which works out the weights from the title's file.
    std::static_pointer_cast<DVDTitleData>(dvd->titles().first())->setOutputTitleFile(big);
    auto burner = std::make_shared<DVDBurn>();
    burner->setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:") + dir_.file(QStringLiteral("d.img"))));
    BurnDVDWorkflow workflow;
    workflow.burn(dvd, QStringLiteral("DVD"), cache_.workFolder(), QString(), QString(), burner);
    ASSERT_FALSE(workflow.isFailed());
    EXPECT_NEAR(workflow.totalProgress(), 218.6144, 1e-9);
    EXPECT_NEAR(workflow.zeroProgress(), 100, 1e-9);
    QList<double> weights;
    double sum = 0;
    for (const auto &item : workflow.works()) {
        weights.append(item->weight());
        sum += item->weight();
    }
    // The steps add up to 3 + 0.12 + 3.0936 + 3.0936 + 109.3072 = 118.6144, which is the total of
    // 218.6144 less the starting point of 100. Steps of weight 0 take part in the job without
    // moving the bar.
    const QList<double> expected{3, 0.12, 0, 3.0936, 0, 3.0936, 109.3072, 0};
    // The loop below indexes both lists by k, so their lengths must agree first.
    ASSERT_EQ(weights.size(), expected.size());
    for (qsizetype k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(weights[k], expected[k], 1e-9) << k;
    EXPECT_NEAR(sum, workflow.totalProgress() - workflow.zeroProgress(), 1e-9);
    // The last step is the clean-up and cannot be cancelled; otherwise a cancelled job would leave
    // its folder behind.
    EXPECT_FALSE(workflow.works().last()->canCanel());
    EXPECT_EQ(workflow.progress(), 0);
    // Never started: the job folder is this job's and goes with a run of the last step only,
    // so a crash leaves it for the start-up clean-up.
    EXPECT_EQ(BurnDVDWorkflow::removeStaleWorkFolders(cache_.workFolder()), 0); // still running here
}

// Sets up one folder for each reason to delete or to keep, then checks both the number removed and
// the names left.
TEST_F(BurnWorkflowTest, StartUpRemovesJobFoldersOfEndedRuns)
{
    const QString work = cache_.workFolder();
    // With an empty path the folders below would be created at the root of the file system.
    ASSERT_FALSE(work.isEmpty());
    ASSERT_TRUE(QDir().mkpath(work));
    // A null owner leaves the marker file out, which is different from writing an empty one. The
    // nested folders make sure that the removal has to be recursive.
    const auto makeJob = [&](const QString &name, const QByteArray &owner) {
        QDir().mkpath(work + u'/' + name + QStringLiteral("/dvd.dvdmedia/VIDEO_TS"));
        if (!owner.isNull()) {
            QFile marker(work + u'/' + name + QStringLiteral("/.korvane-dvd-job"));
            marker.open(QIODevice::WriteOnly);
            marker.write(owner);
        }
    };
    // A child that has ended gives a process id that is no longer in use.
    const pid_t child = ::fork();
    // _exit() leaves without running exit handlers or flushing the buffers copied from the parent,
    // so the child does not print test output twice.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    makeJob(QStringLiteral("745000000.123456"), QByteArray::number(child));      // crashed run
    makeJob(QStringLiteral("745000001.000000"), QByteArray());                   // crashed before its marker
    // The parent process is certainly another program that is still running, so its folder has to
    // stay.
    makeJob(QStringLiteral("745000002.000000-1"), QByteArray::number(::getppid())); // a running program's
    makeJob(QStringLiteral("not-a-job"), QByteArray::number(child));             // not named by us
    const QString outside = dir_.file(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QFile::link(outside, work + QStringLiteral("/745000003.000000")); // a link is never followed

    // The two are 745000000.123456, whose owner has ended, and 745000001.000000, which has no
    // marker.
    EXPECT_EQ(BurnDVDWorkflow::removeStaleWorkFolders(work), 2);
    QStringList left = workFolderEntries(work);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("745000002.000000-1"), QStringLiteral("745000003.000000"),
                                 QStringLiteral("not-a-job")}));
    EXPECT_TRUE(QFileInfo(outside).isDir());
}

TEST(BurnWorkflowItemTest, CancelReachesActionAndWorkUnlessFixed)
{
    // Stands in for a real step: it counts the calls it gets and reports whatever progress the
    // test puts into value.
    struct Counting : DVDWorkStep {
        void start() override { ++starts; }
        void cancel() override { ++cancels; }
        double progress() const override { return value; }
        int starts = 0;
        int cancels = 0;
        double value = 0;
    };
    auto work = std::make_shared<Counting>();
    auto action = std::make_shared<Counting>();
    // The weight of 4 scales the step's own progress, which runs from 0 to 1, into its share of
    // the bar.
    auto item = BurnDVDWorkflowItem::itemWithWork(work, 4);
    item->setAction(action);
    item->start();
    EXPECT_EQ(action->starts, 1);
    EXPECT_EQ(work->starts, 1);
    item->cancel();
    EXPECT_EQ(action->cancels, 1);
    EXPECT_EQ(work->cancels, 1);
    // The step's value is held between 0 and 1 and then multiplied by 4: -0.5 gives 0, 0.25 gives
    // 1, and 3.0 is cut to 1 and gives 4.
    for (const auto &[value, expected] : {std::pair{-0.5, 0.0}, {0.25, 1.0}, {3.0, 4.0}}) {
        work->value = value;
        EXPECT_DOUBLE_EQ(item->progress(), expected);
    }
    // The same step is wrapped again, this time as not cancellable. Its counter is already 1 from
    // the first item and has to stay there.
    auto fixed = BurnDVDWorkflowItem::itemWithWorkWeightCancel(work, 0, false);
    fixed->cancel();
    EXPECT_EQ(work->cancels, 1);

    // The block returns an error text, so if it did run, errorString() would show it.
    DVDBlockWorkStep block([] { return QStringLiteral("broken"); });
    block.cancel();
    block.start();
    EXPECT_TRUE(block.errorString().isEmpty()); // a cancelled block never ran
}

TEST_F(BurnWorkflowTest, UnattendedBurnFailureEndsWithoutLooping)
{
    // The default service answers alerts itself: the failure sheet's "Retry" starts disabled,
    // so it is answered "Cancel" and the job ends.
    kv::AlertService::setCurrent(nullptr);
    auto burner = std::make_shared<DVDBurn>();
    burner->setDevice(kv::DiscDevice::deviceForAddress(QStringLiteral("stdio:/dev/full")));
    auto workflow = newWorkflow();
    workflow->burn(projectForMovie(movie_, false), QStringLiteral("DVD"), cache_.workFolder(), QString(), QString(), burner);
    // No tick callback is passed, so nothing in the test answers the sheet; the job has to reach
    // its end by itself.
    ASSERT_TRUE(runWorkflow(*workflow, nullptr, 60000));
    EXPECT_FALSE(workflow->burnSuccess());
    EXPECT_TRUE(workFolderEntries(cache_.workFolder()).isEmpty());
}
