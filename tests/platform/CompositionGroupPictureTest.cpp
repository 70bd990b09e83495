// A group holding one picture that lands on whole pixels is drawn from that picture, not through
// a picture of the group's own: the frames must be those of the group drawn through its own
// picture (forced here by a second, transparent child), but for the rim at the frame's edge.
#include "platform/composition/CompositionRenderer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace kv;

namespace {

std::shared_ptr<CompositionRenderer> make(const QByteArray &layers)
{
    const QByteArray json = R"({"format": "korvane-composition", "version": 1, "background": "#000000",
        "inputs": {"ImageA": {"type": "image"}}, "layers": [)" + layers + "]}";
    QString error;
    auto c = Composition::fromJson(json, {}, &error);
    EXPECT_TRUE(c) << error.toStdString();
    return c ? std::make_shared<CompositionRenderer>(c) : nullptr;
}

// Smooth shading with sharp bars, so a sample taken a pixel off shows.
QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, ((x / 3 + y / 5) % 2) ? 230 : 20, 255));
    return img;
}

QImage render(const QByteArray &group, const QByteArray &children, const QImage &pic, double time)
{
    auto r = make("{" + group + ", \"layers\": [" + children + "]}");
    if (!r) return {};
    r->setImage(QStringLiteral("ImageA"), pic);
    return r->renderImage(QSize(320, 180), time);
}

struct Diff {
    int max = 0;
    int pixels = 0;
};

Diff compare(const QImage &a, const QImage &b)
{
    Diff d;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            int e = 0;
            for (int k = 0; k < 4; ++k) e = std::max(e, std::abs(int(p[4 * x + k]) - int(q[4 * x + k])));
            d.max = std::max(d.max, e);
            d.pixels += e > 0 ? 1 : 0;
        }
    }
    return d;
}

} // namespace

TEST(CompositionGroupPicture, SinglePictureGroupsDrawAsThroughTheirOwnPicture)
{
    const QImage pic = picture(320, 240); // covers 320x180 at its own size
    const QByteArray image = R"({"type": "image", "source": "ImageA", "fit": "cover"})";
    const QByteArray clear = R"({"type": "color", "color": "#00000000"})";
    struct Case {
        const char *name;
        QByteArray group;
        QByteArray child;
        int maxDiff;   // largest channel difference allowed
        int rimPixels; // pixels allowed to differ (the group's rim at the frame's edge)
    };
    const Case cases[] = {
        {"turned door inside the frame",
         R"("type": "group", "frame": [0.25, 0.2, 0.5, 0.6], "anchor": [0, 0.5], "rotateY": "=70 * Time",
            "perspective": 1.4, "opacity": 0.8)", image, 0, 0},
        {"folded group inside the frame",
         R"("type": "group", "frame": [0.1, 0.1, 0.5, 0.8],
            "warp": {"type": "fold", "strips": 3, "direction": "horizontal", "progress": "=Time", "anchor": 1, "shade": 0.5})",
         image, 0, 0},
        {"rotated and masked group",
         R"("type": "group", "frame": [0.2, 0.2, 0.6, 0.6], "rotate": "=20 * Time", "scale": 0.8,
            "masks": [{"shape": "roundedRect", "radius": 0.05}])", image, 0, 0},
        {"moved picture inside a turned group",
         R"("type": "group", "frame": [0.25, 0.2, 0.5, 0.6], "rotateX": "=40 * Time", "perspective": 2)",
         R"({"type": "image", "source": "ImageA", "fit": "cover", "translate": [0.05, -0.1]})", 0, 0},
        // Pictures that are scaled, or leave part of the box empty, go through the group's picture.
        {"scaled picture",
         R"("type": "group", "frame": [0.2, 0.2, 0.6, 0.6], "rotateY": "=50 * Time", "perspective": 1.4)",
         R"({"type": "image", "source": "ImageA", "fit": "cover", "scale": 0.9})", 0, 0},
        {"picture not covering the box",
         R"("type": "group", "frame": [0.0, 0.2, 1, 0.6], "rotateY": "=50 * Time", "perspective": 1.4)",
         R"({"type": "image", "source": "ImageA", "fit": "contain"})", 0, 0},
        {"runaway placement of the picture",
         R"("type": "group", "frame": [0.25, 0.2, 0.5, 0.6], "rotateY": "=50 * Time", "perspective": 1.4)",
         R"({"type": "image", "source": "ImageA", "fit": "cover", "translate": ["=1e300 * Time", 0]})", 0, 0},
        // Whole-frame turns: the group's picture stops at the frame's edge, the picture goes on
        // beyond it (cover), so the partly covered pixels of the rim there blend in a sliver of
        // the next row (at most half of a sharp bar's step here); nothing else may differ.
        {"whole-frame turn",
         R"("type": "group", "rotateY": "=80 * Time", "perspective": 2.2)", image, 110, 2 * (320 + 180)},
    };
    for (const Case &c : cases) {
        for (double t : {0.0, 0.35, 0.8}) {
            const QImage direct = render(c.group, c.child, pic, t);
            const QImage through = render(c.group, c.child + ", " + clear, pic, t);
            ASSERT_FALSE(direct.isNull());
            ASSERT_EQ(direct.size(), through.size());
            const Diff d = compare(direct, through);
            EXPECT_LE(d.max, c.maxDiff) << c.name << " at " << t << " pixels " << d.pixels;
            EXPECT_LE(d.pixels, c.rimPixels) << c.name << " at " << t;
        }
    }
}
