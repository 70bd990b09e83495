// DVD title media and DVD titles: preview pictures, resource names, settings dictionaries and
// archives, and the moving or still picture a title draws on its menu button.
#include "DVDTestFixtures.h"

#include "conversion/CommonFunction.h"
#include "export/DVDTitleData.h"
#include "export/MediaData.h"
#include "conversion/VCMovie.h"
#include "media/LMFFMovie.h"
#include "platform/foundation/KeyedArchive.h"

#include <QFile>
#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

using namespace dvdapptest;

namespace {

const QColor kUntouched(1, 2, 3);

// The title's picture at a menu time on a 64 x 48 device first filled with kUntouched.
QImage titlePicture(DVDTitleData &title, int64_t time, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kUntouched);
    QPainter painter(&image);
    title.fillImageAtTime(time, &painter);
    painter.end();
    return image;
}

std::shared_ptr<MediaData> loadedMedia(const QString &path)
{
    auto media = MediaData::mediaDataWithPath(path);
    EXPECT_TRUE(media && media->movie()) << path.toStdString();
    return media;
}

} // namespace

// The preview is taken 5.5 s in, or in the middle of a shorter movie.
TEST(DVDTitleMedia, PreviewPictureTime)
{
    kvtest::FixtureDir dir;
    const auto shortMedia = loadedMedia(timeCodedClip(dir, QStringLiteral("short.mp4"), 4.0, 0, 0, 10));
    const auto longMedia = loadedMedia(timeCodedClip(dir, QStringLiteral("long.mp4"), 60.0, 0, 0, 10));
    ASSERT_TRUE(shortMedia->movie() && longMedia->movie());
    EXPECT_EQ(MediaData::thumbnailTimeForDuration(4000000), 2000000);
    EXPECT_EQ(MediaData::thumbnailTimeForDuration(60000000), 5500000);
    EXPECT_NEAR(timeOfColor(colorAt(shortMedia->previewImage(), 0.5, 0.5)), 2.0, 0.15);
    EXPECT_NEAR(timeOfColor(colorAt(longMedia->previewImage(), 0.5, 0.5)), 5.5, 0.15);
    // The clip's thumbnail is the preview picture.
    EXPECT_EQ(longMedia->movie()->thumbnail().extent().size(), QSizeF(64, 48));
}

// Large videos give a preview inside 480 x 320 with their proportions; small ones keep their size.
TEST(DVDTitleMedia, PreviewPictureSize)
{
    kvtest::FixtureDir dir;
    const auto large = loadedMedia(kvtest::makeVideo(dir, QStringLiteral("hd.mp4"), 1.0, 1920, 1080, 5, false));
    const auto small = loadedMedia(kvtest::makeVideo(dir, QStringLiteral("sd.mp4"), 1.0, 320, 240, 5, false));
    EXPECT_EQ(large->previewImage().size(), QSize(480, 270));
    EXPECT_EQ(small->previewImage().size(), QSize(320, 240));
}

TEST(DVDTitleMedia, NamesAndResourceName)
{
    kvtest::FixtureDir dir;
    const QString first = timeCodedClip(dir, QStringLiteral("clip.mov"), 1.0, 0, 0);
    const QString second = timeCodedClip(dir, QStringLiteral("other.mp4"), 1.0, 0, 0);
    const auto media = loadedMedia(first);
    const QString sha = media->resourceName();
    EXPECT_EQ(sha.size(), 64);
    EXPECT_EQ(sha, sha.toLower());
    EXPECT_EQ(sha, CommonFunction::shaString(first));
    EXPECT_EQ(media->name(), QStringLiteral("clip"));
    EXPECT_EQ(media->path(), first);
    EXPECT_EQ(media->resourcePath(), QStringLiteral("/resource/%1/clip.mov").arg(sha));

    // Loading again from another path keeps the first resource name.
    media->loadWithPath(second);
    EXPECT_EQ(media->resourceName(), sha);
    EXPECT_EQ(media->name(), QStringLiteral("other"));
}

// A file that is no clip still gives a media: no clip, its path and name, the placeholder preview.
TEST(DVDTitleMedia, UnreadableFileGivesMediaWithoutClip)
{
    kvtest::FixtureDir dir;
    const QString path = dir.file(QStringLiteral("broken.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a movie");
    file.close();
    const auto media = MediaData::mediaDataWithPath(path);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->movie(), nullptr);
    EXPECT_EQ(media->ffmovie(), nullptr);
    EXPECT_EQ(media->name(), QStringLiteral("broken"));
    EXPECT_EQ(media->previewImage(), MediaData::defaultImage());
    // Settings without a movie: writing keeps the old dictionary, applying does nothing.
    media->setMovieAttributes({{QStringLiteral("hue"), 0.5}});
    media->newMediaEditDic();
    EXPECT_EQ(media->movieAttributes().value(QStringLiteral("hue")).toDouble(), 0.5);
    media->updateMovieAttributesToMovie();
}

// Picture settings absent from the dictionary keep the movie's values; clip settings absent
// from it take their empty values.
TEST(DVDTitleMedia, ApplyingSettings)
{
    kvtest::FixtureDir dir;
    const auto media = loadedMedia(timeCodedClip(dir, QStringLiteral("clip.mp4"), 1.0, 0, 0));
    const auto movie = media->ffmovie();
    const auto clip = media->movie();
    movie->setHue(0.3f);
    clip->setWatermarkOpacity(0.7f);
    clip->setFadeIn(250000);
    media->setMovieAttributes({{QStringLiteral("saturation"), 0.5}, {QStringLiteral("trimStart"), 100000}});
    media->updateMovieAttributesToMovie();
    EXPECT_FLOAT_EQ(movie->hue(), 0.3f);
    EXPECT_FLOAT_EQ(movie->saturation(), 0.5f);
    EXPECT_FLOAT_EQ(clip->watermarkOpacity(), 0.0f);
    EXPECT_EQ(clip->fadeIn(), 0);
    EXPECT_EQ(clip->trimStart(), 100000);
}

// A title with its media survives an archive: settings (the font included) come back on the
// reopened clip, the resource name stays, media whose file is gone are dropped and the kept
// media belong to the restored title.
TEST(DVDTitleMedia, ArchiveRoundTrip)
{
    kvtest::FixtureDir dir;
    const auto kept = loadedMedia(timeCodedClip(dir, QStringLiteral("kept.mp4"), 2.0, 0, 0));
    const QString gonePath = timeCodedClip(dir, QStringLiteral("gone.mp4"), 1.0, 0, 0);
    const auto gone = loadedMedia(gonePath);
    kept->ffmovie()->setHflip(true);
    kept->ffmovie()->setHue(0.25f);
    kept->movie()->setTrimStart(500000);
    kept->movie()->setEnableWatermark(true);
    kept->movie()->setWatermarkText(QStringLiteral("Hi <&>"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(31);
    kept->movie()->setWatermarkTextFont(font);
    kept->movie()->setWatermarkTextColor(QColor(10, 200, 30));
    kept->setResourceName(QStringLiteral("restored-name"));

    auto title = std::make_shared<DVDTitleData>();
    title->setName(QStringLiteral("Holiday"));
    title->setUseFrame(true);
    title->addMediaData(kept);
    title->addMediaData(gone);
    EXPECT_EQ(kept->superData(), title.get());

    QString error;
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(title), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    ASSERT_TRUE(QFile::remove(gonePath));

    const auto restored = kv::objectFromVariant<DVDTitleData>(kv::KeyedUnarchiver::unarchiveObjectWithData(data, &error));
    ASSERT_NE(restored, nullptr) << error.toStdString();
    EXPECT_EQ(restored->name(), QStringLiteral("Holiday"));
    EXPECT_TRUE(restored->useFrame());
    ASSERT_EQ(restored->mediaArray().size(), 1);
    const auto media = restored->mediaArray().first();
    EXPECT_EQ(media->superData(), restored.get());
    EXPECT_EQ(media->resourceName(), QStringLiteral("restored-name"));
    ASSERT_NE(media->movie(), nullptr);
    EXPECT_TRUE(media->ffmovie()->hflip());
    EXPECT_FLOAT_EQ(media->ffmovie()->hue(), 0.25f);
    EXPECT_EQ(media->movie()->trimStart(), 500000);
    EXPECT_TRUE(media->movie()->enableWatermark());
    EXPECT_EQ(media->movie()->watermarkText(), QStringLiteral("Hi <&>"));
    EXPECT_EQ(media->movie()->watermarkTextFont().pointSize(), 31);
    EXPECT_EQ(media->movie()->watermarkTextColor(), QColor(10, 200, 30));
}

// Clips of 4 s and 6 s: the button plays the first clip, then the second, then starts over,
// seeking whenever the clip changes.
TEST(DVDTitle, MovingPictureWalksTheClips)
{
    kvtest::FixtureDir dir;
    const auto first = loadedMedia(timeCodedClip(dir, QStringLiteral("a.mp4"), 4.0, 0, 200));
    const auto second = loadedMedia(timeCodedClip(dir, QStringLiteral("b.mp4"), 6.5, 200, 0));
    second->movie()->setTrimStart(500000);
    second->movie()->setTrimStop(6500000);
    DVDTitleData title;
    title.addMediaData(first);
    title.addMediaData(second);
    ASSERT_EQ(title.vcmovies().size(), 2);
    EXPECT_TRUE(title.useVideoFrame());

    const auto seeksA = [&] { return first->ffmovie()->appliedSeekCount(); };
    const auto seeksB = [&] { return second->ffmovie()->appliedSeekCount(); };
    const int a0 = seeksA();
    const int b0 = seeksB();

    QColor c = colorAt(titlePicture(title, 0), 0.5, 0.5);
    EXPECT_GT(c.blue(), 150);
    EXPECT_NEAR(timeOfColor(c), 0.0, 0.15);
    EXPECT_EQ(seeksA(), a0 + 1);

    // 5 s of menu time is 1 s into the second clip, i.e. 1.5 s past its file's start.
    c = colorAt(titlePicture(title, 5000000), 0.5, 0.5);
    EXPECT_GT(c.green(), 150);
    EXPECT_NEAR(timeOfColor(c), 1.5, 0.15);
    EXPECT_EQ(seeksB(), b0 + 1);
    EXPECT_EQ(title.lastPlayTime(), 1500000);

    // 10 s is the start of the next round: the first clip again, from its start.
    c = colorAt(titlePicture(title, 10000000), 0.5, 0.5);
    EXPECT_GT(c.blue(), 150);
    EXPECT_NEAR(timeOfColor(c), 0.0, 0.15);
    EXPECT_EQ(seeksA(), a0 + 2);
}

// Forward in time decodes on without a seek; backwards, or after setCurrentTime, it seeks.
TEST(DVDTitle, RepositionsOnlyWhenNeeded)
{
    kvtest::FixtureDir dir;
    const auto media = loadedMedia(timeCodedClip(dir, QStringLiteral("a.mp4"), 3.0, 0, 200));
    DVDTitleData title;
    title.addMediaData(media);
    const auto seeks = [&] { return media->ffmovie()->appliedSeekCount(); };

    // Menu pictures follow each other a frame or a few apart.
    titlePicture(title, 1000000);
    const int afterFirst = seeks();
    EXPECT_NEAR(timeOfColor(colorAt(titlePicture(title, 1120000), 0.5, 0.5)), 1.12, 0.1);
    EXPECT_NEAR(timeOfColor(colorAt(titlePicture(title, 1240000), 0.5, 0.5)), 1.24, 0.1);
    EXPECT_EQ(seeks(), afterFirst);
    EXPECT_NEAR(timeOfColor(colorAt(titlePicture(title, 1000000), 0.5, 0.5)), 1.0, 0.1);
    EXPECT_EQ(seeks(), afterFirst + 1);

    title.setCurrentTime(123);
    EXPECT_EQ(title.lastPlayMovie(), nullptr);
    EXPECT_EQ(title.lastPlayTime(), std::numeric_limits<int64_t>::max());
    titlePicture(title, 1040000);
    EXPECT_EQ(seeks(), afterFirst + 2);
}

// Clips of 0.4 s together: the rest of each second of menu time draws nothing.
TEST(DVDTitle, ShortTitleLoopsEverySecond)
{
    kvtest::FixtureDir dir;
    const auto media = loadedMedia(timeCodedClip(dir, QStringLiteral("a.mp4"), 1.0, 0, 200));
    media->movie()->setTrimStop(400000);
    DVDTitleData title;
    title.addMediaData(media);
    EXPECT_EQ(colorAt(titlePicture(title, 500000), 0.5, 0.5), kUntouched);
    EXPECT_EQ(colorAt(titlePicture(title, 900000), 0.5, 0.5), kUntouched);
    const QColor drawn = colorAt(titlePicture(title, 1200000), 0.5, 0.5);
    EXPECT_NE(drawn, kUntouched);
    EXPECT_NEAR(timeOfColor(drawn), 0.2, 0.15);
    // A negative time counts as 0.
    EXPECT_NEAR(timeOfColor(colorAt(titlePicture(title, -5000000), 0.5, 0.5)), 0.0, 0.15);
}

// Still pictures: the static picture aspect-fitted and centred; the still time without one
// draws the first media's preview; a title without media draws nothing.
TEST(DVDTitle, StillPictures)
{
    kvtest::FixtureDir dir;
    const auto media = loadedMedia(timeCodedClip(dir, QStringLiteral("a.mp4"), 4.0, 0, 200));
    DVDTitleData title;
    title.addMediaData(media);

    const QImage preview = titlePicture(title, std::numeric_limits<int64_t>::max());
    EXPECT_NEAR(timeOfColor(colorAt(preview, 0.5, 0.5)), 2.0, 0.15);
    EXPECT_GT(colorAt(preview, 0.5, 0.5).blue(), 150);

    QImage still(100, 50, QImage::Format_RGB32);
    still.fill(Qt::red);
    title.setMenuStaticImage(still);
    EXPECT_TRUE(title.validStaticImage().isNull()); // not chosen yet
    title.setUseStaticImage(true);
    EXPECT_FALSE(title.useVideoFrame());
    title.setUseFrame(true);
    EXPECT_TRUE(title.useVideoFrame());
    for (const int64_t time : {int64_t(0), int64_t(2500000)}) {
        const QImage image = titlePicture(title, time, QSize(64, 64));
        EXPECT_EQ(image.pixelColor(32, 8), kUntouched) << time; // above the 64 x 32 picture
        EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::red)) << time;
        EXPECT_EQ(image.pixelColor(32, 56), kUntouched) << time;
    }

    DVDTitleData empty;
    EXPECT_TRUE(empty.vcmovies().isEmpty());
    EXPECT_EQ(colorAt(titlePicture(empty, std::numeric_limits<int64_t>::max()), 0.5, 0.5), kUntouched);
    EXPECT_EQ(colorAt(titlePicture(empty, 0), 0.5, 0.5), kUntouched);
}

// The page size reaches every clip; export mode and flush reach every clip's movie.
TEST(DVDTitle, ForwardsToItsClips)
{
    kvtest::FixtureDir dir;
    const auto media = loadedMedia(timeCodedClip(dir, QStringLiteral("a.mp4"), 1.0, 0, 0));
    DVDTitleData title;
    title.addMediaData(media);
    title.addMediaData(MediaData::mediaDataWithPath(dir.file(QStringLiteral("missing.mp4"))));
    EXPECT_EQ(title.vcmovies().size(), 1);
    title.setVideoSize(QSizeF(854, 480));
    EXPECT_EQ(media->ffmovie()->outputVideoSize().toSize(), QSize(854, 480));
    title.setExportMovie(true);
    EXPECT_TRUE(media->ffmovie()->exportMovie());
    title.setExportMovie(false);
    EXPECT_FALSE(media->ffmovie()->exportMovie());
    title.flushOperation();
    title.setOutputTitleFile(QStringLiteral("/tmp/x.dvd"));
    EXPECT_EQ(static_cast<DVDTitleSource &>(title).outputTitleFile(), QStringLiteral("/tmp/x.dvd"));
}
