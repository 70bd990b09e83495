// A picture whose drawn size animates is sampled from copies made a little larger than asked,
// later ones made from the first copies rather than from the picture: every frame must stay
// close to a frame drawn from an exact copy, and the cache must not grow by a copy a frame.
#include "PictureSupport.h"

#include "platform/composition/CompositionRenderer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace kv;

namespace {

std::shared_ptr<CompositionRenderer> make(const QImage &pic)
{
    // The box shrinks from most of the frame to a quarter of it and grows back.
    const QByteArray json = R"json({"format": "korvane-composition", "version": 1, "background": "#000000",
        "inputs": {"ImageA": {"type": "image"}}, "layers": [
        {"type": "image", "source": "ImageA", "fit": "cover",
         "frame": [0.05, 0.05, "=0.9 - 0.65 * sin(Time * 3.14159265)", "=0.9 - 0.65 * sin(Time * 3.14159265)"]}]})json";
    QString error;
    auto c = Composition::fromJson(json, {}, &error);
    EXPECT_TRUE(c) << error.toStdString();
    if (!c) return nullptr;
    auto r = std::make_shared<CompositionRenderer>(c);
    r->setImage(QStringLiteral("ImageA"), pic);
    return r;
}

} // namespace

TEST(CompositionAnimatedSize, CopiesOfAnAnimatingSizeStayCloseToExactOnes)
{
    // Smooth shading (a photo's kind of detail), four times the frame.
    QImage pic(640, 480, QImage::Format_RGBA8888);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            pic.setPixel(x, y, qRgba(int(127.5 + 127.5 * std::sin(x / 23.0)), int(127.5 + 127.5 * std::cos(y / 17.0)),
                                     (x + y) * 255 / 1120, 255));
    const QSize size(160, 120);
    auto r = make(pic);
    ASSERT_TRUE(r);
    int worst = 0, most = 0;
    for (int k = 0; k <= 40; ++k) {
        const double t = k / 40.0;
        const QImage got = r->renderImage(size, t);
        const QImage exact = make(pic)->renderImage(size, t); // its own copy, made for this size
        ASSERT_EQ(got.size(), size);
        worst = std::max(worst, picture_test::largestByteDifference(got, exact));
        most = std::max(most, r->cachedPictureCount());
    }
    EXPECT_LE(worst, 16); // sampled down twice: a little softer than an exact copy
    EXPECT_LE(most, 12); // a few copies serve the whole animation
}
