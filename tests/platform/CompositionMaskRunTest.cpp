// Masked layers are drawn by stretches where every mask is certainly in or out; the pixels must
// be the ones each mask's coverage gives pixel by pixel.
#include "platform/composition/CompositionRaster.h"
#include "platform/composition/CompositionRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kv;

namespace {

// The masks text is a bare pointer that the case does not own, so what it points to must live
// until the loop over the cases has ended. String literals do; text built at run time needs
// storage of its own.
struct MaskCase {
    const char *name;
    const char *masks;            // JSON list
    std::vector<RasterMask> expect; // the same masks in pixels of a 160 x 120 frame
};

// Sets the box to the whole frame, for JSON masks that give no rect; the fields not set here keep
// the RasterMask defaults until the caller changes them.
RasterMask mask(RasterMask::Shape shape, RasterMask::Mode mode = RasterMask::Mode::Intersect)
{
    RasterMask m;
    m.shape = shape;
    m.mode = mode;
    m.x0 = 0; m.y0 = 0; m.x1 = 160; m.y1 = 120;
    return m;
}

} // namespace

TEST(CompositionMaskRuns, MatchCoverageOfEveryPixel)
{
    std::vector<MaskCase> cases;
    {
        RasterMask a = mask(RasterMask::Shape::AngularWipe);
        // JSON lengths are fractions of the frame height, so a feather of 0.01 is 1.2 pixels here.
        // Angle 90 becomes the direction (0, 1), with y counting upwards.
        a.cx = 80; a.cy = 60; a.dirX = 0; a.dirY = 1; a.progress = 0.37; a.feather = 0.01 * 120;
        cases.push_back({"clock", R"([{"shape": "angularWipe", "center": [0.5, 0.5], "angle": 90, "progress": 0.37, "feather": 0.01}])", {a}});
    }
    {
        std::vector<RasterMask> blinds;
        QByteArray json = "[";
        for (int k = 0; k < 4; ++k) {
            RasterMask r = mask(RasterMask::Shape::Rect, RasterMask::Mode::Add);
            // For k = 1 the band runs from 120 * 0.28 = 33.6 to 46.8 and the next one starts at
            // 63.6, so there is a gap between them.
            r.y0 = 120 * (k / 4.0 + 0.03); r.y1 = r.y0 + 120 * 0.11; r.feather = 0.004 * 120;
            blinds.push_back(r);
            json += QByteArray(k ? "," : "") + "{\"shape\": \"rect\", \"mode\": \"add\", \"feather\": 0.004, \"rect\": [0, "
                    + QByteArray::number(k / 4.0 + 0.03) + ", 1, 0.11]}";
        }
        json += "]";
        // json dies with this block while the case keeps only a pointer, hence the static copy.
        static QByteArray keep;
        keep = json;
        cases.push_back({"blinds", keep.constData(), blinds});
    }
    {
        RasterMask p = mask(RasterMask::Shape::Polygon);
        p.points = {80, 10, 140, 60, 80, 110, 20, 60};
        p.feather = 0.01 * 120;
        RasterMask c = mask(RasterMask::Shape::Ellipse, RasterMask::Mode::Subtract);
        c.cx = 80; c.cy = 60; c.rx = c.ry = 0.2 * 120; c.feather = 0.02 * 120;
        RasterMask w = mask(RasterMask::Shape::LinearWipe);
        w.progress = 0.6; w.feather = 0.12 * 120;
        cases.push_back({"diamond minus circle, wiped",
                         R"([{"shape": "polygon", "points": [[0.5, 0.0833333333333333], [0.875, 0.5], [0.5, 0.9166666666666667], [0.125, 0.5]], "feather": 0.01},
                             {"shape": "ellipse", "mode": "subtract", "center": [0.5, 0.5], "radius": 0.2, "feather": 0.02},
                             {"shape": "linearWipe", "angle": 0, "progress": 0.6, "feather": 0.12}])",
                         {p, c, w}});
    }
    for (const MaskCase &mc : cases) {
        // The layer is opaque white and no background is set, so the alpha of a pixel can be
        // compared directly with the combined mask coverage.
        const QByteArray json = QByteArray(R"({"format": "korvane-composition", "version": 1, "layers": [
            {"type": "color", "color": "#FFFFFF", "masks": )") + mc.masks + "}]}";
        QString error;
        auto comp = Composition::fromJson(json, {}, &error);
        ASSERT_TRUE(comp) << mc.name << ": " << qPrintable(error);
        CompositionRenderer r(comp);
        const QImage img = r.renderImage(QSize(160, 120), 0);
        ASSERT_FALSE(img.isNull());
        int wrong = 0;
        for (int j = 0; j < 120; ++j) {
            for (int i = 0; i < 160; ++i) {
                // Samples lie at pixel centres, and y is flipped because image rows run downwards:
                // row 0 is y = 119.5, row 119 is y = 0.5.
                const double x = i + 0.5, y = 120 - j - 0.5;
                // A list that begins with an add mask must start empty: from 1, m + c - m * c
                // stays 1 whatever c is, and nothing would be cut away. From 0, two coverages of
                // 0.5 give 0.75.
                double m = mc.expect.front().mode == RasterMask::Mode::Add ? 0.0 : 1.0;
                for (const RasterMask &k : mc.expect) {
                    const double c = k.coverage(x, y, 1.0);
                    if (k.mode == RasterMask::Mode::Intersect) m *= c;
                    else if (k.mode == RasterMask::Mode::Add) m = m + c - m * c;
                    else m *= 1 - c;
                }
                const int expected = int(std::lround(255 * std::clamp(m, 0.0, 1.0)));
                // One level of rounding is tolerated. Further mismatches are still counted in
                // wrong, but only the first five are printed.
                if (std::abs(qAlpha(img.pixel(i, j)) - expected) > 1 && ++wrong <= 5)
                    ADD_FAILURE() << mc.name << " at " << i << "," << j << ": " << qAlpha(img.pixel(i, j)) << " vs " << expected;
            }
        }
        EXPECT_EQ(wrong, 0) << mc.name;
    }
}
