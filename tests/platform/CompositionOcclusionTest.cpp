// Photos of a sequence are not drawn where a later opaque photo certainly covers them: the
// frame must look as if every photo were drawn in full, as separate layers are.
#include "PictureSupport.h"

#include "platform/composition/CompositionRenderer.h"
#include "platform/picture/RasterBoundary.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A photo with detail everywhere, so a pixel drawn from the wrong photo shows.
QImage pattern(int w, int h, int seed, bool opaque)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor((x * 7 + seed * 50) % 256, (y * 5 + seed * 90) % 256, ((x ^ y) * 3) % 256,
                                           opaque ? 255 : 128 + (x + y) % 128));
    return img;
}

// Three photos stacked in the middle, each a little turned, with border and shadow: as one
// photo sequence, or as three separate image layers with the same placement.
QByteArray photoLayer(const QByteArray &source, const QByteArray &index, const QByteArray &opacity)
{
    return R"({"type": "image", "source": ")" + source + R"(", "fit": "cover", "frame": [0.15, 0.13, 0.7, 0.74],
               "rotate": "=((()" + index + R"() * 7) % 11 - 5) * 1.1", "opacity": )" + opacity + R"(,
               "translate": ["=((()" + index + R"() * 5) % 7 - 3) * 0.012", 0],
               "border": {"color": "#F8F6F0", "width": 0.022},
               "shadow": {"color": "#00000070", "offset": [0.008, -0.01], "blur": 0.01}})";
}

std::shared_ptr<CompositionRenderer> make(const QByteArray &layers)
{
    const QByteArray json = R"({"format": "korvane-composition", "version": 1, "background": "#2A1E16", "inputs": {
        "Images": {"type": "imageList"}, "A": {"type": "image"}, "B": {"type": "image"}, "C": {"type": "image"}},
        "layers": [)" + layers + "]}";
    QString error;
    auto c = Composition::fromJson(json, {}, &error);
    EXPECT_TRUE(c) << error.toStdString();
    return c ? std::make_shared<CompositionRenderer>(c) : nullptr;
}

} // namespace

TEST(CompositionOcclusion, StackedPhotosLookAsIfDrawnInFull)
{
    for (bool opaque : {true, false}) {
        for (const QByteArray &opacity : {QByteArray("1"), QByteArray("0.9")}) {
            auto seq = make(R"({"type": "photoSequence", "duration": 1, "lead": 0, "trail": 10, "images": "Images",
                                 "photo": )" + photoLayer("Photo", "Index", opacity) + "}");
            auto sep = make(photoLayer("A", "0", opacity) + "," + photoLayer("B", "1", opacity) + ","
                            + photoLayer("C", "2", opacity));
            ASSERT_TRUE(seq && sep);
            QList<Picture> photos;
            const char *names[] = {"A", "B", "C"};
            for (int k = 0; k < 3; ++k) {
                const Picture p = pictureFromQImage(pattern(160 + 10 * k, 120, k, opaque));
                photos.append(p);
                ASSERT_TRUE(sep->setPicture(QLatin1String(names[k]), p));
            }
            ASSERT_TRUE(seq->setPictureList(QStringLiteral("Images"), photos));
            const QSize size(200, 150);
            // At 2.5 s all three are on screen, the last on top.
            const QImage a = seq->renderImage(size, 2.5), b = sep->renderImage(size, 2.5);
            ASSERT_FALSE(a.isNull());
            // Rows split where a photo is covered restart their sampling: at most a level or two.
            EXPECT_LE(picture_test::largestByteDifference(a, b), 2) << "opaque " << opaque << " opacity " << opacity.constData();
        }
    }
}
