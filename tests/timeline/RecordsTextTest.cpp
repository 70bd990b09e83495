// Titles of the text track and text cards of the photo track.
#include "RecordsTestSupport.h"

#include "timeline/model/PhotoLineItemText.h"
#include "timeline/model/TextLineItem.h"

#include <gtest/gtest.h>

using namespace records_test;

// Covers the two places where text appears: titles of the text track and text cards of the photo
// track. Both hold a text item with the same font but different default sizes. A title takes its
// look from a template dictionary and its length from setRenderDuration, and the two must not
// disturb each other. A card behaves like a picture, so it is followed through thumbnail, small
// and full images, motion presets and an archive round trip.
TEST(TextRecords, NewTitleAndTemplates)
{
    auto title = TextLineItem::itemWithText("Hello");
    const TextValues text = title->oTextItem()->snapshot();
    EXPECT_EQ(title->textContent(), "Hello");
    EXPECT_EQ(text.strFontName, "Lucida Grande");
    EXPECT_EQ(text.dFontSize, 60);
    EXPECT_EQ(text.clFontColor, QColor(Qt::white));
    EXPECT_EQ(title->dPositionX(), 0.5);
    EXPECT_EQ(title->dPositionY(), 0.5);
    EXPECT_EQ(title->rendertDuration(), 6);
    EXPECT_EQ(title->oTemplateItem()->dMoveInDuration(), 1);
    EXPECT_TRUE(title->templateName().isNull());
    // Before a template is applied the key is absent altogether, not present with an empty name.
    EXPECT_FALSE(title->textRenderInfoDic().contains("QuartzName"));

    // Both values are moved off their defaults so the template's effect shows: the move-in time
    // returns to 1, while the length set for the clip stays at 5.5.
    title->oTemplateItem()->setDMoveInDuration(3);
    title->setRenderDuration(5.5); // a clip from 2.0 to 7.5 s
    const TemplateDicInfo textTemplate{{"QuartzType", "QuartzType_Text"}, {"QuartzName", "Slide.qtz"}};
    ASSERT_TRUE(title->canAcceptInfoDic(textTemplate));
    title->updateTheInfoDic(textTemplate);
    EXPECT_EQ(title->oTemplateItem()->dMoveInDuration(), 1);
    EXPECT_EQ(title->rendertDuration(), 5.5);
    EXPECT_EQ(title->textRenderInfoDic().value("QuartzName"), "Slide.qtz");
    EXPECT_FALSE(title->canAcceptInfoDic({{"QuartzType", "QuartzType_Transition"}}));
    EXPECT_FALSE(title->canAcceptInfoDic({{"QuartzType", "QuartzType_Motion"}}));

    // A title never lasts zero or a negative time.
    title->setRenderDuration(0);
    EXPECT_EQ(title->rendertDuration(), 0.1);
    title->setRenderDuration(-4);
    EXPECT_EQ(title->rendertDuration(), 0.1);

    // Called without a title, so the preview shows the sample content "Text" and not this title's
    // "Hello".
    const QVariantMap preview = TextItem::makePreviewInfoDictionary();
    EXPECT_EQ(preview.value("Content"), "Text");
    EXPECT_EQ(title->oTextItem()->makeInfoDictionary().value("FontSize").toDouble(), 60);
}

TEST(TextRecords, TextCard)
{
    // The factory returns the base type; the cast fails if it made another kind of item, and the
    // assertion stops the test before the pointer is used.
    auto card = std::dynamic_pointer_cast<PhotoLineItemText>(PhotoLineItem::itemWithText("Chapter one"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->enumPhotoLineType(), 2);
    EXPECT_EQ(card->oTextItem()->dFontSize(), 25);
    EXPECT_EQ(card->oTextItem()->strFontName(), "Lucida Grande"); // kept although not installed
    EXPECT_EQ(card->oMotionItem()->dMaxDuration(), 20);
    const QImage thumb = card->imgPhotoLineThumb();
    ASSERT_EQ(thumb.size(), QSize(80, 70));
    EXPECT_EQ(thumb.pixelColor(40, 0), QColor(Qt::black)); // a wide card fits with black bars

    const QImage small = card->smallImageAtTime(0);
    const QImage source = card->sourceImageAtTime(0);
    ASSERT_FALSE(small.isNull());
    // The small image is about a tenth of the source in both directions. Image sizes are whole
    // pixels, so the quotient is seldom exactly 10 and gets a margin of 1.5.
    EXPECT_NEAR(double(source.width()) / small.width(), 10, 1.5);
    EXPECT_NEAR(double(source.height()) / small.height(), 10, 1.5);

    // One call on the card has to update two records, the motion's name and the start and end
    // framing.
    card->makeMotionUpToDown();
    EXPECT_EQ(card->oMotionItem()->strMotionName(), "UpToDown");
    EXPECT_EQ(card->oMotionStatusItem()->sMotionStatusStart().dYRatio, 1.95);

    // A restored card has its thumbnail and pictures without any folder step.
    auto back = roundTrip(card);
    ASSERT_TRUE(back);
    // The archive must bring back the concrete class, since the text content and the drawing
    // depend on it.
    EXPECT_EQ(back->className(), "PhotoLineItemText");
    EXPECT_EQ(back->oTextItem()->strContent(), "Chapter one");
    EXPECT_EQ(back->imgPhotoLineThumb().size(), QSize(80, 70));
    EXPECT_FALSE(back->smallMotionCIImageAtTime(0).isNull());
    EXPECT_FALSE(back->sourceMotionCIImageAtTime(0).isNull());
    EXPECT_FALSE(back->smallFilterCIImageWith(0).isNull());
    // Slideshow pictures have a 4:3 shape whatever the card's own proportions; the ratio is
    // compared because the size itself is not fixed here.
    const QRectF slide = back->smallSlideshowCIImageAtTime(0).extent();
    EXPECT_NEAR(slide.width() / slide.height(), 4.0 / 3.0, 1e-9);
    EXPECT_EQ(back->oMotionItem()->strMotionName(), "UpToDown");
}
