#include "timeline/model/RecordImageLoader.h"

#include "platform/picture/RasterBoundary.h"
#include "timeline/model/HeifPhotoFile.h"
#include "timeline/model/PhotoOrientation.h"
#include "timeline/model/WebPReducedDecode.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <tiffio.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace {

using Transformations = QImageIOHandler::Transformations;

// libtiff (behind Qt's TIFF reader) prints its messages to stderr itself: they go to the log
// instead, errors as warnings, its warnings (unknown tags of scanner files) as information.
void logTiffMessage(bool error, const char *module, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    const QString line = QStringLiteral("TIFF: %1: %2").arg(QString::fromUtf8(module ? module : "libtiff"),
                                                            QString::fromUtf8(text));
    if (error)
        qWarning().noquote() << line;
    else
        qInfo().noquote() << line;
}

void routeDecoderMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler([](const char *module, const char *format, va_list arguments) {
            logTiffMessage(true, module, format, arguments);
        });
        TIFFSetWarningHandler([](const char *module, const char *format, va_list arguments) {
            logTiffMessage(false, module, format, arguments);
        });
    });
}

// A file that notes whether its reader asked for bytes after its end: a decoder does that only
// when the data stops before the picture does. Opened unbuffered, so every read is the reader's.
class EndWatchingFile : public QFile
{
public:
    using QFile::QFile;
    bool readPastEnd() const { return readPastEnd_; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = QFile::readData(data, maxSize);
        if (maxSize > 0 && got == 0)
            readPastEnd_ = true;
        return got;
    }

private:
    bool readPastEnd_ = false;
};

// The orientation the file asks for: Qt's reader knows it for JPEG and TIFF; a WebP keeps it in
// its EXIF chunk, which Qt's WebP reader does not apply.
Transformations orientationOf(QImageReader &reader, const QString &path)
{
    if (reader.supportsOption(QImageIOHandler::ImageTransformation))
        return reader.transformation();
    if (reader.format() == "webp")
        return photo_orientation::ofWebPFile(path, RecordImageLoader::kMaxMetadataFileBytes);
    return QImageIOHandler::TransformationNone;
}

bool withinLimits(const QSize &size)
{
    return size.width() <= RecordImageLoader::kMaxImageSide && size.height() <= RecordImageLoader::kMaxImageSide
           && qint64(size.width()) * qint64(size.height()) <= RecordImageLoader::kMaxImagePixels;
}

QString tooLarge(const QString &path, const QSize &size)
{
    return QStringLiteral("Image: \"%1\" is too large (%2 x %3 pixels; at most %4 pixels, %5 on a side)")
        .arg(path)
        .arg(size.width())
        .arg(size.height())
        .arg(RecordImageLoader::kMaxImagePixels)
        .arg(RecordImageLoader::kMaxImageSide);
}

// The reduction the JPEG decoder applies itself (1, 2, 4 or 8) keeping at least `scale` of
// each side of `size`.
int decoderReduction(const QSize &size, double scale)
{
    int reduction = 1;
    while (reduction < 8 && 1.0 / (reduction * 2) >= scale && size.width() / (reduction * 2) >= 1
           && size.height() / (reduction * 2) >= 1)
        reduction *= 2;
    return reduction;
}

// The stored size of a JPEG the reader will decode reduced, or an invalid size for a whole decode.
QSize reducedDecodeSize(QImageReader &reader, const QSize &size, double scale)
{
    if (!(scale > 0 && scale < 1) || !size.isValid() || reader.format() != "jpeg"
        || !reader.supportsOption(QImageIOHandler::ScaledSize))
        return QSize();
    const int reduction = decoderReduction(size, scale);
    if (reduction == 1)
        return QSize();
    // Whole divisions, so the decoder picks exactly this reduction.
    return QSize(size.width() / reduction, size.height() / reduction);
}

// How much of a JPEG whose data ran out the decoder read, 0 to 1. It decodes in bands (16 rows
// of the stored picture, fewer when decoded reduced), each left to right, and fills every
// block after the end of the data with its mid-grey (all coefficients zero): the last pixel
// that is not that grey marks how far the data went.
double jpegReadFraction(const QImage &image, int bandRows)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    auto isFiller = [](QRgb pixel) {
        return qAbs(qRed(pixel) - 128) <= 1 && qAbs(qGreen(pixel) - 128) <= 1 && qAbs(qBlue(pixel) - 128) <= 1;
    };
    const int width = rgb.width();
    const int height = rgb.height();
    for (int top = (height - 1) / bandRows * bandRows; top >= 0; top -= bandRows) {
        const int rows = std::min(bandRows, height - top);
        int lastX = -1;
        for (int y = top; y < top + rows && lastX < width - 1; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = width - 1; x > lastX; --x) {
                if (!isFiller(line[x])) {
                    lastX = x;
                    break;
                }
            }
        }
        if (lastX >= 0)
            return (top + rows * double(lastX + 1) / width) / height;
    }
    return 0;
}

// What a picture whose file stopped early still holds: an error when nothing of it was read,
// else the warning to give. `image` is as decoded (reduced by `reduction`), before any turn.
QString assessCutShort(const QString &path, const QImage &image, const QByteArray &format, int reduction,
                       qint64 fileBytes, QString *error)
{
    const QString kilobytes = QString::number(double(fileBytes) / 1024.0, 'f', 1);
    if (format != "jpeg")
        return QStringLiteral("\"%1\" is cut short (its data stops after %2 KB): parts of the picture may be missing")
            .arg(path, kilobytes);
    const double read = jpegReadFraction(image, std::max(1, 16 / reduction));
    // Less than a hundredth is a stray block or two, nothing of the photo.
    if (read < 0.01) {
        *error = QStringLiteral("Image: \"%1\" is damaged: its data stops after %2 KB, before any of the picture")
                     .arg(path, kilobytes);
        return QString();
    }
    if (read > 0.999)
        return QStringLiteral("\"%1\" is cut short (its data stops after %2 KB): the whole picture was read, "
                              "but it may lack detail")
            .arg(path, kilobytes);
    return QStringLiteral("\"%1\" is cut short (its data stops after %2 KB): only %3% of the picture could be "
                          "read; the rest is grey")
        .arg(path, kilobytes)
        .arg(std::max(1, int(100 * read)));
}

QImage loadHeif(const QString &path, QString *error)
{
    HeifPhotoFile file;
    QString reason;
    if (!file.open(path, &reason)) {
        *error = QStringLiteral("Image: cannot read \"%1\": %2").arg(path, reason);
        return QImage();
    }
    const QSize size = file.uprightSize();
    if (!size.isValid()) {
        *error = QStringLiteral("Image: cannot read \"%1\": no picture size").arg(path);
        return QImage();
    }
    if (!withinLimits(size)) {
        *error = tooLarge(path, size);
        return QImage();
    }
    const QImage image = file.decode(&reason);
    if (image.isNull())
        *error = QStringLiteral("Image: cannot decode \"%1\": %2").arg(path, reason);
    return image;
}

// A still WebP read reduced by libwebp, in its stored orientation. *handled is false when the
// read is left to Qt's reader (no reduction to make, an animation, a file too large to hold).
QImage readWebPReduced(const QString &path, const QSize &size, double scale, bool *handled, QString *error)
{
    *handled = false;
    const QSize reduced = webp_reduced::sizeFor(size, scale);
    QFile file(path);
    if (!(scale > 0 && scale < 1) || !size.isValid() || reduced == size || !file.open(QIODevice::ReadOnly)
        || file.size() > RecordImageLoader::kMaxMetadataFileBytes)
        return QImage();
    QString reason;
    const QImage image = webp_reduced::decode(file.readAll(), reduced, handled, &reason);
    if (*handled && image.isNull())
        *error = QStringLiteral("Image: cannot decode \"%1\": %2").arg(path, reason);
    return image;
}

// Pixels of a decode this large or larger go to memory of the loader's own (below).
constexpr qint64 kOwnDecodeBytes = qint64(8) << 20;

struct MappedPixels {
    void *base = nullptr;
    std::size_t length = 0;
};

// An image of `size` and `format` over anonymous memory mapped for it, advised to the kernel for
// transparent huge pages: a 12-megapixel photo then costs a few dozen page faults instead of
// twelve thousand (each a trip through the kernel, the largest share of an export's faults).
// Qt's readers decode into an image that has the size and format they make, as it is. A null
// image when the mapping fails (the reader then makes its own).
QImage imageOverMappedMemory(const QSize &size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (!size.isValid() || depth <= 0 || depth % 8 != 0)
        return QImage();
    const qsizetype rowBytes = (qsizetype(size.width()) * (depth / 8) + 3) & ~qsizetype(3);
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t bytes = std::size_t(rowBytes) * std::size_t(size.height());
    // One huge page more, so the pixels can start on a huge page's boundary.
    const std::size_t length = bytes + kHugePage;
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return QImage();
    auto *pixels = reinterpret_cast<uchar *>((reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1));
#ifdef MADV_HUGEPAGE
    madvise(pixels, bytes & ~(kHugePage - 1), MADV_HUGEPAGE); // advice only: plain pages without
#endif
    auto *mapping = new MappedPixels{base, length};
    QImage image(pixels, size.width(), size.height(), rowBytes, format,
                 [](void *info) {
                     auto *m = static_cast<MappedPixels *>(info);
                     munmap(m->base, m->length);
                     delete m;
                 },
                 mapping);
    if (image.isNull()) {
        munmap(base, length);
        delete mapping;
    }
    return image;
}

// What `reader` decodes into: for a large JPEG, an image over memory of our own; otherwise
// a null image, which the reader replaces with its own.
QImage decodeTarget(QImageReader &reader, const QSize &size)
{
    const QImage::Format format = reader.imageFormat();
    if (reader.format() != "jpeg" || format == QImage::Format_Invalid || !size.isValid()
        || qint64(size.width()) * size.height() * 4 < kOwnDecodeBytes)
        return QImage();
    return imageOverMappedMemory(size, format);
}

// A picture through Qt's readers, judged by its content; null with the reason in *error.
QImage readThroughQt(const QString &path, double scale, QString *error, QList<PhotoLoadWarning> *warnings)
{
    EndWatchingFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("Image: cannot read \"%1\": %2").arg(path, file.errorString());
        return QImage();
    }
    QImageReader reader(&file);
    // Turned here, after any damage has been measured in the stored rows.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(RecordImageLoader::kAllocationLimitMB);
    if (!reader.canRead()) {
        *error = QStringLiteral("Image: cannot read \"%1\": %2").arg(path, reader.errorString());
        return QImage();
    }
    // The size the header declares, checked before decoding.
    const QSize size = reader.size();
    if (size.isValid() && !withinLimits(size)) {
        *error = tooLarge(path, size);
        return QImage();
    }
    const QByteArray format = reader.format();
    const Transformations orientation = orientationOf(reader, path);
    if (format == "webp") {
        bool handled = false;
        const QImage image = readWebPReduced(path, size, scale, &handled, error);
        if (handled)
            return photo_orientation::applied(image, orientation);
    }
    const QSize reduced = reducedDecodeSize(reader, size, scale);
    if (reduced.isValid())
        reader.setScaledSize(reduced);
    QImage image = decodeTarget(reader, reduced.isValid() ? reduced : size);
    if (!reader.read(&image))
        image = QImage();
    if (image.isNull()) {
        *error = QStringLiteral("Image: cannot decode \"%1\": %2%3")
                     .arg(path, reader.errorString(),
                          file.readPastEnd() ? QStringLiteral(" (the file is cut short)") : QString());
        return QImage();
    }
    if (!withinLimits(image.size())) {
        *error = tooLarge(path, image.size());
        return QImage();
    }
    if (file.readPastEnd()) {
        const int reduction = reduced.isValid() ? std::max(1, size.width() / reduced.width()) : 1;
        const QString warning = assessCutShort(path, image, format, reduction, file.size(), error);
        if (warning.isEmpty())
            return QImage();
        if (warnings)
            warnings->append({path, warning});
    }
    return photo_orientation::applied(image, orientation);
}

} // namespace

bool RecordImageLoader::hasPhotoName(const QString &path)
{
    static const QList<QByteArray> kNames = {"jpg", "jpeg", "jpe", "png", "gif", "bmp", "tif", "tiff",
                                             "webp", "heic", "heif", "hif", "avif"};
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && (kNames.contains(suffix) || QImageReader::supportedImageFormats().contains(suffix));
}

bool RecordImageLoader::isPhotoFile(const QString &path)
{
    if (HeifPhotoFile::isHeif(path))
        return true;
    routeDecoderMessages();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

QSize RecordImageLoader::uprightSize(const QString &path)
{
    if (HeifPhotoFile::isHeif(path)) {
        HeifPhotoFile file;
        QString error;
        return file.open(path, &error) ? file.uprightSize() : QSize();
    }
    routeDecoderMessages();
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid())
        return QSize();
    return photo_orientation::turnsQuarter(orientationOf(reader, path)) ? size.transposed() : size;
}

QImage RecordImageLoader::loadImage(const QString &path, QString *error, double scale,
                                    QList<PhotoLoadWarning> *warnings)
{
    QString message = QStringLiteral("Image: no path given");
    QImage image;
    if (!path.isEmpty()) {
        routeDecoderMessages();
        image = HeifPhotoFile::isHeif(path) ? loadHeif(path, &message) : readThroughQt(path, scale, &message, warnings);
    }
    if (image.isNull()) {
        qWarning().noquote() << message;
        if (error)
            *error = message;
    }
    return image;
}

PictureFileRead PictureFileRead::of(const QString &path, double scale)
{
    PictureFileRead read;
    read.path = path;
    read.scale = scale;
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists()) {
        read.bytes = info.size();
        read.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return read;
}

kv::Picture PictureFileRead::load() const
{
    return RecordImageLoader::loadPicture(path, nullptr, scale);
}

kv::Picture RecordImageLoader::loadPicture(const QString &path, QString *error, double scale)
{
    const QImage image = loadImage(path, error, scale);
    if (image.isNull())
        return kv::Picture();
    const kv::Picture picture = kv::pictureFromQImage(image);
    const QSize whole = scale < 1 ? uprightSize(path) : QSize();
    if (!whole.isValid() || whole == image.size())
        return picture;
    return picture.scaled(double(whole.width()) / image.width(), double(whole.height()) / image.height());
}
