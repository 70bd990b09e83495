#include "media/LMFFImageColorspaceConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

LMFFImageColorspaceConverter::LMFFImageColorspaceConverter() : outputFrame_(av_frame_alloc())
{
    outputFormat_.pix_fmt = AV_PIX_FMT_RGBA;
    outputFormat_.width = 0;
    outputFormat_.height = 0;
}

LMFFImageColorspaceConverter::~LMFFImageColorspaceConverter()
{
    if (outputFrame_) {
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
    return QImage(outputFrame_->data[0], outputFrame_->width, outputFrame_->height,
                  outputFrame_->linesize[0], QImage::Format_RGBA8888);
}

void LMFFImageColorspaceConverter::convertFrame(const AVFrame *frame)
{
    if (!outputFrame_ || !frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0)
        return;
    if (isOutputEmpty()) {
        const int w = outputFormat_.width, h = outputFormat_.height;
        if (w <= 0 || h <= 0)
            return;
        if (av_image_alloc(outputFrame_->data, outputFrame_->linesize, w, h,
                           AVPixelFormat(outputFormat_.pix_fmt), 16) < 0) {
            outputFrame_->data[0] = nullptr;
            return;
        }
        outputFrame_->width = w;
        outputFrame_->height = h;
        outputFrame_->format = outputFormat_.pix_fmt;
    }
    const AVPixelFormat source = AVPixelFormat(frame->format);
    if (!sws_isSupportedInput(source))
        return;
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
    if (!context || context->bitsPerPixel() != 32 || context->width() != outputFormat_.width
        || context->height() != outputFormat_.height)
        return;
    convertBytes(context->data(), AV_PIX_FMT_RGBA);
}

std::shared_ptr<kv::BitmapContext> LMFFImageColorspaceConverter::createCGContext() const
{
    if (outputFormat_.width <= 0 || outputFormat_.height <= 0)
        return nullptr;
    return kv::BitmapContext::create(outputFormat_.width, outputFormat_.height, kv::BitmapContext::Format::RGBX);
}

void LMFFImageColorspaceConverter::createContext()
{
    if (!cgcontext_)
        cgcontext_ = createCGContext();
}

void LMFFImageColorspaceConverter::convertBitmapImage(const QImage &image)
{
    createContext();
    if (!cgcontext_ || image.isNull())
        return;
    cgcontext_->drawImage(image, QRectF(0, 0, cgcontext_->width(), cgcontext_->height()), kv::CompositeOp::Copy);
    convertContext(cgcontext_.get());
}

void LMFFImageColorspaceConverter::convertImage(const QImage &image)
{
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
    if (image.userType() == QMetaType::QImage)
        drawImage(image.value<QImage>(), context);
    else if (image.userType() == qMetaTypeId<kv::Picture>())
        drawImage(image.value<kv::Picture>(), context);
}
