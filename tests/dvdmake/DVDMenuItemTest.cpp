/*
 * Renders single menu items and compares pixels, and checks when an item counts as valid and what
 * a copy owns. The picture depends on the jump target, the disabled flag and the time asked for;
 * kDVDMenuPreviewTime shows parts that an ordinary time leaves out. Frame and button resources
 * hold relative paths and get the temporary folder through setResourceRoot(). The tests change one
 * item step by step, so a block starts from the state the block before it left.
 */
#include "DVDTestSupport.h"

#include "platform/foundation/GeometryStrings.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// A frame style in a temporary library folder: a white 8-pixel ring, a mask opaque in the
// top-left quarter.
struct FrameStyle {
    FrameStyle()
    {
        QDir(dir.path()).mkpath(QStringLiteral("Frame/T"));
        // The ring covers 4 pixels on each side (0 to 3 and 36 to 39); everything inside stays
        // clear.
        QImage frame(40, 40, QImage::Format_ARGB32);
        frame.fill(Qt::transparent);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (x < 4 || y < 4 || x >= 36 || y >= 36)
                    frame.setPixel(x, y, qRgba(255, 255, 255, 255));
        frame.save(dir.filePath(QStringLiteral("Frame/T/frame.png")));
        QImage mask(40, 40, QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        // Opaque where x and y are both below 20. Opaque mask pixels are the ones that erase the
        // title.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                mask.setPixel(x, y, qRgba(0, 0, 0, 255));
        mask.save(dir.filePath(QStringLiteral("Frame/T/mask.png")));
        resource = std::make_shared<DVDLibraryFrameResource>(QStringLiteral("Frame/T/frame.png"), QStringLiteral("Frame/T/mask.png"));
        resource->setResourceRoot(dir.path());
    }
    // Declared first, so it is destroyed last and the files outlive this struct's hold on the
    // resource.
    QTemporaryDir dir;
    std::shared_ptr<DVDLibraryFrameResource> resource;
};

} // namespace

TEST(DVDMenuItem, Validity)
{
    auto text = std::make_shared<DVDMenuItem>();
    text->setType(DVDMenuItemTypeText);
    // A text item needs neither a jump nor a text source to be valid, unlike the title frame
    // below.
    EXPECT_TRUE(text->isValid());
    EXPECT_TRUE(text->imageAtTime(0).isNull()); // no text source
    auto frame = titleFrame(QRectF(0, 0, 100, 100));
    EXPECT_FALSE(frame->isValid());
    frame->setJump(std::make_shared<FakeTitle>());
    EXPECT_TRUE(frame->isValid());
    frame->setDisabled(true);
    EXPECT_FALSE(frame->isValid());
    // Disabling an item makes it invalid but does not change its kind: it is still an action item.
    EXPECT_TRUE(frame->isAction());

    // A page target is held weakly: once the page is gone there is no jump.
    auto item = button(DVDButtonTypeNext, QRectF());
    {
        // The inner scope holds the sole owning pointer to the page, so the page is destroyed at
        // its closing brace.
        auto page = std::make_shared<DVDMenu>();
        item->setJump(page);
        EXPECT_TRUE(item->hasJump());
    }
    EXPECT_FALSE(item->hasJump());
}

TEST(DVDMenuItem, TitleFramePictures)
{
    FrameStyle style;
    // The size equals the 40 x 40 of the frame picture, so pixels map one to one. The position
    // (10, 20) does not shift them, as the picture has its own origin.
    auto item = titleFrame(QRectF(10, 20, 40, 40));
    item->setFrameResource(style.resource);

    // No jump: nothing at an ordinary time, the bare frame at the preview time.
    EXPECT_TRUE(item->imageAtTime(0).isNull());
    const QImage preview = item->imageAtTime(kDVDMenuPreviewTime);
    ASSERT_EQ(preview.size(), QSize(40, 40));
    EXPECT_EQ(preview.pixel(1, 1), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(preview.pixel(20, 20)), 0);

    // Video title: black band, title inside, mask erases the top-left quarter, frame on top.
    item->setJump(std::make_shared<FakeTitle>(true, QColor(0, 200, 0)));
    const QImage video = item->imageAtTime(0);
    // The sample points tell the layers apart: (1, 1) lies on the ring, (30, 30) in the title
    // outside the mask, (4, 30) between ring and title, and (10, 10) in the erased quarter.
    EXPECT_EQ(video.pixel(1, 1), qRgba(255, 255, 255, 255));
    EXPECT_EQ(QColor(video.pixel(30, 30)), QColor(0, 200, 0));
    EXPECT_EQ(qAlpha(video.pixel(4, 30)), 0);
    EXPECT_EQ(qAlpha(video.pixel(10, 10)), 0);

    // Where a video title draws nothing, the inset area is black.
    item->setJump(std::make_shared<FakeTitle>(true, Qt::transparent));
    EXPECT_EQ(QColor(item->imageAtTime(0).pixel(30, 30)), QColor(Qt::black));

    // Still title: its picture only, clipped, on a clear band; no mask, no frame.
    item->setJump(std::make_shared<FakeTitle>(false, QColor(0, 200, 0)));
    const QImage still = item->imageAtTime(0);
    EXPECT_EQ(qAlpha(still.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(still.pixel(4, 30)), 0);
    // The same point was erased for the video title; here it shows the picture because no mask is
    // applied.
    EXPECT_EQ(QColor(still.pixel(10, 10)), QColor(0, 200, 0));

    // Zero width: never a picture.
    item->setFrame(QRectF(0, 0, 0, 40));
    // The jump is still set, so the empty width alone suppresses the picture, at the preview time
    // too.
    EXPECT_TRUE(item->imageAtTime(0).isNull());
    EXPECT_TRUE(item->imageAtTime(kDVDMenuPreviewTime).isNull());
}

TEST(DVDMenuItem, DisabledButtonShowsOnlyInThePreview)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Button/B"));
    QImage picture(80, 50, QImage::Format_ARGB32);
    picture.fill(Qt::yellow);
    picture.save(dir.filePath(QStringLiteral("Button/B/playBtn.png")));
    auto resource = std::make_shared<DVDLibraryButtonResource>(DVDButtonTypePlay, QStringLiteral("Button/B/playBtn.png"));
    resource->setResourceRoot(dir.path());
    auto item = button(DVDButtonTypePlay, QRectF(0, 0, 80, 50));
    item->setButtonResource(resource);
    // The button needs a jump to be valid; without one the first check would not isolate the
    // effect of disabling.
    item->setJump(std::make_shared<FakeTitle>());
    EXPECT_FALSE(item->imageAtTime(0).isNull());
    item->setDisabled(true);
    EXPECT_TRUE(item->imageAtTime(0).isNull());
    EXPECT_EQ(item->imageAtTime(kDVDMenuPreviewTime).size(), QSize(80, 50));
    // The thumbnail follows the ordinary time, not the preview time, and so leaves out the
    // disabled button.
    EXPECT_TRUE(item->thumbnailImage().isNull());
}

TEST(DVDMenuItem, CopyAndFrameText)
{
    // A minimal text source that records which item it was attached to. The owner is a plain
    // pointer and does not keep the item alive.
    struct Source : DVDMenuTextResource {
        QImage textSourceImage() override { return QImage(4, 4, QImage::Format_ARGB32); }
        std::shared_ptr<DVDMenuTextResource> copy() const override { return std::make_shared<Source>(); }
        void setMenuItem(DVDMenuItem *item) override { owner = item; }
        DVDMenuItem *owner = nullptr;
    };
    auto item = std::make_shared<DVDMenuItem>();
    item->setType(DVDMenuItemTypeText);
    auto source = std::make_shared<Source>();
    item->setTextSource(source);
    // Setting the source also tells it about its item, so a source knows a single item at a time.
    EXPECT_EQ(source->owner, item.get());
    // The text form is {{x, y}, {width, height}}, and it must survive the trip through the frame
    // unchanged, fractions included.
    item->setFrameObject(QStringLiteral("{{1.5, 2}, {30, 40}}"));
    EXPECT_EQ(item->frame(), QRectF(1.5, 2, 30, 40));
    EXPECT_EQ(item->frameObject(), QStringLiteral("{{1.5, 2}, {30, 40}}"));
    auto copy = item->copy();
    // The copy gets its own source through Source::copy(). Sharing one would leave a single owner
    // pointer for two items.
    EXPECT_NE(copy->textSource(), item->textSource());
    // The new source must point at the new item, not at the original, which may be gone before the
    // copy.
    EXPECT_EQ(static_cast<Source *>(copy->textSource().get())->owner, copy.get());
    EXPECT_EQ(copy->imageAtTime(0).size(), QSize(4, 4));
    // Text that does not parse gives an empty optional, which differs from a valid rectangle of
    // zero size.
    EXPECT_FALSE(kv::rectFromString(QStringLiteral("garbage")).has_value());
}
