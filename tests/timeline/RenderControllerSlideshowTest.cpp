// The slideshow render controller: spans and clip windows, real render time, lazy loading of
// the photos shown, the transition's first picture, no photos, the background at render size.
#include "PlayControlTestSupport.h"

#include "timeline/model/SlideshowBGItem.h"
#include "timeline/render/SlideshowRenderController.h"

#include <gtest/gtest.h>

using namespace play_test;

namespace {

const kv::Color kColors[] = {kv::Color::rgba(1, 0, 0), kv::Color::rgba(0, 1, 0), kv::Color::rgba(0, 0, 1),
                             kv::Color::rgba(1, 1, 0), kv::Color::rgba(0, 1, 1), kv::Color::rgba(1, 0, 1),
                             kv::Color::rgba(1, 1, 1), kv::Color::rgba(0.5, 0.5, 0.5)};

QColor qcolor(const kv::Color &c)
{
    return QColor(int(c.red * 255), int(c.green * 255), int(c.blue * 255));
}

QList<std::shared_ptr<PhotoLineItem>> photos(int count, std::vector<std::shared_ptr<TestPhoto>> *made = nullptr)
{
    QList<std::shared_ptr<PhotoLineItem>> list;
    for (int i = 0; i < count; ++i) {
        auto photo = makePhoto(kColors[i % 8]);
        if (made)
            made->push_back(photo);
        list.append(photo);
    }
    return list;
}

struct Slideshow {
    explicit Slideshow(const LibraryScope &scope) { controller.setORenderController(scope.library()); }
    SlideshowRenderController controller;
};

} // namespace

TEST(SlideshowRenderController, SpansAndPhotoIndexes)
{
    LibraryScope scope;
    Slideshow s(scope);
    auto slide = makeSlideshow(photos(3), 4);
    slide->oSlideshowItem()->setDFirstRatio(1.5);
    slide->oSlideshowItem()->setDLastRatio(1.25);
    s.controller.setupWith(slide, QSizeF(320, 180), 0, 0);
    // Spans [0, 6), [6, 10), [10, 15].
    const struct { double time; int index; } cases[] = {{-1, 0}, {0, 0}, {5.99, 0}, {6, 1}, {9.99, 1},
                                                       {10, 2}, {15, 2}, {16, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(s.controller.indexForTime(c.time), c.index) << c.time;
    EXPECT_EQ(s.controller.videoIndexForTime(16), 3);
    EXPECT_EQ(s.controller.videoIndexForTime(12), 2);

    // One photo: the first ratio wins.
    s.controller.setupWith(makeSlideshow(photos(1), 4), QSizeF(320, 180), 0, 0);
    slide = makeSlideshow(photos(1), 4);
    slide->oSlideshowItem()->setDFirstRatio(1.5);
    slide->oSlideshowItem()->setDLastRatio(1.25);
    s.controller.setupWith(slide, QSizeF(320, 180), 0, 0);
    EXPECT_DOUBLE_EQ(s.controller.renderDurationOfIndex(0), 6);
}

TEST(SlideshowRenderController, ClipsStopTheCompositionClock)
{
    LibraryScope scope;
    Slideshow s(scope);
    auto movie = std::make_shared<TimeCodedMovie>(3.0);
    QList<std::shared_ptr<PhotoLineItem>> list{makePhoto(kColors[0]), makeClip(movie), makePhoto(kColors[2])};
    s.controller.setupWith(makeSlideshow(list, 4), QSizeF(320, 180), 0, 0);
    // The clip plays from slideshow time 6 to 9.
    const struct { double time; double real; } cases[] = {{5, 5}, {7, 6}, {10, 7}, {12, 9}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(s.controller.realRenderTimeAtTime(c.time), c.real) << c.time;
    s.controller.updateVideoInfoAtTime(7);
    EXPECT_TRUE(s.controller.bIsDisplayingVideo());
    EXPECT_DOUBLE_EQ(s.controller.dVideoStartTime(), 6);
    EXPECT_DOUBLE_EQ(s.controller.dVideoEndTime(), 9);

    // While the clip plays its current frame stands in for its photo.
    s.controller.snapshotImageAtTime(7.5);
    EXPECT_NEAR(movie->decodeTimes().back(), 1.5 + VideoDecoding::kFrameStartTolerance / 1e6, 1e-6);

    // A clip as the first photo plays from 0 with the composition standing at 0.
    auto first = std::make_shared<TimeCodedMovie>(2.0);
    s.controller.setupWith(makeSlideshow({makeClip(first), makePhoto(kColors[1])}, 4), QSizeF(320, 180), 0, 0);
    EXPECT_DOUBLE_EQ(s.controller.realRenderTimeAtTime(1), 0);
    EXPECT_DOUBLE_EQ(s.controller.realRenderTimeAtTime(3), 1);
}

TEST(SlideshowRenderController, OnlyThePhotosShownAreLoaded)
{
    LibraryScope scope;
    Slideshow s(scope);
    std::vector<std::shared_ptr<TestPhoto>> made;
    // Set up in photo 3's span ([12, 16)): the index composition names the photos shown
    // during [12.5, 13.5], photo 3 alone, so the others stay unloaded.
    s.controller.setupWith(makeSlideshow(photos(8, &made), 4), QSizeF(320, 180), 0, 12.5);
    for (int i = 0; i < 8; ++i) {
        const bool loaded = !s.controller.mtAryImageDics().at(i).isNull();
        EXPECT_EQ(loaded, i == 3) << i;
        EXPECT_EQ(made[i]->small.load(), i == 3 ? 1 : 0) << i;
        EXPECT_EQ(made[i]->source.load(), 0);
    }
    EXPECT_TRUE(near(pixelAt(s.controller.snapshotImageAtTime(12.5), 160, 90), qcolor(kColors[3])));

    // Moving on drops what leaves the range and loads only what enters it.
    s.controller.updateImagesContentAtTime(16.5);
    EXPECT_TRUE(s.controller.mtAryImageDics().at(3).isNull());
    EXPECT_FALSE(s.controller.mtAryImageDics().at(4).isNull());
    EXPECT_EQ(made[4]->small.load(), 1);

    // Full-size pictures for render type 1.
    s.controller.setupWith(makeSlideshow(photos(2, &made), 4), QSizeF(320, 180), 1, 0);
    EXPECT_EQ(made[8]->source.load(), 1);
    EXPECT_EQ(made[8]->small.load(), 0);
}

TEST(SlideshowRenderController, CompositionRunsSlowerForLongerPhotos)
{
    LibraryScope scope;
    Slideshow s(scope);
    // 8 s per photo on a template made for 4 s: slot time 10 is composition time 5 (photo 1).
    s.controller.setupWith(makeSlideshow(photos(3), 8), QSizeF(320, 180), 0, 10);
    EXPECT_DOUBLE_EQ(s.controller.slideshowMetaRatio(), 2);
    EXPECT_TRUE(near(pixelAt(s.controller.snapshotImageAtTime(10), 160, 90), qcolor(kColors[1])));
}

// A slot without photos still plays its transition (from the outgoing picture to the
// template over the background) and then shows its background.
TEST(SlideshowRenderController, NoPhotosShowTheTransitionAndTheBackground)
{
    LibraryScope scope;
    Slideshow s(scope);
    auto slide = makeSlideshow({}, 4, 1);
    auto background = slide->oSlideshowBGItem();
    background->setEnumBackgroundType(SlideshowBGItem::BackgroundType_Color);
    background->setEnumColorType(SlideshowBGItem::ColorType_Single);
    background->setClSingleColor(QColor(0, 0, 255));
    s.controller.setupWith(slide, QSizeF(320, 180), 0, 3);
    s.controller.setupTransitionBackground(kv::Picture(), plain(320, 180, kv::Color::rgba(1, 0, 0)));
    EXPECT_EQ(s.controller.indexForTime(2), -1);
    EXPECT_TRUE(near(pixelAt(s.controller.snapshotImageAtTime(0), 160, 90), QColor(255, 0, 0)));
    const QColor middle = pixelAt(s.controller.snapshotImageAtTime(0.5), 160, 90);
    EXPECT_GT(middle.red(), 60);
    EXPECT_GT(middle.blue(), 60);
    EXPECT_TRUE(near(pixelAt(s.controller.snapshotImageAtTime(0.999), 160, 90), QColor(0, 0, 255), 8));
    for (const double t : {1.0, 3.0, 4.5}) {
        const kv::Picture frame = s.controller.snapshotImageAtTime(t);
        EXPECT_TRUE(near(pixelAt(frame, 160, 90), QColor(0, 0, 255))) << t;
        EXPECT_TRUE(near(pixelAt(frame, 2, 2), QColor(0, 0, 255))) << t;
    }
    s.controller.updateImagesContentAtTime(5);
    // No clips: the composition time runs with the slideshow time.
    EXPECT_DOUBLE_EQ(s.controller.realRenderTimeAtTime(2), 2);

    // Without a background the first slot's transition runs from black to the template's own.
    Slideshow bare(scope);
    bare.controller.setupWith(makeSlideshow({}, 4, 1), QSizeF(320, 180), 0, 0);
    bare.controller.setupTransitionBackground(kv::Picture(), kv::Picture());
    EXPECT_FALSE(bare.controller.snapshotImageAtTime(0.5).isNull());
    EXPECT_FALSE(bare.controller.snapshotImageAtTime(2).isNull());
}

TEST(SlideshowRenderController, TransitionEndsOnTheFirstPhotoAfterADeepSetUp)
{
    LibraryScope scope;
    Slideshow s(scope);
    auto slide = makeSlideshow(photos(8), 4, 1);
    // Set up deep in the slot (photo 6), then go back into the transition.
    s.controller.setupWith(slide, QSizeF(320, 180), 0, 1 + 26);
    s.controller.setupTransitionBackground(kv::Picture(), plain(320, 180, kv::Color::black()));
    const QColor end = pixelAt(s.controller.snapshotImageAtTime(0.999), 160, 90);
    EXPECT_TRUE(near(end, qcolor(kColors[0]), 8)) << end.name().toStdString();
    // And the slot shows the right photos again afterwards.
    s.controller.updateImagesContentAtTime(27);
    EXPECT_TRUE(near(pixelAt(s.controller.snapshotImageAtTime(27), 160, 90), qcolor(kColors[6])));
}

TEST(SlideshowRenderController, BackgroundHandedOverAtRenderSize)
{
    LibraryScope scope;
    Slideshow s(scope);
    auto slide = makeSlideshow(photos(2), 4);
    auto background = slide->oSlideshowBGItem();
    background->setEnumBackgroundType(SlideshowBGItem::BackgroundType_Color);
    background->setEnumColorType(SlideshowBGItem::ColorType_Single);
    background->setClSingleColor(QColor(0, 0, 255));
    s.controller.setupWith(slide, QSizeF(320, 180), 0, 0);
    ASSERT_TRUE(s.controller.oSlideshowRenderer());
    const auto picture = s.controller.oSlideshowRenderer()->valueForInputKey(QStringLiteral("BackgroundImage")).value<kv::Picture>();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.extent().size(), QSizeF(320, 180));
    // The template draws it around the photo.
    EXPECT_TRUE(near(pixelAt(s.controller.snapshotImageAtTime(1), 5, 5), QColor(0, 0, 255)));
}
