// The picture steps shared by still images and clips.
#include "RecordsTestSupport.h"

#include "timeline/model/RecordFilterArchive.h"
#include "platform/picture/RasterBoundary.h"
#include "timeline/model/PictureSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace records_test;

namespace {

// Renders a single pixel, with a row stride of 4 bytes, and returns it as red, green, blue, alpha.
// Coordinates are those of the picture, with y growing upwards, so a small y lies near the bottom.
std::array<int, 4> pixelAt(const kv::Picture &p, int x, int y)
{
    std::vector<uchar> px(4, 0);
    p.render(kv::PixelRect{x, y, 1, 1}, px.data(), 4);
    return {px[0], px[1], px[2], px[3]};
}

} // namespace

TEST(PictureSteps, StandardRatioCutAndPad)
{
    const kv::Picture wide = plainPicture(1920, 1080);
    const kv::Picture cut = standardRatioCuttedCIImage(wide, kStandardSlideshowRatio);
    EXPECT_EQ(cut.extent(), QRectF(240, 0, 1440, 1080));

    const kv::Picture padded = standardRatioFilledCIImage(wide, Qt::black, kStandardSlideshowRatio);
    // The height grows to 1920 * 3 / 4 = 1440. The extra 360 rows are split into bands of 180, so
    // the picture lies between y = 180 and y = 1260, and the samples at 90 and 1350 hit the middle
    // of each band.
    EXPECT_EQ(padded.extent(), QRectF(0, 0, 1920, 1440));
    EXPECT_EQ(pixelAt(padded, 960, 90), (std::array<int, 4>{0, 0, 0, 255}));    // band below
    EXPECT_EQ(pixelAt(padded, 960, 1350), (std::array<int, 4>{0, 0, 0, 255}));  // band above
    EXPECT_EQ(pixelAt(padded, 960, 720), (std::array<int, 4>{255, 0, 0, 255})); // the picture

    const kv::Picture exact = plainPicture(4000, 3000);
    // 4000 x 3000 is already 4:3, so both steps hand back the very same picture without adding any
    // work to it.
    EXPECT_TRUE(standardRatioCuttedCIImage(exact, kStandardSlideshowRatio).isSameAs(exact));
    EXPECT_TRUE(standardRatioFilledCIImage(exact, Qt::black, kStandardSlideshowRatio).isSameAs(exact));

    const kv::Picture tall = plainPicture(300, 400);
    // The cut height is 300 * 3 / 4 = 225, which starts at (400 - 225) / 2 = 87.5. The half pixel
    // is kept, so an extent need not lie on whole pixels.
    EXPECT_EQ(standardRatioCuttedCIImage(tall, kStandardSlideshowRatio).extent(), QRectF(0, 87.5, 300, 225));
}

TEST(PictureSteps, QuarterTurns)
{
    const kv::Picture p = plainPicture(400, 300);
    EXPECT_TRUE(rotateCIImage(p, 0).isSameAs(p));
    const QRectF quarter = rotateCIImage(p, 1).extent();
    EXPECT_NEAR(quarter.x(), 0, 1e-3);
    EXPECT_NEAR(quarter.y(), 0, 1e-3);
    // A quarter turn isn't an exact swap of the sides: the width comes out as 299, not 300, while
    // the height is the full 400.
    EXPECT_NEAR(quarter.width(), 299, 1e-3);
    EXPECT_NEAR(quarter.height(), 400, 1e-3);
    const QRectF half = rotateCIImage(p, 2).extent();
    EXPECT_NEAR(half.width(), 400, 1e-3);
    EXPECT_NEAR(half.height(), 300, 1e-3);
    EXPECT_NEAR(half.x(), 0, 1e-3);

    // Upside down: the bottom-left corner moves to the top right.
    QImage marked(4, 2, QImage::Format_RGB32);
    marked.fill(Qt::blue);
    marked.setPixel(0, 1, qRgb(255, 0, 0)); // bottom-left in y-up terms
    const kv::Picture turned = rotateCIImage(kv::pictureFromQImage(marked), 2);
    const QRectF e = turned.extent();
    // The extent may carry small rounding errors after the turn, so its origin is rounded before
    // stepping to the last column and the top row of the 4 x 2 picture.
    const auto corner = pixelAt(turned, int(std::lround(e.x())) + 3, int(std::lround(e.y())) + 1);
    EXPECT_GT(corner[0], 200);
}

TEST(PictureSteps, CropAndColourControls)
{
    CropValues crop;
    crop.dCenterXRatio = 0.5;
    crop.dCenterYRatio = 0.5;
    crop.dWidthRatio = 0.5;
    crop.dHeightRatio = 0.5;
    const kv::Picture p = plainPicture(400, 300);
    // Half of each side around the centre is 200 x 150. The result is moved to the origin and
    // doesn't stay at (100, 75), where it was cut out.
    EXPECT_EQ(cropCIImage(p, crop).extent(), QRectF(0, 0, 200, 150));
    EXPECT_TRUE(cropCIImage(p, CropValues()).isSameAs(p));

    const auto filter = record_filter::newColorControls();
    ASSERT_TRUE(filter);
    FilterValues neutral; // (1, 0, 1): skipped, the very same picture
    EXPECT_TRUE(filterCIImage(p, neutral, filter).isSameAs(p));
    FilterValues brighter;
    // Even this small a change counts: values are skipped only when neutral, with no tolerance
    // that would swallow a slight adjustment.
    brighter.dBrightness = 0.0001;
    const kv::Picture filtered = filterCIImage(p, brighter, filter);
    EXPECT_FALSE(filtered.isNull());
    EXPECT_FALSE(filtered.isSameAs(p));
    EXPECT_TRUE(filter->inputImage().isNull()); // the shared filter is never written to
}

TEST(PictureSteps, MissingAndDegeneratePictures)
{
    const kv::Picture flat = plainPicture(500, 0);
    const auto filter = record_filter::newColorControls();
    CropValues crop;
    // The crop must differ from the default, since default values return their input untouched and
    // the degenerate case would not be reached.
    crop.dWidthRatio = 0.5;
    EXPECT_TRUE(rotateCIImage(flat, 1).isNull());
    EXPECT_TRUE(filterCIImage(flat, FilterValues{1, 0.2, 1}, filter).isNull());
    EXPECT_TRUE(cropCIImage(flat, crop).isNull());
    EXPECT_TRUE(standardRatioCuttedCIImage(flat, kStandardSlideshowRatio).isNull());

    const kv::Picture none;
    EXPECT_TRUE(rotateCIImage(none, 1).isNull());
    // Neutral values normally return the input itself, so a missing picture has to come out null
    // on that path too.
    EXPECT_TRUE(filterCIImage(none, FilterValues{}, filter).isNull());
    EXPECT_TRUE(cropCIImage(none, crop).isNull());
    EXPECT_TRUE(standardRatioCuttedCIImage(none, 1.5).isNull());
    EXPECT_TRUE(standardRatioFilledCIImage(none, Qt::black, 1.5).isNull());
}
