/*
 * Works out a reduced size and has libwebp scale the picture straight into the memory of a QImage.
 * The file's header is read first, since it tells whether the file is animated and whether the
 * image needs alpha. The image is then allocated, because the decoder must be given its address,
 * stride and size. Failures after that header check share the exit at the end, where the status
 * becomes a reason.
 */
#include "timeline/model/WebPReducedDecode.h"

#include <QImageIOHandler>

#include <webp/decode.h>

#include <algorithm>
#include <cmath>

namespace webp_reduced {

QSize sizeFor(const QSize &stored, double scale)
{
    const auto side = [scale](int whole) {
        // The small subtraction absorbs rounding error: 100 * 0.07 comes out just above 7 and
        // would otherwise round up to 8. A side of 101 at 0.5 gives 51. The upper bound is at
        // least 1, so the clamp stays valid for a side of 0.
        return std::clamp(int(std::ceil(whole * scale - 1e-9)), 1, std::max(1, whole));
    };
    return QSize(side(stored.width()), side(stored.height()));
}

QImage decode(const QByteArray &file, const QSize &size, bool *still, QString *reason)
{
    *still = true;
    const auto *data = reinterpret_cast<const uint8_t *>(file.constData());
    const size_t bytes = size_t(file.size());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || size.isEmpty()) {
        *reason = QStringLiteral("the WebP decoder cannot be set up");
        return QImage();
    }
    // A bad status is not handled here: it skips the steps below and reaches the reason at the
    // end.
    VP8StatusCode status = WebPGetFeatures(data, bytes, &config.input);
    if (status == VP8_STATUS_OK && config.input.has_animation) {
        *still = false;
        return QImage();
    }
    QImage image;
    if (status == VP8_STATUS_OK
        && !QImageIOHandler::allocateImage(size, config.input.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32,
                                           &image)) {
        *reason = QStringLiteral("the picture is too large to decode");
        return QImage();
    }
    if (status == VP8_STATUS_OK) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
        // Bytes B, G, R, A: the layout of Qt's 32-bit formats on a little-endian machine.
        config.output.colorspace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_BGRA : MODE_ARGB;
        // The pixels belong to the image, so it must outlive the decode, and freeing the output
        // buffer afterwards leaves them alone.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.bits();
        config.output.u.RGBA.stride = int(image.bytesPerLine());
        config.output.u.RGBA.size = size_t(image.sizeInBytes());
        status = WebPDecode(data, bytes, &config);
        WebPFreeDecBuffer(&config.output);
    }
    // Rows decoded before an error are dropped with the image, so a file cut short never gives a
    // partial picture.
    if (status == VP8_STATUS_OK)
        return image;
    *reason = status == VP8_STATUS_NOT_ENOUGH_DATA ? QStringLiteral("the file is cut short")
                                                   : QStringLiteral("the WebP data is damaged (status %1)").arg(int(status));
    return QImage();
}

} // namespace webp_reduced
