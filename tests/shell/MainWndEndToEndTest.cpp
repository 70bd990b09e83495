// The real main window on an X server: start, create a project, import three photos, a clip and
// a song, play 2 s, save, quit; start again and find the same project. Runs the mainwnd-e2e
// driver twice in a private home folder; skips without KORVANE_TEST_DISPLAY.
#include "support/MediaFixtures.h"
#include "support/SoundServerLock.h"
#include "support/XServerLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The driver's reports by step name.
QMap<QString, QJsonObject> runDriver(const QTemporaryDir &home, const QStringList &args, QString *log)
{
    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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

} // namespace
