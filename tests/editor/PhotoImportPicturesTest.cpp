// The pictures an import makes from a large photo, which it decodes only once and reduced: the
// preview copy and the thumbnail must match those made from the whole photo decoded upright,
// for every format and its way of storing the picture (turned by EXIF, HEIC, a WebP scaled by
// its own decoder, 16-bit PNG, Adobe CMYK JPEG).
#include "PhotoTrackTestSupport.h"

#include "support/PhotoFixtures.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/RecordImageLoader.h"

#include <QCryptographicHash>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <cmath>

using namespace phototest;

namespace {

// Upright 2400 x 1800: four coloured quadrants (a turn or mirror shows at once), a gradient
// across and stripes about 60 pixels apart (detail that survives the preview's reduction).
QImage photoPattern()
{
    QImage image(2400, 1800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const bool right = x >= image.width() / 2, bottom = y >= image.height() / 2;
            const int shade = int(60 * std::sin((x + 2 * y) * 0.1));
            const int ramp = x * 80 / image.width();
            const int r = (!bottom || right) ? 200 : 30, g = right ? 190 : 40, b = (bottom && !right) ? 210 : 50;
            line[x] = qRgb(std::clamp(r + shade - ramp / 2, 0, 255), std::clamp(g + shade + ramp / 2, 0, 255),
                           std::clamp(b - shade + ramp / 4, 0, 255));
        }
    }
    return image;
}

// Mean absolute difference of the colour channels, 0 to 255; 255 for pictures of other sizes.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage p = a.convertToFormat(QImage::Format_RGB32), q = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto *u = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        const auto *v = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            sum += std::abs(qRed(u[x]) - qRed(v[x])) + std::abs(qGreen(u[x]) - qGreen(v[x]))
                   + std::abs(qBlue(u[x]) - qBlue(v[x]));
    }
    return sum / (3.0 * p.width() * p.height());
}

// `image` written in `format` with the writer's default settings and read back.
QImage storedAs(const QImage &image, const QString &format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, format.toLatin1());
    QImage back;
    if (buffer.open(QIODevice::WriteOnly) && writer.write(image))
        back.loadFromData(bytes);
    return back;
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

} // namespace

TEST(PhotoImportPictures, PreviewAndThumbnailMatchTheWholeDecode)
{
    TrackScope scope;
    const kvtest::FixtureDir dir;
    const QImage upright = photoPattern();
    // Written stating 72 dpi, their pixel size, so no photo is re-rendered.
    const auto at72 = [](QImage image) {
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    };
    const QImage turned = at72(kvtest::storedFor(upright, 6));
    struct Case {
        const char *name;
        bool made;
    };
    const auto path = [&](const char *name) { return dir.file(QString::fromLatin1(name)); };
    const Case cases[] = {
        {"turned.jpg", turned.save(path("turned.jpg"), "jpeg", 92)
                           && kvtest::setExifOrientation(path("turned.jpg"), 6)},
        {"phone.heic", kvtest::writeHeic(upright, path("phone.heic"), 1, 0)},
        {"turned.webp", turned.save(path("turned.webp"), "webp", 92)
                            && kvtest::setExifOrientation(path("turned.webp"), 6)},
        {"deep.png", at72(upright.convertToFormat(QImage::Format_RGBA64)).save(path("deep.png"), "png")},
        {"adobe.jpg", kvtest::writeCmykJpeg(upright, path("adobe.jpg"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.made) << "a fixture tool failed";
        const QImage whole = RecordImageLoader::loadImage(path(c.name));
        ASSERT_EQ(whole.size(), upright.size());
        const auto data = PhotoItemLoader::loadImageFromPath(path(c.name));
        ASSERT_TRUE(data);
        const auto record = std::dynamic_pointer_cast<PhotoLineItemImage>(data->record);
        ASSERT_TRUE(record);
        // No file states a resolution other than 72 dpi: the source is the file as given.
        EXPECT_EQ(digest(record->strSourceImagePath()), digest(path(c.name)));
        ASSERT_NE(record->strSmallImagePath(), record->strSourceImagePath());
        const QImage preview = RecordImageLoader::loadImage(record->strSmallImagePath());
        EXPECT_EQ(preview.size(), QSize(933, 700));
        // As close to the whole decode's own preview as storing that one in the preview's format
        // comes (the format is lossy), give or take a level.
        const QImage ideal = whole.scaled(933, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage stored = storedAs(ideal, QFileInfo(record->strSmallImagePath()).suffix());
        EXPECT_LT(meanDifference(preview, ideal), meanDifference(stored, ideal) + 1.0);
        // The thumbnail is averaged down, as from the whole photo (sampled straight from the
        // preview it would differ by some 28 levels on the stripes).
        const QImage thumbnail = PhotoLineItem::thumbnailDrawing(
            whole.scaled(whole.size().scaled(80, 70, Qt::KeepAspectRatioByExpanding), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation),
            true);
        EXPECT_LT(meanDifference(record->imgPhotoLineThumb(), thumbnail), 1.5);
    }
}
