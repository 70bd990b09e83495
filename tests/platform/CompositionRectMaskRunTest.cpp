// Rectangle masks are drawn by the stretches of each row where they are certainly in or out,
// worked out from where the row crosses their edges: turned layers, inverted, subtracted and
// frame-space rectangles must give the pixels each mask's coverage gives pixel by pixel.
#include "platform/composition/CompositionRaster.h"
#include "platform/composition/CompositionRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kv;

// The expected alpha is built by folding the masks in their JSON order with RasterMask::coverage
// at each pixel centre, then compared with the renderer's alpha. A white opaque layer makes alpha
// equal to the combined mask.
TEST(CompositionRectMaskRuns, TurnedLayersMatchCoverageOfEveryPixel)
{
    const int W = 160, H = 120;
    struct Case {
        double degrees;
        double feather;
    };
    // Feather is a fraction of the frame height: 0.004 is 0.48 pixel, 0.03 is 3.6 pixels and 0 is
    // a hard edge.
    for (const Case cs : {Case{0, 0.004}, Case{17, 0.004}, Case{90, 0.0}, Case{-33, 0.03}}) {
        const QByteArray json = QByteArray(R"({"format": "korvane-composition", "version": 1, "layers": [
            {"type": "color", "color": "#FFFFFF", "rotate": )") + QByteArray::number(cs.degrees) + R"(, "masks": [
              {"shape": "rect", "mode": "add", "feather": FEATHER, "rect": [0.1, 0.1, 0.5, 0.3]},
              {"shape": "rect", "mode": "add", "feather": FEATHER, "rect": [0.3, 0.5, 0.6, 0.2]},
              {"shape": "rect", "mode": "subtract", "feather": FEATHER, "rect": [0.35, 0.15, 0.1, 0.6]},
              {"shape": "rect", "mode": "intersect", "invert": true, "feather": FEATHER, "rect": [0.7, 0.0, 0.05, 1]},
              {"shape": "rect", "mode": "intersect", "space": "frame", "feather": FEATHER, "rect": [0.05, 0.05, 0.9, 0.85]},
              {"shape": "rect", "mode": "add", "feather": FEATHER, "rect": [0.8, 0.8, -0.1, 0.1]}]}]})";
        QByteArray text = json;
        // One call fills in the feather of all six masks; until then the text is not valid JSON.
        text.replace("FEATHER", QByteArray::number(cs.feather));
        QString error;
        auto comp = Composition::fromJson(text, {}, &error);
        ASSERT_TRUE(comp) << qPrintable(error);
        CompositionRenderer r(comp);
        const QImage img = r.renderImage(QSize(W, H), 0);
        ASSERT_FALSE(img.isNull());

        auto rect = [&](double x, double y, double w, double h, RasterMask::Mode mode) {
            RasterMask m;
            m.shape = RasterMask::Shape::Rect;
            m.mode = mode;
            m.x0 = x * W; m.y0 = y * H; m.x1 = (x + w) * W; m.y1 = (y + h) * H;
            m.feather = cs.feather * H;
            return m;
        };
        // The fourth mask is inverted in the JSON but carries no flag here, so the loop below
        // applies the inversion itself.
        const std::vector<RasterMask> local = {rect(0.1, 0.1, 0.5, 0.3, RasterMask::Mode::Add),
                                               rect(0.3, 0.5, 0.6, 0.2, RasterMask::Mode::Add),
                                               rect(0.35, 0.15, 0.1, 0.6, RasterMask::Mode::Subtract),
                                               rect(0.7, 0.0, 0.05, 1, RasterMask::Mode::Intersect)};
        const RasterMask frame = rect(0.05, 0.05, 0.9, 0.85, RasterMask::Mode::Intersect);
        // The negative width reverses the edges: x0 is 128 and x1 is 112.
        const RasterMask empty = rect(0.8, 0.8, -0.1, 0.1, RasterMask::Mode::Add);
        // The angle is negated to undo the layer's turn. At 90 degrees, u becomes 80 + (y - 60)
        // and v becomes 60 - (x - 80).
        const double a = -cs.degrees * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
        int wrong = 0, checked = 0;
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                const double x = i + 0.5, y = H - j - 0.5;
                // The layer's own point: turned back about the frame's centre.
                const double u = W / 2.0 + ca * (x - W / 2.0) - sa * (y - H / 2.0);
                const double v = H / 2.0 + sa * (x - W / 2.0) + ca * (y - H / 2.0);
                if (u < 2 || u > W - 2 || v < 2 || v > H - 2)
                    continue; // the layer's own edge
                double m = 0;
                // Adding is a union, a + b - ab, so two halves give 0.75. Starting from 0, the
                // first mask gives just its own coverage.
                m = m + local[0].coverage(u, v, 1) - m * local[0].coverage(u, v, 1);
                m = m + local[1].coverage(u, v, 1) - m * local[1].coverage(u, v, 1);
                m *= 1 - local[2].coverage(u, v, 1);
                m *= 1 - local[3].coverage(u, v, 1);
                // The frame-space mask takes the unturned x and y, since it does not turn with the
                // layer.
                m *= frame.coverage(x, y, 1);
                m = m + empty.coverage(u, v, 1) - m * empty.coverage(u, v, 1);
                const int expected = int(std::lround(255 * std::clamp(m, 0.0, 1.0)));
                ++checked;
                // The count goes up only on a mismatch, and only the first five are reported in
                // detail.
                if (std::abs(qAlpha(img.pixel(i, j)) - expected) > 1 && ++wrong <= 5)
                    ADD_FAILURE() << cs.degrees << " deg at " << i << "," << j << ": " << qAlpha(img.pixel(i, j))
                                  << " vs " << expected;
            }
        }
        // Guards against passing with nearly every pixel skipped: more than 6400 of the 19200 must
        // have been compared.
        EXPECT_GT(checked, W * H / 3);
        EXPECT_EQ(wrong, 0) << cs.degrees << " deg";
    }
}
