// Photos of every format the program reads (JPEG, TIFF, WebP, HEIC), judged by content and
// turned upright by the orientation they declare; photos cut short or damaged: refused when
// nothing of them can be read, otherwise kept with a warning naming the file.
#include "support/PhotoFixtures.h"

#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/RecordImageLoader.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Writes photos into a fixture directory, loads them through RecordImageLoader and checks the
// pixels, errors and warnings that come back. Damaged files are made by cutCopy, which keeps the
// leading fraction of a file's bytes and returns an empty path if writing fails. A load ends in
// one of three ways: an image without warnings, an image with a warning, or a null image with an
// error text. The last test follows the same outcomes through importing. Each test has its own
// directory, so files never carry over.
QString cutCopy(const kvtest::FixtureDir &dir, const QString &source, double fraction, const QString &name)
{
    const QString target = dir.file(name);
    const qint64 bytes = qint64(QFileInfo(source).size() * fraction);
    return kvtest::writeCut(source, target, bytes) ? target : QString();
}

} // namespace

TEST(PhotoFormats, EveryFormatIsAPhotoUprightInItsColours)
{
    kvtest::FixtureDir dir;
    const auto photos = kvtest::photosOfEveryFormat(dir);
    // Without this stop an empty list would skip the loop and the test would pass having checked
    // nothing.
    ASSERT_FALSE(photos.isEmpty()) << "a fixture tool failed";
    for (const auto &photo : photos) {
        SCOPED_TRACE(photo.label.toStdString());
        EXPECT_TRUE(RecordImageLoader::isPhotoFile(photo.path));
        EXPECT_EQ(RecordImageLoader::uprightSize(photo.path), QSize(640, 480));
        for (const double scale : {1.0, 0.2}) {
            QString error;
            QList<PhotoLoadWarning> warnings;
            const QImage image = RecordImageLoader::loadImage(photo.path, &error, scale, &warnings);
            ASSERT_FALSE(image.isNull()) << error.toStdString();
            EXPECT_TRUE(warnings.isEmpty()) << warnings.value(0).message.toStdString();
            // Only the 4:3 shape is required, not an exact size, so a reduced load may choose its
            // own dimensions. At 128 x 96, for example, both sides are 384.
            EXPECT_EQ(image.width() * 3, image.height() * 4) << image.width() << "x" << image.height();
            EXPECT_EQ(kvtest::quadrantColours(image), "RGBY") << "at scale " << scale;
        }
        // Although read at scale 0.2, the picture still reports its full extent, so placement
        // worked out from the extent doesn't depend on the reduction.
        EXPECT_EQ(RecordImageLoader::loadPicture(photo.path, nullptr, 0.2).extent(), QRectF(0, 0, 640, 480));
    }
}

TEST(PhotoFormats, ClipsAndSoundAreNoPhotos)
{
    kvtest::FixtureDir dir;
    // The mkv clip is requested with mjpeg, whose frames are themselves JPEG pictures, so finding
    // JPEG data inside a file is not enough to call it a photo.
    const QList<QString> clips = {
        kvtest::makeVideo(dir, QStringLiteral("clip.mp4"), 0.5, 160, 120),
        kvtest::makeVideo(dir, QStringLiteral("clip.mov"), 0.5, 160, 120, 25, false, QStringLiteral("mpeg4")),
        kvtest::makeVideo(dir, QStringLiteral("clip.mkv"), 0.5, 160, 120, 25, false, QStringLiteral("mjpeg")),
        kvtest::makeTone(dir, QStringLiteral("tone.wav"), 0.5),
    };
    for (const QString &clip : clips) {
        ASSERT_FALSE(clip.isEmpty());
        EXPECT_FALSE(RecordImageLoader::isPhotoFile(clip)) << clip.toStdString();
        EXPECT_FALSE(RecordImageLoader::hasPhotoName(clip)) << clip.toStdString();
    }
    // No files with these names are created: the name alone decides, and upper or lower case makes
    // no difference.
    for (const char *name : {"a.HEIC", "a.heif", "a.avif", "a.tif", "a.TIFF", "a.webp", "a.jpeg"})
        EXPECT_TRUE(RecordImageLoader::hasPhotoName(QString::fromLatin1(name))) << name;
}

TEST(DamagedPhotos, PartlyReadableIsKeptWithAWarningUnreadableIsRefused)
{
    kvtest::FixtureDir dir;
    // Called for the files it leaves in the directory: lzw.tif, turned.webp and phone.heic are cut
    // by name further down, so this has to run first.
    const auto photos = kvtest::photosOfEveryFormat(dir);
    ASSERT_FALSE(photos.isEmpty()) << "a fixture tool failed";
    const QString jpeg = dir.file(QStringLiteral("plain.jpg"));
    const QString png = dir.file(QStringLiteral("plain.png"));
    ASSERT_TRUE(kvtest::quadrantPattern(640, 480).save(jpeg, "jpeg", 90));
    ASSERT_TRUE(kvtest::quadrantPattern(640, 480).save(png, "png"));
    auto pathOf = [&](const QString &file) { return dir.file(file); };

    // A JPEG cut at half its data: its top half (red, green) is read, the rest is grey.
    const QString half = cutCopy(dir, jpeg, 0.5, QStringLiteral("half.jpg"));
    for (const double scale : {1.0, 0.25}) {
        SCOPED_TRACE(scale);
        QString error;
        // A new list for each scale, so the count of one below belongs to a single load.
        QList<PhotoLoadWarning> warnings;
        const QImage image = RecordImageLoader::loadImage(half, &error, scale, &warnings);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        // The letters run from the top row to the bottom row, and a question mark stands for a
        // quadrant showing none of the four colours, here the grey part.
        EXPECT_EQ(kvtest::quadrantColours(image), "RG??");
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings[0].path, half);
        EXPECT_TRUE(warnings[0].message.contains(half)) << warnings[0].message.toStdString();
        EXPECT_TRUE(warnings[0].message.contains(QLatin1String("% of the picture could be read")))
            << warnings[0].message.toStdString();
    }

    // The JPEG's headers only: the picture's size is known but none of its pixels.
    ASSERT_TRUE(kvtest::writeCut(jpeg, pathOf(QStringLiteral("header.jpg")), kvtest::jpegScanData(jpeg)));

    // Pairs a file with words its error must contain, so a photo refused for a different reason
    // fails the test.
    struct Refused {
        QString path;
        const char *reason;
    };
    // The same cut at half is fatal for PNG, TIFF, WebP and HEIC, though the JPEG above survived
    // it.
    const QList<Refused> refused = {
        {pathOf(QStringLiteral("header.jpg")), "before any of the picture"},
        {cutCopy(dir, jpeg, 0.01, QStringLiteral("stub.jpg")), "cannot"},
        {cutCopy(dir, png, 0.5, QStringLiteral("half.png")), "cut short"},
        {cutCopy(dir, pathOf(QStringLiteral("lzw.tif")), 0.5, QStringLiteral("half.tif")), "cannot"},
        {cutCopy(dir, pathOf(QStringLiteral("turned.webp")), 0.5, QStringLiteral("half.webp")), "cannot"},
        {cutCopy(dir, pathOf(QStringLiteral("phone.heic")), 0.5, QStringLiteral("half.heic")), "cannot"},
    };
    for (const Refused &file : refused) {
        SCOPED_TRACE(QFileInfo(file.path).fileName().toStdString());
        // An empty path means the cut copy was not written; it must not be counted as a refused
        // photo.
        ASSERT_FALSE(file.path.isEmpty());
        QString error;
        QList<PhotoLoadWarning> warnings;
        EXPECT_TRUE(RecordImageLoader::loadImage(file.path, &error, 1.0, &warnings).isNull());
        EXPECT_TRUE(error.contains(file.path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(file.reason))) << error.toStdString();
    }

    // Importing: a refused photo makes no record; a partly read one a record with its warning.
    QString error;
    QList<PhotoLoadWarning> warnings;
    EXPECT_EQ(PhotoLineItemImage::importedPhoto(pathOf(QStringLiteral("header.jpg")), pathOf(QStringLiteral("header.jpg")),
                                                &error, &warnings),
              nullptr);
    EXPECT_FALSE(error.isEmpty());
    const auto kept = PhotoLineItemImage::importedPhoto(half, half, &error, &warnings);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->imgPhotoLineThumb().isNull());
    // The refused import above was handed this same list, yet it holds one entry, for the half
    // photo.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0].path, half);
    // Emptied so that the last check speaks only for the import of two intact files.
    warnings.clear();
    ASSERT_NE(PhotoLineItemImage::importedPhoto(jpeg, png, &error, &warnings), nullptr);
    EXPECT_TRUE(warnings.isEmpty());
}
