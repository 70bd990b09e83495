// slideshow-export --project: a project saved by the project store with the timeline editor's
// own tracks (two photos, a clip, music) is exported at the project's size, and as a DVD
// image; folders without a project and mixed command lines are refused with one line.
#include "export/ExportDriver.h"

#include "editor/MusicItemRecord.h"
#include "editor/MusicItemView.h"
#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "shell/ProjectStore.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using exporttest::DriverRun;
using exporttest::runDriver;
using encodetest::number;

namespace {

// Saves a project of two photos, a clip and a music clip at 640 x 360; its folder.
QString saveProject(const kvtest::FixtureDir &dir, const QString &projects, QString *why)
{
    // Being static, the one controller serves every call and lives until the program ends, while
    // the temp path is set anew for each caller's directory.
    static const std::shared_ptr<RenderController> library = RenderController::create();
    g_renderController = library;
    QDir(dir.path()).mkdir(QStringLiteral("temp"));
    g_TempPath = dir.file(QStringLiteral("temp"));
    g_TimeLineRate = 1.0;
    const QString a = kvtest::makeImage(dir, QStringLiteral("a.jpg"), 640, 480);
    const QString b = kvtest::makeImage(dir, QStringLiteral("b.png"), 480, 640);
    const QString clip = kvtest::makeVideo(dir, QStringLiteral("clip.mp4"), 1.0, 320, 240, 30, true);
    const QString tone = kvtest::makeTone(dir, QStringLiteral("tone.wav"), 2.0);
    // The fixture makers report failure with an empty path. From here on, each early return leaves
    // the name of the failed step in why and gives an empty folder.
    if (a.isEmpty() || b.isEmpty() || clip.isEmpty() || tone.isEmpty()) {
        *why = QStringLiteral("fixtures");
        return {};
    }

    PhotoLineViewController photo;
    photo.view()->resize(1000, 130);
    if (!photo.loadTemplateFromPaths({a, clip, b}, -1)) {
        *why = QStringLiteral("photo import");
        return {};
    }
    // Imports may still be running when the load call returns; saving before they end could store
    // an incomplete photo track.
    photo.waitForImports();
    MusicLineViewController music;
    // The check for an empty track also protects the calls to first() below.
    if (!music.loadAudioItemFromPaths({tone}, -1) || music.musicItems().isEmpty()) {
        *why = QStringLiteral("music");
        return {};
    }
    // Without a main window no one places the clip on the time axis: it spans 0 to 6 s here,
    // repeating the 2 s tone.
    music.musicItems().first()->record()->itemStartTime_ = 0;
    // Six seconds hold the 2 s tone three times, which lets the test listen for it again after 4
    // s.
    music.musicItems().first()->record()->itemEndTime_ = 6;

    ProjectStore store;
    // The folder has to be set first, since this call may already make the current project;
    // createProject() is only the fallback when it did not.
    store.updateProjectInfoDirecotry(projects);
    // Opening an empty projects folder makes a project already.
    if (!store.oCurrentProjectInfoItem() && !store.createProject()) {
        *why = QStringLiteral("create: ") + store.lastError();
        return {};
    }
    // Set before saving so that the size is stored with the project. The test passes no --size, so
    // 640 x 360 can reach the movie only this way.
    store.oCurrentProjectInfoItem()->szProjectResolution = QSizeF(640, 360);
    // The store calls back for the track data, and both controllers write into the same map. They
    // are captured by reference and so must outlive this call.
    const bool saved = store.saveCurrentProject([&] {
        QVariantMap tracks;
        photo.saveAllDateIntoDic(tracks);
        music.saveAllDateIntoDic(tracks);
        return tracks;
    });
    *why = QStringLiteral("save: ") + store.lastError();
    // The controllers and the store end with this function, and the driver is a process of its
    // own, so the export works from what was saved on disk. The text in why is set on success too;
    // callers should judge by the path.
    return saved ? store.currentProjectPath() : QString();
}

} // namespace

TEST(ProjectExportTool, SavedProjectExportsAtItsSizeAndAsADVD)
{
    if (exporttest::driverPath().isEmpty())
        GTEST_SKIP() << "slideshow-export is not built";
    kvtest::FixtureDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("projects"));
    QString why;
    const QString project = saveProject(dir, dir.file(QStringLiteral("projects")), &why);
    ASSERT_FALSE(project.isEmpty()) << qPrintable(why);

    const QString movie = dir.file(QStringLiteral("project.mov"));
    const DriverRun run = runDriver({QStringLiteral("--project"), project, QStringLiteral("--fps"), QStringLiteral("25"),
                                     QStringLiteral("--out"), movie},
                                    300000);
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    // timelineSeconds stays 0 when the driver prints no timeline line, so this also catches a
    // missing report before the duration is compared with it.
    ASSERT_GT(run.timelineSeconds, 2.0);
    const auto probe = encodetest::probe(movie);
    const auto video = probe.stream(QStringLiteral("video"));
    EXPECT_EQ(number(video, "width"), 640);
    EXPECT_EQ(number(video, "height"), 360);
    EXPECT_EQ(video.value("r_frame_rate").toString(), "25/1");
    // One frame of tolerance, 0.04 s at 25 frames a second.
    EXPECT_NEAR(number(video, "duration"), run.timelineSeconds, 1.0 / 25);
    const std::vector<float> sound = encodetest::decodeSamples(movie);
    // The windows lie inside the first pass of the tone (0 to 2 s) and the third (4 to 6 s), away
    // from the joins; the second one would be silent if the tone were played once.
    EXPECT_GT(encodetest::energy(sound, 0.2, 0.8), 1e-4); // the music, and its repetition
    EXPECT_GT(encodetest::energy(sound, 4.2, 4.8), 1e-4);

    const QString iso = dir.file(QStringLiteral("project.iso"));
    // Exports the same saved project a second time, so the first export must have left it
    // readable. The image is checked only for the exit code and for not being empty.
    const DriverRun dvd = runDriver({QStringLiteral("--project"), project, QStringLiteral("--dvd"), QStringLiteral("pal"),
                                     QStringLiteral("--aspect"), QStringLiteral("16:9"), QStringLiteral("--no-menu"),
                                     QStringLiteral("--dvd-output"), QStringLiteral("iso"), QStringLiteral("--dvd-name"),
                                     QStringLiteral("PROJECT"), QStringLiteral("--out"), iso},
                                    300000);
    ASSERT_EQ(dvd.exitCode, 0) << dvd.errorLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(QFileInfo(iso).size(), 0);
}

TEST(ProjectExportTool, FoldersWithoutAProjectAndMixedCommandLinesAreRefused)
{
    if (exporttest::driverPath().isEmpty())
        GTEST_SKIP() << "slideshow-export is not built";
    kvtest::FixtureDir dir;
    const QString photo = kvtest::makeImage(dir, QStringLiteral("a.jpg"), 64, 48);
    const QString out = dir.file(QStringLiteral("o.mov"));
    // Each case pairs a command line with a fragment of the message it should give. The last two
    // name a folder without a project as well, yet expect the complaint about the extra argument,
    // so the command line has to be judged before the folder is. The picture given as --music
    // likewise shows that the option is refused, whatever the file holds.
    const struct {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{QStringLiteral("--project"), dir.path(), QStringLiteral("--out"), out}, "holds no readable project"},
        {{QStringLiteral("--project"), dir.path(), QStringLiteral("--out"), out, photo}, "takes no photos"},
        {{QStringLiteral("--project"), dir.path(), QStringLiteral("--music"), photo, QStringLiteral("--out"), out},
         "from the project"},
    };
    for (const auto &c : cases) {
        const DriverRun run = runDriver(c.arguments, 60000);
        // 2 is the driver's own refusal; runDriver gives -1 for a crash or a timeout.
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_TRUE(run.errorLines.join(QLatin1Char('\n')).contains(QLatin1String(c.says)))
            << qPrintable(run.errorLines.join(QLatin1Char('\n')));
        // All cases share this output path, so a file left by one would fail the later ones too.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}
