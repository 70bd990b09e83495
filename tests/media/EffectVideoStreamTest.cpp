// The picture pipeline on synthetic frames: placement by zoom type, mirroring and rotation,
// display aspect, neutral settings, pictures that keep their pixels, provider buffers and
// converter rebuilds.
#include "media/LMFFEffectVideoStream.h"

#include "media/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace movietest;

namespace {

// 640 x 480: the top 60 rows red, the bottom 60 rows blue, green between.
FramePtr bandedFrame()
{
    return rgbaFrame(640, 480, [](int, int row) { return row < 60 ? kRed : row >= 420 ? kBlue : kGreen; });
}

std::unique_ptr<LMFFEffectVideoStream> pipeline(int outputWidth, int outputHeight)
{
    auto stream = std::make_unique<LMFFEffectVideoStream>();
    stream->setOutputFormat(LMFFVideoFormat{AV_PIX_FMT_RGBA, outputWidth, outputHeight});
    return stream;
}

// The columns of row y that are not black.
std::pair<int, int> litColumns(const Pixels &p, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < p.width; ++x) {
        if (!near(p.at(x, y), kBlack, 8)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

} // namespace

struct ZoomCase {
    int zoomType;
    int firstLit;     // first lit column of the middle row, -1 for none
    int lastLit;
    Rgba top;         // colour near the middle of the top row
    Rgba bottom;      // colour near the middle of the bottom row
};

class ZoomTypeTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomTypeTest, Places640x480Into1280x720)
{
    const ZoomCase c = GetParam();
    auto stream = pipeline(1280, 720);
    stream->setZoomType(c.zoomType);
    FramePtr frame = bandedFrame();
    stream->writeFrame(frame.get());
    const kv::Picture effect = stream->currentEffectImage();
    ASSERT_FALSE(effect.isNull());
    EXPECT_EQ(effect.extent(), QRectF(0, 0, 1280, 720));
    const Pixels p = render(effect, 1280, 720);
    ASSERT_TRUE(p.ok());

    const auto [first, last] = litColumns(p, 360);
    EXPECT_NEAR(first, c.firstLit, 1);
    EXPECT_NEAR(last, c.lastLit, 1);
    // A few rows in from the edges, where the sampling reads only picture pixels.
    EXPECT_TRUE(near(p.at(640, 716), c.top, 3)) << str(p.at(640, 716));
    EXPECT_TRUE(near(p.at(640, 3), c.bottom, 3)) << str(p.at(640, 3));
    // Whatever is not picture is opaque black.
    EXPECT_EQ(p.at(0, 0)[3], 255);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZoomTypeTest,
    ::testing::Values(
        // Stretched to fill.
        ZoomCase{1, 0, 1279, kRed, kBlue},
        // Fitted whole: 960 x 720 centred, bands of 160 pixels left and right.
        ZoomCase{2, 160, 1119, kRed, kBlue}, ZoomCase{5, 160, 1119, kRed, kBlue},
        // The largest 16:9 rectangle of a 16:9 frame is the frame; 4:3 is the fitted rectangle.
        ZoomCase{3, 0, 1279, kRed, kBlue}, ZoomCase{4, 160, 1119, kRed, kBlue},
        // Width filled: 1280 x 960, the top and bottom 120 pixels (the red and blue bands) cut.
        ZoomCase{6, 0, 1279, kGreen, kGreen},
        // Any other type leaves only the black background.
        ZoomCase{0, -1, -1, kBlack, kBlack}, ZoomCase{7, -1, -1, kBlack, kBlack}));

TEST(EffectVideoStreamTest, MirrorsFirstThenRotates)
{
    // Quadrants: top left red, top right green, bottom left blue, bottom right white.
    FramePtr frame = rgbaFrame(64, 64, [](int x, int row) {
        if (row < 32)
            return x < 32 ? kRed : kGreen;
        return x < 32 ? kBlue : kWhite;
    });
    struct Case {
        bool hflip, vflip;
        float rotate;
        Rgba topLeft, topRight, bottomLeft, bottomRight;
    };
    const Case cases[] = {
        {false, false, 0, kRed, kGreen, kBlue, kWhite},
        {true, false, 0, kGreen, kRed, kWhite, kBlue},
        {false, true, 0, kBlue, kWhite, kRed, kGreen},
        // Counter-clockwise: the top right comes to the top left.
        {false, false, 90, kGreen, kWhite, kRed, kBlue},
        // Mirrored, then rotated (rotating first would put red at the bottom right).
        {true, false, 90, kRed, kBlue, kGreen, kWhite},
    };
    for (const Case &c : cases) {
        auto stream = pipeline(64, 64);
        stream->setZoomType(1);
        stream->setHflip(c.hflip);
        stream->setVflip(c.vflip);
        stream->setRotate(c.rotate);
        stream->writeFrame(frame.get());
        const Pixels p = render(stream->currentEffectImage(), 64, 64);
        ASSERT_TRUE(p.ok());
        SCOPED_TRACE(::testing::Message() << "hflip " << c.hflip << " vflip " << c.vflip << " rotate " << c.rotate);
        EXPECT_TRUE(near(p.at(10, 53), c.topLeft)) << str(p.at(10, 53));
        EXPECT_TRUE(near(p.at(53, 53), c.topRight)) << str(p.at(53, 53));
        EXPECT_TRUE(near(p.at(10, 10), c.bottomLeft)) << str(p.at(10, 10));
        EXPECT_TRUE(near(p.at(53, 10), c.bottomRight)) << str(p.at(53, 10));
    }
}

TEST(EffectVideoStreamTest, DisplayAspect)
{
    EXPECT_EQ(LMFFEffectVideoStream::displaySize(QSizeF(720, 576), 2), QSizeF(1024, 576));
    EXPECT_EQ(LMFFEffectVideoStream::displaySize(QSizeF(720, 480), 1), QSizeF(640, 480));
    EXPECT_EQ(LMFFEffectVideoStream::displaySize(QSizeF(720, 480), 0), QSizeF(720, 480));
    EXPECT_EQ(LMFFEffectVideoStream::displaySize(QSizeF(720, 480), 5), QSizeF(720, 480));
    // Made integral outwards.
    EXPECT_EQ(LMFFEffectVideoStream::displaySize(QSizeF(100, 100), 2), QSizeF(178, 100));

    // A 720 x 480 picture shown as 4:3 fills a 640 x 480 frame; shown as it is, it leaves bands.
    FramePtr frame = solidFrame(720, 480, kWhite);
    for (const qint64 aspect : {qint64(0), qint64(1)}) {
        auto stream = pipeline(640, 480);
        stream->setAspectType(aspect);
        stream->writeFrame(frame.get());
        EXPECT_EQ(stream->displayVideoSize(), aspect == 1 ? QSizeF(640, 480) : QSizeF(720, 480));
        const Pixels p = render(stream->currentEffectImage(), 640, 480);
        ASSERT_TRUE(p.ok());
        EXPECT_TRUE(near(p.at(320, 5), aspect == 1 ? kWhite : kBlack)) << "aspect " << aspect << " " << str(p.at(320, 5));
        EXPECT_TRUE(near(p.at(320, 240), kWhite));
    }
}

TEST(EffectVideoStreamTest, NeutralSettingsLeaveThePictureUnchanged)
{
    uint32_t seed = 7;
    FramePtr frame = rgbaFrame(160, 90, [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return Rgba{int(seed >> 24), int((seed >> 16) & 255), int((seed >> 8) & 255), 255};
    });
    auto stream = pipeline(160, 90);
    stream->writeFrame(frame.get());
    const Pixels p = render(stream->currentEffectImage(), 160, 90);
    ASSERT_TRUE(p.ok());
    int worst = 0;
    for (int row = 0; row < 90; ++row) {
        for (int x = 0; x < 160; ++x) {
            const Rgba got = p.at(x, 89 - row);
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::abs(got[size_t(k)] - frame->data[0][row * frame->linesize[0] + x * 4 + k]));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(EffectVideoStreamTest, ColourControlParameters)
{
    LMFFEffectVideoStream stream;
    auto filters = stream.colorFilter();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0]->name(), "CIColorControls");
    EXPECT_FLOAT_EQ(filters[0]->number("inputSaturation"), 1.0);
    EXPECT_FLOAT_EQ(filters[0]->number("inputBrightness"), 0.0);
    EXPECT_FLOAT_EQ(filters[0]->number("inputContrast"), 1.0);
    EXPECT_EQ(filters[1]->name(), "CIHueAdjust");
    EXPECT_FLOAT_EQ(filters[1]->number("inputAngle"), 0.0);

    stream.setBrightness(1.0f);
    stream.setContrast(0.0f);
    stream.setHue(1.0f);
    filters = stream.colorFilter();
    EXPECT_FLOAT_EQ(filters[0]->number("inputBrightness"), 1.0);
    EXPECT_FLOAT_EQ(filters[0]->number("inputContrast"), 0.0);
    EXPECT_NEAR(filters[1]->number("inputAngle"), 3.14, 1e-6);

    // A named effect follows the colour controls; an unknown name adds nothing.
    stream.setEffectName("Classical");
    EXPECT_EQ(stream.effectFilter().size(), 3);
    stream.setEffectName("Sepia");
    EXPECT_EQ(stream.effectFilter().size(), 2);
}

TEST(EffectVideoStreamTest, PicturesKeepTheirPixels)
{
    auto stream = pipeline(32, 32);
    FramePtr red = solidFrame(32, 32, kRed);
    FramePtr blue = solidFrame(32, 32, kBlue);

    stream->writeFrame(red.get());
    const kv::Picture source = stream->currentCIImage();
    const kv::Picture effect = stream->currentEffectImage();
    const QImage image = stream->currentImage();
    ASSERT_FALSE(image.isNull());

    stream->writeFrame(blue.get());
    EXPECT_TRUE(near(render(source, 32, 32).at(5, 5), kRed));
    EXPECT_TRUE(near(render(effect, 32, 32).at(5, 5), kRed));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_TRUE(near(render(stream->currentCIImage(), 32, 32).at(5, 5), kBlue));

    // The same with a provider that hands out one buffer every time.
    LMMutableData buffer = std::make_shared<QByteArray>();
    auto provider = [&buffer](qsizetype size) {
        buffer->resize(size);
        return buffer;
    };
    stream->writeFrameDataProvider(red.get(), provider);
    ASSERT_EQ(stream->dataBuffer(), buffer);
    const kv::Picture fromBuffer = stream->currentCIImage();
    const QImage imageFromBuffer = stream->currentImage();
    stream->writeFrameDataProvider(blue.get(), provider);
    EXPECT_TRUE(near(render(fromBuffer, 32, 32).at(5, 5), kRed));
    EXPECT_EQ(imageFromBuffer.pixelColor(5, 5), QColor(255, 0, 0));
    // The provider's buffer holds the newest picture.
    EXPECT_EQ(uint8_t(buffer->at(2)), 255);
    EXPECT_EQ(uint8_t(buffer->at(0)), 0);
}

TEST(EffectVideoStreamTest, ProviderBuffers)
{
    auto stream = pipeline(20, 10);
    FramePtr frame = solidFrame(20, 10, kGreen);
    qsizetype asked = 0;

    // A short buffer is not used and is left untouched.
    LMMutableData shortBuffer;
    stream->writeFrameDataProvider(frame.get(), [&](qsizetype size) {
        asked = size;
        shortBuffer = std::make_shared<QByteArray>(size - 1, '\0');
        return shortBuffer;
    });
    EXPECT_GE(asked, 20 * 4 * 10);
    EXPECT_FALSE(stream->dataBuffer());
    EXPECT_EQ(shortBuffer->count('\0'), shortBuffer->size());

    // A longer one receives the picture.
    LMMutableData longBuffer = std::make_shared<QByteArray>(asked + 16, '\0');
    stream->writeFrameDataProvider(frame.get(), [&](qsizetype) { return longBuffer; });
    EXPECT_EQ(stream->dataBuffer(), longBuffer);
    EXPECT_EQ(uint8_t(longBuffer->at(1)), 255);
    EXPECT_TRUE(near(render(stream->currentCIImage(), 20, 10).at(3, 3), kGreen));

    // The data format handed to providers is the converted picture's.
    const LMFFVideoFormat format = stream->outputDataFormat();
    EXPECT_EQ(format.pix_fmt, AV_PIX_FMT_RGBA);
    EXPECT_EQ(format.width, 20);
    EXPECT_EQ(format.height, 10);

    // Without a provider the buffer is forgotten and the frame's own pixels are used.
    stream->writeFrame(frame.get());
    EXPECT_FALSE(stream->dataBuffer());
    EXPECT_FALSE(stream->currentCIImage().isNull());

    // No frame: no pictures and no provider call.
    asked = 0;
    stream->writeFrameDataProvider(nullptr, [&](qsizetype size) {
        asked = size;
        return longBuffer;
    });
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(stream->currentCIImage().isNull());
    EXPECT_TRUE(stream->currentEffectImage().isNull());
    EXPECT_TRUE(stream->currentImage().isNull());
}

TEST(EffectVideoStreamTest, ConverterFollowsFrameSizeAndFormat)
{
    auto stream = pipeline(64, 48);
    FramePtr first = solidFrame(64, 48, kRed);
    stream->writeFrame(first.get());
    EXPECT_EQ(stream->currentCIImage().extent(), QRectF(0, 0, 64, 48));

    // Another size and pixel format: mid grey in YUV.
    FramePtr second = yuvFrame(32, 16, 126, 128, 128);
    stream->writeFrame(second.get());
    const kv::Picture picture = stream->currentCIImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.extent(), QRectF(0, 0, 32, 16));
    const Rgba grey = render(picture, 32, 16).at(4, 4);
    EXPECT_NEAR(grey[0], 128, 6);
    EXPECT_NEAR(grey[1], 128, 6);
    EXPECT_NEAR(grey[2], 128, 6);

    // And back.
    stream->writeFrame(first.get());
    EXPECT_EQ(stream->currentCIImage().extent(), QRectF(0, 0, 64, 48));
    EXPECT_TRUE(near(render(stream->currentCIImage(), 64, 48).at(1, 1), kRed));
}

TEST(EffectVideoStreamTest, CropWatermarkAndFitRules)
{
    // The left half of a red | blue picture, cropped, fills the frame.
    FramePtr frame = rgbaFrame(64, 32, [](int x, int) { return x < 32 ? kRed : kBlue; });
    auto stream = pipeline(32, 32);
    stream->setZoomType(1);
    stream->setCropRect(QRectF(0, 0, 32, 32));
    const QByteArray white(4 * 4 * 4, char(255));
    stream->setWatermark(kv::Picture::fromPixels(white, 4, 4, 16, kv::PixelLayout::RGBA, kv::AlphaMode::Straight));
    stream->writeFrame(frame.get());
    const Pixels p = render(stream->currentEffectImage(), 32, 32);
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(near(p.at(31, 16), kRed)) << str(p.at(31, 16));
    // The watermark lies at its own place in output coordinates.
    EXPECT_TRUE(near(p.at(1, 1), kWhite)) << str(p.at(1, 1));
    EXPECT_TRUE(near(p.at(6, 6), kRed));

    // The scale factor is taken in single precision, as stored settings were made with it.
    const auto expectRect = [](const QRectF &got, const QRectF &want) {
        EXPECT_NEAR(got.x(), want.x(), 1e-3);
        EXPECT_NEAR(got.y(), want.y(), 1e-3);
        EXPECT_NEAR(got.width(), want.width(), 1e-3);
        EXPECT_NEAR(got.height(), want.height(), 1e-3);
    };
    expectRect(LMFFEffectVideoStream::scaleRectIn(QRectF(0, 0, 640, 480), QRectF(0, 0, 1280, 720)),
               QRectF(160, 0, 960, 720));
    expectRect(LMFFEffectVideoStream::scaleRectPanscan(QRectF(0, 0, 640, 480), QRectF(0, 0, 1280, 720)),
               QRectF(0, -120, 1280, 960));
    EXPECT_EQ(LMFFEffectVideoStream::scaleRectXScaleYScale(QRectF(1, 2, 3, 4), 2, 3), QRectF(2, 6, 6, 12));
}
