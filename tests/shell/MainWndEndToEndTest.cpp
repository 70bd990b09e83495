// The real main window on an X server: start, create a project, import three photos, a clip and
// a song, play 2 s, save, quit; start again and find the same project. Then the same kind of
// project with a wipe dropped between a red and a blue photo and a title, exported through the
// window's export popover, export window and progress window: a movie cancelled midway, then a
// movie that shows the wipe; a DVD export cancelled, then a DVD image with a menu; a burn to a
// pseudo-drive cancelled, then a burn with a menu to another one. Runs the mainwnd-e2e driver in
// a private home folder; skips without KORVANE_TEST_DISPLAY.
#include "export/BurnWorkflowFixtures.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"
#include "support/SoundServerLock.h"
#include "support/XServerLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

// The driver's reports by step name.
QMap<QString, QJsonObject> runDriver(const QTemporaryDir &home, const QStringList &args, QString *log,
                                     const QMap<QString, QString> &moreEnv = {})
{
    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = moreEnv.begin(); it != moreEnv.end(); ++it)
        env.insert(it.key(), it.value());
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("DISPLAY", qEnvironmentVariable("KORVANE_TEST_DISPLAY"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    driver.setProcessEnvironment(env);
    // Drivers are built into bin/ beside the test programs' folder.
    QString program = QCoreApplication::applicationDirPath() + "/mainwnd-e2e";
    if (!QFileInfo::exists(program))
        program = QCoreApplication::applicationDirPath() + "/../bin/mainwnd-e2e";
    driver.start(program, args);
    const bool finished = driver.waitForFinished(180000);
    *log = program + ": " + driver.errorString() + "\n" + QString::fromUtf8(driver.readAllStandardError()).right(3000);
    QMap<QString, QJsonObject> steps;
    for (const QByteArray &line : driver.readAllStandardOutput().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.isEmpty())
            steps.insert(object.value("step").toString(), object);
    }
    if (!finished)
        driver.kill();
    return steps;
}

TEST(MainWndEndToEndTest, CreateImportPlaySaveQuitAndReopen)
{
    if (qEnvironmentVariableIsEmpty("KORVANE_TEST_DISPLAY"))
        GTEST_SKIP() << "no X server (KORVANE_TEST_DISPLAY)";
    kvtest::XServerLock xLock; // its window shows on the shared X server
    kvtest::SoundServerLock soundLock;
    kvtest::FixtureDir media;
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << kvtest::makeImage(media, QStringLiteral("photo%1.jpg").arg(i), 800, 600);
    files << kvtest::makeVideo(media, "clip.mp4", 2.0, 320, 240);
    const QString song = kvtest::makeTone(media, "song.wav", 6.0);
    for (const QString &file : files + QStringList{song})
        ASSERT_FALSE(file.isEmpty()) << "ffmpeg needed";
    QTemporaryDir home;
    QString log;
    const auto first = runDriver(home, QStringList{"create"} + files + QStringList{"--", song}, &log);
    ASSERT_TRUE(first.contains("quit")) << log.toStdString();
    EXPECT_TRUE(first["shown"]["exposed"].toBool());
    EXPECT_EQ(first["imported"]["slots"].toInt(), 4) << log.toStdString();
    EXPECT_EQ(first["imported"]["music"].toInt(), 1);
    const QJsonObject played = first["played"];
    EXPECT_TRUE(played["playing"].toBool()) << log.toStdString();
    EXPECT_GT(played["time"].toDouble(), 1.5);
    EXPECT_TRUE(played["previewChanged"].toBool());
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        EXPECT_GE(played["sinkInputs"].toInt(), 1); // the player's streams reach the sound server
    }
    EXPECT_FALSE(first["saved"]["edited"].toBool());

    const auto second = runDriver(home, {"reopen"}, &log);
    ASSERT_TRUE(second.contains("reopened")) << log.toStdString();
    EXPECT_EQ(second["reopened"]["project"].toString(), first["imported"]["project"].toString());
    EXPECT_EQ(second["reopened"]["slots"].toInt(), 4);
    EXPECT_EQ(second["reopened"]["music"].toInt(), 1);
    EXPECT_NEAR(second["reopened"]["length"].toDouble(), first["imported"]["length"].toDouble(), 0.01);
}

// What libdvdread finds on a volume, as the dvd-probe tool reads it: its titles, the first
// title's play time and whether it holds menu video.
struct DvdTitles {
    bool opened = false;
    int titles = 0;
    double firstTitleSeconds = 0;
    bool menuVideo = false;
};

DvdTitles readTitles(const QString &path)
{
    QString program = QCoreApplication::applicationDirPath() + "/../bin/dvd-probe";
    const QJsonObject read = QJsonDocument::fromJson(encodetest::runTool(program, {path})).object();
    return {read["opened"].toBool(), read["titles"].toInt(), read["firstTitleSeconds"].toDouble(),
            read["menuVideo"].toBool()};
}

// The shares of clearly red and clearly blue pixels in the movie's frame at `time`; negative
// when no frame could be read.
struct ColourShares {
    double red = -1, blue = -1;
};

ColourShares colourSharesAt(const QString &movie, double time, const QString &still)
{
    ColourShares shares;
    if (!kvtest::runFfmpeg({"-ss", QString::number(time), "-i", movie, "-frames:v", "1", still}, still))
        return shares;
    const QImage frame = QImage(still).convertToFormat(QImage::Format_RGB32);
    QFile::remove(still);
    if (frame.isNull())
        return shares;
    int red = 0, blue = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 70 && c.blue() < 70;
            blue += c.blue() > 180 && c.red() < 70 && c.green() < 70;
        }
    const double all = double(frame.width()) * frame.height();
    shares.red = red / all;
    shares.blue = blue / all;
    return shares;
}

// The export scenario's steps in one driver run: a project of three photos, a clip, a song and a
// title at 640*360, exported into a folder of the test's own.
class MainWndExportEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KORVANE_TEST_DISPLAY"))
            GTEST_SKIP() << "no X server (KORVANE_TEST_DISPLAY)";
    }

    // Runs the driver with the steps; false (with the log) when it did not run them all.
    ::testing::AssertionResult runSteps(const QString &steps, const QMap<QString, QString> &env = {})
    {
        kvtest::XServerLock xLock;
        kvtest::SoundServerLock soundLock;
        // A red and a blue photo, so that the wipe between them shows, then a test picture.
        QStringList files;
        for (const char *colour : {"red", "blue"}) {
            const QString photo = media_.file(QStringLiteral("%1.jpg").arg(colour));
            files << (kvtest::runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=%1:size=640x480").arg(colour),
                                         "-frames:v", "1", photo},
                                        photo)
                          ? photo
                          : QString());
        }
        files << kvtest::makeImage(media_, "photo.jpg", 640, 480);
        files << kvtest::makeVideo(media_, "clip.mp4", 2.0, 320, 240);
        const QString song = kvtest::makeTone(media_, "song.wav", 6.0);
        if (files.contains(QString()) || song.isEmpty())
            return ::testing::AssertionFailure() << "ffmpeg needed";
        QString log;
        steps_ = runDriver(home_, QStringList{"export", out_.path(), steps} + files + QStringList{"--", song}, &log, env);
        if (!steps_.contains("quit"))
            return ::testing::AssertionFailure() << log.toStdString();
        const QJsonObject imported = steps_["imported"], project = steps_["project"];
        if (imported["slots"].toInt() != 4 || imported["music"].toInt() != 1 || project["titles"].toInt() != 1 ||
            project["size"].toString() != "640*360" || !project["dropped"].toBool())
            return ::testing::AssertionFailure() << "project: " << QJsonDocument(imported).toJson().toStdString()
                                                 << QJsonDocument(project).toJson().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Went through the popover and the export window, showed the progress window, ended with
    // nothing running (no poll, no clock of the progress window) and no window of the export up.
    static void expectWindowRoad(const QJsonObject &seen, int mode)
    {
        EXPECT_TRUE(seen["popover"].toBool());
        EXPECT_TRUE(seen["settingsShown"].toBool());
        EXPECT_EQ(seen["settingsMode"].toInt(), mode);
        EXPECT_FALSE(seen.contains("refused")) << "the export window refused its settings";
        EXPECT_TRUE(seen["progressShown"].toBool());
        EXPECT_FALSE(seen["exporting"].toBool());
        EXPECT_FALSE(seen["polling"].toBool());
        EXPECT_FALSE(seen["windowsUp"].toBool());
    }

    // An export cancelled from the progress window after `from` and before its end: no alert, and
    // nothing in its output folder.
    static void expectCancelled(const QJsonObject &seen, int mode, double from)
    {
        expectWindowRoad(seen, mode);
        EXPECT_TRUE(seen["cancelled"].toBool());
        EXPECT_GT(seen["cancelledAt"].toDouble(), from);
        EXPECT_LT(seen["cancelledAt"].toDouble(), 0.95);
        EXPECT_TRUE(seen["alerts"].toArray().isEmpty()) << QJsonDocument(seen).toJson().toStdString();
        EXPECT_EQ(seen["folderLeft"].toArray(), QJsonArray());
    }

    // An export that ran to its end: no alert, no error, the bar full.
    static void expectFinished(const QJsonObject &seen)
    {
        EXPECT_TRUE(seen["alerts"].toArray().isEmpty()) << QJsonDocument(seen).toJson().toStdString();
        EXPECT_EQ(seen["error"].toString(), QString());
        EXPECT_FALSE(seen["cancelled"].toBool());
        EXPECT_DOUBLE_EQ(seen["progress"].toDouble(), 1.0);
    }

    kvtest::FixtureDir media_;
    QTemporaryDir home_;
    QTemporaryDir out_;
    QMap<QString, QJsonObject> steps_;
};

// A movie export cancelled midway from the progress window leaves no file in its folder (hidden
// ones included) and no temporary file; the main window still plays, and the next export through
// the same windows makes the movie at the chosen size and rate, with sound, as long as the timeline.
TEST_F(MainWndExportEndToEndTest, CancelledMovieLeavesNothingAndTheNextExportMakesTheMovie)
{
    ASSERT_TRUE(runSteps("cancel,movie"));
    const QJsonObject cancelled = steps_["cancelled"];
    expectCancelled(cancelled, 2, 0.0);
    EXPECT_TRUE(cancelled["destinations"].toArray().isEmpty());
    EXPECT_EQ(cancelled["tempFilesLeft"].toArray(), QJsonArray());
    EXPECT_TRUE(cancelled["playsAfter"].toBool());

    const QJsonObject movie = steps_["movie"];
    expectWindowRoad(movie, 2);
    expectFinished(movie);
    const QString path = movie["path"].toString();
    EXPECT_EQ(path, QDir(out_.path()).filePath("Trip.mov"));
    EXPECT_EQ(movie["destinations"].toArray(), QJsonArray{"reveal " + path});

    const encodetest::Probe probe = encodetest::probe(path);
    ASSERT_TRUE(probe.ok()) << path.toStdString();
    const QJsonObject video = probe.stream("video");
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_EQ(video["width"].toInt(), 640);
    EXPECT_EQ(video["height"].toInt(), 360);
    EXPECT_EQ(video["avg_frame_rate"].toString(), "25/1");
    EXPECT_FALSE(probe.stream("audio").isEmpty());
    const double length = movie["length"].toDouble();
    EXPECT_GT(length, 5.0);
    EXPECT_NEAR(encodetest::number(probe.format, "duration"), length, 0.2);

    // A picture of the first photo with the title over it: the output's proportions, not black.
    const QString still = QDir(out_.path()).filePath("still.png");
    ASSERT_TRUE(kvtest::runFfmpeg({"-ss", "1.5", "-i", path, "-frames:v", "1", still}, still));
    const QImage frame(still);
    QFile::remove(still);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), QSize(640, 360));
    double light = 0;
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8)
            light += qGray(frame.pixel(x, y));
    EXPECT_GT(light / ((frame.height() / 8) * (frame.width() / 8)), 40.0);

    // The wipe dropped on the blue photo's slot: half a second before it only the red photo,
    // midway both side by side (a cut or a dissolve would not show both), half a second after
    // it only the blue one.
    const double start = steps_["project"]["transitionStart"].toDouble();
    const double wipe = steps_["project"]["transitionLength"].toDouble();
    ASSERT_GT(start, 1.0);
    ASSERT_GT(wipe, 0.5);
    const ColourShares before = colourSharesAt(path, start - 0.5, still);
    const ColourShares midway = colourSharesAt(path, start + wipe / 2, still);
    const ColourShares after = colourSharesAt(path, start + wipe + 0.5, still);
    EXPECT_GT(before.red, 0.85);
    EXPECT_LT(before.blue, 0.01);
    EXPECT_GT(midway.red, 0.25) << midway.blue;
    EXPECT_GT(midway.blue, 0.25) << midway.red;
    EXPECT_GT(after.blue, 0.85);
    EXPECT_LT(after.red, 0.01);
}

// A DVD export cancelled while the disc is being made leaves no image; the next one makes an ISO
// whose menu and one title, of the timeline's length, libdvdread reads.
TEST_F(MainWndExportEndToEndTest, DvdImageWithAMenuHoldsATitleOfTheTimelinesLengthAfterACancelledOne)
{
    ASSERT_TRUE(runSteps("canceldvd,dvd"));
    expectCancelled(steps_["cancelleddvd"], 0, 0.5); // past the movie, in the disc phase

    const QJsonObject dvd = steps_["dvd"];
    expectWindowRoad(dvd, 0);
    expectFinished(dvd);
    EXPECT_FALSE(dvd["menu"].toString().isEmpty());
    const QString iso = dvd["iso"].toString();
    EXPECT_EQ(iso, QDir(out_.path()).filePath("Holiday.iso"));
    const DvdTitles read = readTitles(iso);
    ASSERT_TRUE(read.opened) << iso.toStdString();
    EXPECT_EQ(read.titles, 1);
    EXPECT_TRUE(read.menuVideo);
    EXPECT_NEAR(read.firstTitleSeconds, dvd["length"].toDouble(), 0.2);
}

// The drives the export window lists come from the program's own device list, pseudo-drives
// included. A burn cancelled while it writes stops with nothing running, no alert and no
// temporary file; the window plays on. The next burn goes to a drive whose file holds data: the
// window refuses it until a blank disc is put in (the file emptied), then burns the disc that
// libdvdread reads with its menu and one title of the timeline's length.
TEST_F(MainWndExportEndToEndTest, BurnToAPseudoDriveAfterACancelledBurn)
{
    const QString cancelledDrive = QDir(out_.path()).filePath("cancelled.img");
    const QString drive = QDir(out_.path()).filePath("disc.img");
    QFile old(drive);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_EQ(old.write(QByteArray(1 << 20, 'x')), 1 << 20);
    old.close();
    ASSERT_TRUE(runSteps("cancelburn,burn", {{"KORVANE_DISC_DEVICES", "stdio:" + cancelledDrive + ";stdio:" + drive}}));
    const QJsonArray drives{"Pseudo-drive " + cancelledDrive, "Pseudo-drive " + drive};
    // The DVD's intermediate movie stays in the temporary folder until the next export or start.
    const auto expectNoTemporaryFile = [](const QJsonObject &seen) {
        for (const QJsonValue &file : seen["tempFilesLeft"].toArray())
            EXPECT_EQ(QFileInfo(file.toString()).fileName(), "tempVideo.dvd");
    };

    const QJsonObject cancelled = steps_["cancelburn"];
    expectWindowRoad(cancelled, 0);
    EXPECT_EQ(cancelled["drives"].toArray(), drives);
    const QJsonObject ready{{"status", "Ready to burn"}, {"canExport", true}};
    EXPECT_EQ(cancelled["burnLine"].toArray(), QJsonArray{ready});
    EXPECT_TRUE(cancelled["cancelled"].toBool());
    EXPECT_TRUE(cancelled["burnStates"].toArray().contains("trackWrite"));
    EXPECT_GT(cancelled["cancelledAt"].toDouble(), 0.5);
    EXPECT_FALSE(cancelled["burnSuccess"].toBool());
    EXPECT_TRUE(cancelled["alerts"].toArray().isEmpty()) << QJsonDocument(cancelled).toJson().toStdString();
    expectNoTemporaryFile(cancelled);
    EXPECT_TRUE(cancelled["playsAfter"].toBool());

    const QJsonObject burn = steps_["burn"];
    expectWindowRoad(burn, 0);
    EXPECT_EQ(burn["drives"].toArray(), drives);
    const QJsonArray line{QJsonObject{{"status", "Disc not blank, please insert a blank disc."}, {"canExport", false}},
                          ready};
    EXPECT_EQ(burn["burnLine"].toArray(), line) << QJsonDocument(burn["burnLine"].toArray()).toJson().toStdString();
    EXPECT_EQ(burn["alerts"].toArray(), QJsonArray{"DVD Burn Success: "});
    EXPECT_EQ(burn["error"].toString(), QString());
    EXPECT_FALSE(burn["cancelled"].toBool());
    EXPECT_TRUE(burn["burnSuccess"].toBool());
    EXPECT_DOUBLE_EQ(burn["progress"].toDouble(), 1.0);
    expectNoTemporaryFile(burn);
    // The bar moves on in the second half while the burner writes.
    const QJsonArray bar = burn["burnBar"].toArray();
    ASSERT_GE(bar.size(), 2);
    for (qsizetype i = 0; i < bar.size(); ++i) {
        EXPECT_GT(bar[i].toDouble(), 0.5);
        EXPECT_LE(bar[i].toDouble(), 1.0);
        if (i > 0) {
            EXPECT_GE(bar[i].toDouble(), bar[i - 1].toDouble());
        }
    }
    EXPECT_TRUE(burn["burnStates"].toArray().contains("trackWrite"));
    EXPECT_FALSE(QImage(burn["shot"].toString()).isNull()); // the progress window during the burn

    const DvdTitles read = readTitles(drive);
    ASSERT_TRUE(read.opened) << drive.toStdString();
    EXPECT_EQ(read.titles, 1);
    EXPECT_TRUE(read.menuVideo);
    EXPECT_NEAR(read.firstTitleSeconds, burn["length"].toDouble(), 0.2);
    EXPECT_EQ(burntest::isoVolumeId(drive), "Holiday"); // the DVD name as the window took it
}

} // namespace
