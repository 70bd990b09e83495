/*
 * Turns drawn pictures with arbitrary durations into movie frames timed in whole ticks. open()
 * configures the file output and marks the writer running; createImageBuffer then lends a picture
 * from a pool, and appendImageBuffer converts and writes it, keeping the unused part of its
 * duration for the next one. stopMovieGenerator ends the output, and the destructor and a second
 * open() call it when a movie is still running. GeneralMovieGenerator picks the engine by codec
 * name and forwards to it.
 */
#include "capture/GeneralMovieGenerator.h"

#include "media/LMFFCommon.h"
#include "media/LMFFImageColorspaceConverter.h"
#include "media/LMFFMovie.h"
#include "media/LMFFMovieFileOutput.h"

#include <QFileInfo>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/frame.h>
}

namespace {

// Encoders of 4:2:0 pictures need even sides: truncate, then round down to even (at least 2).
int evenSide(double side)
{
    // The negated test also catches NaN, which fails every ordered comparison; the 0 makes open()
    // refuse the size. Clearing the lowest bit gives the even side: 1081.7 becomes 1081, then
    // 1080.
    if (!(side >= 2.0))
        return 0;
    const double clamped = std::min(side, 16384.0);
    return int(clamped) & ~1;
}

} // namespace

struct TickMovieWriter::BufferPool {
    std::mutex lock;
    std::vector<std::shared_ptr<kv::BitmapContext>> free;
};

void MovieGeneratorEngine::fillImageBuffer(const ImageBuffer &buffer, const ImageBufferBlock &block)
{
    if (buffer && block)
        block(buffer.get());
}

TickMovieWriter::TickMovieWriter() = default;

TickMovieWriter::~TickMovieWriter()
{
    if (running_)
        stopMovieGenerator();
}

bool TickMovieWriter::open(QSizeF size, const QString &path, int32_t codecId, int rate, const QString &container)
{
    if (running_)
        stopMovieGenerator();
    LMFFMovie::initialize();
    _durationUnused = 0;
    ticksWritten_ = 0;
    rate_ = rate;
    pool_ = std::make_shared<BufferPool>();
    _movie = std::make_unique<LMFFMovieFileOutput>();
    LMFFMovieFileOutputFormat format = _movie->movieFormat();
    lm_get_default_movie_file_ouput_format(&format);
    format.width = evenSide(size.width());
    format.height = evenSide(size.height());
    format.video_codec = codecId;
    format.video_bitrate = videoBitrate_;
    format.framerate = rate;
    format.frameTime = 1;
    _movie->setMovieFormat(format);
    _movie->setPath(path);
    if (!container.isEmpty())
        _movie->setContainerName(container);
    // evenSide gives 0 for a side under 2, so the refusal comes before the video is opened, and
    // running_ stays false.
    if (format.width < 2 || format.height < 2 || path.isEmpty())
        return false;
    _movie->openVideo();
    running_ = _movie->isVideoOpen() && _movie->startOutput();
    // The deleter is assigned together with the frame because the member starts with a null one. A
    // null frame sends appends down the writeCGContext path.
    converted_ = {running_ ? _movie->createConvertibleFrame() : nullptr, [](AVFrame *frame) { av_frame_free(&frame); }};
    return running_;
}

bool TickMovieWriter::stopMovieGenerator()
{
    if (!running_)
        return false;
    // Cleared first, so a second stop answers false and later appends are ignored even if
    // stopOutput fails.
    running_ = false;
    return _movie->stopOutput();
}

int64_t TickMovieWriter::ticksFor(double carried, MediaTime duration, int rate, double *carryOut)
{
    const double seconds = duration.seconds();
    const double perSecond = rate < 1 ? 1.0 : double(rate);
    const double total = carried + (std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
    // A hair of slack so that 1/30 s of 6000 ticks is 200, not 199.99999.
    const double exact = perSecond * total + 1e-7;
    // The output takes 32-bit ticks, hence the cap; time beyond it stays in the carry. At 1000
    // ticks/s, a carried 0.0004 s plus 0.0167 s is 17.1 ticks: 17 are written and 0.0001 s is
    // carried. The slack can complete a tick the total just misses, so the carry is held at 0 or
    // above.
    const int64_t ticks = exact >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                               : int64_t(exact);
    *carryOut = std::max(0.0, total - double(ticks) / perSecond);
    return ticks;
}

void TickMovieWriter::appendImageBuffer(const ImageBuffer &buffer, MediaTime duration)
{
    if (!running_ || !buffer)
        return;
    // The carry is passed by value and overwritten in the same call, so even a frame dropped below
    // leaves its time behind.
    const int64_t ticks = ticksFor(_durationUnused, duration, rate_, &_durationUnused);
    // A frame shorter than a tick would share its time stamp with the next one: its time is
    // carried instead, and the next picture stands for it.
    if (ticks < 1)
        return;
    AVFrame *frame = converted_.get();
    if (frame && LMFFImageColorspaceConverter::prepareFrameForContext(*buffer, frame)) {
        // On this thread alone: waking the picture threads would cost more than they save.
        LMFFImageColorspaceConverter::convertContextRowPairs(*buffer, frame, 0, (buffer->height() + 1) / 2);
        _movie->writeConvertedFrame(frame, int32_t(ticks));
    } else {
        _movie->writeCGContext(buffer.get(), int32_t(ticks));
    }
    ticksWritten_ += ticks;
}

ImageBuffer TickMovieWriter::createImageBuffer()
{
    if (!running_)
        return nullptr;
    std::shared_ptr<kv::BitmapContext> picture;
    {
        std::lock_guard<std::mutex> guard(pool_->lock);
        if (!pool_->free.empty()) {
            picture = std::move(pool_->free.back());
            pool_->free.pop_back();
        }
    }
    if (!picture)
        picture = _movie->createCGContext();
    if (!picture)
        return nullptr;
    // The holders share a handle whose end puts the picture back (or frees it, when the pool
    // went with a restart or with this writer).
    kv::BitmapContext *raw = picture.get();
    // The deleter owns the real picture, so the raw pointer stays valid as long as a holder
    // remains. Its pool reference is weak: open() replaces pool_, and pictures of the previous
    // size then free themselves instead of entering the new pool.
    return ImageBuffer(raw, [pool = std::weak_ptr<BufferPool>(pool_), picture](kv::BitmapContext *) mutable {
        if (const std::shared_ptr<BufferPool> owner = pool.lock()) {
            std::lock_guard<std::mutex> guard(owner->lock);
            owner->free.push_back(std::move(picture));
        }
    });
}

bool GeneralMovieGeneratorInternal::startImageMovieGenerator(QSizeF size, const QString &path, const QString &type)
{
    return open(size, path, lm_get_codec_id_by_name(type), kTicksPerSecond, QString());
}

bool AFMovieGenerator::startImageMovieGenerator(QSizeF size, const QString &path, const QString &type)
{
    (void)type;
    return open(size, path, AV_CODEC_ID_H264, kTicksPerSecond, QStringLiteral("mov"));
}

QString AFMovieGenerator::stringFromVideoCodec(uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char((code >> shift) & 0xff)));
    return text;
}

GeneralMovieGenerator::GeneralMovieGenerator() : _internal(std::make_unique<GeneralMovieGeneratorInternal>()) {}

GeneralMovieGenerator::~GeneralMovieGenerator() = default;

void GeneralMovieGenerator::setInternal(std::unique_ptr<MovieGeneratorEngine> engine)
{
    _internal = std::move(engine);
}

bool GeneralMovieGenerator::startMovieGenerator(QSizeF size, const QString &path, const QString &codec)
{
    std::unique_ptr<TickMovieWriter> engine;
    if (codec == QLatin1String("afh264"))
        engine = std::make_unique<AFMovieGenerator>();
    else
        engine = std::make_unique<GeneralMovieGeneratorInternal>();
    // open() copies the bit rate into the output's format, so it has to be set before the start.
    engine->setVideoBitrate(videoBitrate_);
    TickMovieWriter *writer = engine.get();
    // Replacing the old engine destroys it here; a TickMovieWriter still running thereby ends its
    // movie before the new one opens.
    _internal = std::move(engine);
    return writer->startImageMovieGenerator(size, path, codec);
}

bool GeneralMovieGenerator::startMovieGenerator(QSizeF size, const QString &path)
{
    const QString extension = QFileInfo(path).suffix();
    // The extra 1 drops the dot: of the 13 characters in "clip.mov.h264", 13 - 4 - 1 = 8 stay.
    const QString file = extension.isEmpty() ? path : path.left(path.size() - extension.size() - 1);
    return startMovieGenerator(size, file, extension);
}
