// The slideshow slot record and its background.
#include "RecordsTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/SlideLineItem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace records_test;

namespace {

// Tests how a slideshow slot works out its length, takes templates and draws its background. The
// helpers build slots from stills and from clips backed by a FakeMovie, so the length tests need
// no media files. A clip gets its movie first, then its decoder, and only then fixDuration,
// because a clip without a decoder has no length. Templates arrive as dictionaries whose
// QuartzType decides whether the slideshow or the transition settings change. The background tests
// read back image sizes and single pixels.
std::shared_ptr<PhotoLineItem> clipOf(double seconds)
{
    auto clip = std::make_shared<PhotoLineItemVideo>();
    auto decoder = std::make_shared<VideoDecoding>();
    decoder->setMovie(std::make_shared<FakeMovie>(seconds));
    clip->setOVideoDecoder(decoder);
    clip->fixDuration();
    return clip;
}

// The ratios stretch the time of the first and last picture; the slot keeps its other defaults,
// including a transition that is in use.
std::shared_ptr<SlideLineItem> slotWith(const QList<std::shared_ptr<PhotoLineItem>> &pictures, double first, double last)
{
    auto slot = SlideLineItem::create();
    slot->setMtAryPhotoLineItems(pictures);
    slot->oSlideshowItem()->setDFirstRatio(first);
    slot->oSlideshowItem()->setDLastRatio(last);
    return slot;
}

// No picture file is loaded, since these tests need only the kind of item.
std::shared_ptr<PhotoLineItem> still()
{
    return std::make_shared<PhotoLineItemImage>();
}

} // namespace

TEST(SlideshowSlot, Durations)
{
    auto slot = slotWith({still(), still(), still()}, 1.5, 2);
    // Each still has 5 s: 5 * 1.5 + 5 + 5 * 2 = 22.5. Rendering adds the default 3 s transition,
    // giving 25.5, until the transition is switched off.
    EXPECT_DOUBLE_EQ(slot->slideshowDuration(), 22.5);
    EXPECT_DOUBLE_EQ(slot->renderDuration(), 25.5);
    slot->useTransitionOrNot(false);
    EXPECT_DOUBLE_EQ(slot->renderDuration(), 22.5);

    // A single picture is both first and last, but only the first ratio applies: 5 * 1.5 = 7.5.
    EXPECT_DOUBLE_EQ(slotWith({still()}, 1.5, 2)->slideshowDuration(), 7.5);
    EXPECT_DOUBLE_EQ(slotWith({}, 1.5, 2)->slideshowDuration(), 0);
    // Three stills at these ratios would take 15 s; the 12 s clip in the middle brings the total
    // to 27.
    EXPECT_DOUBLE_EQ(slotWith({still(), clipOf(12), still()}, 1, 1)->slideshowDuration(), 27);
}

TEST(SlideshowSlot, Templates)
{
    auto slot = SlideLineItem::create();
    // This length differs from the template's 4 s, so the checks below prove that NormalDuration
    // replaces it.
    slot->oSlideshowItem()->setDDuration(8);
    const TemplateDicInfo slideshow{{"QuartzType", "QuartzType_Slideshow"}, {"QuartzName", "Grid.qtz"},
                                    {"QuartzIndex", "GridIndex.qtz"},      {"NormalDuration", 4.0},
                                    {"FirstRatio", 1.5},                    {"LastRatio", 2.0},
                                    {"VideoStartRatio", 0.25}};
    ASSERT_TRUE(slot->canAcceptInfoDic(slideshow));
    slot->updateTheInfoDic(slideshow);
    EXPECT_EQ(slot->slideshowMetaDuration(), 4);
    EXPECT_EQ(slot->oSlideshowItem()->dStandardDuration(), 4);
    EXPECT_EQ(slot->slideshowMetaRatio(), 1);
    EXPECT_EQ(slot->slideshowName(), "Grid.qtz");
    EXPECT_EQ(slot->slideshowVideoStartRatio(), 0.25);
    // One template feeds two dictionaries: QuartzName goes to the slideshow's own, and QuartzIndex
    // appears under the key QuartzName in the index one.
    EXPECT_EQ(slot->oSlideshowItem()->slideshowRenderInfoDic().value("QuartzType"), "QuartzType_Slideshow");
    EXPECT_EQ(slot->oSlideshowItem()->validIndexsRenderInfoDic().value("QuartzName"), "GridIndex.qtz");

    // Without "NormalDuration" the durations stay and the ratio never divides by zero.
    slot->oSlideshowItem()->setDDuration(6);
    // The ratio is the current duration over the standard one, here 6 / 4 = 1.5. A missing
    // FirstRatio falls back to 1 and does not keep the earlier 1.5.
    TemplateDicInfo bare = slideshow;
    bare.remove("NormalDuration");
    bare.remove("FirstRatio");
    slot->updateTheInfoDic(bare);
    EXPECT_EQ(slot->slideshowMetaDuration(), 6);
    EXPECT_DOUBLE_EQ(slot->slideshowMetaRatio(), 1.5);
    EXPECT_EQ(slot->slideshowFirstRatio(), 1);
    // With a standard duration of 0 the ratio reads 1.
    slot->oSlideshowItem()->setDStandardDuration(0);
    EXPECT_EQ(slot->slideshowMetaRatio(), 1);

    const TemplateDicInfo text{{"QuartzType", "QuartzType_Text"}, {"QuartzName", "Title.qtz"}};
    EXPECT_FALSE(slot->canAcceptInfoDic(text));
    // updateTheInfoDic must itself ignore a type the slot does not accept; callers are not relied
    // on to ask canAcceptInfoDic first.
    slot->updateTheInfoDic(text);
    EXPECT_EQ(slot->slideshowName(), "Grid.qtz");

    // Switched off first, so that the check can see the transition template switch it on again.
    // BestDuration becomes its length.
    slot->useTransitionOrNot(false);
    slot->updateTheInfoDic({{"QuartzType", "QuartzType_Transition"}, {"QuartzName", "Fade.qtz"}, {"BestDuration", 1.5}});
    EXPECT_TRUE(slot->isTransitionUsed());
    EXPECT_EQ(slot->transitionDuration(), 1.5);
    EXPECT_EQ(slot->transitionRenderInfoDic().value("QuartzName"), "Fade.qtz");

    // The broadcast length is stored even while the transition is off, but transitionDuration
    // reports 0 until it is used. The checks follow directly, so delivery has to happen within the
    // post call.
    slot->useTransitionOrNot(false);
    kv::NotificationCenter::defaultCenter().postNotification("TransitionDurationApplyToAll", nullptr,
                                                             {{"TransitionDuration", 2.0}});
    EXPECT_EQ(slot->oTransitionItem()->dDuration(), 2);
    EXPECT_EQ(slot->transitionDuration(), 0);

    EXPECT_TRUE(slot->canAcceptPhotoLineItem(still()));
    EXPECT_FALSE(slot->canAcceptPhotoLineItem(std::make_shared<PhotoLineItemText>()));
}

TEST(SlideshowSlot, TransitionThumbnail)
{
    auto slot = SlideLineItem::create();
    // The source is twice as wide as the thumbnail, which still comes out at exactly 80 x 70. A
    // null image clears the stored thumbnail.
    QImage wide(160, 70, QImage::Format_RGB32);
    wide.fill(Qt::white);
    slot->updateTransitionThumbnail(wide);
    EXPECT_EQ(slot->imgTransitionThumb().size(), QSize(80, 70));
    slot->updateTransitionThumbnail(QImage());
    EXPECT_TRUE(slot->imgTransitionThumb().isNull());
}

TEST(SlideshowBackground, ColourBackgrounds)
{
    SlideshowBGItem bg;
    // Without a colour type chosen there is no background at all.
    EXPECT_TRUE(bg.backgroundImageOfSize(QSizeF(1280, 720)).isNull());
    bg.setEnumColorType(SlideshowBGItem::ColorType_Single);
    bg.setClSingleColor(Qt::red);
    const QImage red = bg.colorImageOfSize(QSizeF(1280, 720));
    ASSERT_EQ(red.size(), QSize(1280, 720));
    EXPECT_EQ(red.pixelColor(640, 360), QColor(Qt::red));
    // Half a pixel of width leaves nothing to draw, so the result is null and not a one-pixel
    // image.
    EXPECT_TRUE(bg.colorImageOfSize(QSizeF(0.5, 720)).isNull());

    bg.setEnumColorType(SlideshowBGItem::ColorType_Vertical);
    // No gradient colours are set, so this also fixes the defaults. Yellow has full red and green
    // has none, which makes the red channel enough to tell the ends apart; the margins of 15 allow
    // for the blend at the outermost pixels.
    const QImage vertical = bg.colorImageOfSize(QSizeF(100, 100));
    EXPECT_GT(vertical.pixelColor(50, 0).red(), 240);  // yellow at the top
    EXPECT_LT(vertical.pixelColor(50, 99).red(), 15);  // green at the bottom
    bg.setEnumColorType(SlideshowBGItem::ColorType_Horizontal);
    const QImage horizontal = bg.colorImageOfSize(QSizeF(100, 100));
    EXPECT_GT(horizontal.pixelColor(0, 50).red(), 240);
    EXPECT_LT(horizontal.pixelColor(99, 50).red(), 15);
    EXPECT_EQ(bg.backgroundImageOfSize(QSizeF(100, 100)).extent(), QRectF(0, 0, 100, 100));
    // An unknown background type gives a null picture, even though a valid colour type is still
    // set.
    bg.setEnumBackgroundType(7);
    EXPECT_TRUE(bg.backgroundImageOfSize(QSizeF(100, 100)).isNull());
}

TEST(SlideshowBackground, PictureBackgrounds)
{
    QTemporaryDir dir;
    SlideshowBGItem bg;
    bg.setEnumBackgroundType(SlideshowBGItem::BackgroundType_Image);
    EXPECT_TRUE(bg.backgroundImageOfSize(QSizeF(1280, 720)).isNull());
    bg.setStrImagePath(writeImage(dir.filePath("land.png"), 400, 300));
    // The picture is cut to the shape asked for and never enlarged: 400 wide at 16:9 leaves 225
    // rows. The upright one gives 300 * 9 / 16 = 168.75, rounded to 169, and 192 x 108 already
    // fits and stays whole.
    EXPECT_EQ(bg.pathImageOfSize(QSizeF(1280, 720)).size(), QSize(400, 225));
    bg.setStrImagePath(writeImage(dir.filePath("port.png"), 300, 400));
    EXPECT_EQ(bg.pathImageOfSize(QSizeF(1280, 720)).size(), QSize(300, 169));
    bg.setStrImagePath(writeImage(dir.filePath("same.png"), 192, 108));
    EXPECT_EQ(bg.pathImageOfSize(QSizeF(1280, 720)).size(), QSize(192, 108));
    bg.setStrImagePath(dir.filePath("missing.png"));
    EXPECT_TRUE(bg.backgroundImageOfSize(QSizeF(1280, 720)).isNull());
    // A file that cannot be found yields no picture, but the record keeps its path.
    EXPECT_EQ(bg.strImagePath(), dir.filePath("missing.png"));
}
