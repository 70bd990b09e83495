// Bitmap contexts and text rasters.
#include "PictureSupport.h"

#include "platform/picture/BitmapContext.h"
#include "platform/picture/RasterBoundary.h"
#include "platform/picture/TextRaster.h"

#include <gtest/gtest.h>

using namespace picture_test;

namespace {

// Premultiplied RGBA bytes of the context pixel at y-up (x, y).
Px pixel(const kv::BitmapContext &c, int x, int y)
{
    const uchar *p = c.data() + qsizetype(kv::rasterRow(y, c.height())) * c.bytesPerRow() + x * 4;
    return Px{p[0], p[1], p[2], p[3]};
}

int inkPixels(const kv::BitmapContext &c, int x0, int x1)
{
    int n = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = x0; x < x1; ++x)
            n += pixel(c, x, y)[3] > 0 ? 1 : 0;
    return n;
}

} // namespace

TEST(BitmapContext, LayoutAndRefusedSizes)
{
    auto c = kv::BitmapContext::create(7, 3, kv::BitmapContext::Format::RGBX);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bytesPerRow(), 28);
    EXPECT_EQ(c->bitsPerPixel(), 32);
    EXPECT_EQ(c->bitsPerComponent(), 8);
    EXPECT_EQ(c->byteCount(), 84);
    EXPECT_EQ(pixel(*c, 6, 2), (Px{0, 0, 0, 255}));
    EXPECT_EQ(kv::BitmapContext::create(0, 5, kv::BitmapContext::Format::RGBA), nullptr);
    EXPECT_EQ(kv::BitmapContext::create(5, -1, kv::BitmapContext::Format::RGBA), nullptr);
    EXPECT_EQ(kv::BitmapContext::create(100000, 100000, kv::BitmapContext::Format::RGBA), nullptr);
}

TEST(BitmapContext, FillsAreYUpAndFollowClipAndState)
{
    auto c = kv::BitmapContext::create(4, 3, kv::BitmapContext::Format::RGBA);
    c->setFillColor(kv::Color{1, 0, 0, 1});
    c->fillRect(QRectF(0, 0, 4, 1));  // the bottom row: the last raster row in memory
    EXPECT_EQ(c->data()[2 * 16], 255);
    EXPECT_EQ(c->data()[0], 0);
    c->saveGState();
    c->clipToRect(QRectF(1, 0, 2, 3));
    c->translateCTM(0, 2);
    c->setFillColor(kv::Color{0, 0, 1, 1});
    c->fillRect(QRectF(0, 0, 4, 1));
    c->restoreGState();
    EXPECT_EQ(pixel(*c, 0, 2), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*c, 1, 2), (Px{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*c, 3, 2), (Px{0, 0, 0, 0}));
    c->fillRect(QRectF(0, 1, 1, 1));  // the red fill is back after restore
    EXPECT_EQ(pixel(*c, 0, 1), (Px{255, 0, 0, 255}));
    c->restoreGState();  // unmatched: nothing happens
    // Destination-out erases, copy replaces even with transparency.
    c->setFillColor(kv::Color{0, 0, 0, 1});
    c->fillRect(QRectF(0, 0, 1, 1), kv::CompositeOp::DestinationOut);
    EXPECT_EQ(pixel(*c, 0, 0), (Px{0, 0, 0, 0}));
    c->setFillColor(kv::Color{1, 1, 1, 0.5});
    c->fillRect(QRectF(1, 0, 1, 1), kv::CompositeOp::Copy);
    EXPECT_EQ(pixel(*c, 1, 0), (Px{128, 128, 128, 128}));
}

TEST(BitmapContext, PicturesDrawStretchedOrPlaced)
{
    // A 100 x 100 picture drawn into 640 x 480 fills all of it.
    auto c = kv::BitmapContext::create(64, 48, kv::BitmapContext::Format::RGBX);
    const kv::Picture small = kv::Picture::withColor(kv::Color{0, 1, 0, 1}).cropped(QRectF(0, 0, 10, 10));
    c->drawPicture(small, QRectF(0, 0, 64, 48), QRectF(), kv::CompositeOp::Copy);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(pixel(*c, x, y), (Px{0, 255, 0, 255})) << x << "," << y;

    // Placed at its own coordinates, over what is there, with opacity.
    auto a = kv::BitmapContext::create(4, 4, kv::BitmapContext::Format::RGBA);
    a->drawPictureAt(raster(2, 1, {Px{255, 0, 0, 255}, Px{0, 0, 255, 255}}).translated(1, 2));
    EXPECT_EQ(pixel(*a, 1, 2), (Px{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*a, 2, 2), (Px{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*a, 0, 2), (Px{0, 0, 0, 0}));
    a->drawPictureAt(kv::Picture::withColor(kv::Color::white()), kv::CompositeOp::SourceOver, 0.5);
    EXPECT_EQ(pixel(*a, 0, 0), (Px{128, 128, 128, 128}));

    // A QImage stretched into a rectangle keeps its top row on top.
    QImage image(1, 2, QImage::Format_RGB32);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(0, 1, Qt::blue);
    auto q = kv::BitmapContext::create(2, 4, kv::BitmapContext::Format::RGBA);
    q->drawImage(image, QRectF(0, 0, 2, 4));
    EXPECT_EQ(pixel(*q, 0, 3), (Px{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*q, 1, 0), (Px{0, 0, 255, 255}));
    const QImage back = kv::qimageFromContext(*q);
    EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::red));

    // A picture of the context is a copy.
    const kv::Picture snap = q->makePicture();
    q->clear();
    EXPECT_EQ(render(snap, kv::PixelRect{0, 0, 2, 4}).at(0, 3), (Px{255, 0, 0, 255}));
}

TEST(TextRaster, MeasuresWrapsAlignsAndFallsBack)
{
    kv::TextStyle style;
    style.font = kv::fontWithName(QStringLiteral("Lucida Grande"), 24);  // not installed: falls back
    style.color = kv::Color::white();
    const QSizeF size = kv::measureText(QStringLiteral("Hello"), style);
    EXPECT_GT(size.width(), 20);
    EXPECT_GT(size.height(), 20);
    EXPECT_LT(size.height(), 40);
    EXPECT_EQ(kv::measureText(QString(), style), QSizeF(0, 0));
    // Narrow bounds wrap into more lines; a height bound cuts whole lines.
    const QString words = QStringLiteral("one two three four five six");
    const QSizeF wide = kv::measureText(words, style);
    const QSizeF narrow = kv::measureText(words, style, QSizeF(80, 0));
    EXPECT_LE(narrow.width(), 80);
    EXPECT_GT(narrow.height(), 2 * wide.height());
    const QSizeF cut = kv::measureText(words, style, QSizeF(80, wide.height() * 1.5));
    EXPECT_NEAR(cut.height(), wide.height(), 1e-6);

    // Drawn text has the colour and sits where the alignment puts it.
    const kv::Picture text = kv::textPicture(QStringLiteral("Hi"), style, QSizeF(200, 40));
    EXPECT_EQ(text.extent(), QRectF(0, 0, 200, 40));
    auto c = kv::BitmapContext::create(200, 40, kv::BitmapContext::Format::RGBA);
    c->drawPictureAt(text);
    EXPECT_GT(inkPixels(*c, 0, 60), 20);
    EXPECT_EQ(inkPixels(*c, 140, 200), 0);
    bool white = false;
    for (int y = 0; y < 40 && !white; ++y)
        for (int x = 0; x < 60 && !white; ++x)
            white = pixel(*c, x, y) == Px{255, 255, 255, 255};
    EXPECT_TRUE(white);
    // Lines start at the top: the lowest rows stay empty for a short text in a tall box.
    auto tall = kv::BitmapContext::create(100, 100, kv::BitmapContext::Format::RGBA);
    style.alignment = Qt::AlignRight;
    tall->drawText(QStringLiteral("Hi"), style, QRectF(0, 0, 100, 100));
    EXPECT_EQ(inkPixels(*tall, 0, 50), 0);
    int low = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            low += pixel(*tall, x, y)[3] > 0 ? 1 : 0;
    EXPECT_EQ(low, 0);
    EXPECT_GT(inkPixels(*tall, 50, 100), 20);

    // Stretched text fills the requested size.
    const kv::Picture stretched = kv::stretchedTextPicture(QStringLiteral("Wide"), style, QSizeF(300, 30));
    EXPECT_EQ(stretched.extent(), QRectF(0, 0, 300, 30));
    EXPECT_TRUE(kv::stretchedTextPicture(QString(), style, QSizeF(10, 10)).isNull());
    EXPECT_TRUE(kv::textPicture(QStringLiteral("x"), style, QSizeF(0, 10)).isNull());
}
