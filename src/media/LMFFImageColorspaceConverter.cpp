/*
 * Converts pictures into one reused output frame, or into separate YUV 4:2:0 frames meant for an
 * encoder. Images and pictures are drawn into a cached bitmap context, whose bytes are wrapped as
 * an RGBA frame and handed to convertFrame(), which takes the fast row converter or swscale. For
 * separate frames, createConvertibleFrame() makes the frame and prepareFrameForContext() must
 * accept it before any rows are written.
 */
#include "media/LMFFImageColorspaceConverter.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "media/YUVRows.h"
#include "platform/picture/PictureThreads.h"

#include <algorithm>

namespace {

// Same-size RGBA to YUV 4:2:0, row pairs spread over the picture threads. This runs on the
// encoder's thread for every exported frame, where the general scaler would cost several
// milliseconds.
void convertRGBAToYUV420(const uint8_t *bytes, int bytesPerRow, int width, int height, AVFrame *out)
{
    // Work is split by row pairs because two luma rows share one chroma row, so no two threads
    // write the same one. Rounding up gives an odd last row its own pair: height 5 makes 3 pairs.
    kv::parallelFor((height + 1) / 2, 8, [&](int begin, int end) {
        lmff_detail::yuv_rows::convertRowPairs(bytes, bytesPerRow, width, height, out, begin, end, true);
    });
}

// Gives a YUV 4:2:0 frame (height and format set) `width` pixels a buffer whose rows are as long
// as the MPEG encoders' own pictures (the picture and a 16-pixel border on each side, rounded
// up to 64 bytes): those encoders then take it in place instead of copying it. Others read
// the rows as they are.
bool allocateConvertibleBuffer(AVFrame *frame, int width)
{
    // The larger width exists only during the allocation, which derives the row length from it:
    // 1920 becomes 1952, then 1984. The real width is put back even on failure.
    frame->width = FFALIGN(width + 32, 64);
    const bool ok = av_frame_get_buffer(frame, 0) >= 0;
    frame->width = width;
    return ok;
}

} // namespace

LMFFImageColorspaceConverter::LMFFImageColorspaceConverter() : outputFrame_(av_frame_alloc())
{
    // With a zero size, convertFrame() allocates no output and createCGContext() returns null, so
    // nothing is converted until a size is set.
    outputFormat_.pix_fmt = AV_PIX_FMT_RGBA;
    outputFormat_.width = 0;
    outputFormat_.height = 0;
}

LMFFImageColorspaceConverter::~LMFFImageColorspaceConverter()
{
    if (outputFrame_) {
        // The planes come from av_image_alloc and have no buffer reference, so av_frame_free alone
        // would leak them.
        av_freep(&outputFrame_->data[0]);  // one block holds every plane
        av_frame_free(&outputFrame_);
    }
    cgcontext_.reset();
    sws_freeContext(swscontext_);
}

bool LMFFImageColorspaceConverter::isOutputEmpty() const
{
    return !outputFrame_ || !outputFrame_->data[0];
}

QImage LMFFImageColorspaceConverter::outputImage() const
{
    if (isOutputEmpty())
        return QImage();
    // The image wraps the output pixels without copying them. The next conversion changes what it
    // shows, and it must not outlive the converter's buffer.
    return QImage(outputFrame_->data[0], outputFrame_->width, outputFrame_->height,
                  outputFrame_->linesize[0], QImage::Format_RGBA8888);
}

void LMFFImageColorspaceConverter::convertFrame(const AVFrame *frame)
{
    if (!outputFrame_ || !frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0)
        return;
    // The output buffer is made on first use and then reused. From here on the code reads size and
    // format from outputFrame_, which describes the buffer really allocated.
    if (isOutputEmpty()) {
        const int w = outputFormat_.width, h = outputFormat_.height;
        if (w <= 0 || h <= 0)
            return;
        if (av_image_alloc(outputFrame_->data, outputFrame_->linesize, w, h,
                           AVPixelFormat(outputFormat_.pix_fmt), 16) < 0) {
            // Keeps isOutputEmpty() true, so the next frame tries the allocation again.
            outputFrame_->data[0] = nullptr;
            return;
        }
        outputFrame_->width = w;
        outputFrame_->height = h;
        outputFrame_->format = outputFormat_.pix_fmt;
    }
    const AVPixelFormat source = AVPixelFormat(frame->format);
    // The fast path neither scales nor walks rows stored bottom up, so another size or a negative
    // linesize goes to swscale.
    if ((source == AV_PIX_FMT_RGBA || source == AV_PIX_FMT_RGB0) && outputFrame_->format == AV_PIX_FMT_YUV420P
        && frame->width == outputFrame_->width && frame->height == outputFrame_->height && frame->linesize[0] > 0) {
        convertRGBAToYUV420(frame->data[0], frame->linesize[0], frame->width, frame->height, outputFrame_);
        return;
    }
    if (!sws_isSupportedInput(source))
        return;
    // Returns the same context while the parameters match; otherwise it frees the old one and
    // makes another. The result must therefore replace swscontext_, even when it is null.
    swscontext_ = sws_getCachedContext(swscontext_, frame->width, frame->height, source, outputFrame_->width,
                                       outputFrame_->height, AVPixelFormat(outputFrame_->format), SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
    if (!swscontext_)
        return;
    sws_scale(swscontext_, frame->data, frame->linesize, 0, frame->height, outputFrame_->data,
              outputFrame_->linesize);
}

void LMFFImageColorspaceConverter::convertBytes(const uint8_t *bytes, int pixelFormat)
{
    const int w = outputFormat_.width, h = outputFormat_.height;
    if (!bytes || w <= 0 || h <= 0 || pixelFormat < 0 || pixelFormat >= AV_PIX_FMT_NB)
        return;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return;
    // Alignment 1 means rows without padding: 640 RGBA pixels take exactly 2560 bytes. The frame
    // only borrows the bytes, so freeing it leaves them alone.
    if (av_image_fill_arrays(frame->data, frame->linesize, bytes, AVPixelFormat(pixelFormat), w, h, 1) >= 0) {
        frame->width = w;
        frame->height = h;
        frame->format = pixelFormat;
        convertFrame(frame);
    }
    av_frame_free(&frame);
}

void LMFFImageColorspaceConverter::convertContext(const kv::BitmapContext *context)
{
    // convertBytes() gets no size and assumes that of outputFormat_, so a context of other
    // dimensions must be refused here.
    if (!context || context->bitsPerPixel() != 32 || context->width() != outputFormat_.width
        || context->height() != outputFormat_.height)
        return;
    convertBytes(context->data(), AV_PIX_FMT_RGBA);
}

AVFrame *LMFFImageColorspaceConverter::createConvertibleFrame() const
{
    const int w = outputFormat_.width, h = outputFormat_.height;
    if (w <= 0 || h <= 0 || outputFormat_.pix_fmt != AV_PIX_FMT_YUV420P)
        return nullptr;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->height = h;
    frame->format = AV_PIX_FMT_YUV420P;
    // av_frame_free also nulls the pointer, so a failed allocation returns null. Otherwise the
    // caller owns the frame.
    if (!allocateConvertibleBuffer(frame, w))
        av_frame_free(&frame);
    return frame;
}

bool LMFFImageColorspaceConverter::convertContextToFrame(const kv::BitmapContext &context, AVFrame *frame)
{
    if (!prepareFrameForContext(context, frame))
        return false;
    convertRGBAToYUV420(context.data(), int(context.bytesPerRow()), frame->width, frame->height, frame);
    return true;
}

// Converts a slice on the calling thread, so a caller can spread the slices itself. Nothing is
// checked here: prepareFrameForContext() must have succeeded first, and before slices run in
// parallel, since it may replace the buffer. The range is clamped: at height 1080 there are 540
// pairs, so first 536 with count 10 converts 536 to 539.
void LMFFImageColorspaceConverter::convertContextRowPairs(const kv::BitmapContext &context, AVFrame *frame, int first,
                                                          int count)
{
    const int pairs = (frame->height + 1) / 2;
    lmff_detail::yuv_rows::convertRowPairs(context.data(), int(context.bytesPerRow()), frame->width, frame->height,
                                           frame, std::clamp(first, 0, pairs), std::clamp(first + count, 0, pairs),
                                           true);
}

bool LMFFImageColorspaceConverter::prepareFrameForContext(const kv::BitmapContext &context, AVFrame *frame)
{
    if (!frame || !frame->buf[0] || frame->format != AV_PIX_FMT_YUV420P || context.bitsPerPixel() != 32
        || context.width() != frame->width || context.height() != frame->height)
        return false;
    if (!av_frame_is_writable(frame)) {
        // The encoder still holds the last picture: it keeps that buffer, this frame gets another.
        const int w = frame->width, h = frame->height;
        // Unref drops only this frame's reference but also resets its fields, timestamps included,
        // which is why size and format are saved and set again. If the new allocation fails, the
        // frame has no buffer and later calls refuse it.
        av_frame_unref(frame);
        frame->height = h;
        frame->format = AV_PIX_FMT_YUV420P;
        if (!allocateConvertibleBuffer(frame, w))
            return false;
    }
    return true;
}

std::shared_ptr<kv::BitmapContext> LMFFImageColorspaceConverter::createCGContext() const
{
    if (outputFormat_.width <= 0 || outputFormat_.height <= 0)
        return nullptr;
    return kv::BitmapContext::create(outputFormat_.width, outputFormat_.height, kv::BitmapContext::Format::RGBX);
}

void LMFFImageColorspaceConverter::createContext()
{
    // The context keeps the size it was created with. Should outputFormat_ differ in size by then,
    // convertContext() ignores the picture.
    if (!cgcontext_)
        cgcontext_ = createCGContext();
}

void LMFFImageColorspaceConverter::convertBitmapImage(const QImage &image)
{
    createContext();
    // A null image stops here and leaves the output untouched, whereas convertImage() still
    // converts whatever the context holds.
    if (!cgcontext_ || image.isNull())
        return;
    cgcontext_->drawImage(image, QRectF(0, 0, cgcontext_->width(), cgcontext_->height()), kv::CompositeOp::Copy);
    convertContext(cgcontext_.get());
}

void LMFFImageColorspaceConverter::convertImage(const QImage &image)
{
    // Both typed overloads go through QVariant, so the drawing and converting steps exist once.
    convertImage(QVariant::fromValue(image));
}

void LMFFImageColorspaceConverter::convertImage(const kv::Picture &picture)
{
    convertImage(QVariant::fromValue(picture));
}

void LMFFImageColorspaceConverter::convertImage(const QVariant &image)
{
    createContext();
    if (!cgcontext_)
        return;
    drawImage(image, *cgcontext_);
    convertContext(cgcontext_.get());
}

void LMFFImageColorspaceConverter::drawImage(const QImage &image, kv::BitmapContext &context)
{
    if (image.isNull())
        return;
    context.saveGState();
    context.drawImage(image, QRectF(0, 0, context.width(), context.height()), kv::CompositeOp::Copy);
    context.restoreGState();
}

void LMFFImageColorspaceConverter::drawImage(const kv::Picture &picture, kv::BitmapContext &context)
{
    if (picture.isNull())
        return;
    // The whole extent stretched over the context. Copy, not source-over: the converter's
    // context is reused between frames and a translucent picture must not show the last one.
    context.drawPicture(picture, QRectF(0, 0, context.width(), context.height()), QRectF(), kv::CompositeOp::Copy);
}

void LMFFImageColorspaceConverter::drawImage(const QVariant &image, kv::BitmapContext &context)
{
    // The stored type must match exactly, as no conversion is tried; a variant holding anything
    // else draws nothing.
    if (image.userType() == QMetaType::QImage)
        drawImage(image.value<QImage>(), context);
    else if (image.userType() == qMetaTypeId<kv::Picture>())
        drawImage(image.value<kv::Picture>(), context);
}
