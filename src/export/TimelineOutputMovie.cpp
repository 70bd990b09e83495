#include "export/TimelineOutputMovie.h"

#include "conversion/OperationThreadQueue.h"
#include "export/TimelineConverterDelegate.h"
#include "media/LMFFMovie.h"
#include "platform/picture/PictureThreads.h"

#include <QDebug>
#include <QTransform>

#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>

namespace {

// Draws the picture's extent stretched over the whole context, over black, replacing every
// pixel (the context may still hold an earlier frame). The encoder's contexts are opaque
// (RGBX): a premultiplied picture over black is the picture itself with its alpha made opaque,
// so the picture is rendered straight into the context's pixels (row bands in parallel, every
// pixel written, transparent outside the picture) and neither a clear nor a per-pixel
// compositing pass is needed. Each band is made opaque and handed to `rowsDrawn` on the thread
// that rendered it, while its rows are still in the cache.
void drawFilling(const kv::Picture &picture, kv::BitmapContext &context, const VCImageBufferProvider::RowsDrawn &rowsDrawn)
{
    const QRectF dest(0, 0, context.width(), context.height());
    if (context.format() != kv::BitmapContext::Format::RGBX) {
        context.clear();
        context.drawPicture(picture, dest);
        return;
    }
    kv::Picture placed;
    if (picture.isInfinite()) {
        placed = picture.cropped(dest);
    } else {
        const QRectF from = picture.extent();
        if (!(from.width() > 0) || !(from.height() > 0)) {
            context.clear();
            return;
        }
        if (from.x() == 0 && from.y() == 0 && from.width() == dest.width() && from.height() == dest.height()) {
            // Already the frame (the timeline's pictures come at the output size): repeating
            // the edges would only copy every pixel once more.
            placed = picture;
        } else {
            const QTransform map = QTransform::fromTranslate(-from.x(), -from.y())
                * QTransform::fromScale(dest.width() / from.width(), dest.height() / from.height());
            // As stretched drawing does: edge pixels repeat instead of fading out at the border.
            placed = picture.clampedToExtent().transformed(map).cropped(dest);
        }
    }
    uchar *pixels = context.data();
    const qsizetype rowBytes = context.bytesPerRow();
    const int width = context.width();
    const auto finish = [pixels, rowBytes, width, &rowsDrawn](int first, int count) {
        // Whole pixels at a time (alpha is each pixel's last byte), which the compiler vectorises.
        constexpr std::uint32_t opaque = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
        const int w = width; // a local: the stores below could otherwise alias the captures
        for (int y = first; y < first + count; ++y) {
            uchar *row = pixels + y * rowBytes;
            for (int x = 0; x < w; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, row + 4 * x, 4);
                pixel |= opaque;
                std::memcpy(row + 4 * x, &pixel, 4);
            }
        }
        if (rowsDrawn)
            rowsDrawn(first, count);
    };
    if (!placed.render(context.bounds(), context.data(), context.bytesPerRow(), finish))
        context.clear();
}

} // namespace

TimelineOutputMovie::~TimelineOutputMovie() = default;

std::shared_ptr<VCMovieDecoder> TimelineOutputMovie::movieDecoder()
{
    // Held by shared_ptr whenever the converter uses it; a stack object has no decoder.
    return std::static_pointer_cast<VCMovieDecoder>(weak_from_this().lock());
}

int64_t TimelineOutputMovie::trimDuration() const
{
    const double seconds = _duration.load();
    if (!(seconds > 0)) // also NaN
        return 0;
    return int64_t(seconds * 1000000.0);
}

std::shared_ptr<LMFFMovie> TimelineOutputMovie::audio() const
{
    std::lock_guard<std::mutex> lock(audioLock_);
    return _audio;
}

void TimelineOutputMovie::setAudio(const std::shared_ptr<LMFFMovie> &audio)
{
    std::lock_guard<std::mutex> lock(audioLock_);
    _audio = audio;
}

bool TimelineOutputMovie::hasAudio() const
{
    return audio() != nullptr;
}

void TimelineOutputMovie::configOutputFormat(const LMFFAudioFormat &format)
{
    if (const auto movie = audio())
        movie->configOutputFormat(format);
}

void TimelineOutputMovie::setDisableVideo(bool disable)
{
    if (const auto movie = audio())
        movie->setDisableVideo(disable);
}

void TimelineOutputMovie::setExportMovie(bool exportMovie)
{
    if (const auto movie = audio())
        movie->setExportMovie(exportMovie);
}

void TimelineOutputMovie::setCurrentTime(int64_t time)
{
    if (const auto movie = audio())
        movie->setCurrentTime(time);
}

bool TimelineOutputMovie::readSample(float *sample, int frame)
{
    const auto movie = audio();
    return movie && movie->readSample(sample, frame);
}

void TimelineOutputMovie::flushOperation()
{
    if (const auto movie = audio())
        movie->flushOperation();
    OperationThreadQueue::share()->waitUntilAllOperationsAreFinished();
}

int64_t TimelineOutputMovie::currentVideoMediaMaxTime()
{
    return trimDuration() + int64_t(100) * 1000000;
}

kv::Picture TimelineOutputMovie::getVideoImageAtTime(double time)
{
    TimelineConverterDelegate *d = delegate();
    return d ? d->getVideoImageAtTime(time) : kv::Picture();
}

void TimelineOutputMovie::decodeImageAtTime(int64_t time, VCImageBufferProvider *provider, bool)
{
    if (!provider)
        return;
    // The operation keeps this movie alive; the provider (the video converter) waits for the
    // frame thread in flushOperation() before it lets go of the clip.
    auto self = weak_from_this().lock();
    if (!self)
        return;
    OperationThreadQueue::share()->addOperation([self, time, provider] {
        // The context comes as the last frame left it: every path below either replaces all
        // of its pixels or clears it to black.
        provider->fillImageBufferWithCoveringBands([&self, time](kv::BitmapContext &context,
                                                                 const VCImageBufferProvider::RowsDrawn &rowsDrawn) {
            try {
                const kv::Picture picture = self->getVideoImageAtTime(lm_ff_time_to_double(time));
                if (picture.isNull() || picture.extent().isEmpty()) {
                    context.clear();
                    return;
                }
                drawFilling(picture, context, rowsDrawn);
            } catch (const std::exception &e) {
                context.clear();
                qWarning().noquote() << QStringLiteral("decodeImageAtTime %1").arg(QString::fromLocal8Bit(e.what()));
                qWarning().noquote() << QStringLiteral("decodeImageAtTime(...) %1").arg(QString::number(time));
            } catch (...) {
                context.clear();
                qWarning().noquote() << QStringLiteral("decodeImageAtTime %1").arg(QStringLiteral("unknown exception"));
                qWarning().noquote() << QStringLiteral("decodeImageAtTime(...) %1").arg(QString::number(time));
            }
        });
    });
}
