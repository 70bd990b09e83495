/*
 * Renders small compositions and checks chosen pixels against values worked out by hand. The
 * helpers build a renderer from JSON fragments or an example file; a test then sets inputs by
 * name, asks for a picture at a size and time, and reads pixels back. Compositions measure y
 * upwards in fractions of the frame, while pixel rows count from the top, so a high y means a low
 * row. Colours are expected premultiplied by alpha. The later tests turn to what a renderer keeps
 * between calls: inputs, finished pictures, shrunken copies, and its behaviour while another
 * thread sets inputs.
 */
#include "PictureSupport.h"
#include "platform/composition/CompositionRenderer.h"
#include "platform/picture/PictureThreads.h"
#include "platform/picture/RasterBoundary.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kv;

namespace {

// Takes the inside of the "inputs" object and of the "layers" array, without their outer brackets,
// and wraps them in a full composition. A parse error is recorded as a failure that does not stop
// the test and null is returned, so a test that must stop there asserts on the result.
std::shared_ptr<CompositionRenderer> make(const QByteArray &inputs, const QByteArray &layers,
                                          const QByteArray &background = QByteArray())
{
    const QByteArray json = "{\"format\": \"korvane-composition\", \"version\": 1, "
                            + (background.isEmpty() ? QByteArray() : "\"background\": \"" + background + "\", ")
                            + "\"inputs\": {" + inputs + "}, \"layers\": [" + layers + "]}";
    QString error;
    auto c = Composition::fromJson(json, {}, &error);
    EXPECT_TRUE(c) << error.toStdString();
    return c ? std::make_shared<CompositionRenderer>(c) : nullptr;
}

// Loads a composition from the examples directory by file name. As with make, a load error is
// recorded and the result is null.
std::shared_ptr<CompositionRenderer> example(const char *name)
{
    QString error;
    auto r = CompositionRenderer::fromFile(picture_test::compositionsDir() + QStringLiteral("/") + QLatin1String(name),
                                           &error);
    EXPECT_TRUE(r) << error.toStdString();
    return r;
}

// Channels are ints rather than bytes, so differences can go negative before std::abs is taken.
struct Px {
    int r, g, b, a;
};

// Pixel at column x, raster row y (from the top).
Px px(const QImage &img, int x, int y)
{
    // Four bytes per pixel are read in the order red, green, blue, alpha, so the image must have
    // that byte layout. Neither x nor y is checked against the size.
    const uchar *p = img.constScanLine(y) + 4 * x;
    return Px{p[0], p[1], p[2], p[3]};
}

// Each channel is compared on its own and the tolerance is inclusive: with tol 3, 252 passes for
// 255 and 251 does not.
bool near(const Px &p, int r, int g, int b, int a, int tol = 3)
{
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol && std::abs(p.a - a) <= tol;
}

std::string str(const Px &p)
{
    std::string text = "(";
    text += std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a) + ")";
    return text;
}

// 40 x 30 picture: top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrants(int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halves: the default size splits at column 20 and row 15. With an odd size
            // the right or bottom part gets the extra line.
            const bool left = x < w / 2, top = y < h / 2;
            img.setPixelColor(x, y, top ? (left ? Qt::red : Qt::green) : (left ? Qt::blue : Qt::white));
        }
    return img;
}

QImage solid(QColor c, int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(c);
    return img;
}

// Average difference per channel byte, on a scale of 0 to 255. Both images must share the same
// four-byte layout, as raw bytes are compared.
double meanDifference(const QImage &a, const QImage &b)
{
    // A size mismatch returns a huge value, so that a "less than" check fails instead of reading
    // past a row.
    if (a.size() != b.size()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
    return sum / (a.width() * a.height() * 4.0);
}

// Counts the pixels of a row that are at least about half opaque. It is a count, not the distance
// from first to last, so gaps are left out.
int opaqueSpan(const QImage &img, int row)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += px(img, x, row).a > 127;
    return n;
}

const QByteArray kImageInputs = R"("ImageA": {"type": "image"}, "ImageB": {"type": "image"})";

} // namespace

TEST(CompositionRender, ColorLayerFillsItsBoxWithYUp)
{
    // On 8 x 8 pixels the box covers columns 2 to 5 and the upper half, rows 0 to 3. The three
    // probes lie inside it, below it and to its left.
    auto r = make("", R"({"type": "color", "color": "#FF0000", "frame": [0.25, 0.5, 0.5, 0.5]})");
    const QImage img = r->renderImage(QSize(8, 8), 0);
    ASSERT_EQ(img.size(), QSize(8, 8));
    EXPECT_TRUE(near(px(img, 3, 1), 255, 0, 0, 255)) << str(px(img, 3, 1)); // upper half: y up
    EXPECT_TRUE(near(px(img, 3, 6), 0, 0, 0, 0)) << str(px(img, 3, 6));
    EXPECT_TRUE(near(px(img, 0, 1), 0, 0, 0, 0));
}

// Colours are taken at pixel centres, so the ends are not exact: the first of 100 columns is at
// 0.005, about 1, and the last at 0.995, about 254. Column 50 is at 0.505, about 129.
TEST(CompositionRender, GradientsRunBetweenTheirPoints)
{
    auto lin = make("", R"({"type": "gradient", "stops": [[0, "#000000"], [1, "#FFFFFF"]]})");
    const QImage a = lin->renderImage(QSize(100, 4), 0);
    EXPECT_LE(px(a, 0, 1).r, 3);
    EXPECT_GE(px(a, 99, 1).r, 252);
    EXPECT_NEAR(px(a, 50, 1).r, 128, 4);
    auto rad = make("", R"({"type": "gradient", "gradient": "radial", "radius": 0.5,
                            "stops": [[0, "#FFFFFF"], [1, "#00000000"]]})");
    // The radius is 10 pixels. The corner is over 13 pixels from the centre, past the last stop,
    // and must keep that stop's zero alpha. Pixel (10, 5) is about 4.5 pixels out, which gives an
    // alpha near 139.
    const QImage b = rad->renderImage(QSize(20, 20), 0);
    EXPECT_GE(px(b, 10, 10).a, 230);
    EXPECT_EQ(px(b, 0, 0).a, 0);
    EXPECT_NEAR(px(b, 10, 5).a, 128, 20); // halfway out
}

TEST(CompositionRender, ImageFitsRespectThePictureExtent)
{
    struct Case {
        const char *fit;
        int x, y;
        Px expected;
    };
    // A 40 x 30 picture goes into a 32 x 18 frame. Cover scales by 0.8 to 32 x 24 and loses rows
    // at the top and bottom. Contain scales by 0.6 to 24 x 18, leaving 4 empty columns on each
    // side, so columns 1 and 30 are empty while 5 and 26 are just inside. Stretch puts the colour
    // changes at column 16 and row 9.
    const Case cases[] = {
        {"stretch", 1, 1, {255, 0, 0, 255}}, {"stretch", 30, 1, {0, 255, 0, 255}},
        {"stretch", 1, 16, {0, 0, 255, 255}}, {"stretch", 30, 16, {255, 255, 255, 255}},
        {"cover", 1, 0, {255, 0, 0, 255}}, {"cover", 31, 17, {255, 255, 255, 255}},
        // contain: a 4:3 picture in a 16:9 frame leaves bands left and right
        {"contain", 1, 9, {0, 0, 0, 0}}, {"contain", 30, 9, {0, 0, 0, 0}},
        {"contain", 5, 1, {255, 0, 0, 255}}, {"contain", 26, 16, {255, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        auto r = make(kImageInputs, "{\"type\": \"image\", \"source\": \"ImageA\", \"fit\": \"" + QByteArray(c.fit) + "\"}");
        ASSERT_TRUE(r->setImage(QStringLiteral("ImageA"), quadrants()));
        const QImage img = r->renderImage(QSize(32, 18), 0);
        const Px p = px(img, c.x, c.y);
        EXPECT_TRUE(near(p, c.expected.r, c.expected.g, c.expected.b, c.expected.a, 8))
            << c.fit << " at " << c.x << "," << c.y << ": " << str(p);
    }
}

TEST(CompositionRender, PictureFilesAlignmentAndContentZoom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The layer names the file without a directory; it is found through the dir.path() given to
    // fromJson.
    ASSERT_TRUE(quadrants().save(dir.filePath(QStringLiteral("art.png"))));
    QString error;
    auto c = Composition::fromJson(R"({"format": "korvane-composition", "version": 1, "layers": [
        {"type": "image", "file": "art.png", "fit": "contain", "align": [0, 0.5]}]})", dir.path(), &error);
    ASSERT_TRUE(c) << error.toStdString();
    CompositionRenderer r(c);
    // Contained, the picture is 24 columns wide. A horizontal alignment of 0 puts it in columns 0
    // to 23 and all of the empty space on the right, where column 30 is probed.
    const QImage left = r.renderImage(QSize(32, 18), 0);
    EXPECT_TRUE(near(px(left, 1, 1), 255, 0, 0, 255, 8)) << str(px(left, 1, 1)); // picture at the left edge
    EXPECT_EQ(px(left, 30, 9).a, 0);
    // Zooming the content 2x about the box's top-left quarter keeps the box and shows red only.
    auto zoom = make(kImageInputs, R"({"type": "image", "source": "ImageA", "fit": "stretch",
                                      "contentScale": 2, "contentCenter": [0, 1]})");
    zoom->setImage(QStringLiteral("ImageA"), quadrants());
    const QImage z = zoom->renderImage(QSize(32, 18), 0);
    EXPECT_TRUE(near(px(z, 2, 2), 255, 0, 0, 255, 8)) << str(px(z, 2, 2));
    // At 2x about the top left corner, this pixel's centre (29.5, 15.5) shows the content from
    // (14.75, 7.75). That is still before the colour changes at 16 and 9, so it is red.
    EXPECT_TRUE(near(px(z, 29, 15), 255, 0, 0, 255, 8)) << str(px(z, 29, 15));
}

TEST(CompositionRender, MasksShapeTheLayer)
{
    struct Case {
        const char *what;
        const char *masks;
        int x, y, alpha; // pixel of a 20 x 20 frame, expected alpha (+-40)
    };
    // Mask points use y up but the probes use rows from the top: the triangle's wide base is at
    // row 19, and an upward wipe uncovers the bottom rows first. Sizes scale by 20, so a radius of
    // 0.25 is 5 pixels and [0.5, 0.1] is 10 by 2. The feathered case probes column 5, whose centre
    // is half a pixel inside the edge at 5, where coverage is still near one half.
    const Case cases[] = {
        {"rect in", R"([{"shape": "rect", "rect": [0.25, 0.25, 0.5, 0.5]}])", 10, 10, 255},
        {"rect out", R"([{"shape": "rect", "rect": [0.25, 0.25, 0.5, 0.5]}])", 2, 2, 0},
        {"rect inverted", R"([{"shape": "rect", "rect": [0.25, 0.25, 0.5, 0.5], "invert": true}])", 2, 2, 255},
        {"rect inverted centre", R"([{"shape": "rect", "rect": [0.25, 0.25, 0.5, 0.5], "invert": true}])", 10, 10, 0},
        {"rect feathered edge", R"([{"shape": "rect", "rect": [0.25, 0.25, 0.5, 0.5], "feather": 0.2}])", 5, 10, 128},
        {"circle in", R"([{"shape": "ellipse", "radius": 0.25}])", 12, 10, 255},
        {"circle out", R"([{"shape": "ellipse", "radius": 0.25}])", 17, 10, 0},
        {"ellipse wide in", R"([{"shape": "ellipse", "radius": [0.5, 0.1]}])", 17, 10, 255},
        {"ellipse wide out", R"([{"shape": "ellipse", "radius": [0.5, 0.1]}])", 10, 6, 0},
        {"rounded corner out", R"([{"shape": "roundedRect", "rect": [0, 0, 1, 1], "radius": 0.3}])", 0, 0, 0},
        {"rounded edge in", R"([{"shape": "roundedRect", "rect": [0, 0, 1, 1], "radius": 0.3}])", 10, 0, 255},
        {"triangle in", R"([{"shape": "polygon", "points": [[0, 0], [1, 0], [0.5, 1]]}])", 10, 17, 255},
        {"triangle out", R"([{"shape": "polygon", "points": [[0, 0], [1, 0], [0.5, 1]]}])", 1, 1, 0},
        {"wipe at 0", R"([{"shape": "linearWipe", "angle": 0, "progress": 0}])", 0, 10, 0},
        {"wipe at 1", R"([{"shape": "linearWipe", "angle": 0, "progress": 1}])", 19, 10, 255},
        {"wipe half left", R"([{"shape": "linearWipe", "angle": 0, "progress": 0.5}])", 4, 10, 255},
        {"wipe half right", R"([{"shape": "linearWipe", "angle": 0, "progress": 0.5}])", 15, 10, 0},
        {"wipe upwards", R"([{"shape": "linearWipe", "angle": 90, "progress": 0.5}])", 10, 16, 255},
        {"radial centre", R"([{"shape": "radialWipe", "progress": 0.5}])", 10, 10, 255},
        {"radial corner", R"([{"shape": "radialWipe", "progress": 0.5}])", 0, 0, 0},
        {"clock first quarter", R"([{"shape": "angularWipe", "angle": 0, "progress": 0.25}])", 15, 5, 255},
        {"clock second quarter", R"([{"shape": "angularWipe", "angle": 0, "progress": 0.25}])", 5, 5, 0},
        {"add", R"([{"shape": "rect", "rect": [0, 0, 0.3, 1]}, {"shape": "rect", "rect": [0.7, 0, 0.3, 1], "mode": "add"}])", 18, 10, 255},
        {"add gap", R"([{"shape": "rect", "rect": [0, 0, 0.3, 1]}, {"shape": "rect", "rect": [0.7, 0, 0.3, 1], "mode": "add"}])", 10, 10, 0},
        {"subtract", R"([{"shape": "rect", "rect": [0, 0, 1, 1]}, {"shape": "ellipse", "radius": 0.25, "mode": "subtract"}])", 10, 10, 0},
        {"frame space", R"([{"shape": "rect", "rect": [0, 0, 0.5, 1], "space": "frame"}])", 3, 10, 255},
    };
    for (const Case &c : cases) {
        // The layer is opaque white and fills the frame, so the alpha read back is the mask's
        // coverage alone.
        auto r = make("", "{\"type\": \"color\", \"color\": \"#FFFFFF\", \"masks\": " + QByteArray(c.masks) + "}");
        ASSERT_TRUE(r) << c.what;
        const QImage img = r->renderImage(QSize(20, 20), 0);
        EXPECT_NEAR(px(img, c.x, c.y).a, c.alpha, 40) << c.what;
    }
}

// The box spans columns 10 to 19 and the mask keeps 10 to 14. If the mask were measured in the
// frame instead, it would keep columns 0 to 9, miss the box altogether and leave column 12 empty.
TEST(CompositionRender, LayerSpaceMasksMoveWithTheLayer)
{
    // The layer box is the right half; its mask keeps the left half of the box.
    auto r = make("", R"({"type": "color", "color": "#FFFFFF", "frame": [0.5, 0, 0.5, 1],
                         "masks": [{"shape": "rect", "rect": [0, 0, 0.5, 1]}]})");
    const QImage img = r->renderImage(QSize(20, 20), 0);
    EXPECT_EQ(px(img, 12, 10).a, 255);
    EXPECT_EQ(px(img, 17, 10).a, 0);
    EXPECT_EQ(px(img, 3, 10).a, 0);
}

TEST(CompositionRender, TransformsMoveScaleRotateAndTilt)
{
    // The untransformed bar covers columns 4 to 35 and rows 16 to 23 of a 40 x 40 picture. It is
    // centred in the frame, so turning and scaling about the centre leave it centred.
    auto bar = [](const QByteArray &transform) {
        return make("", "{\"type\": \"color\", \"color\": \"#FF0000\", \"frame\": [0.1, 0.4, 0.8, 0.2]"
                            + (transform.isEmpty() ? QByteArray() : ", " + transform) + "}");
    };
    const QImage plain = bar("")->renderImage(QSize(40, 40), 0);
    EXPECT_EQ(opaqueSpan(plain, 20), 32);
    const QImage rotated = bar("\"rotate\": 90")->renderImage(QSize(40, 40), 0);
    // The turned bar stands upright in rows 4 to 35, so it reaches row 4 in the middle and has
    // left column 4.
    EXPECT_EQ(px(rotated, 20, 4).a, 255);
    EXPECT_EQ(px(rotated, 4, 20).a, 0);
    const QImage scaled = bar("\"scale\": 0.5")->renderImage(QSize(40, 40), 0);
    EXPECT_EQ(opaqueSpan(scaled, 20), 16);
    // A quarter of 40 is 10 pixels and positive y goes up, so the bar moves to rows 6 to 13.
    const QImage moved = bar("\"translate\": [0, 0.25]")->renderImage(QSize(40, 40), 0);
    EXPECT_EQ(px(moved, 20, 10).a, 255); // moved up by a quarter of the frame
    EXPECT_EQ(px(moved, 20, 20).a, 0);
    const QImage tilted = bar("\"rotateY\": 60")->renderImage(QSize(40, 40), 0);
    // Without perspective the width would be 32 times cos(60), or 16; the bounds leave room for
    // the foreshortening.
    const int span = opaqueSpan(tilted, 20);
    EXPECT_GT(span, 10);
    EXPECT_LT(span, 22); // about cos(60) of the width, foreshortened
    // Positive turns send the right (rotateY) or top (rotateX) edge away: it looks smaller.
    auto columnHeight = [](const QImage &img, int x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y) n += px(img, x, y).a > 127;
        return n;
    };
    const QImage turnedY = make("", R"({"type": "color", "frame": [0.2, 0.2, 0.6, 0.6], "rotateY": 40})")->renderImage(QSize(60, 60), 0);
    // The scans walk inwards from both sides to the first column holding ink. Their limits make
    // them end even on an empty picture.
    int left = 0, right = 59;
    while (left < 59 && columnHeight(turnedY, left) == 0) ++left;
    while (right > 0 && columnHeight(turnedY, right) == 0) --right;
    // One column further in is measured on each side, because the outermost column may be only
    // partly covered. The difference must exceed 2 pixels so that rounding at the edges cannot
    // pass for perspective.
    EXPECT_GT(columnHeight(turnedY, left + 1), columnHeight(turnedY, right - 1) + 2);
    const QImage turnedX = make("", R"({"type": "color", "frame": [0.2, 0.2, 0.6, 0.6], "rotateX": 40})")->renderImage(QSize(60, 60), 0);
    int top = 0, bottom = 59;
    while (top < 59 && opaqueSpan(turnedX, top) == 0) ++top;
    while (bottom > 0 && opaqueSpan(turnedX, bottom) == 0) --bottom;
    // The same check on rows: the top edge is turned away and must come out narrower than the
    // bottom one.
    EXPECT_LT(opaqueSpan(turnedX, top + 1) + 2, opaqueSpan(turnedX, bottom - 1));
    // Corners run from bottom left to bottom right, top right and top left. The top edge goes from
    // 0.25 to 0.75 of the width, which is 20 of 40 pixels.
    const QImage quad = make("", R"({"type": "color", "color": "#FF0000",
        "corners": [[0, 0], [1, 0], [0.75, 1], [0.25, 1]]})")->renderImage(QSize(40, 40), 0);
    EXPECT_EQ(opaqueSpan(quad, 39), 40); // bottom edge full width
    EXPECT_NEAR(opaqueSpan(quad, 0), 20, 2); // top edge half
}

TEST(CompositionRender, OpacityBlurShadowAndBorder)
{
    // Half-opaque white reads 128 in red as well as in alpha because the colour is premultiplied.
    const QImage half = make("", R"({"type": "color", "color": "#FFFFFF", "opacity": 0.5})")->renderImage(QSize(4, 4), 0);
    EXPECT_NEAR(px(half, 1, 1).a, 128, 2);
    EXPECT_NEAR(px(half, 1, 1).r, 128, 2);

    // The closing brace is left off so that each picture below can append its own effect before
    // closing the object. The square covers pixels 12 to 27 both ways.
    const QByteArray square = R"({"type": "color", "color": "#FFFFFF", "frame": [0.3, 0.3, 0.4, 0.4])";
    const QImage sharp = make("", square + "}")->renderImage(QSize(40, 40), 0);
    // The blur is 0.05 of 40, or 2 pixels. Column 10 is just outside the square's edge at 12 and
    // picks up some alpha, while the far corner must stay fully empty.
    const QImage blurred = make("", square + ", \"blur\": 0.05}")->renderImage(QSize(40, 40), 0);
    EXPECT_EQ(px(sharp, 10, 20).a, 0);
    EXPECT_GT(px(blurred, 10, 20).a, 20);     // spread outside the square
    EXPECT_LT(px(blurred, 12, 20).a, 250);    // and softened inside its edge
    EXPECT_EQ(px(blurred, 0, 0).a, 0);

    // The offset is 4 pixels right and, as y points up, 4 down. The shadow therefore covers 16 to
    // 31, and pixel (30, 30) lies in it but outside the square.
    const QImage shadow = make("", square + R"(, "shadow": {"color": "#000000", "offset": [0.1, -0.1], "blur": 0.01}})")
                              ->renderImage(QSize(40, 40), 0);
    EXPECT_TRUE(near(px(shadow, 30, 30), 0, 0, 0, 255, 40)) << str(px(shadow, 30, 30)); // below right: shadow
    EXPECT_TRUE(near(px(shadow, 20, 20), 255, 255, 255, 255)) << str(px(shadow, 20, 20));
    EXPECT_EQ(px(shadow, 8, 8).a, 0);

    // The border is 2 pixels wide. Column 12 is the square's own first column, so at least part of
    // the border must lie inside the edge and be drawn over the fill.
    const QImage border = make("", square + R"(, "border": {"color": "#0000FF", "width": 0.05}})")->renderImage(QSize(40, 40), 0);
    EXPECT_TRUE(near(px(border, 12, 20), 0, 0, 255, 255, 10)) << str(px(border, 12, 20));
    EXPECT_TRUE(near(px(border, 20, 20), 255, 255, 255, 255)) << str(px(border, 20, 20));
}

TEST(CompositionRender, GroupsCompositeTheirChildrenOnce)
{
    // Children are combined at full strength first and the group's opacity is applied to the
    // result. Were it applied to each child, the right half would read (64, 0, 128, 192), with red
    // showing through the blue.
    auto r = make("", R"({"type": "group", "opacity": 0.5, "layers": [
        {"type": "color", "color": "#FF0000"},
        {"type": "color", "color": "#0000FF", "frame": [0.5, 0, 0.5, 1]}]})");
    const QImage img = r->renderImage(QSize(10, 4), 0);
    EXPECT_TRUE(near(px(img, 2, 2), 128, 0, 0, 128)) << str(px(img, 2, 2));
    EXPECT_TRUE(near(px(img, 8, 2), 0, 0, 128, 128)) << str(px(img, 8, 2)); // no red under the blue
}

TEST(CompositionRender, TextIsDrawnAtItsPlace)
{
    // The text comes from the Content input, and the title placement follows the X and Y inputs,
    // which start at the middle of the frame.
    auto r = make(R"("Content": {"type": "string", "default": "Hello"}, "X": {"type": "number", "default": 0.5},
                     "Y": {"type": "number", "default": 0.5})",
                  R"({"type": "text", "text": "=Content", "fontSize": 60, "color": "#FFFF00", "placement": "title"})");
    // Finds the box around pixels with alpha over 100 and gives its centre, with y turned to point
    // up. It returns false when there is no ink; cx and cy are written even then but mean nothing.
    auto inkBox = [](const QImage &img, double *cx, double *cy) {
        int x0 = img.width(), x1 = -1, y0 = img.height(), y1 = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (px(img, x, y).a > 100) { x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y); }
        *cx = (x0 + x1 + 1) / 2.0;
        *cy = img.height() - (y0 + y1 + 1) / 2.0; // y up
        return x1 >= 0;
    };
    const QImage centred = r->renderImage(QSize(300, 200), 0);
    double cx, cy;
    ASSERT_TRUE(inkBox(centred, &cx, &cy));
    EXPECT_NEAR(cx, 150, 4);
    // The height gets a wider tolerance: "Hello" has no descenders, so its ink need not sit in the
    // middle of its line.
    EXPECT_NEAR(cy, 100, 12);
    // Elsewhere the centre follows the title rule, with the text's own width.
    double w0 = 0;
    {
        // The ink width is measured on the centred picture, to be compared later with the width
        // worked out from the movement. Both end columns count, hence the + 1.
        int x0 = 300, x1 = -1;
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 200; ++y)
                if (px(centred, x, y).a > 100) { x0 = std::min(x0, x); x1 = std::max(x1, x); }
        w0 = x1 - x0 + 1;
    }
    // Elsewhere the centre follows the title rule: c(X) = margin - w/2 + (W - 2 margin + w) X, so
    // c(0.3) + c(0.7) = W whatever the text's width, and c(0.7) - c(0.3) = 0.4 (W - 2 margin + w).
    double c2 = 0, c8 = 0, cy2 = 0, cy8 = 0;
    // 0.3 and 0.7 lie equally far from the middle, so the unknown text width cancels out of the
    // sum of the two centres. Despite their names, c2 and c8 hold the centres for 0.3 and 0.7.
    r->setNumber(QStringLiteral("X"), 0.3);
    r->setNumber(QStringLiteral("Y"), 0.3);
    ASSERT_TRUE(inkBox(r->renderImage(QSize(300, 200), 0), &c2, &cy2));
    r->setNumber(QStringLiteral("X"), 0.7);
    r->setNumber(QStringLiteral("Y"), 0.7);
    ASSERT_TRUE(inkBox(r->renderImage(QSize(300, 200), 0), &c8, &cy8));
    EXPECT_NEAR(c2 + c8, 300, 2);
    EXPECT_NEAR(cy2 + cy8, 200, 2);
    const double margin = 8 * 300 / 592.0;
    // Solves the rule for w: the distance between the centres divided by 0.4 is W - 2 margin + w.
    // The margin is about 4.05 pixels here.
    EXPECT_NEAR((c8 - c2) / 0.4 - (300 - 2 * margin), w0, 10); // the text box is about its ink
    // The formula itself: the frame inset by 8 points (300/592 px each), grown by half the text.
    const QPointF f = CompositionRenderer::titleCentre(QSizeF(592, 400), QSizeF(100, 40), 0.25, 0.75);
    EXPECT_DOUBLE_EQ(f.x(), 8 - 50 + (576 + 100) * 0.25);
    EXPECT_DOUBLE_EQ(f.y(), 8 - 20 + (384 + 40) * 0.75);
}

TEST(CompositionRender, DissolveShowsImageAAtZeroAndImageBAtOne)
{
    auto r = example("dissolve.json");
    ASSERT_TRUE(r);
    // Solid pictures take scaling out of the question, so every pixel shows the mix alone.
    // Halfway, red and blue are both (200 + 40) / 2 = 120.
    const QImage a = solid(QColor(200, 40, 40), 64, 48), b = solid(QColor(40, 40, 200), 64, 48);
    r->setImage(QStringLiteral("ImageA"), a);
    r->setImage(QStringLiteral("ImageB"), b);
    const QImage at0 = r->renderImage(QSize(32, 18), 0);
    const QImage at1 = r->renderImage(QSize(32, 18), 1);
    const QImage mid = r->renderImage(QSize(32, 18), 0.5);
    // The tolerance of 1 at both ends means that no visible trace of the other picture may remain.
    EXPECT_TRUE(near(px(at0, 5, 5), 200, 40, 40, 255, 1)) << str(px(at0, 5, 5));
    EXPECT_TRUE(near(px(at1, 5, 5), 40, 40, 200, 255, 1)) << str(px(at1, 5, 5));
    EXPECT_TRUE(near(px(mid, 5, 5), 120, 40, 120, 255, 3)) << str(px(mid, 5, 5));
}

TEST(CompositionRender, SlideshowShowsPhotosByTheirSpans)
{
    auto r = example("slideshow.json");
    ASSERT_TRUE(r);
    QVariantList images;
    // Each photo is a map holding its picture under "Image", and the order of the list is the
    // order of showing.
    for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        QVariantMap entry;
        entry.insert(QStringLiteral("Image"), QVariant::fromValue(solid(c)));
        images.append(entry);
    }
    ASSERT_TRUE(r->setInputValue(QStringLiteral("Images"), images));
    EXPECT_TRUE(near(px(r->renderImage(QSize(32, 24), 0), 16, 12), 255, 0, 0, 255, 2));
    EXPECT_TRUE(near(px(r->renderImage(QSize(32, 24), 6), 16, 12), 0, 255, 0, 255, 2));
    // Time 4 falls in the middle of the change from red to green, so both channels are near half.
    const Px crossing = px(r->renderImage(QSize(32, 24), 4), 16, 12);
    EXPECT_NEAR(crossing.r, 128, 12);
    EXPECT_NEAR(crossing.g, 128, 12);
    EXPECT_TRUE(near(px(r->renderImage(QSize(32, 24), 12), 16, 12), 0, 0, 255, 255, 2)); // the end shows the last
    // Outputs are those of the latest render, here at time 12, when only the last photo is
    // showing.
    EXPECT_EQ(r->outputValue(QStringLiteral("Indexs")).toMap().size(), 1);
    // An entry without a picture is a photo not loaded: nothing is drawn for it.
    images[1] = QVariantMap();
    ASSERT_TRUE(r->setInputValue(QStringLiteral("Images"), images));
    EXPECT_TRUE(near(px(r->renderImage(QSize(32, 24), 6), 16, 12), 0, 0, 0, 255, 2));
}

TEST(CompositionRender, CurlAndFoldWarps)
{
    auto r = example("curl.json");
    ASSERT_TRUE(r);
    r->setImage(QStringLiteral("ImageA"), solid(Qt::red, 64, 36));
    r->setImage(QStringLiteral("ImageB"), solid(Qt::blue, 64, 36));
    const QImage at0 = r->renderImage(QSize(64, 36), 0);
    const QImage at1 = r->renderImage(QSize(64, 36), 1);
    const QImage mid = r->renderImage(QSize(64, 36), 0.5);
    // The middle and both outermost columns are probed, since a warp that has not quite begun or
    // finished would show at an edge first.
    for (int x : {0, 32, 63}) {
        EXPECT_TRUE(near(px(at0, x, 18), 255, 0, 0, 255, 1)) << x << str(px(at0, x, 18));
        EXPECT_TRUE(near(px(at1, x, 18), 0, 0, 255, 255, 1)) << x << str(px(at1, x, 18));
    }
    EXPECT_TRUE(near(px(mid, 3, 18), 255, 0, 0, 255, 1)) << str(px(mid, 3, 18));   // still flat on the left
    EXPECT_TRUE(near(px(mid, 62, 18), 0, 0, 255, 255, 1)) << str(px(mid, 62, 18)); // rolled away on the right

    // Progress is tied to the time, so one renderer gives both the flat picture at 0 and the
    // folded one at 0.8.
    auto fold = make(kImageInputs, R"({"type": "image", "source": "ImageA", "warp": {"type": "fold", "strips": 4, "progress": "=Time"}})");
    fold->setImage(QStringLiteral("ImageA"), quadrants(64, 32));
    const QImage flat = fold->renderImage(QSize(64, 32), 0);
    EXPECT_EQ(opaqueSpan(flat, 8), 64);
    EXPECT_TRUE(near(px(flat, 60, 4), 0, 255, 0, 255, 2));
    const QImage folded = fold->renderImage(QSize(64, 32), 0.8);
    const int span = opaqueSpan(folded, 16);
    // Each strip tilts by 0.8 of a right angle, 72 degrees, so the width shrinks to 64 * cos(72),
    // about 20 columns. The last column is then empty while column 2 is still covered.
    EXPECT_NEAR(span, 64 * std::cos(0.8 * M_PI / 2), 3);
    EXPECT_EQ(px(folded, 63, 16).a, 0);
    EXPECT_GT(px(folded, 2, 4).r, 100); // the left strip still shows red, shaded
}

TEST(CompositionRender, OneTemplateRendersAlikeAtEverySize)
{
    const QByteArray layers = R"(
        {"type": "gradient", "stops": [[0, "#203040"], [1, "#C0A080"]], "start": [0, 0], "end": [1, 1]},
        {"type": "image", "source": "ImageA", "fit": "contain", "frame": [0.1, 0.1, 0.5, 0.6], "rotate": 8,
         "masks": [{"shape": "roundedRect", "rect": [0, 0, 1, 1], "radius": 0.04}],
         "shadow": {"offset": [0.01, -0.01], "blur": 0.015}, "border": {"width": 0.01}},
        {"type": "color", "color": "#FFFFFF80", "masks": [{"shape": "ellipse", "center": [0.75, 0.5], "radius": 0.2}]})";
    auto r = make(kImageInputs, layers);
    r->setImage(QStringLiteral("ImageA"), quadrants(400, 300));
    // The two sizes have different shapes, 4:3 and 16:9. Each is compared only with a larger
    // render of its own shape, because the layout follows the frame's proportions.
    for (QSize small : {QSize(100, 75), QSize(96, 54)}) {
        const QSize big = small * (small.width() == 100 ? 4 : 20); // 400 x 300 and 1920 x 1080
        const QImage a = r->renderImage(small, 0);
        // The large render is averaged down to the small size before comparing. Blur, border,
        // shadow and corner radius are all fractions, so a length that failed to scale would show
        // up in the mean difference.
        const QImage b = r->renderImage(big, 0).scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(a, b), 4.0) << small.width();
    }
}

// Dropping the caches makes the second render start from scratch, and a single thread changes how
// the work is split. The pictures must still be equal bit for bit, without any tolerance.
TEST(CompositionRender, RendersAreDeterministic)
{
    auto r = example("curl.json");
    ASSERT_TRUE(r);
    r->setImage(QStringLiteral("ImageA"), quadrants(200, 150));
    r->setImage(QStringLiteral("ImageB"), quadrants(90, 160));
    const QImage first = r->renderImage(QSize(160, 90), 0.4);
    r->dropCaches();
    const int threads = pictureThreadCount();
    setPictureThreadCount(1);
    const QImage second = r->renderImage(QSize(160, 90), 0.4);
    // The thread count is shared with the other tests in the process, so it is put back before the
    // comparison.
    setPictureThreadCount(threads);
    EXPECT_EQ(first, second);
}

// A composition whose values cannot change with the time (a title standing still) is drawn once
// for its inputs and size; any other input or size draws it again.
TEST(CompositionRender, AStillCompositionIsDrawnOnceForItsInputsAndSize)
{
    // Opacity depends on an input but not on Time, so the composition counts as still even though
    // its look can change.
    auto r = make(R"("Shade": {"type": "number", "default": 1})",
                  R"({"type": "color", "color": "#FF0000", "opacity": "=Shade"})");
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->composition()->changesWithTime());
    const Picture first = r->renderPicture(QSize(8, 8), 0);
    const Picture later = r->renderPicture(QSize(8, 8), 0.7);
    ASSERT_FALSE(first.isNull());
    // A different time alone must hand back the picture already drawn.
    EXPECT_TRUE(later.isSameAs(first));
    EXPECT_DOUBLE_EQ(r->inputValue(QStringLiteral("Time")).toDouble(), 0.7); // the time is still set

    // Setting an input makes the kept picture stale, so the next request at the same size and time
    // draws again, now at half opacity.
    r->setNumber(QStringLiteral("Shade"), 0.5);
    const Picture lighter = r->renderPicture(QSize(8, 8), 0.7);
    EXPECT_FALSE(lighter.isSameAs(later));
    EXPECT_TRUE(near(px(qimageFromPicture(lighter, PixelRect{0, 0, 8, 8}), 4, 4), 128, 0, 0, 128)) << str(px(qimageFromPicture(lighter, PixelRect{0, 0, 8, 8}), 4, 4));
    const Picture smaller = r->renderPicture(QSize(4, 4), 0.7);
    EXPECT_FALSE(smaller.isSameAs(lighter));
    EXPECT_EQ(smaller.extent(), QRectF(0, 0, 4, 4));
    r->dropCaches();
    // Size and inputs are unchanged, so the pixels would be equal. The check shows that isSameAs
    // tells pictures apart by more than their content, and that dropCaches also lets go of the
    // finished picture.
    EXPECT_FALSE(r->renderPicture(QSize(4, 4), 0.7).isSameAs(smaller));

    // A composition that moves is drawn at every time.
    auto moving = make("", R"({"type": "color", "color": "#FF0000", "opacity": "=Time"})");
    ASSERT_TRUE(moving);
    const Picture at0 = moving->renderPicture(QSize(8, 8), 0);
    const Picture at1 = moving->renderPicture(QSize(8, 8), 1);
    EXPECT_FALSE(at1.isSameAs(at0));
    EXPECT_TRUE(near(px(qimageFromPicture(at1, PixelRect{0, 0, 8, 8}), 4, 4), 255, 0, 0, 255)) << str(px(qimageFromPicture(at1, PixelRect{0, 0, 8, 8}), 4, 4));
}

TEST(CompositionRender, RefusesBadSizes)
{
    auto r = make("", R"({"type": "color"})");
    // Zero and negative sides are refused, and so is a width of 20000, beyond the largest size
    // accepted. A refusal is a null picture or image, not an exception.
    for (QSize s : {QSize(0, 720), QSize(1280, 0), QSize(-4, 10), QSize(20000, 10)}) {
        EXPECT_TRUE(r->renderPicture(s, 0).isNull()) << s.width() << "x" << s.height();
        EXPECT_TRUE(r->renderImage(s, 0).isNull());
    }
    EXPECT_FALSE(r->renderPicture(QSize(3, 2), std::nan("")).isNull()); // rendered at Time 0
    const Picture p = r->renderPicture(QSize(3, 2), 0);
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.extent(), QRectF(0, 0, 3, 2));
}

TEST(CompositionRender, RunawayValuesNeitherCrashNorHang)
{
    // Covers lengths far beyond the frame, a product that overflows to infinity, a division by
    // zero, a layer turned almost edge-on, and a gradient of zero radius with both stops at one
    // place. Only a finished, non-null picture is asked for; its pixels are left open.
    auto r = make(kImageInputs, R"(
        {"type": "image", "source": "ImageA", "frame": [0, 0, "=1e300", 1], "blur": 1e300,
         "shadow": {"offset": [1e300, -1e300], "blur": 1e300}},
        {"type": "color", "scale": "=1e300 * 1e300", "rotateY": 89.9999, "masks": [{"shape": "roundedRect", "radius": 1e300}]},
        {"type": "group", "blur": 1e300, "layers": [{"type": "color", "opacity": "=1/0", "warp": {"type": "curl", "progress": 0.5, "radius": 1e300}}]},
        {"type": "gradient", "gradient": "radial", "radius": 0, "stops": [[0, "#FFFFFF"], [0, "#000000"]]})");
    ASSERT_TRUE(r);
    r->setImage(QStringLiteral("ImageA"), quadrants());
    EXPECT_FALSE(r->renderImage(QSize(64, 36), 0.5).isNull());
}

TEST(CompositionRender, InputsAreTypedAndKeptBetweenRenders)
{
    auto r = make(R"("ImageA": {"type": "image"}, "Count": {"type": "integer", "default": 3},
                     "Content": {"type": "string", "default": "Hi"}, "FontColor": {"type": "color", "default": "#FF0000"},
                     "FromInfo": {"type": "dictionary", "default": {"X": 0.5, "Zoom": 1}})",
                  R"({"type": "color", "opacity": "=FromInfo.Zoom * 0.5"})");
    // Refused in turn: a name that is not declared, text for an integer, a number for an image,
    // and NaN for an integer.
    EXPECT_FALSE(r->setNumber(QStringLiteral("Nothing"), 1));
    EXPECT_FALSE(r->setString(QStringLiteral("Count"), QStringLiteral("three")));
    EXPECT_FALSE(r->setNumber(QStringLiteral("ImageA"), 1));
    EXPECT_FALSE(r->setInputValue(QStringLiteral("Count"), std::nan("")));
    // A fraction given to an integer input is accepted and cut off, not rounded: 7.8 becomes 7.
    EXPECT_TRUE(r->setNumber(QStringLiteral("Count"), 7.8));
    EXPECT_EQ(r->inputValue(QStringLiteral("Count")).toLongLong(), 7);
    // Clearing brings back the declared default, not zero.
    EXPECT_TRUE(r->clearInput(QStringLiteral("Count")));
    EXPECT_EQ(r->inputValue(QStringLiteral("Count")).toLongLong(), 3);
    EXPECT_EQ(r->inputValue(QStringLiteral("Content")).toString(), QStringLiteral("Hi"));
    EXPECT_TRUE(r->setColor(QStringLiteral("FontColor"), QColor(0, 0, 255)));
    EXPECT_EQ(r->inputValue(QStringLiteral("FontColor")).value<QColor>(), QColor(0, 0, 255));
    EXPECT_TRUE(r->setImage(QStringLiteral("ImageA"), solid(Qt::red)));
    EXPECT_FALSE(r->inputValue(QStringLiteral("ImageA")).value<Picture>().isNull());
    // A null image is accepted and empties the input. It has no default to fall back on, so the
    // value becomes invalid.
    EXPECT_TRUE(r->setImage(QStringLiteral("ImageA"), QImage()));
    EXPECT_FALSE(r->inputValue(QStringLiteral("ImageA")).isValid());
    // A dictionary keeps the defaults of the fields it does not give.
    EXPECT_TRUE(r->setInputValue(QStringLiteral("FromInfo"), QVariantMap{{QStringLiteral("Zoom"), 2}}));
    EXPECT_DOUBLE_EQ(r->inputValue(QStringLiteral("FromInfo")).toMap().value(QStringLiteral("X")).toDouble(), 0.5);
    // Zoom is now 2, so the opacity is 2 * 0.5 = 1. With the default Zoom of 1 the alpha would be
    // about 128.
    EXPECT_EQ(px(r->renderImage(QSize(2, 2), 0), 0, 0).a, 255);
    EXPECT_EQ(px(r->renderImage(QSize(2, 2), 0.7), 0, 0).a, 255); // kept between renders
    EXPECT_NEAR(r->inputValue(QStringLiteral("Time")).toDouble(), 0.7, 1e-12);
}

TEST(CompositionRender, DownscaledCopiesAreCachedAndDropped)
{
    auto r = make(kImageInputs, R"({"type": "image", "source": "ImageA"})");
    // A fine checkerboard shrinks to grey, not to stripes.
    QImage checker(1600, 1200, QImage::Format_RGBA8888);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) checker.setPixelColor(x, y, ((x + y) & 1) ? Qt::white : Qt::black);
    // Each output pixel covers 40 x 40 source pixels, half white and half black, so a true average
    // is about 128. Taking one pixel in 40 would land on the same colour each time and give flat
    // black or white.
    r->setImage(QStringLiteral("ImageA"), checker);
    const QImage small = r->renderImage(QSize(40, 30), 0);
    for (int x = 0; x < 40; x += 7) EXPECT_NEAR(px(small, x, 15).r, 128, 6) << x;
    EXPECT_EQ(r->cachedPictureCount(), 1);
    r->renderImage(QSize(40, 30), 0.5);
    EXPECT_EQ(r->cachedPictureCount(), 1);
    // The one copy is 40 x 30 pixels of four bytes, 4800 in all. The second render, at another
    // time, reused it.
    EXPECT_EQ(r->cachedBytes(), 40 * 30 * 4);
    r->setImage(QStringLiteral("ImageA"), solid(Qt::red));
    // Rendering repeatedly also shows that the number of copies does not grow with the number of
    // renders.
    for (int i = 0; i < 10; ++i) r->renderImage(QSize(40, 30), 0);
    EXPECT_EQ(r->cachedPictureCount(), 1); // the checkerboard's copy is gone
}

// One thread keeps swapping the pictures while the other renders. At time 0 the dissolve shows
// ImageA alone, so it does not matter that the two inputs are set in separate calls.
TEST(CompositionRender, InputsMayChangeWhileAnotherThreadRenders)
{
    auto r = example("dissolve.json");
    ASSERT_TRUE(r);
    const QImage red = solid(Qt::red), blue = solid(Qt::blue);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        int i = 0;
        while (!done.load()) {
            r->setImage(QStringLiteral("ImageA"), (i & 1) ? red : blue);
            r->setImage(QStringLiteral("ImageB"), (i & 1) ? blue : red);
            ++i;
        }
    });
    for (int i = 0; i < 60; ++i) {
        const QImage img = r->renderImage(QSize(48, 27), 0);
        const Px p = px(img, 10, 10);
        // Every frame is one consistent picture: pure red or pure blue (or black before the first set).
        EXPECT_TRUE(near(p, 255, 0, 0, 255, 1) || near(p, 0, 0, 255, 255, 1) || near(p, 0, 0, 0, 255, 0)) << str(p);
    }
    // The setter must be stopped and joined before the test returns, because it uses the renderer,
    // the pictures and the flag by reference.
    done = true;
    setter.join();
}
