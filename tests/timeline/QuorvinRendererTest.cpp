// The offscreen template renderers: sizes, sharpening, title inputs, "Indexs" and use from two
// threads at once.
#include "TemplateLibraryFixtures.h"

#include "timeline/model/TextLineItem.h"
#include "timeline/render/QuorvinRenderer.h"
#include "timeline/render/SlideshowRenderer.h"
#include "timeline/render/TextRenderer.h"
#include "timeline/render/TransitionRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

using namespace templatefixtures;

namespace {

// Renders small compositions off screen and compares the resulting pixels byte by byte or through
// decoded colours. JSON becomes a composition, a renderer class wraps it at a fixed pixel size,
// inputs are set by typed setters or by key, and a snapshot call returns a picture that is drawn
// into an image for comparison. Two snapshot paths matter: snapshotCIImageAtTime applies the
// class's sharpening, snapshotAtInputTime gives the unsharpened frame. Inputs stay in a renderer
// between snapshots, so the order of updates and snapshots within a test matters. A parse failure
// here is reported but not fatal; the callers' own checks on the renderer stop the test, since a
// null composition is refused.
std::shared_ptr<const kv::Composition> composition(const QByteArray &json)
{
    QString error;
    auto c = kv::Composition::fromJson(json, QString(), &error);
    EXPECT_TRUE(c) << error.toStdString();
    return c;
}

kv::Picture pictureOf(const QImage &image) { return kv::pictureFromQImage(image); }

// A picture with a hard vertical edge (left black, right white): sharpening changes it.
QImage edgeImage(int w, int h)
{
    // The greys 40 and 220 leave room below and above, so the overshoot of a sharpened edge shows
    // up instead of being cut off at 0 or 255. With w = 64, columns 0 to 31 are dark and 32 to 63
    // light.
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, x < w / 2 ? QColor(40, 40, 40) : QColor(220, 220, 220));
    return img;
}

// Returns the largest difference of a single channel byte, so 0 means the images are identical.
// Both images need 4 bytes per pixel, and b must be at least as large as a, because a's size alone
// drives the loops.
int maxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
    return worst;
}

TEST(QuorvinRendererTest, SizesAreTruncatedAndEmptyOrNegativeSizesRefused)
{
    const auto c = composition(dissolveJson());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last three entries are not plainly zero or negative: 0.5 truncates to a width of 0, NaN
    // is no number at all, and 40000 is above the accepted width.
    const QSizeF refused[] = {{0, 720}, {1280, 0}, {0, 0}, {-1280, 720}, {1280, -720}, {0.5, 10}, {nan, 10}, {40000, 10}};
    for (const QSizeF &size : refused) {
        // A new capture for every size keeps the count at 285 exact: four refused calls, four log
        // lines.
        LogCapture log;
        EXPECT_FALSE(QuorvinRenderer::initOffScreenWithSize(size, QuorvinRenderer::kGenericRGBColorSpace, c))
            << size.width() << " x " << size.height();
        EXPECT_FALSE(TransitionRenderer::initOffScreenWithSize(size, QString(), c));
        EXPECT_FALSE(TextRenderer::initOffScreenWithSize(size, QString(), c));
        EXPECT_FALSE(SlideshowRenderer::initOffScreenWithSize(size, QString(), c));
        EXPECT_EQ(log.lines().count(QStringLiteral("Invilidate Size")), 4);
    }
    // The size is valid here, so the missing composition alone causes the refusal.
    EXPECT_FALSE(QuorvinRenderer::initOffScreenWithSize(QSizeF(10, 10), QString(), nullptr));

    // Fractions tell truncation from rounding: 64.9 x 48.5 must give 64 x 48, where rounding would
    // give 65 x 49.
    const auto r = TransitionRenderer::initOffScreenWithSize(QSizeF(64.9, 48.5), QString(), c);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixelSize(), QSize(64, 48));
    r->updateImageA(pictureOf(solidImage(Qt::red)));
    const kv::Picture frame = r->snapshotCIImageAtTime(0);
    // The extent must start at the origin and match the truncated size, so sharpening may not
    // leave a frame that is larger or unbounded.
    EXPECT_EQ(frame.extent(), QRectF(0, 0, 64, 48));
}

TEST(QuorvinRendererTest, TransitionAndSlideshowFramesAreSharpenedTitlesAreNot)
{
    const QImage edge = edgeImage(64, 48);
    const auto transition = TransitionRenderer::initOffScreenWithSize(QSizeF(64, 48), QString(), composition(dissolveJson()));
    ASSERT_TRUE(transition);
    EXPECT_TRUE(transition->bBeSharpen());
    EXPECT_DOUBLE_EQ(transition->dSharpeness(), 0.4);
    transition->updateImageA(pictureOf(edge));
    // Both snapshots use the same inputs and time, so sharpening is the one thing that can make
    // them differ.
    const QImage sharpened = imageOf(transition->snapshotCIImageAtTime(0), 64, 48);
    const QImage plain = imageOf(transition->snapshotAtInputTime(0), 64, 48);
    EXPECT_GT(maxDifference(sharpened, plain), 8) << "the edge is sharpened";
    // The frame's edges are sharpened against copies of themselves, not against the outside.
    const kv::Picture frame = transition->snapshotImage();
    // Repeats the sharpening by hand: clamping extends the border pixels outwards, the filter
    // runs, and the crop cuts the result back to the frame. Without the clamp, the transparent
    // outside would mix into the border pixels.
    EXPECT_EQ(maxDifference(imageOf(transition->sharpenImageOn(frame.clampedToExtent()).cropped(frame.extent()), 64, 48),
                            sharpened),
              0);
    // A flat picture has no edge inside it, so any difference found here could come only from the
    // border.
    transition->updateImageA(pictureOf(solidImage(Qt::gray)));
    const QImage flatFrame = imageOf(transition->snapshotCIImageAtTime(0), 64, 48);
    EXPECT_EQ(maxDifference(flatFrame, imageOf(transition->snapshotAtInputTime(0), 64, 48)), 0)
        << "a flat frame has no light border";
    // The edge has to be put back first, because the next comparison is with the sharpened frame
    // taken before the grey picture was set.
    transition->updateImageA(pictureOf(edge));
    // bBeSharpen is not read: the class decides.
    transition->setBBeSharpen(false);
    EXPECT_EQ(maxDifference(imageOf(transition->snapshotCIImageAtTime(0), 64, 48), sharpened), 0);

    const auto slideshow = SlideshowRenderer::initOffScreenWithSize(QSizeF(64, 48), QString(), composition(slideshowJson()));
    ASSERT_TRUE(slideshow);
    // The second photo is a null picture; the frame at time 0 must still show the first one's
    // edge.
    slideshow->updateImages({pictureOf(edge), kv::Picture()});
    EXPECT_GT(maxDifference(imageOf(slideshow->snapshotCIImageAtTime(0), 64, 48),
                            imageOf(slideshow->snapshotAtInputTime(0), 64, 48)), 8);

    // A title composition with the usual title inputs plus an image named "Edge". Its hard edge
    // would visibly change if titles were sharpened, which makes the zero difference below
    // meaningful.
    const QByteArray edgeTitle = compositionJson(
        R"("Time": {"type": "number"}, "Content": {"type": "string"}, "FontName": {"type": "string"},
           "FontSize": {"type": "number"}, "FontColor": {"type": "color"}, "MoveIn": {"type": "number"},
           "MoveOut": {"type": "number"}, "X": {"type": "number"}, "Y": {"type": "number"}, "Edge": {"type": "image"})",
        R"({"type": "image", "source": "Edge", "fit": "stretch"})");
    const auto text = TextRenderer::initOffScreenWithSize(QSizeF(64, 48), QString(), composition(edgeTitle));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->bBeSharpen());
    text->setValueForInputKey(QVariant::fromValue(pictureOf(edge)), QStringLiteral("Edge"));
    EXPECT_EQ(maxDifference(imageOf(text->snapshotCIImageAtTime(0.5), 64, 48),
                            imageOf(text->snapshotAtInputTime(0.5), 64, 48)), 0);

    // Capturing starts here so that the message can only come from the call with the null picture,
    // which returns a null picture rather than failing.
    LogCapture log;
    EXPECT_TRUE(transition->sharpenImageOn(kv::Picture()).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("sharpenImageOn::Image is nil")));
}

// Checks how a title's lengths in seconds become ratios of its duration, and that the remaining
// inputs are copied from the item unchanged.
TEST(QuorvinRendererTest, TitleInputsFromTheItem)
{
    struct Case {
        double in, out, duration, moveIn, moveOut;
    };
    // MoveIn is in / duration, at most 1. MoveOut is (duration - out) / duration, but never below
    // MoveIn. For 1, 1, 4 this gives 0.25 and 3 / 4 = 0.75. For 0.5, 6, 4 the move-out would be
    // -0.5 and is raised to 0.125.
    const Case cases[] = {
        {1, 1, 4, 0.25, 0.75},
        {3, 3, 4, 0.75, 0.75}, // move-out raised to move-in
        {5, 1, 4, 1, 1},       // move-in longer than the title
        {0, 0, 4, 0, 1},
        {0.5, 6, 4, 0.125, 0.125},
    };
    const auto r = TextRenderer::initOffScreenWithSize(QSizeF(64, 48), QString(), composition(titleJson()));
    ASSERT_TRUE(r);
    for (const Case &c : cases) {
        auto item = TextLineItem::itemWithText(QStringLiteral("Hello"));
        item->oTemplateItem()->setDDuration(c.duration);
        item->oTemplateItem()->setDMoveInDuration(c.in);
        item->oTemplateItem()->setDMoveOutDuration(c.out);
        item->setDPositionX(0.2);
        item->setDPositionY(0.9);
        item->oTextItem()->setStrFontName(QStringLiteral("DejaVu Serif"));
        item->oTextItem()->setDFontSize(24);
        item->oTextItem()->setClFontColor(QColor(10, 200, 30));
        // One renderer serves all cases, so every setup has to overwrite what the previous item
        // left behind.
        r->setupWith(item, 0);
        EXPECT_DOUBLE_EQ(r->valueForInputKey(QStringLiteral("MoveIn")).toDouble(), c.moveIn) << c.in << "/" << c.out;
        EXPECT_DOUBLE_EQ(r->valueForInputKey(QStringLiteral("MoveOut")).toDouble(), c.moveOut) << c.in << "/" << c.out;
        EXPECT_EQ(r->valueForInputKey(QStringLiteral("Content")).toString(), QStringLiteral("Hello"));
        EXPECT_EQ(r->valueForInputKey(QStringLiteral("FontName")).toString(), QStringLiteral("DejaVu Serif"));
        EXPECT_DOUBLE_EQ(r->valueForInputKey(QStringLiteral("FontSize")).toDouble(), 24);
        EXPECT_EQ(r->valueForInputKey(QStringLiteral("FontColor")).value<QColor>().rgb(), QColor(10, 200, 30).rgb());
        EXPECT_DOUBLE_EQ(r->valueForInputKey(QStringLiteral("X")).toDouble(), 0.2);
        EXPECT_DOUBLE_EQ(r->valueForInputKey(QStringLiteral("Y")).toDouble(), 0.9);
    }
    // Starting at -1 shows that both results are really written. A title of zero length gives the
    // full range 0 to 1 instead of a division by zero.
    double in = -1, out = -1;
    TextRenderer::moveRatios(1, 1, 0, &in, &out);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 1);

    // Clearing brings back the composition's default values. The last case left "Hello" and 0.125,
    // so "Title" and 0.25 cannot be leftovers.
    r->clear();
    EXPECT_EQ(r->valueForInputKey(QStringLiteral("Content")).toString(), QStringLiteral("Title"));
    EXPECT_DOUBLE_EQ(r->valueForInputKey(QStringLiteral("MoveIn")).toDouble(), 0.25);
    r->setupWith(nullptr, 0); // sets nothing
    EXPECT_EQ(r->valueForInputKey(QStringLiteral("Content")).toString(), QStringLiteral("Title"));
}

// Which photos the slideshow shows somewhere in [t, t + 1], seen in its frames: photo i is the
// colour (i * 40 + 20, 255 - i * 40, 128).
std::set<int> photosSeen(SlideshowRenderer &r, double t, int count)
{
    std::set<int> seen;
    // Takes 41 samples 0.025 s apart, with both ends of the window included. The unsharpened
    // snapshot is used because sharpening would shift the red values that are decoded below.
    for (int step = 0; step <= 40; ++step) {
        const QImage img = imageOf(r.snapshotAtInputTime(t + step / 40.0), 16, 12);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const uchar *p = img.constScanLine(y) + 4 * x;
                // During a cross-fade a pixel blends two neighbours: its red channel tells which
                // and how much of each (photo i + a has red 20 + 40 (i + a)).
                const double f = (int(p[0]) - 20) / 40.0;
                // The whole part names the earlier photo and the fraction is the share of the next
                // one. Red 72 gives f = 1.3, so i0 = 1 and a = 0.3, and photos 1 and 2 are both
                // seen.
                const int i0 = int(std::floor(f));
                const double a = f - i0;
                // One step of red is 0.025 of a photo, so the limits 0.97 and 0.03 absorb a
                // rounding error of one step. Red 59 gives a = 0.975 and counts as photo 1 alone;
                // red 61 gives a = 0.025 and does too.
                if (a < 0.97 && i0 >= 0 && i0 < count)
                    seen.insert(i0);
                // i0 may be -1 here: red 19, one step under the first photo's 20, gives a = 0.975
                // and still counts as photo 0.
                if (a > 0.03 && i0 + 1 >= 0 && i0 + 1 < count)
                    seen.insert(i0 + 1);
            }
    }
    return seen;
}

// Two compositions must agree on timing: one draws the photos, the other names those needed soon.
// The drawn frames serve as the reference for the names.
TEST(QuorvinRendererTest, IndexsNameEveryPhotoVisibleInTheNextSecond)
{
    const int n = 5;
    const auto slideshow = SlideshowRenderer::initOffScreenWithSize(QSizeF(16, 12), QString(), composition(slideshowJson()));
    const auto index = QuorvinRenderer::initOffScreenWithSize(QSizeF(16, 12), QString(), composition(indexJson()));
    ASSERT_TRUE(slideshow && index);
    QList<kv::Picture> photos;
    for (int i = 0; i < n; ++i)
        photos.append(pictureOf(solidImage(QColor(i * 40 + 20, 255 - i * 40, 128), 16, 12)));
    slideshow->updateImages(photos);
    // The index composition gets no pictures, just their number, so this must match the list given
    // to the slideshow.
    index->setValueForInputKey(n, QStringLiteral("Count"));

    // Spans: 3, 2, 2, 2, 2.5 seconds (duration 2, first 1.5, last 1.25); lead and trail 0.5.
    for (double t : {-1.0, 0.0, 1.9, 2.5, 2.6, 4.75, 6.9, 9.0, 10.5, 11.5, 14.0}) {
        // The spans add up to 11.5 s, so the window at -1 starts before the show and the one at 14
        // lies after it. Both must still name a photo.
        std::set<int> named;
        const QVariantMap indexs = index->indexsAtInputTime(t);
        for (const QVariant &v : indexs)
            named.insert(v.toInt());
        // Rendering the index composition gives the same output.
        index->setValueForInputKey(t, QStringLiteral("Time"));
        // "Time" was set as an input just before, and the output must follow it although 0 is
        // passed here.
        ASSERT_TRUE(index->renderAtTime(0));
        EXPECT_EQ(index->valueForOutputKey(QStringLiteral("Indexs")).toMap(), indexs) << t;

        // Every photo with a moment on screen in [t, t + 1] is named; a photo fully blended
        // away may be named too, but none far from the window.
        const std::set<int> seen = photosSeen(*slideshow, t, n);
        // The check goes one way: a photo that is seen but not named is an error, while a named
        // photo that is not seen is allowed.
        for (int i : seen)
            EXPECT_TRUE(named.count(i)) << "photo " << i << " shows in [" << t << ", " << t + 1 << "]";
        EXPECT_FALSE(named.empty()) << t;
        // The window of 1 s is shorter than the shortest span of 2 s, so it touches few photos;
        // naming the whole list would fail here.
        EXPECT_LE(named.size(), 3u) << t;
    }
    EXPECT_FALSE(index->valueForOutputKey(QStringLiteral("Other")).isValid());
}

TEST(QuorvinRendererTest, InputsSetOnOneThreadWhileAnotherRendersGiveWholeFrames)
{
    // The frame's colour is its "Time"; "ImageA" is swapped between two colours meanwhile.
    const QByteArray json = compositionJson(
        R"("Time": {"type": "number"}, "ImageA": {"type": "image"}, "ImageB": {"type": "image"})",
        R"({"type": "color", "color": ["=Time", 0, 0, 1], "frame": [0, 0, 0.5, 1]},
           {"type": "image", "source": "ImageA", "fit": "stretch", "frame": [0.5, 0, 0.5, 1]})");
    const auto r = TransitionRenderer::initOffScreenWithSize(QSizeF(16, 8), QString(), composition(json));
    ASSERT_TRUE(r);
    const kv::Picture blue = pictureOf(solidImage(Qt::blue, 4, 4)), green = pictureOf(solidImage(Qt::green, 4, 4));
    // Image A is set before the threads start, so that even the first frame has one of the two
    // expected colours.
    r->updateImageA(blue);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, frames{0};
    // Runs on both threads with a different time each. Failures are counted in an atomic and
    // checked once after the threads have ended.
    auto renderAt = [&](double time) {
        while (!stop.load()) {
            const QImage img = imageOf(r->snapshotAtInputTime(time), 16, 8);
            // Row 4 is sampled at column 1, in the half coloured by "Time", and at column 12, in
            // the half that shows image A.
            const uchar *left = img.constScanLine(4) + 4 * 1, *right = img.constScanLine(4) + 4 * 12;
            // Time 0.2 must give red 51 and 0.8 must give 204, within one step. A time taken from
            // the other thread would be far off.
            const bool timeOk = std::abs(int(left[0]) - int(std::lround(time * 255))) <= 1;
            // Either colour is right, since the moment of the swap is unknown, but a mix of both
            // or neither is not.
            const bool imageOk = (right[2] == 255 && right[1] == 0) || (right[1] == 255 && right[2] == 0);
            if (!timeOk || !imageOk)
                ++bad;
            ++frames;
        }
    };
    std::thread a(renderAt, 0.2), b(renderAt, 0.8);
    for (int i = 0; i < 400; ++i) {
        r->updateImageA(i % 2 ? green : blue);
        // Sets the shared "Time" to a value neither thread asks for: if it leaked into a frame,
        // red would be near 128.
        r->setValueForInputKey(0.5, QStringLiteral("Time"));
        std::this_thread::yield();
    }
    // The updates may finish before the threads have done much, so at least 50 frames are awaited
    // before stopping.
    while (frames.load() < 50)
        std::this_thread::yield();
    // The flag has to be set before the joins, or the render loops would never end. The joins also
    // keep the captured locals alive while the threads use them.
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
