// Photos of every format through the slideshow-export driver: TIFF (LZW, YCbCr), WebP and HEIC
// beside JPEGs become slots whose frames show each photo upright in its colours; a photo cut
// short is kept with a warning on stderr naming it; a photo with nothing readable is refused.
#include "export/ExportDriver.h"
#include "support/PhotoFixtures.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using exporttest::driverPath;
using exporttest::DriverRun;

// The frames of the movie with these numbers, as images (null where one is missing).
QList<QImage> framesOf(const kvtest::FixtureDir &dir, const QString &movie, const QList<int> &numbers)
{
    // Builds one eq() term for each wanted frame and adds them up: for 15 and 35 the filter is
    // select='eq(n\,15)+eq(n\,35)', which passes a frame when the sum is not zero. Commas separate
    // filters in an ffmpeg graph, hence the escape; n counts from 0.
    QStringList select;
    for (const int n : numbers)
        select.append(QStringLiteral("eq(n\\,%1)").arg(n));
    const QString pattern = dir.file(QStringLiteral("frame-%02d.png"));
    QList<QImage> frames;
    // The chosen frames come out in movie order, so the numbers must be ascending and distinct for
    // picture i to be frame numbers[i]. Without -vsync 0 ffmpeg could repeat frames to fill the
    // gaps, which would shift the numbering.
    if (!kvtest::runFfmpeg({QStringLiteral("-i"), movie, QStringLiteral("-vf"),
                            QStringLiteral("select='%1'").arg(select.join(QLatin1Char('+'))), QStringLiteral("-vsync"),
                            QStringLiteral("0"), pattern},
                           dir.file(QStringLiteral("frame-01.png"))))
        return frames;
    // The pattern counts from 01, so index 0 reads frame-01.png. A missing file loads as a null
    // image and keeps its place; only a failed ffmpeg run gives an empty list.
    for (qsizetype i = 0; i < numbers.size(); ++i)
        frames.append(QImage(dir.file(QStringLiteral("frame-%1.png").arg(i + 1, 2, 10, QLatin1Char('0')))));
    return frames;
}

} // namespace

class PhotoFormatsExportTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests can rely on a driver
        // path.
        if (driverPath().isEmpty())
            GTEST_SKIP() << "slideshow-export is not built";
    }
    kvtest::FixtureDir dir;
};

TEST_F(PhotoFormatsExportTool, EveryFormatShowsUprightInItsColoursAndACutPhotoIsNamed)
{
    auto photos = kvtest::photosOfEveryFormat(dir);
    ASSERT_FALSE(photos.isEmpty()) << "a fixture tool failed";
    const QString jpeg = dir.file(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(kvtest::quadrantPattern(640, 480).save(jpeg, "jpeg", 90));
    const QString half = dir.file(QStringLiteral("half.jpg"));
    ASSERT_TRUE(kvtest::writeCut(jpeg, half, QFileInfo(jpeg).size() / 2));
    photos.append({QStringLiteral("plain JPEG"), jpeg});
    photos.append({QStringLiteral("JPEG cut at half"), half});

    QStringList arguments{QStringLiteral("--size"), QStringLiteral("320x240"), QStringLiteral("--fps"), QStringLiteral("5"),
                          QStringLiteral("--motion"), QStringLiteral("Still"), QStringLiteral("--out"),
                          dir.file(QStringLiteral("formats.mov"))};
    for (const auto &photo : photos)
        arguments.append(photo.path);
    // On a timeout runDriver returns -1 before it reads stderr, so the failure message below is
    // then blank.
    const DriverRun run = exporttest::runDriver(arguments, 600000);
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();

    // One warning, naming the cut photo.
    const QStringList warnings = run.errorLines.filter(QStringLiteral("warning:"));
    ASSERT_EQ(warnings.size(), 1) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].contains(half)) << warnings[0].toStdString();

    // Equal slots (a transition in, then the still photo): a frame late in each slot.
    const double slot = run.timelineSeconds / photos.size();
    QList<int> numbers;
    // Three quarters into the slot is past the transition. The factor 5 is the --fps given above
    // and has to change with it: with 4 s slots the first photo is read at frame 0.75 * 4 * 5 =
    // 15, the second at 35.
    for (qsizetype i = 0; i < photos.size(); ++i)
        numbers.append(int(std::lround((double(i) + 0.75) * slot * 5)));
    const QList<QImage> frames = framesOf(dir, dir.file(QStringLiteral("formats.mov")), numbers);
    ASSERT_EQ(frames.size(), photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i].label.toStdString());
        // A null image has size 0 x 0, so a missing frame stops the test here, before its colours
        // are read.
        ASSERT_EQ(frames[i].size(), QSize(320, 240));
        // The cut file has lost the later part of its data, which holds the lower rows, so only
        // the upper two quadrants, R and G, keep their colours.
        EXPECT_EQ(kvtest::quadrantColours(frames[i]), photos[i].path == half ? "RG??" : "RGBY");
    }
}

TEST_F(PhotoFormatsExportTool, PhotosWithNothingReadableAreRefusedWithAReason)
{
    const auto photos = kvtest::photosOfEveryFormat(dir);
    ASSERT_FALSE(photos.isEmpty()) << "a fixture tool failed";
    const QString jpeg = dir.file(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(kvtest::quadrantPattern(640, 480).save(jpeg, "jpeg", 90));
    const QString out = dir.file(QStringLiteral("o.mov"));
    auto half = [&](const QString &name) { return QFileInfo(dir.file(name)).size() / 2; };
    struct Case {
        QString source;
        qint64 bytes;
        QString name;
        const char *reason;
    };
    // The JPEG is cut where its scan data starts, because half a JPEG would still be accepted with
    // a warning; for the other formats half the file is already too little.
    const QList<Case> cases = {
        {jpeg, kvtest::jpegScanData(jpeg), QStringLiteral("header.jpg"), "before any of the picture"},
        {dir.file(QStringLiteral("turned.webp")), half(QStringLiteral("turned.webp")), QStringLiteral("cut.webp"), "cannot"},
        {dir.file(QStringLiteral("phone.heic")), half(QStringLiteral("phone.heic")), QStringLiteral("cut.heic"), "cannot"},
        {dir.file(QStringLiteral("lzw.tif")), half(QStringLiteral("lzw.tif")), QStringLiteral("cut.tif"), "cannot"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString cut = dir.file(c.name);
        ASSERT_TRUE(kvtest::writeCut(c.source, cut, c.bytes));
        // The whole JPEG goes along to show that one unreadable photo refuses the entire run.
        const DriverRun run = exporttest::runDriver({QStringLiteral("--out"), out, jpeg, cut}, 60000);
        // A crash or a timeout would give -1, so 2 shows that the driver itself refused.
        EXPECT_EQ(run.exitCode, 2);
        ASSERT_EQ(run.errorLines.size(), 1) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.errorLines[0].contains(cut)) << run.errorLines[0].toStdString();
        EXPECT_TRUE(run.errorLines[0].contains(QLatin1String(c.reason))) << run.errorLines[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}
