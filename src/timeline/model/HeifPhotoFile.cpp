/*
 * Reads a HEIF photo through libheif and delivers it upright. open() must succeed first: it keeps
 * the context and the primary image handle, and notes whether the container declares its own turn
 * or mirror. uprightSize() and decode() both take their remaining turn from exifTransformation(),
 * so the size announced and the picture delivered agree. Failures come back as false, an empty
 * size or a null image.
 */
#include "timeline/model/HeifPhotoFile.h"

#include "timeline/model/PhotoOrientation.h"

#include <QFile>
#include <QtEndian>

#include <libheif/heif.h>

#include <cstring>
#include <mutex>

namespace {

// The largest "meta" box searched for the transformation properties.
constexpr qint64 kMaxMetaBytes = 16ll * 1024 * 1024;

void initialiseOnce()
{
    // call_once lets several threads open photos at the same time while heif_init runs a single
    // time here.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

QString messageOf(const heif_error &error)
{
    return QString::fromUtf8(error.message && *error.message ? error.message : "unknown error");
}

// Whether the file's "meta" box holds an "irot" or "imir" property (each a 9-byte box: size,
// type and one byte). Only the top-level boxes are walked to find "meta"; its bytes are then
// searched, since the properties sit in its item property container.
bool declaresTransformations(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 at = 0;
    // Each pass reads one top-level box header and jumps to the next box. A header needs at least
    // 8 bytes, so a shorter remainder ends the walk.
    while (at + 8 <= size && file.seek(at)) {
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return false;
        quint64 boxSize = qFromBigEndian<quint32>(head.constData());
        qint64 headerSize = 8;
        // A size field of 1 means the real size follows as 64 bits, making the header 16 bytes
        // long; 0 means the box runs to the end of the file.
        if (boxSize == 1) {
            if (head.size() < 16)
                return false;
            boxSize = qFromBigEndian<quint64>(head.constData() + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = quint64(size - at);
        }
        // This keeps the walk moving forward and inside the file: a box smaller than its header
        // could stop it advancing, and one larger than the remainder would run past the end.
        if (boxSize < quint64(headerSize) || boxSize > quint64(size - at))
            return false;
        if (head.mid(4, 4) == "meta") {
            file.seek(at);
            const QByteArray meta = file.read(std::min<qint64>(qint64(boxSize), kMaxMetaBytes));
            for (const char *type : {"irot", "imir"}) {
                // A match counts only if the four bytes before the name hold the size 9, so the
                // same letters elsewhere in the data are normally passed over. Starting at 4 keeps
                // the read at i - 4 inside the buffer.
                for (qsizetype i = meta.indexOf(type, 4); i >= 4; i = meta.indexOf(type, i + 1)) {
                    if (qFromBigEndian<quint32>(meta.constData() + i - 4) == 9)
                        return true;
                }
            }
            return false;
        }
        at += qint64(boxSize);
    }
    return false;
}

} // namespace

bool HeifPhotoFile::isHeif(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    initialiseOnce();
    return head.size() >= 12
           && heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
                  == heif_filetype_yes_supported;
}

bool HeifPhotoFile::open(const QString &path, QString *error)
{
    initialiseOnce();
    // Dropping the previous picture first means that after a failed open() handle_ is null, and
    // the other methods then report nothing open.
    context_.reset(heif_context_alloc(), heif_context_free);
    handle_.reset();
    if (!context_) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    heif_error result = heif_context_read_from_file(context_.get(), QFile::encodeName(path).constData(), nullptr);
    if (result.code != heif_error_Ok) {
        *error = messageOf(result);
        return false;
    }
    heif_image_handle *handle = nullptr;
    result = heif_context_get_primary_image_handle(context_.get(), &handle);
    if (result.code != heif_error_Ok || !handle) {
        *error = messageOf(result);
        return false;
    }
    handle_.reset(handle, heif_image_handle_release);
    ownTransformations_ = declaresTransformations(path);
    return true;
}

QImageIOHandler::Transformations HeifPhotoFile::exifTransformation() const
{
    // When the container turns the picture itself, libheif has already applied that turn, and
    // adding the EXIF one would turn it twice.
    if (!handle_ || ownTransformations_)
        return QImageIOHandler::TransformationNone;
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle_.get(), "Exif", &id, 1) < 1)
        return QImageIOHandler::TransformationNone;
    const size_t size = heif_image_handle_get_metadata_size(handle_.get(), id);
    // The offset field takes 4 bytes, so a smaller block cannot be read; the upper limit bounds
    // the allocation below.
    if (size < 4 || size > size_t(kMaxMetaBytes))
        return QImageIOHandler::TransformationNone;
    QByteArray block(qsizetype(size), '\0');
    if (heif_image_handle_get_metadata(handle_.get(), id, block.data()).code != heif_error_Ok)
        return QImageIOHandler::TransformationNone;
    // The block starts with the offset of the TIFF header behind its own 4 bytes.
    const quint32 offset = qFromBigEndian<quint32>(block.constData());
    // The offset counts from byte 4. In a block of 100 bytes it may be at most 96, and an offset
    // of 6 puts the TIFF header at byte 10.
    if (offset > quint32(block.size() - 4))
        return QImageIOHandler::TransformationNone;
    return photo_orientation::fromExif(block.mid(4 + qsizetype(offset)));
}

QSize HeifPhotoFile::uprightSize() const
{
    if (!handle_)
        return QSize();
    const QSize size(heif_image_handle_get_width(handle_.get()), heif_image_handle_get_height(handle_.get()));
    if (size.isEmpty())
        return QSize();
    // A quarter turn swaps the sides: 4000 x 3000 becomes 3000 x 4000.
    return photo_orientation::turnsQuarter(exifTransformation()) ? size.transposed() : size;
}

QImage HeifPhotoFile::decode(QString *error) const
{
    if (!handle_) {
        *error = QStringLiteral("not open");
        return QImage();
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle_.get());
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options *)> options(heif_decoding_options_alloc(),
                                                                                     heif_decoding_options_free);
    // Pictures with more than 8 bits per channel are converted down, since the check below accepts
    // 8 bits only. Without options libheif uses its defaults.
    if (options)
        options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    const heif_error result =
        heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    // Takes ownership before the result is tested, so every return below releases the decoded
    // picture.
    std::unique_ptr<heif_image, void (*)(const heif_image *)> owned(decoded, heif_image_release);
    if (result.code != heif_error_Ok || !decoded) {
        *error = messageOf(result);
        return QImage();
    }
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int bytesPerPixel = alpha ? 4 : 3;
    // A stride shorter than a row of pixels would make the copy read past the row: 1000 RGB pixels
    // need at least 3000 bytes.
    if (!pixels || width <= 0 || height <= 0 || stride < width * bytesPerPixel
        || heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8) {
        *error = QStringLiteral("the decoder gave no 8-bit picture");
        return QImage();
    }
    QImage image(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull()) {
        *error = QStringLiteral("out of memory");
        return QImage();
    }
    // Rows are copied one at a time because the strides may differ: QImage pads 5 RGB pixels, 15
    // bytes, to 16.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + qsizetype(y) * stride, size_t(width) * size_t(bytesPerPixel));
    return photo_orientation::applied(image, exifTransformation());
}
