#include "media/LMFFImageColorspaceConverter.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/picture/PictureThreads.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// BT.601 studio-range coefficients (the scaler's default for RGB to YUV) in 1/65536 units.
constexpr int kYR = 16829, kYG = 33039, kYB = 6416;
constexpr int kUR = -9714, kUG = -19071, kUB = 28784;
constexpr int kVR = 28784, kVG = -24103, kVB = -4681;

// Luma of the pixel at p, and the chroma of a 2x2 block from the sums of its four pixels.
inline uint8_t lumaOf(const uint8_t *p)
{
    return uint8_t((kYR * p[0] + kYG * p[1] + kYB * p[2] + (16 << 16) + (1 << 15)) >> 16);
}
inline uint8_t chromaOf(int r, int g, int b, int wr, int wg, int wb)
{
    return uint8_t((wr * r + wg * g + wb * b + (128 << 18) + (1 << 17)) >> 18);
}

#ifdef __SSE2__
// The same arithmetic on 16 pixels at a time, exactly: 16-bit products summed in 32 bits.

// Luma of the four pixels in p (RGBA bytes), as 32-bit numbers.
inline __m128i luma4(__m128i p)
{
    // The green weight does not fit a signed 16-bit number: it is taken 65536 short, and G << 16
    // added back.
    const __m128i weights = _mm_setr_epi16(kYR, int16_t(kYG - 65536), kYB, 0, kYR, int16_t(kYG - 65536), kYB, 0);
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(p, zero), weights);
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(p, zero), weights);
    lo = _mm_add_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_add_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128i sum = _mm_unpacklo_epi64(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0)),
                                     _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0)));
    sum = _mm_add_epi32(sum, _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xff00)), 8));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32((16 << 16) + (1 << 15))), 16);
}

// Luma of `count` pixels (a multiple of 16) of one row.
void lumaRow16(const uint8_t *rgba, int count, uint8_t *out)
{
    for (int x = 0; x < count; x += 16) {
        const auto *p = reinterpret_cast<const __m128i *>(rgba + 4 * x);
        const __m128i a = luma4(_mm_loadu_si128(p)), b = luma4(_mm_loadu_si128(p + 1));
        const __m128i c = luma4(_mm_loadu_si128(p + 2)), d = luma4(_mm_loadu_si128(p + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
}

// One chroma plane's eight values from the colour sums of eight blocks (two per vector, as
// 16-bit R, G, B, A of each block).
inline __m128i chroma8(const __m128i blocks[4], __m128i weights)
{
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i t = _mm_madd_epi16(blocks[k], weights);
        v[k] = _mm_shuffle_epi32(_mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1))), _MM_SHUFFLE(3, 1, 2, 0));
    }
    const __m128i bias = _mm_set1_epi32((128 << 18) + (1 << 17));
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(v[0], v[1]), bias), 18);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(v[2], v[3]), bias), 18);
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
}

// Chroma of `count` blocks (a multiple of 8) of a pair of rows.
void chromaRow8(const uint8_t *upper, const uint8_t *lower, int count, uint8_t *u, uint8_t *v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wu = _mm_setr_epi16(kUR, kUG, kUB, 0, kUR, kUG, kUB, 0);
    const __m128i wv = _mm_setr_epi16(kVR, kVG, kVB, 0, kVR, kVG, kVB, 0);
    // The colour sums of the two blocks in 16 bytes of each row.
    const auto sums = [&](const uint8_t *a, const uint8_t *b) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
        __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
        lo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
        hi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
        return _mm_unpacklo_epi64(lo, hi);
    };
    for (int i = 0; i < count; i += 8) {
        const __m128i blocks[4] = {sums(upper + 8 * i, lower + 8 * i), sums(upper + 8 * i + 16, lower + 8 * i + 16),
                                   sums(upper + 8 * i + 32, lower + 8 * i + 32),
                                   sums(upper + 8 * i + 48, lower + 8 * i + 48)};
        _mm_storel_epi64(reinterpret_cast<__m128i *>(u + i), chroma8(blocks, wu));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(v + i), chroma8(blocks, wv));
    }
}
#endif

// Converts one pair of rows of RGBA bytes (alpha ignored) into two luma rows and one row of
// each chroma plane; the chroma of each 2x2 block is that of its average colour. `lower` is
// the second row (the first again at an odd picture's last row).
void convertRowPair(const uint8_t *upper, const uint8_t *lower, int width, uint8_t *y0, uint8_t *y1, uint8_t *u,
                    uint8_t *v)
{
    int lumaDone = 0, chromaDone = 0;
#ifdef __SSE2__
    lumaDone = width & ~15;
    lumaRow16(upper, lumaDone, y0);
    if (y1)
        lumaRow16(lower, lumaDone, y1);
    chromaDone = (width / 2) & ~7;
    chromaRow8(upper, lower, chromaDone, u, v);
#endif
    for (int x = lumaDone; x < width; ++x)
        y0[x] = lumaOf(upper + 4 * x);
    if (y1) {
        for (int x = lumaDone; x < width; ++x)
            y1[x] = lumaOf(lower + 4 * x);
    }
    const auto chroma = [&](int i, int a, int b) {
        const int r = upper[a] + upper[b] + lower[a] + lower[b];
        const int g = upper[a + 1] + upper[b + 1] + lower[a + 1] + lower[b + 1];
        const int bl = upper[a + 2] + upper[b + 2] + lower[a + 2] + lower[b + 2];
        u[i] = chromaOf(r, g, bl, kUR, kUG, kUB);
        v[i] = chromaOf(r, g, bl, kVR, kVG, kVB);
    };
    const int pairs = width / 2;
    for (int i = chromaDone; i < pairs; ++i)
        chroma(i, 8 * i, 8 * i + 4);
    if (width % 2)
        chroma(pairs, 8 * pairs, 8 * pairs); // an odd last column stands alone
}

// Same-size RGBA to YUV 4:2:0, row pairs spread over the picture threads. This runs on the
// encoder's thread for every exported frame, where the general scaler would cost several
// milliseconds.
// Row pairs [begin, end) of same-size RGBA converted to YUV 4:2:0 on the calling thread.
void convertRowPairs(const uint8_t *bytes, int bytesPerRow, int width, int height, AVFrame *out, int begin, int end)
{
    for (int j = begin; j < end; ++j) {
        const int top = 2 * j;
        const bool hasLower = top + 1 < height;
        const uint8_t *upper = bytes + qsizetype(top) * bytesPerRow;
        const uint8_t *lower = hasLower ? upper + bytesPerRow : upper;
        convertRowPair(upper, lower, width, out->data[0] + qsizetype(top) * out->linesize[0],
                       hasLower ? out->data[0] + qsizetype(top + 1) * out->linesize[0] : nullptr,
                       out->data[1] + qsizetype(j) * out->linesize[1], out->data[2] + qsizetype(j) * out->linesize[2]);
    }
}

void convertRGBAToYUV420(const uint8_t *bytes, int bytesPerRow, int width, int height, AVFrame *out)
{
    kv::parallelFor((height + 1) / 2, 8, [&](int begin, int end) {
        convertRowPairs(bytes, bytesPerRow, width, height, out, begin, end);
    });
}

// Gives a YUV 4:2:0 frame (height and format set) `width` pixels a buffer whose rows are as long
// as the MPEG encoders' own pictures (the picture and a 16-pixel border on each side, rounded
// up to 64 bytes): those encoders then take it in place instead of copying it. Others read
// the rows as they are.
bool allocateConvertibleBuffer(AVFrame *frame, int width)
{
    frame->width = FFALIGN(width + 32, 64);
    const bool ok = av_frame_get_buffer(frame, 0) >= 0;
    frame->width = width;
    return ok;
}

} // namespace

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
    if ((source == AV_PIX_FMT_RGBA || source == AV_PIX_FMT_RGB0) && outputFrame_->format == AV_PIX_FMT_YUV420P
        && frame->width == outputFrame_->width && frame->height == outputFrame_->height && frame->linesize[0] > 0) {
        convertRGBAToYUV420(frame->data[0], frame->linesize[0], frame->width, frame->height, outputFrame_);
        return;
    }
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

void LMFFImageColorspaceConverter::convertContextRowPairs(const kv::BitmapContext &context, AVFrame *frame, int first,
                                                          int count)
{
    const int pairs = (frame->height + 1) / 2;
    convertRowPairs(context.data(), int(context.bytesPerRow()), frame->width, frame->height, frame,
                    std::clamp(first, 0, pairs), std::clamp(first + count, 0, pairs));
}

bool LMFFImageColorspaceConverter::prepareFrameForContext(const kv::BitmapContext &context, AVFrame *frame)
{
    if (!frame || !frame->buf[0] || frame->format != AV_PIX_FMT_YUV420P || context.bitsPerPixel() != 32
        || context.width() != frame->width || context.height() != frame->height)
        return false;
    if (!av_frame_is_writable(frame)) {
        // The encoder still holds the last picture: it keeps that buffer, this frame gets another.
        const int w = frame->width, h = frame->height;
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
