// After an import into the real window's photo track the user is told which files were refused
// and why, and which were kept only in part; a picture whose header promises pixels its data
// does not hold is refused instead of becoming an invisible item.
#include "RealWindowTestSupport.h"

#include "editor/PhotoItemView.h"
#include "editor/PhotoTemplateView.h"
#include "support/PhotoFixtures.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace realwindow;

namespace {

QString writeBytes(const kvtest::FixtureDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.file(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

QString cutTo(const kvtest::FixtureDir &dir, const QString &from, const QString &name, qint64 bytes)
{
    return kvtest::writeCut(from, dir.file(name), bytes) ? dir.file(name) : QString();
}

} // namespace

TEST(MainWndImportReportTest, TheUserSeesEachRefusedFileAndEachFileKeptInPart)
{
    RealWindowFixture fixture;
    ScriptedAlerts alerts;
    const kvtest::FixtureDir &dir = fixture.media();
    const QString good = kvtest::makeImage(dir, "good.jpg", 640, 480);
    const QString clip = dir.file("whole.mp4");
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=3", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p", "-movflags", "+faststart", clip},
                                  clip));
    ASSERT_FALSE(good.isEmpty());
    // The same noise every run: some random bytes read as a picture (a TGA's loose header).
    QRandomGenerator seeded(7);
    QByteArray random(4000, '\0');
    for (char &c : random)
        c = char(seeded.generate());
    struct Case {
        QString path;
        bool refused;
    };
    const QList<Case> files = {
        {good, false},
        {writeBytes(dir, "empty.jpg", {}), true},
        {writeBytes(dir, "words.mp4", "This is a letter, not a movie.\n"), true},
        {writeBytes(dir, "noise", random), true},
        // The headers of a JPEG and none of its picture: its size is known, its pixels are not.
        {cutTo(dir, good, "header.jpg", kvtest::jpegScanData(good)), true},
        {cutTo(dir, good, "half.jpg", QFileInfo(good).size() / 2), false},
        {cutTo(dir, clip, "half.mp4", 40000), false},
    };
    QStringList paths;
    for (const Case &file : files) {
        ASSERT_FALSE(file.path.isEmpty());
        paths << file.path;
    }

    auto window = fixture.open();
    alerts.told.clear();
    RealWindowFixture::importPhotos(*window, paths);
    ASSERT_EQ(alerts.told.size(), 1) << alerts.text().toStdString();
    const kv::AlertRequest report = alerts.told.first();
    EXPECT_EQ(report.messageText, "4 files were not imported.");
    const QString refusedPart = report.informativeText.section("Imported, but only in part:", 0, 0);
    const QString partialPart = report.informativeText.section("Imported, but only in part:", 1);
    for (const Case &file : files) {
        const QString name = QFileInfo(file.path).fileName();
        SCOPED_TRACE(name.toStdString());
        if (file.path == good)
            EXPECT_FALSE(report.informativeText.contains(name));
        else
            EXPECT_TRUE((file.refused ? refusedPart : partialPart).contains("• " + name + ": "))
                << report.informativeText.toStdString();
    }
    EXPECT_TRUE(partialPart.contains("only")) << "says how much could be read";
    EXPECT_FALSE(report.informativeText.contains(fixture.dataFolder())) << "names the user's files, not the copies";

    // The good photo and the two cut files are on the track, each with a picture to show.
    PhotoLineViewController &track = RealWindowFixture::photos(*window);
    ASSERT_EQ(track.slotCount(), 3);
    for (PhotoTemplateView *slot : track.slots())
        for (PhotoItemView *item : slot->aryPhotoItems())
            EXPECT_FALSE(item->thumbnailImage_().isNull());
    // Nothing refused was left in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(g_TempPath.get()).filePath("header.jpg")));
}
