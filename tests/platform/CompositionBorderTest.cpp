// Where a border certainly covers its pixels, rows fill it instead of working out each pixel:
// the frame must be the one the pixel-by-pixel path gives (a mask that changes nothing makes the
// renderer take that path).
#include "platform/composition/CompositionRenderer.h"
#include "platform/picture/RasterBoundary.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kv;

namespace {

QImage render(const QByteArray &layer, const QImage &photo)
{
    const QByteArray json = R"({"format": "korvane-composition", "version": 1, "background": "#203040",
        "inputs": {"P": {"type": "image"}}, "layers": [)" + layer + "]}";
    QString error;
    auto c = Composition::fromJson(json, {}, &error);
    EXPECT_TRUE(c) << error.toStdString();
    if (!c) return QImage();
    CompositionRenderer r(c);
    r.setImage(QStringLiteral("P"), photo);
    return r.renderImage(QSize(240, 180), 0);
}

} // namespace

TEST(CompositionBorder, FilledBandsMatchPixelByPixel)
{
    QImage photo(120, 90, QImage::Format_RGBA8888);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) photo.setPixelColor(x, y, QColor((x * 9) % 256, (y * 7) % 256, (x + y) % 256));
    // An ellipse far larger than the layer (not a circle, so no stretch of it is worked out
    // along the rows): every pixel takes the pixel-by-pixel path, with a coverage of exactly 1.
    const char *noMask = R"("masks": [{"shape": "ellipse", "center": [0.5, 0.5], "radius": [40, 30]}],)";
    for (const QByteArray &rotate : {QByteArray("0"), QByteArray("7.5"), QByteArray("-31"), QByteArray("90")}) {
        for (const QByteArray &border : {QByteArray(R"({"color": "#F8F6F0", "width": 0.03})"),
                                        QByteArray(R"({"color": "#FF000080", "width": 0.05})"),
                                        QByteArray(R"({"color": "#00FF00", "width": 0.002})")}) {
            for (const QByteArray &opacity : {QByteArray("1"), QByteArray("0.7")}) {
                for (const QByteArray &type : {QByteArray(R"("type": "image", "source": "P")"),
                                              QByteArray(R"("type": "color", "color": "#336699")")}) {
                    const QByteArray common = "{" + type + R"(, "frame": [0.2, 0.15, 0.55, 0.6], "rotate": )" + rotate
                                              + R"(, "opacity": )" + opacity + R"(, "border": )" + border;
                    const QImage fast = render(common + "}", photo);
                    const QImage slow = render(common + ", " + noMask + R"( "name": "masked"})", photo);
                    ASSERT_FALSE(fast.isNull());
                    EXPECT_TRUE(fast == slow) << type.constData() << " rotate " << rotate.constData() << " border "
                                              << border.constData() << " opacity " << opacity.constData();
                }
            }
        }
    }
}
