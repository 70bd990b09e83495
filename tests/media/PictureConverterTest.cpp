// The picture converter: frames, bytes, contexts and images into one output picture.
#include "media/LMFFImageColorspaceConverter.h"
#include "media/YUVRows.h"

#include "platform/picture/BitmapContext.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// An RGBA frame whose left half is red and right half blue.
struct SplitFrame {
    AVFrame *frame = av_frame_alloc();
    SplitFrame(int w, int h)
    {
        frame->width = w;
        frame->height = h;
        frame->format = AV_PIX_FMT_RGBA;
        av_frame_get_buffer(frame, 32);
        for (int y = 0; y < h; ++y) {
            uint8_t *row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < w; ++x) {
                const bool left = x < w / 2;
                row[4 * x + 0] = left ? 255 : 0;
                row[4 * x + 1] = 0;
                row[4 * x + 2] = left ? 0 : 255;
                row[4 * x + 3] = 255;
            }
        }
    }
    ~SplitFrame() { av_frame_free(&frame); }
};

LMFFVideoFormat format(int fmt, int w, int h)
{
    LMFFVideoFormat f;
    f.pix_fmt = fmt;
    f.width = w;
    f.height = h;
    return f;
}

const uint8_t *outputPixel(const LMFFImageColorspaceConverter &c, int x, int row)
{
    const AVFrame *f = c.outputFrame();
    return f->data[0] + row * f->linesize[0] + 4 * x;
}

} // namespace

TEST(PictureConverter, InitialStateAndZeroSizeNeverAllocates)
{
    LMFFImageColorspaceConverter c;
    EXPECT_EQ(c.outputFormat().pix_fmt, AV_PIX_FMT_RGBA);
    EXPECT_EQ(c.outputFormat().width, 0);
    EXPECT_TRUE(c.isOutputEmpty());
    EXPECT_TRUE(c.outputImage().isNull());
    SplitFrame source(64, 32);
    c.convertFrame(source.frame);
    std::vector<uint8_t> bytes(64 * 32 * 4, 7);
    c.convertBytes(bytes.data(), AV_PIX_FMT_RGBA);
    c.convertImage(kv::Picture::withColor(kv::Color::white()));
    c.convertImage(QVariant(42));
    EXPECT_EQ(c.createCGContext(), nullptr);
    EXPECT_TRUE(c.isOutputEmpty());
}

TEST(PictureConverter, FrameIsScaledToTheOutputSizeProportionsNotKept)
{
    LMFFImageColorspaceConverter c;
    c.setOutputFormat(format(AV_PIX_FMT_RGBA, 720, 480));
    SplitFrame source(1920, 1080);
    c.convertFrame(source.frame);
    ASSERT_FALSE(c.isOutputEmpty());
    EXPECT_EQ(c.outputFrame()->width, 720);
    EXPECT_EQ(c.outputFrame()->height, 480);
    EXPECT_EQ(c.outputFrame()->linesize[0] % 16, 0);
    EXPECT_EQ(outputPixel(c, 10, 10)[0], 255);
    EXPECT_EQ(outputPixel(c, 350, 479)[0], 255);
    EXPECT_EQ(outputPixel(c, 370, 0)[2], 255);
    EXPECT_EQ(outputPixel(c, 719, 200)[2], 255);
    const QImage wrapped = c.outputImage();
    EXPECT_EQ(wrapped.size(), QSize(720, 480));
    EXPECT_EQ(wrapped.constBits(), c.outputFrame()->data[0]);  // wrapped, not copied

    // A source format the scaler cannot read leaves the output as it was.
    SplitFrame other(16, 16);
    other.frame->format = AV_PIX_FMT_NONE;
    c.convertFrame(other.frame);
    EXPECT_EQ(outputPixel(c, 10, 10)[0], 255);
}

TEST(PictureConverter, ContextsOfTheWrongSizeAreLeftAlone)
{
    LMFFImageColorspaceConverter c;
    c.setOutputFormat(format(AV_PIX_FMT_RGBA, 32, 16));
    auto wrong = kv::BitmapContext::create(31, 16, kv::BitmapContext::Format::RGBX);
    c.convertContext(wrong.get());
    c.convertContext(nullptr);
    EXPECT_TRUE(c.isOutputEmpty());
    auto right = c.createCGContext();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->format(), kv::BitmapContext::Format::RGBX);
    EXPECT_EQ(right->bytesPerRow(), 32 * 4);
    right->setFillColor(kv::Color{0, 1, 0, 1});
    right->fillRect(QRectF(0, 0, 32, 16));
    c.convertContext(right.get());
    ASSERT_FALSE(c.isOutputEmpty());
    EXPECT_EQ(outputPixel(c, 5, 5)[1], 255);
    EXPECT_EQ(outputPixel(c, 5, 5)[3], 255);
}

TEST(PictureConverter, ImagesFillTheContextAndKeepTheirTopOnTop)
{
    // A picture of extent 100 x 100 fills a 640 x 480 context.
    auto ctx = kv::BitmapContext::create(640, 480, kv::BitmapContext::Format::RGBX);
    const kv::Picture square = kv::Picture::withColor(kv::Color{1, 0, 0, 1}).cropped(QRectF(0, 0, 100, 100));
    LMFFImageColorspaceConverter::drawImage(square, *ctx);
    for (qsizetype i = 0; i < ctx->byteCount(); i += 4)
        ASSERT_EQ(ctx->data()[i], 255) << i;

    // Into YUV 4:2:0: the converter draws the image into its own RGBX context first.
    LMFFImageColorspaceConverter c;
    c.setOutputFormat(format(AV_PIX_FMT_YUV420P, 64, 48));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y)
            image.setPixelColor(x, y, Qt::black);  // the top half black
    c.convertImage(image);
    ASSERT_FALSE(c.isOutputEmpty());
    const AVFrame *f = c.outputFrame();
    EXPECT_LT(f->data[0][5 * f->linesize[0] + 10], 40);    // top rows dark
    EXPECT_GT(f->data[0][40 * f->linesize[0] + 10], 200);  // bottom rows light

    // A translucent picture replaces what the previous frame left in the context.
    LMFFImageColorspaceConverter rgba;
    rgba.setOutputFormat(format(AV_PIX_FMT_RGBA, 4, 4));
    rgba.convertImage(kv::Picture::withColor(kv::Color::white()));
    rgba.convertImage(kv::Picture::withColor(kv::Color{0, 0, 0, 0}).cropped(QRectF(0, 0, 4, 4)));
    EXPECT_EQ(outputPixel(rgba, 1, 1)[0], 0);
}

// Same-size RGBA into YUV 4:2:0 takes a quicker path than the general scaler: it must give the
// scaler's colours (BT.601 studio range) on smooth pictures and on hard edges, at even and odd
// sizes, and with rows longer than the picture.
TEST(PictureConverter, RgbaToYuv420MatchesTheScaler)
{
    for (const auto &[w, h] : {std::pair{64, 48}, std::pair{67, 41}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        AVFrame *src = av_frame_alloc();
        src->width = w;
        src->height = h;
        src->format = AV_PIX_FMT_RGBA;
        ASSERT_GE(av_frame_get_buffer(src, 64), 0);
        for (int y = 0; y < h; ++y) {
            uint8_t *row = src->data[0] + y * src->linesize[0];
            for (int x = 0; x < w; ++x) {
                const bool edge = x > w / 2 && y > h / 3; // a saturated block with hard edges
                row[4 * x + 0] = edge ? 250 : uint8_t(x * 255 / w);
                row[4 * x + 1] = edge ? 10 : uint8_t(y * 255 / h);
                row[4 * x + 2] = edge ? 30 : uint8_t((x + y) * 255 / (w + h));
                row[4 * x + 3] = 255;
            }
        }
        LMFFImageColorspaceConverter c;
        c.setOutputFormat(format(AV_PIX_FMT_YUV420P, w, h));
        c.convertFrame(src);
        ASSERT_FALSE(c.isOutputEmpty());

        AVFrame *ref = av_frame_alloc();
        ref->width = w;
        ref->height = h;
        ref->format = AV_PIX_FMT_YUV420P;
        ASSERT_GE(av_frame_get_buffer(ref, 32), 0);
        SwsContext *sws = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                         nullptr, nullptr);
        sws_scale(sws, src->data, src->linesize, 0, h, ref->data, ref->linesize);
        sws_freeContext(sws);

        const AVFrame *out = c.outputFrame();
        int worstLuma = 0, worstChroma = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worstLuma = std::max(worstLuma, std::abs(out->data[0][y * out->linesize[0] + x]
                                                         - ref->data[0][y * ref->linesize[0] + x]));
        // Chroma away from the block's edges (there the two filters weigh neighbours differently)
        // and from an odd picture's last half block (the scaler reads past the picture there).
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                const int px = 2 * x, py = 2 * y;
                if (std::abs(px - w / 2) < 4 || std::abs(py - h / 3) < 4)
                    continue;
                for (int plane = 1; plane <= 2; ++plane)
                    worstChroma = std::max(worstChroma, std::abs(out->data[plane][y * out->linesize[plane] + x]
                                                                 - ref->data[plane][y * ref->linesize[plane] + x]));
            }
        EXPECT_LE(worstLuma, 1);
        EXPECT_LE(worstChroma, 3);
        av_frame_free(&ref);
        av_frame_free(&src);
    }
}

TEST(PictureConverter, ContextConvertedIntoItsOwnFrameLeavesAHeldBufferAlone)
{
    const int w = 66, h = 42;
    auto context = kv::BitmapContext::create(w, h, kv::BitmapContext::Format::RGBX);
    ASSERT_TRUE(context);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar *p = context->data() + y * context->bytesPerRow() + 4 * x;
            p[0] = uchar(x * 255 / w);
            p[1] = uchar(y * 255 / h);
            p[2] = uchar((x * y) % 256);
            p[3] = 255;
        }
    LMFFImageColorspaceConverter c;
    c.setOutputFormat(format(AV_PIX_FMT_RGBA, w, h));
    EXPECT_EQ(c.createConvertibleFrame(), nullptr); // only YUV 4:2:0 is made this way
    c.setOutputFormat(format(AV_PIX_FMT_YUV420P, w, h));
    c.convertContext(context.get());
    AVFrame *frame = c.createConvertibleFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(LMFFImageColorspaceConverter::convertContextToFrame(*context, frame));

    const auto samePlanes = [&](const AVFrame *a, const AVFrame *b) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane ? (h + 1) / 2 : h, cols = plane ? (w + 1) / 2 : w;
            for (int y = 0; y < rows; ++y)
                if (memcmp(a->data[plane] + y * a->linesize[plane], b->data[plane] + y * b->linesize[plane], cols))
                    return false;
        }
        return true;
    };
    EXPECT_TRUE(samePlanes(frame, c.outputFrame()));

    // An encoder still holding the picture keeps it; the next conversion gets a buffer of its own.
    AVFrame *held = av_frame_clone(frame);
    ASSERT_NE(held, nullptr);
    const uint8_t *heldPixels = held->data[0];
    std::memset(context->data(), 0, size_t(context->bytesPerRow()) * h);
    ASSERT_TRUE(LMFFImageColorspaceConverter::convertContextToFrame(*context, frame));
    EXPECT_NE(frame->data[0], heldPixels);
    EXPECT_TRUE(samePlanes(held, c.outputFrame()));
    EXPECT_FALSE(samePlanes(frame, c.outputFrame()));

    // Wrong sizes convert nothing.
    auto other = kv::BitmapContext::create(w + 2, h, kv::BitmapContext::Format::RGBX);
    EXPECT_FALSE(LMFFImageColorspaceConverter::convertContextToFrame(*other, frame));
    av_frame_free(&held);
    av_frame_free(&frame);
}

// The AVX2 row kernels give the same planes as the SSE2 ones (and their one-pixel tails) for
// random pictures of widths around the SIMD steps, odd and even heights and rows longer than
// the picture; neither writes past a plane's own bytes.
TEST(PictureConverter, RgbaToYuv420IsTheSameAtBothWidths)
{
    namespace rows = lmff_detail::yuv_rows;
    if (!rows::wideAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    uint32_t seed = 2024u;
    auto next = [&] { return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); };
    const auto yuvFrame = [](int w, int h) {
        // Rows with room past the picture, filled with a mark that must stay.
        AVFrame *f = av_frame_alloc();
        f->width = w + 32;
        f->height = h;
        f->format = AV_PIX_FMT_YUV420P;
        if (av_frame_get_buffer(f, 0) >= 0)
            for (int plane = 0; plane < 3; ++plane)
                std::memset(f->data[plane], 0xa5, size_t(f->linesize[plane]) * (plane ? (h + 1) / 2 : h));
        f->width = w;
        return f;
    };
    for (const int w : {1, 2, 31, 32, 33, 65, 1280, 1283})
        for (const int h : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            const int bytesPerRow = 4 * w + 12;
            std::vector<uint8_t> rgba(size_t(bytesPerRow) * h);
            for (uint8_t &b : rgba)
                b = next();
            AVFrame *narrow = yuvFrame(w, h), *wide = yuvFrame(w, h);
            ASSERT_TRUE(narrow->buf[0] && wide->buf[0]);
            ASSERT_EQ(narrow->linesize[0], wide->linesize[0]);
            rows::convertRowPairs(rgba.data(), bytesPerRow, w, h, narrow, 0, (h + 1) / 2, false);
            rows::convertRowPairs(rgba.data(), bytesPerRow, w, h, wide, 0, (h + 1) / 2, true);
            for (int plane = 0; plane < 3; ++plane) {
                const int planeRows = plane ? (h + 1) / 2 : h, cols = plane ? (w + 1) / 2 : w;
                for (int y = 0; y < planeRows; ++y) {
                    const uint8_t *a = narrow->data[plane] + y * narrow->linesize[plane];
                    const uint8_t *b = wide->data[plane] + y * wide->linesize[plane];
                    ASSERT_EQ(0, memcmp(a, b, size_t(narrow->linesize[plane]))) << "plane " << plane << " row " << y;
                    ASSERT_EQ(a[cols], 0xa5) << "plane " << plane << " row " << y;  // nothing past the picture
                }
            }
            av_frame_free(&narrow);
            av_frame_free(&wide);
        }
}
