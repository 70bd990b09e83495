// Picture helpers of the renderers, and the template information dictionaries.
#include "timeline/model/TemplateDicInfo.h"
#include "timeline/render/ImageExtention.h"

#include <QColor>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Tests the picture helpers on small single-colour pictures, comparing extents or single rendered
// pixels, and the template dictionary functions by comparing strings and type numbers. The
// pictures come from solid, which crops an unbounded colour to a finite rectangle, and pixelAt
// reads them back as bytes. The tests share no state, so they can run in any order.
kv::Picture solid(int w, int h, QColor c)
{
    return ImageExtention::imagewithColor(c).cropped(QRectF(0, 0, w, h));
}

// Renders a 1 x 1 rectangle into a four-byte buffer, hence the row stride of 4. The bytes are red,
// green, blue, alpha with the colour already multiplied by alpha, so expected values must be
// written that way.
std::array<int, 4> pixelAt(const kv::Picture &p, int x, int y)
{
    uchar px[4] = {0, 0, 0, 0};
    EXPECT_TRUE(p.render(kv::PixelRect{x, y, 1, 1}, px, 4));
    return {px[0], px[1], px[2], px[3]};
}

} // namespace

TEST(ImageExtention, TransformsMoveTheExtent)
{
    const kv::Picture p = solid(4, 2, Qt::red);
    // The QSizeF serves as an offset, so its parts may be negative.
    EXPECT_EQ(ImageExtention::translateImageWithSize(p, QSizeF(-2, -1)).extent(), QRectF(-2, -1, 4, 2));
    EXPECT_EQ(ImageExtention::scaleImageWithSize(p, QSizeF(2, 3)).extent(), QRectF(0, 0, 8, 6));
    // A quarter turn takes (x, y) to (-y, x): x from 0 to 4 and y from 0 to 2 become x from -2 to
    // 0 and y from 0 to 4. The float angle is inexact, hence the tolerances.
    const QRectF turned = ImageExtention::rotateImageWithAngle(p, float(M_PI / 2)).extent();
    EXPECT_NEAR(turned.x(), -2, 1e-4);
    EXPECT_NEAR(turned.x() + turned.width(), 0, 1e-4);
    EXPECT_NEAR(turned.y(), 0, 1e-4);
    EXPECT_NEAR(turned.y() + turned.height(), 4, 1e-4);
    EXPECT_TRUE(ImageExtention::translateImageWithSize(kv::Picture(), QSizeF(1, 1)).isNull());
}

TEST(ImageExtention, CompositingAndColours)
{
    const kv::Picture white = ImageExtention::imagewithColor(Qt::white);
    EXPECT_TRUE(white.isInfinite());
    const kv::Picture square = white.cropped(QRectF(0, 0, 3, 3));
    EXPECT_EQ(pixelAt(square, 1, 1), (std::array<int, 4>{255, 255, 255, 255}));
    // The crop covers columns 0 to 2; column 3 is already outside and reads as transparent.
    EXPECT_EQ(pixelAt(square, 3, 1), (std::array<int, 4>{0, 0, 0, 0}));

    // A title laid over a frame keeps the frame where the title is transparent.
    const kv::Picture frame = solid(4, 4, Qt::blue);
    const kv::Picture title = solid(1, 1, Qt::green).translated(2, 2);
    const kv::Picture over = ImageExtention::sourceOverImage(title, frame);
    EXPECT_EQ(pixelAt(over, 2, 2), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(over, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    // Source-in keeps the picture where the background has coverage, scaled by its alpha.
    const kv::Picture in = ImageExtention::sourceInImage(frame, ImageExtention::imagewithColor(QColor(255, 255, 255, 128)));
    // Opaque blue 255 times 128/255 gives 128, in both the blue and the alpha byte.
    EXPECT_EQ(pixelAt(in, 1, 1), (std::array<int, 4>{0, 0, 128, 128}));
    EXPECT_TRUE(ImageExtention::composition(QStringLiteral("CINoCompositing"), frame, frame).isNull());

    const kv::Color c = ColorExtention::cicolor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_NEAR(c.red, 0.25, 1e-3);
    EXPECT_NEAR(c.alpha, 0.5, 1e-3);
    // A default QColor is invalid and has to become exactly clear, not opaque black.
    const kv::Color none = ColorExtention::cicolor(QColor());
    EXPECT_EQ(none, kv::Color::clear());
    // Hue 0.5 is cyan, so green is 1 only if the HSV colour is converted to RGB before its
    // channels are read.
    EXPECT_NEAR(ColorExtention::cicolor(QColor::fromHsvF(0.5f, 1.0f, 1.0f)).green, 1.0, 1e-3);
}

TEST(TemplateDicInfo, TypesFoldersAndRequests)
{
    // Both arrays are indexed by type number, so their order must match the numbering.
    const char *strings[] = {"QuartzType_Slideshow", "QuartzType_Motion", "QuartzType_Subtitle",
                             "QuartzType_Transition", "QuartzType_Text"};
    const char *folders[] = {"Template/Slideshows", "Template/Motions", "Template/Subtitles",
                             "Template/Transitions", "Template/Texts"};
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(quartzTypeString(t), QLatin1String(strings[t]));
        EXPECT_EQ(quartzTypeFromString(QLatin1String(strings[t])), t);
        EXPECT_EQ(quartzTypeFolder(t), QLatin1String(folders[t]));
    }
    EXPECT_TRUE(quartzTypeString(5).isEmpty());
    EXPECT_TRUE(quartzTypeFolder(-1).isEmpty());
    // The index composition's type names no library type.
    EXPECT_EQ(quartzTypeFromString(kQuartzTypeIndexsString), -1);
    EXPECT_EQ(quartzTypeFromString(QStringLiteral("QuartzType_motion")), -1);

    // A dictionary whose type is none of the five strings is accepted by no record.
    const TemplateDicInfo odd{{TemplateKeys::QuartzType, QStringLiteral("QuartzType_Other")},
                              {TemplateKeys::QuartzName, QStringLiteral("X.qtz")}};
    const TemplateDicInfo indexs{{TemplateKeys::QuartzType, kQuartzTypeIndexsString}};
    // The number 1 stored in place of a type string matches nothing, not even type 1.
    const TemplateDicInfo numeric{{TemplateKeys::QuartzType, 1}};
    for (int t = 0; t < 5; ++t) {
        EXPECT_FALSE(templateInfoHasType(odd, t));
        EXPECT_FALSE(templateInfoHasType(indexs, t));
        EXPECT_FALSE(templateInfoHasType(numeric, t));
    }
    EXPECT_TRUE(templateInfoHasType({{TemplateKeys::QuartzType, QStringLiteral("QuartzType_Motion")}}, QuartzType_Motion));

    const RenderInfoDic request = makeRenderInfoDic(QStringLiteral("QuartzType_Subtitle"), QStringLiteral("Fly.qtz"));
    EXPECT_EQ(request.value(TemplateKeys::QuartzType), QStringLiteral("QuartzType_Subtitle"));
    EXPECT_EQ(request.value(TemplateKeys::QuartzName), QStringLiteral("Fly.qtz"));
    // The rendering width is absent, not zero, in a new request.
    EXPECT_FALSE(request.contains(TemplateKeys::RenderingWidth));
}
