/*
 * Records the screen by two threads in a chain. The capture thread paces itself to the frame rate,
 * grabs the crop rectangle, draws it and the cursor into a picture lent by the generator, and
 * queues that picture with the time since the last one; the serial queue's worker appends it to
 * the movie. The queue also carries the recorder's state: it exists only while recording, and its
 * suspension is the pause. Crop rectangles have y up and the display server has y down, so
 * coordinates are flipped on the way in and out.
 */
#include "capture/ScreenRecorder.h"

#include "capture/XcbDisplay.h"

#include <QPainter>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

GerneralScreenRecorder::GerneralScreenRecorder() : _generator(std::make_unique<GeneralMovieGenerator>()) {}

GerneralScreenRecorder::~GerneralScreenRecorder()
{
    // The capture thread and the queued operations use this object, so both must end before its
    // members go.
    if (isStart())
        stopScreenRecord();
    sws_freeContext(scaler_);
}

int64_t GerneralScreenRecorder::clockNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QRectF GerneralScreenRecorder::cropRect() const
{
    // The capture thread reads the rectangle while other threads may set it; the lock keeps its
    // four numbers from one setting.
    std::lock_guard<std::mutex> guard(cropLock_);
    return _cropRect;
}

void GerneralScreenRecorder::setCropRect(QRectF rect)
{
    std::lock_guard<std::mutex> guard(cropLock_);
    _cropRect = rect;
}

QSize GerneralScreenRecorder::screenSize() const
{
    return display_ ? display_->screenSize() : QSize();
}

QRectF GerneralScreenRecorder::flipped(const QRectF &rect) const
{
    const double height = display_ ? display_->screenSize().height() : 0.0;
    // Turns y up into y down and back again, being its own inverse. On a screen 1080 high, a
    // rectangle at y 100 with height 200 moves to 1080 - 300 = 780.
    return QRectF(rect.x(), height - (rect.y() + rect.height()), rect.width(), rect.height());
}

bool GerneralScreenRecorder::startScreenRecord(const QString &path, QRectF rect, float scale)
{
    if (isStart())
        return false;
    display_ = XcbDisplay::open();
    if (!display_)
        return false;
    setCropRect(rect);
    const QSizeF size(rect.width() * double(scale), rect.height() * double(scale));
    generatorStarted_ = _generator->startMovieGenerator(size, path);
    if (!generatorStarted_) {
        display_.reset();
        return false;
    }
    frames_ = 0;
    queueFull_ = 0;
    _queue = std::make_unique<CaptureOperationQueue>();
    lastTime = clockNow();
    resumedAt_ = -1;
    cancelled_ = false;
    // Started last, because the loop reads the display, the queue, lastTime and the flags from its
    // first pass.
    _generateImageOperation = std::thread([this] { generateImageOperationFunction(); });
    return true;
}

void GerneralScreenRecorder::pauseRecord()
{
    if (_queue)
        _queue->setSuspended(true);
}

void GerneralScreenRecorder::resumeRecord()
{
    if (!_queue)
        return;
    // The loop takes the resume time as its last frame's, so the pause is left out.
    resumedAt_.store(clockNow());
    _queue->setSuspended(false);
}

bool GerneralScreenRecorder::stopScreenRecord()
{
    if (!_queue)
        return false;
    // The order matters: joining first means no frame can be queued behind the stop operation,
    // which therefore runs after every append. Resuming lets a paused recording drain, and the
    // wait keeps the local that the closure writes to alive.
    cancelled_ = true;
    if (_generateImageOperation.joinable())
        _generateImageOperation.join();
    bool written = false;
    _queue->addOperation([this, &written] { written = _generator->stopMovieGenerator(); });
    _queue->setSuspended(false);
    _queue->waitUntilAllOperationsAreFinished();
    _queue.reset();
    display_.reset();
    return written;
}

bool GerneralScreenRecorder::isStart() const
{
    return _queue != nullptr;
}

bool GerneralScreenRecorder::isPause() const
{
    return _queue && _queue->isSuspended();
}

GerneralScreenRecorder::Statistics GerneralScreenRecorder::statistics() const
{
    return Statistics{frames_.load(), queueFull_.load(), captureCpuMs_.load()};
}

void GerneralScreenRecorder::generateImageOperationFunction()
{
    using namespace std::chrono;
    // Frames are due on a grid of periods from the start (or the last resume), and the sleep
    // before one ends 3 ms before it is due: a sleep ends a little after it is asked to, and on
    // a busy machine those late wake-ups would add up to fewer frames than the rate. Frames
    // that came late (a stall of up to 0.1 s) are made up by taking the next ones early. The
    // rule still decides: a frame is taken from 5 ms before its period after the last one.
    constexpr int64_t kEarlyNs = 3000000, kRuleNs = 5000000, kMaxLagNs = 100000000;
    int64_t lastDue = lastTime;
    while (!cancelled_.load()) {
        // Taking the time and leaving -1 in one step applies each resume once.
        const int64_t resumed = resumedAt_.exchange(-1);
        if (resumed >= 0)
            lastTime = lastDue = resumed;
        if (isPause()) {
            std::this_thread::sleep_for(milliseconds(100));
            continue;
        }
        // When the encoder falls behind, no picture is taken and lastTime stays put, so the next
        // frame's duration covers the gap.
        if (_queue->operationCount() >= kMaxQueuedFrames) {
            ++queueFull_;
            std::this_thread::sleep_for(milliseconds(100));
            continue;
        }
        const int64_t now = clockNow();
        const int rate = std::max(kMinFramerate, framerate());
        const double period = 1.0 / rate;
        const int64_t periodNs = 1000000000 / rate;
        const double elapsed = double(now - lastTime) / 1e9;
        const int64_t due = lastDue + periodNs;
        // At 30 frames/s the period is 33.3 ms. On the grid the wake is 30.3 ms after the last
        // frame; when behind, it moves earlier but not below 28.8 ms, just past the 28.3 ms at
        // which the 5 ms rule allows a frame. So each early frame regains up to 4.5 ms.
        const int64_t wake = std::clamp(due - kEarlyNs, lastTime + periodNs - kRuleNs + kRuleNs / 10, lastTime + periodNs);
        if (period > elapsed + 0.005 && now < wake) {
            std::this_thread::sleep_for(nanoseconds(wake - now));
            continue;
        }
        ImageBuffer buffer = nextImageBuffer();
        if (!buffer)
            continue;
        // Advances along the grid rather than from now, so lateness is remembered, but for 100 ms
        // at most: after a 2 s stall at 30 frames/s, about three periods are made up instead of
        // sixty.
        lastDue = std::max(due, now - kMaxLagNs);
        const int64_t frameTime = now - lastTime;
        lastTime = now;
        ++frames_;
        // The closure's copy of the buffer keeps the picture out of the pool until it has been
        // appended.
        _queue->addOperation([this, buffer, frameTime] { appendPixelBufferToQueue(buffer, frameTime); });
    }
    // This clock counts the calling thread alone, so it is read here as the loop's thread ends;
    // statistics() shows the new figure only after that.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    captureCpuMs_.store(double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
}

ImageBuffer GerneralScreenRecorder::nextImageBuffer()
{
    ImageBuffer buffer = _generator->createImageBuffer();
    if (!buffer)
        return nullptr;
    // Read once per frame, so the area grabbed and the transform agree even if the crop is changed
    // meanwhile.
    const QRectF crop = cropRect();
    _generator->fillImageBuffer(buffer, [this, crop](kv::BitmapContext *context) { generateImageInContext(context, crop); });
    return buffer;
}

void GerneralScreenRecorder::appendPixelBufferToQueue(const ImageBuffer &buffer, int64_t nanoseconds)
{
    _generator->appendImageBuffer(buffer, MediaTime{nanoseconds, 1000000000});
}

bool GerneralScreenRecorder::generateImageInContext(kv::BitmapContext *context, QRectF cropRect)
{
    if (!context || !display_)
        return false;
    QRect grabbed;
    // toAlignedRect rounds outward, so pixels the crop covers only partly are grabbed too; the
    // image is later placed by the grabbed rectangle, not by the crop.
    const QImage image = display_->grab(flipped(cropRect).toAlignedRect(), &grabbed);
    context->saveGState();
    QTransform transform;
    // An empty crop would divide by zero. The factors come from the picture's real size, so a crop
    // resized during recording still fills the frame.
    if (!cropRect.isEmpty())
        transform.scale(context->width() / cropRect.width(), context->height() / cropRect.height());
    // Points are translated first and scaled after: with a 960 x 540 crop at (100, 50) and a 1920
    // x 1080 picture, (580, 320) becomes (480, 270), then (960, 540).
    transform.translate(-cropRect.x(), -cropRect.y());
    context->concatCTM(transform);
    drawScreenImage(context, image, grabbed);
    drawCursorInContext(context);
    // Pictures are reused, so a transform left in place would add to the next frame's.
    context->restoreGState();
    return true;
}

void GerneralScreenRecorder::drawScreenImage(kv::BitmapContext *context, const QImage &image, const QRect &grabbed)
{
    // The generator's pictures are reused: what the screen's pixels do not cover is cleared to
    // black first, as a new picture would be.
    if (image.isNull()) {
        context->clear();
        return;
    }
    // Server (y down) -> screen (y up) -> the context's transform -> frame pixels (y down).
    const double screenHeight = display_->screenSize().height();
    const QTransform toScreen(1, 0, 0, -1, 0, screenHeight);
    const QTransform toPixels(1, 0, 0, -1, 0, context->height());
    // The left factor applies first. With a screen 1080 high, an unscaled crop at y 200 and a
    // picture 300 high, server row 580 becomes 500, then 300, then pixel row 0.
    const QTransform map = toScreen * context->ctm() * toPixels;
    // Wraps the context's own memory without a copy, so writing to this image draws into the
    // picture.
    QImage frame(context->data(), context->width(), context->height(), context->bytesPerRow(), QImage::Format_RGBX8888);
    const QPointF origin = map.map(QPointF(grabbed.topLeft()));
    const bool plainCopy = map.type() <= QTransform::TxTranslate && origin == origin.toPoint();
    if (plainCopy) {
        // The common case (no scaling): swap B and R while copying the rows that fit.
        const QRect target = QRect(origin.toPoint(), image.size()).intersected(frame.rect());
        if (target != frame.rect())
            context->clear();
        // The part of the image cut off at the left and top: an origin of x = -10 gives a target
        // starting at 0 and a source starting at 10.
        const QPoint from = target.topLeft() - origin.toPoint();
        for (int y = 0; y < target.height(); ++y) {
            const auto *src = reinterpret_cast<const uint32_t *>(image.constScanLine(from.y() + y)) + from.x();
            auto *dst = reinterpret_cast<uint32_t *>(frame.scanLine(target.y() + y)) + target.x();
            for (int x = 0; x < target.width(); ++x) {
                const uint32_t p = src[x]; // 0xXXRRGGBB
                // 0x00112233 becomes 0xff332211, which a little-endian machine stores as the bytes
                // 11 22 33 ff: red, green, blue, filler.
                dst[x] = 0xff000000u | ((p & 0xff) << 16) | (p & 0xff00) | ((p >> 16) & 0xff);
            }
        }
        return;
    }
    // Scaled: swscale on this thread (Qt's painter would hand big pictures to its own threads).
    const QRectF placed = map.mapRect(QRectF(grabbed));
    const QRect target(qRound(placed.x()), qRound(placed.y()), qRound(placed.width()), qRound(placed.height()));
    // swscale fills the whole target without clipping, so one reaching outside the frame goes to
    // the painter below, which clips.
    if (map.type() <= QTransform::TxScale && !target.isEmpty() && frame.rect().contains(target)) {
        if (target != frame.rect())
            context->clear();
        // Returns the same scaler while sizes and formats are unchanged, else frees it and makes
        // another, so the result must replace the member.
        scaler_ = sws_getCachedContext(scaler_, image.width(), image.height(), AV_PIX_FMT_BGR0, target.width(),
                                       target.height(), AV_PIX_FMT_RGB0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_) {
            const uint8_t *src[4] = {image.constBits(), nullptr, nullptr, nullptr};
            const int srcStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
            uint8_t *dst[4] = {frame.scanLine(target.y()) + target.x() * 4, nullptr, nullptr, nullptr};
            const int dstStride[4] = {int(frame.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler_, src, srcStride, 0, image.height(), dst, dstStride);
            return;
        }
    }
    context->clear();
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(map);
    painter.drawImage(QPointF(grabbed.topLeft()), image);
}

void GerneralScreenRecorder::drawCursorInContext(kv::BitmapContext *context)
{
    ScreenRecorderDelegate *delegate = _delegate.load();
    // A delegate that answers true takes the place of the built-in cursor; it is asked even when
    // cursor recording is off.
    if (delegate && delegate->drawCursorInContext(context))
        return;
    if (!recrodCursor() || !display_)
        return;
    const std::optional<XcbDisplay::Cursor> cursor = display_->cursor();
    if (!cursor)
        return;
    const double screenHeight = display_->screenSize().height();
    const QSizeF size = cursor->image.size();
    // The hot spot sits on the pointer; y up.
    const QRectF rect(cursor->position.x() - cursor->hotspot.x(),
                      screenHeight - cursor->position.y() + cursor->hotspot.y() - size.height(), size.width(),
                      size.height());
    context->drawImage(cursor->image, rect);
}

ScreenRecorder::ScreenRecorder() : _screenRecorderInternal(std::make_unique<GerneralScreenRecorder>()) {}

ScreenRecorder::ScreenRecorder(std::unique_ptr<GerneralScreenRecorder> internal)
    : _screenRecorderInternal(std::move(internal))
{
}

ScreenRecorder::~ScreenRecorder() = default;

void ScreenRecorder::start()
{
    // Only ends a pause; opening a movie is left to startScreenRecord.
    if (isPause())
        _screenRecorderInternal->resumeRecord();
}
