/*
 * Checks which photos of a slideshow are on screen at a given time, first in the timing arithmetic
 * alone and then through a composition that puts out the same kind of index list. Fixed numbers
 * pin down the spans, and random slideshows hold visibleForSecond against isVisibleBetween, the
 * rule for a single instant. The composition gives no outputs until its Count input is set, so
 * that step comes before its checks.
 */
#include "PictureSupport.h"
#include "platform/composition/CompositionRenderer.h"
#include "platform/composition/PhotoSequenceTiming.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <random>

using namespace kv;

TEST(PhotoSequenceTiming, SpansFollowTheSlideshowRule)
{
    // Three photos of 4 s, the first stretched by 1.5 and the last by 1.25: 6 + 4 + 5 = 15 s.
    const PhotoSequenceTiming t(3, 4, 1.5, 1.25);
    EXPECT_EQ(t.spanStart(0), 0);
    EXPECT_EQ(t.spanEnd(0), 6);
    EXPECT_EQ(t.spanStart(1), 6);
    EXPECT_EQ(t.spanEnd(1), 10);
    EXPECT_EQ(t.spanStart(2), 10);
    EXPECT_EQ(t.spanEnd(2), 15);
    EXPECT_EQ(t.totalDuration(), 15);
    struct Case { double time; int index; };
    // A boundary belongs to the photo that starts there, so 6 gives photo 1. Times before 0 or
    // past 15 stay with the first or last photo.
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{5.99, 0}, Case{6, 1}, Case{9.5, 1}, Case{10, 2},
                         Case{15, 2}, Case{16, 2}}) {
        EXPECT_EQ(t.indexForTime(c.time), c.index) << c.time;
    }
    // One photo: the first ratio wins.
    EXPECT_EQ(PhotoSequenceTiming(1, 4, 1.5, 2).totalDuration(), 6);
    EXPECT_EQ(PhotoSequenceTiming(0, 4, 1, 1).indexForTime(3), -1);
    EXPECT_TRUE(PhotoSequenceTiming(0, 4, 1, 1).visibleForSecond(0).empty());
}

TEST(PhotoSequenceTiming, IndexsCoverEveryPhotoOnScreenDuringTheNextSecond)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + int(u(rng) * 12);
        const double d = 0.3 + u(rng) * 5, first = u(rng) * 2, last = u(rng) * 2;
        // In every fifth round photos linger 100 s past their spans, so that many overlap within
        // one second.
        const double lead = u(rng) * 1.5, trail = round % 5 == 0 ? 100 : u(rng) * 1.5;
        const PhotoSequenceTiming t(n, d, first, last, lead, trail);
        // From 1 s before the start to 1 s past the end, where the list may also be empty.
        const double time = -1 + u(rng) * (t.totalDuration() + 2);
        const std::vector<int> idx = t.visibleForSecond(time);
        // Sample the second finely with the drawing rule (on screen at one instant).
        for (int k = 0; k <= 200; ++k) {
            const double s = time + k / 200.0;
            for (int i = 0; i < n; ++i) {
                if (t.isVisibleBetween(i, s, s)) {
                    EXPECT_NE(std::find(idx.begin(), idx.end(), i), idx.end())
                        << "photo " << i << " shows at " << s << " but is missing for " << time;
                }
            }
        }
        // And nothing more than those.
        for (int i : idx) EXPECT_TRUE(t.isVisibleBetween(i, time, time + 1));
        EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end()));
    }
}

TEST(PhotoSequenceTiming, IndexsOutputOfTheIndexComposition)
{
    QString error;
    auto r = CompositionRenderer::fromFile(picture_test::compositionsDir() + QStringLiteral("/slideshow-index.json"),
                                           &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_TRUE(r->evaluateOutputs(0).isEmpty()); // no photos yet
    ASSERT_TRUE(r->setNumber(QStringLiteral("Count"), 5));
    // Spans of 4 s, shown 0.5 s before and after: [0, 4.5], [3.5, 8.5], [7.5, 12.5], ...
    const QVariantMap at0 = r->evaluateOutputs(0);
    ASSERT_EQ(at0.size(), 1);
    EXPECT_EQ(at0.value(QStringLiteral("0")).toInt(), 0);
    // The second from 3 to 4 touches photo 0 (until 4.5) and photo 1 (from 3.5). Keys are places
    // in the list, values are photo indexes.
    const QVariantMap at3 = r->evaluateOutputs(3);
    ASSERT_EQ(at3.size(), 2);
    EXPECT_EQ(at3.value(QStringLiteral("0")).toInt(), 0);
    EXPECT_EQ(at3.value(QStringLiteral("1")).toInt(), 1);
    const QVariantMap end = r->evaluateOutputs(20);
    ASSERT_EQ(end.size(), 1);
    // Photo 3 left at 16.5, so the last photo takes place 0 of the list.
    EXPECT_EQ(end.value(QStringLiteral("0")).toInt(), 4);
    // Rendering sets the same output.
    EXPECT_FALSE(r->renderPicture(QSize(8, 6), 3).isNull());
    EXPECT_EQ(r->outputValue(QStringLiteral("Indexs")).toMap(), at3);
    EXPECT_FALSE(r->outputValue(QStringLiteral("Other")).isValid());
}
