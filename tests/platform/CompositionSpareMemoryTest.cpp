// Picture copies are drawn into memory that earlier copies left behind (dropped from the cache,
// or handed over by the renderer a new one replaces), without clearing it first. A copy made
// there must be the same as one made in fresh memory: no pixel of the earlier picture may show
// through where the new one is transparent, and its opacity must be its own.
#include "PictureSupport.h"

#include "platform/composition/CompositionRenderer.h"

#include <gtest/gtest.h>

using namespace kv;
using picture_test::Px;

namespace {

const QSize kFrame(160, 120);

std::shared_ptr<CompositionRenderer> makeRenderer()
{
    const QByteArray json = R"json({"format": "korvane-composition", "version": 1, "background": "#0000ff",
        "inputs": {"ImageA": {"type": "image"}},
        "layers": [{"type": "image", "source": "ImageA", "fit": "stretch"}]})json";
    QString error;
    auto c = Composition::fromJson(json, {}, &error);
    EXPECT_TRUE(c) << error.toStdString();
    return c ? std::make_shared<CompositionRenderer>(c) : nullptr;
}

// Opaque red: what a leak would show.
Picture opaqueRed(const QSize &size)
{
    return picture_test::raster(size.width(), size.height(),
                                std::vector<Px>(size_t(size.width() * size.height()), Px{255, 0, 0, 255}));
}

// Transparent on the left, a half-transparent ramp on the right.
Picture seeThrough(const QSize &size, bool endless)
{
    if (endless)
        return Picture::withColor(Color::rgba(0, 0.5, 0, 0.5));
    std::vector<Px> px(size_t(size.width() * size.height()), Px{0, 0, 0, 0});
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            px[size_t(y * size.width() + x)] = Px{0, (x * 7 + y) % 128, y % 128, 128};
    return picture_test::raster(size.width(), size.height(), px);
}

void show(CompositionRenderer &r, const Picture &p)
{
    ASSERT_TRUE(r.setInputValue(QStringLiteral("ImageA"), p.isNull() ? QVariant() : QVariant::fromValue(p)));
}

// Pixels showing red (none of the pictures shown after the red one has any) or see-through: the
// background is opaque blue (composited over, it keeps alpha 254 or more), and a see-through
// picture taken as opaque would replace it.
int wrongPixels(const QImage &frame)
{
    int wrong = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            wrong += qRed(frame.pixel(x, y)) > 0 || qAlpha(frame.pixel(x, y)) < 254;
    return wrong;
}

QImage fresh(const Picture &p, double time)
{
    auto r = makeRenderer();
    show(*r, p);
    return r->renderImage(kFrame, time);
}

} // namespace

TEST(CompositionSpareMemory, CopiesInReusedMemoryMatchCopiesInFreshMemory)
{
    struct Case {
        const char *name;
        QSize picture; // drawn stretched over the 160 x 120 frame
        bool endless;
        // The red picture before it: its copies are made another way (rendered, halved), so
        // a way of making them that left a pixel unwritten would show red there.
        QSize red;
    };
    const Case cases[] = {
        {"drawn at its own size", QSize(160, 120), false, QSize(320, 240)},
        {"rendered at twice the size, halved", QSize(320, 240), false, QSize(160, 120)},
        {"rendered larger, resampled", QSize(240, 180), false, QSize(160, 120)},
        {"an endless colour", QSize(), true, QSize(320, 240)},
    };
    for (const Case &c : cases) {
        for (const bool handedOver : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (handedOver ? ", handed over" : ", dropped from the cache"));
            auto first = makeRenderer();
            ASSERT_TRUE(first);
            const Picture red = opaqueRed(c.red), clear = seeThrough(c.picture, c.endless);
            show(*first, red);
            double t = 0;
            for (int k = 0; k < 3; ++k) first->renderImage(kFrame, t += 0.01);
            std::shared_ptr<CompositionRenderer> r = first;
            if (handedOver) {
                r = makeRenderer();
                r->takeMemoryOf(*first);
                EXPECT_EQ(first->cachedPictureCount(), 0);
            } else {
                // Frames without the picture, until its copies are dropped.
                show(*first, Picture());
                for (int k = 0; k < 12; ++k) first->renderImage(kFrame, t += 0.01);
                EXPECT_EQ(first->cachedPictureCount(), 0);
            }
            show(*r, clear);
            t += 0.01;
            const QImage got = r->renderImage(kFrame, t);
            EXPECT_EQ(wrongPixels(got), 0);
            EXPECT_EQ(got, fresh(clear, t));
            if (handedOver) { // the renderer that gave its memory away draws on from nothing
                EXPECT_EQ(first->renderImage(kFrame, t), fresh(red, t));
            }
        }
    }
}
