// The DVD tool runners: spumux, dvdauthor and mkisofs steps, with wrappers that record what the
// tools were given and stand-ins that fail.
#include "DVDTestSupport.h"

#include "dvdmake/DVDFSMake.h"
#include "dvdmake/DVDImageMake.h"
#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenuMake.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <thread>

namespace {

// An executable script in the fixture folder.
QString script(const kvtest::FixtureDir &dir, const QString &name, const QString &body)
{
    // Gives the script's path, or an empty string if it cannot be written. An older script of the
    // same name is replaced, which the spumux cases below depend on.
    const QString path = dir.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    // Must be closed before use, because Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A wrapper that writes its own starting environment to "<wrapper>.env", then runs the real tool.
QString recordingWrapper(const kvtest::FixtureDir &dir, const QString &tool)
{
    // /proc/$$/environ shows the environment as the shell received it, without variables the shell
    // adds itself. Its entries end in zero bytes, which tr turns into line ends. Full paths are
    // used because the tools may be started without PATH, and exec hands over the process with its
    // arguments and redirections intact.
    return script(dir, tool + QStringLiteral("-wrapper"),
                  QStringLiteral("/usr/bin/tr '\\0' '\\n' < /proc/$$/environ > \"$0.env\"\nexec %1 \"$@\"")
                      .arg(DVDLibrary::toolPath(tool)));
}

// A missing file gives a visible marker, so it cannot be mistaken for an empty one.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// A one-second NTSC 16:9 clip with silent sound, matching the format and aspect that
// projectWithMenu() sets. Gives an empty string on failure.
QString dvdClip(const kvtest::FixtureDir &dir, const QString &name, const QString &source)
{
    const QString out = dir.file(name);
    const bool ok = kvtest::runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("%1%2size=720x480:rate=30000/1001:duration=1").arg(source, source.contains(QLatin1Char('=')) ? QStringLiteral(":") : QStringLiteral("=")), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=48000:cl=stereo"), QStringLiteral("-t"),
         QStringLiteral("1"), QStringLiteral("-target"), QStringLiteral("ntsc-dvd"), QStringLiteral("-aspect"),
         QStringLiteral("16:9"), out},
        out);
    return ok ? out : QString();
}

bool toolsInstalled()
{
    for (const char *tool : {"spumux", "dvdauthor", "mkisofs"}) {
        if (DVDLibrary::toolPath(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    // isoinfo is looked for at the fixed path from which the test starts it, not through
    // toolPath().
    return QFileInfo::exists(QStringLiteral("/usr/bin/isoinfo"));
}

// A project with one title and a wide page. updateDVDMenu() comes last because it builds the pages
// from everything set before it.
std::shared_ptr<DVDLibrary> projectWithMenu()
{
    auto dvd = std::make_shared<DVDLibrary>();
    dvd->setFormat(0);
    dvd->setAspectType(1);
    dvd->setDvdBitrate(8000);
    dvd->setCurrentMenu(DVDLibraryResource::share()->dvdMenuForIdentifier(QStringLiteral("Cartoon:10:1")));
    dvd->setTitles(dvdtest::makeTitles(1));
    dvd->updateDVDMenu();
    return dvd;
}

} // namespace

// Runs the three steps in their real order, each using what the last one left in the work folder:
// menu0.dvd goes into the file system, and dvd.dvdmedia goes into the image.
TEST(ToolRunners, MenuFileSystemAndImageStepsMakeADisc)
{
    if (!toolsInstalled())
        GTEST_SKIP() << "dvdauthor, spumux or genisoimage is not installed";
    // Wrappers and their .env records stay in a folder of their own, so they cannot disturb what
    // is listed or measured in the work folder.
    kvtest::FixtureDir tools;
    kvtest::FixtureDir work;
    ASSERT_FALSE(dvdClip(work, QStringLiteral("menu-temp-0.dvd"), QStringLiteral("color=c=0x203060")).isEmpty());
    ASSERT_FALSE(dvdClip(work, QStringLiteral("title0.dvd"), QStringLiteral("testsrc2")).isEmpty());
    auto dvd = projectWithMenu();
    ASSERT_EQ(dvd->menus().size(), 1);
    // Set in the test's own environment to show that the tools do not inherit it. It is removed
    // again after the last step so that later tests in this process do not see it.
    qputenv("KORVANE_TOOL_TEST_SECRET", "must-not-leak");

    DVDMenuMake menu;
    const QString spumux = recordingWrapper(tools, QStringLiteral("spumux"));
    menu.setToolPath(spumux);
    // Only prepares the step; the tool runs in start(), as the two checks before it confirm.
    menu.makeMenu(dvd->menus().first(), work.file(QStringLiteral("menu0.dvd")), work.file(QStringLiteral("menu-temp-0.dvd")),
                  work.path());
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("menu0.dvd")))); // nothing before start
    EXPECT_EQ(menu.progress(), 0.0);
    // Returns when the tool has ended, so the results can be examined straight away.
    menu.start();
    EXPECT_FALSE(menu.isFailed()) << qPrintable(menu.errorString());
    EXPECT_GT(DVDMenuMake::fileSizeForFile(work.file(QStringLiteral("menu0.dvd"))), 0);
    EXPECT_GT(menu.progress(), 0.5);
    // Control text and pictures are gone again.
    EXPECT_TRUE(QDir(work.path()).entryList({QStringLiteral("menu*.xml"), QStringLiteral("*.png")}, QDir::Files).isEmpty());
    // Compares the whole environment, so one extra inherited variable would already fail the test.
    EXPECT_EQ(readText(spumux + QStringLiteral(".env")), QStringLiteral("VIDEO_FORMAT=NTSC\n"));

    DVDFSMake fs;
    const QString dvdauthor = recordingWrapper(tools, QStringLiteral("dvdauthor"));
    fs.setToolPath(dvdauthor);
    fs.dvd(dvd, work.path());
    fs.start();
    EXPECT_FALSE(fs.isFailed()) << qPrintable(fs.errorString());
    EXPECT_TRUE(QFileInfo::exists(work.file(QStringLiteral("dvd.dvdmedia/VIDEO_TS/VIDEO_TS.IFO"))));
    // The control text is a working file and must be gone after a successful step as well.
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("author.xml"))));
    EXPECT_GT(fs.totalSize(), 0);
    EXPECT_GT(fs.progress(), 0.5);
    EXPECT_EQ(readText(dvdauthor + QStringLiteral(".env")), QStringLiteral("VIDEO_FORMAT=NTSC\n"));

    // A long name becomes a volume id of 32 bytes.
    DVDImageMake image;
    // The name becomes the volume id inside the image; the file itself is still called dvd.iso. No
    // tool path is set, so this step finds the installed tool by itself.
    image.volume(QStringLiteral("Summer Holiday In The Mountains 2024"), work.path());
    image.start();
    qunsetenv("KORVANE_TOOL_TEST_SECRET");
    EXPECT_FALSE(image.isFailed()) << qPrintable(image.errorString());
    EXPECT_GT(image.progress(), 0.9);
    QProcess isoinfo;
    isoinfo.start(QStringLiteral("/usr/bin/isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), work.file(QStringLiteral("dvd.iso"))});
    ASSERT_TRUE(isoinfo.waitForFinished(30000));
    // "Summer Holiday In The Mountains" has 31 bytes, so byte 32 is the space after it and "2024"
    // is cut off. The id read back ends without that space.
    EXPECT_TRUE(QString::fromLatin1(isoinfo.readAllStandardOutput()).contains(QStringLiteral("Volume id: Summer Holiday In The Mountains\n")));
}

TEST(ToolRunners, MissingFailingAndSilentToolsGiveClearErrors)
{
    kvtest::FixtureDir tools;
    kvtest::FixtureDir work;
    // This library starts without a menu, which is enough for the dvdauthor cases; the spumux
    // cases add one later.
    auto dvd = std::make_shared<DVDLibrary>();
    dvd->setTitles(dvdtest::makeTitles(1));

    // dvdauthor missing, then failing after starting its package: the package goes again.
    {
        DVDFSMake fs;
        // The message names the tool a user would have to install, not the path that was tried.
        fs.setToolPath(tools.file(QStringLiteral("no-such-dvdauthor")));
        fs.dvd(dvd, work.path());
        fs.start();
        EXPECT_TRUE(fs.isFailed());
        EXPECT_TRUE(fs.errorString().contains(QStringLiteral("\"dvdauthor\" was not found"))) << qPrintable(fs.errorString());
        // The control text must not stay behind even when the tool could not be started.
        EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("author.xml"))));
    }
    {
        DVDFSMake fs;
        // The script makes its package under a relative path, so it also shows that the tool runs
        // in the work folder. Its error line must reach the message together with the exit status.
        fs.setToolPath(script(tools, QStringLiteral("bad-dvdauthor"),
                              QStringLiteral("/bin/mkdir -p dvd.dvdmedia/VIDEO_TS\necho 'ERR:  no such title file' >&2\nexit 1")));
        fs.dvd(dvd, work.path());
        fs.start();
        EXPECT_TRUE(fs.isFailed());
        EXPECT_TRUE(fs.errorString().contains(QStringLiteral("exit status 1"))) << qPrintable(fs.errorString());
        EXPECT_TRUE(fs.errorString().contains(QStringLiteral("no such title file")));
        EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("dvd.dvdmedia"))));
    }
    {
        // A package that was there before the step is not this step's to remove.
        ASSERT_TRUE(QDir().mkpath(work.file(QStringLiteral("dvd.dvdmedia/keep"))));
        DVDFSMake fs;
        // Fails without creating anything, so whatever is in the package afterwards was there
        // before.
        fs.setToolPath(script(tools, QStringLiteral("fail-dvdauthor"), QStringLiteral("exit 2")));
        fs.dvd(dvd, work.path());
        fs.start();
        EXPECT_TRUE(fs.isFailed());
        EXPECT_TRUE(QFileInfo::exists(work.file(QStringLiteral("dvd.dvdmedia/keep"))));
        // Clears the folder by hand, since the step rightly left it alone.
        ASSERT_TRUE(QDir(work.file(QStringLiteral("dvd.dvdmedia"))).removeRecursively());
    }

    // spumux that writes nothing, and one that fails.
    const auto page = dvdtest::templatePage(1);
    dvd->setCurrentMenu(page);
    // Needed again after the menu changed, or menus() would not yet offer a page to the cases
    // below.
    dvd->updateDVDMenu();
    ASSERT_FALSE(dvd->menus().isEmpty());
    const QString input = work.file(QStringLiteral("menu-temp-0.dvd"));
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(500, 'm'));
    }
    // The first tool reports success but writes nothing, which must still count as a failure. The
    // second reads its input to the end before failing, so its own message is what gets reported,
    // not trouble with the input.
    const struct {
        const char *body;
        const char *expected;
    } spumuxCases[] = {
        {"exit 0", "empty menu video"},
        {"/bin/cat > /dev/null\necho 'ERROR: no highlight picture' >&2\nexit 1", "no highlight picture"},
    };
    for (const auto &c : spumuxCases) {
        DVDMenuMake menu;
        menu.setToolPath(script(tools, QStringLiteral("spumux-case"), QString::fromLatin1(c.body)));
        menu.makeMenu(dvd->menus().first(), work.file(QStringLiteral("menu0.dvd")), input, work.path());
        menu.start();
        EXPECT_TRUE(menu.isFailed()) << c.body;
        EXPECT_TRUE(menu.errorString().contains(QLatin1String(c.expected))) << qPrintable(menu.errorString());
        // Redirecting the output can create the file even if the tool writes nothing, so the step
        // has to remove it.
        EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("menu0.dvd"))));
        EXPECT_EQ(menu.progress(), 0.0); // no output over the 1000-byte floor
    }

    // mkisofs: bad names are refused before anything runs; a failing tool leaves no image.
    ASSERT_TRUE(QDir().mkpath(work.file(QStringLiteral("dvd.dvdmedia/VIDEO_TS"))));
    // The script creates this file as its first act, which shows whether the tool was run at all.
    const QString marker = tools.file(QStringLiteral("mkisofs-ran"));
    // Leaves an empty dvd.iso before failing, so that the step has something to clean up.
    const QString mkisofs = script(tools, QStringLiteral("mkisofs"),
                                   QStringLiteral("/usr/bin/touch %1\n: > dvd.iso\necho 'genisoimage: Volume ID string too long' >&2\nexit 1").arg(marker));
    // An empty name, the parent folder, a name with a slash and one of 256 characters. None may
    // reach the tool.
    for (const QString &name : {QString(), QStringLiteral(".."), QStringLiteral("a/b"), QString(256, QLatin1Char('x'))}) {
        DVDImageMake image;
        image.setToolPath(mkisofs);
        image.volume(name, work.path());
        image.start();
        EXPECT_TRUE(image.isFailed());
        EXPECT_TRUE(image.errorString().contains(QStringLiteral("DVD name"))) << qPrintable(image.errorString());
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
    DVDImageMake image;
    image.setToolPath(mkisofs);
    image.volume(QStringLiteral("Holiday"), work.path());
    image.start();
    // Shows that the marker does appear for an acceptable name, which gives its absence above a
    // meaning.
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(image.isFailed());
    EXPECT_TRUE(image.errorString().contains(QStringLiteral("Volume ID string too long"))) << qPrintable(image.errorString());
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("dvd.iso"))));
    // Four of the first seven letters take two bytes in UTF-8, so the first word is 11 bytes and
    // the 28 characters kept make exactly 32. The limit counts bytes, but the cut falls between
    // characters.
    EXPECT_EQ(DVDImageMake::volumeIdForName(QStringLiteral("Ünïcødé names are cut at characters")), QStringLiteral("Ünïcødé names are cut at cha")); // 32 bytes
}

TEST(ToolRunners, CancelKeepsStepFromStartingOrStopsTheTool)
{
    kvtest::FixtureDir tools;
    kvtest::FixtureDir work;
    auto dvd = std::make_shared<DVDLibrary>();
    dvd->setTitles(dvdtest::makeTitles(1));
    const QString marker = tools.file(QStringLiteral("ran"));
    // Touching the marker tells the test that the tool is running. exec puts sleep in the shell's
    // place, so stopping the process stops the sleep and leaves no child behind.
    const QString slow = script(tools, QStringLiteral("slow-dvdauthor"),
                                QStringLiteral("/usr/bin/touch %1\nexec /bin/sleep 30").arg(marker));

    DVDFSMake early;
    early.setToolPath(slow);
    early.dvd(dvd, work.path());
    // A cancel before start() is remembered: the step then neither runs the tool nor leaves its
    // control text.
    early.cancel();
    early.start();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("author.xml"))));

    DVDFSMake running;
    running.setToolPath(slow);
    running.dvd(dvd, work.path());
    QElapsedTimer clock;
    clock.start();
    // start() blocks this thread, so the cancel has to come from another one. It waits for the
    // marker in order to hit a running tool, and gives up after 10 seconds so that a tool that
    // fails to start cannot hang the test.
    std::thread canceller([&] {
        while (!QFileInfo::exists(marker) && clock.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running.cancel();
    });
    running.start();
    // Must come before the function ends, because the thread uses running, clock and marker by
    // reference, and destroying an unjoined thread would end the program.
    canceller.join();
    // The script would sleep for 30 seconds, so returning within 10 means that the cancel stopped
    // it.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(running.isFailed());
    EXPECT_TRUE(running.errorString().contains(QStringLiteral("cancelled"))) << qPrintable(running.errorString());
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("author.xml"))));
}

TEST(ToolRunners, FileSizeForItemCountsOnlyFilesDirectlyInside)
{
    kvtest::FixtureDir dir;
    // ASSERT_TRUE leaves only this lambda, not the test; a file that could not be written shows up
    // in the sums below.
    auto write = [&](const QString &name, int bytes) {
        QFile file(dir.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    };
    write(QStringLiteral("title0.dvd"), 1000);
    write(QStringLiteral(".hidden"), 200);
    // QFile does not create folders, so this one has to exist before the file inside it is
    // written.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("sub"))));
    write(QStringLiteral("sub/inner"), 5000);
    // 1000 + 200 = 1200: the hidden file counts, but the 5000 bytes one level down do not.
    EXPECT_EQ(DVDFSMake::fileSizeForItem(dir.path()), 1200);
    // A missing folder and an empty path both count as size 0, so sizes can be asked for before a
    // step has written anything.
    EXPECT_EQ(DVDFSMake::fileSizeForItem(dir.file(QStringLiteral("missing"))), 0);
    EXPECT_EQ(DVDFSMake::fileSizeForItem(QString()), 0);
    EXPECT_EQ(DVDFSMake::fileSizeForFile(dir.file(QStringLiteral("title0.dvd"))), 1000);
    EXPECT_EQ(DVDFSMake::fileSizeForFile(dir.file(QStringLiteral("missing"))), 0);
}
