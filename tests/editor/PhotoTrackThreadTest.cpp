/*
 * A second thread sweeps the track from 0 to 60 s in 0.7 s steps, looking up the slot at each time
 * and reading its photo or slideshow data, while the test's own thread edits the same track for
 * three rounds. Besides the track they share two atomics: one ends the sweeps, the other counts
 * the look-ups. The final checks wait for the join.
 */
#include "PhotoTrackTestSupport.h"

#include <QApplication>

#include <atomic>
#include <thread>

using namespace phototest;

// The players read the track from the frame thread while the main thread edits it: imports,
// moves, merges and deletes. Run under ThreadSanitizer by scripts/tsan.sh.
TEST(PhotoTrackThreadTest, EditingWhileTheFrameThreadReads)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(2000, 130);
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths.append(scope.photo(QStringLiteral("t%1.png").arg(i), QColor(30 * i, 100, 200)));

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread frames([&] {
        while (!stop.load()) {
            const float total = 60;
            for (float t = 0; t < total; t += 0.7f) {
                const auto slot = track.getPhotoTemplateForTime(t);
                const float local = track.getTimeForTemplateTime(t);
                if (slot) {
                    (void)track.getPreTemplateItemForItem(slot);
                    if (const auto &photo = slot->photoPlayData())
                        (void)(photo->renderDuration() + photo->motionDuration() + local);
                    if (const auto &show = slot->slidePlayData())
                        (void)(show->renderDuration() + show->mtAryPhotoLineItems().size());
                }
                ++reads;
            }
        }
    });
    const auto slideshow = g_renderController.get()->informationOfQuartzTypeAtIndex(QuartzType_Slideshow, 0);
    for (int round = 0; round < 3; ++round) {
        track.loadTemplateFromPaths(paths, -1);
        // The edits below name slots by index, so the imports have to be in first.
        track.waitForImports();
        track.dropSlotsOnTrack({0, 2}, track.slotCount());
        track.dragIntoTemplateNum(1);
        track.dragIntoTemplateNum(3);
        track.finishTemplateDraged(slideshow);
        track.slots().first()->chooseTheItem();
        track.deleteChosenItem();
        // No event loop runs here, so deferred deletions are sent by hand, while the other thread
        // is still reading.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    track.clearAllData();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Set after the clear, so the reader can meet the emptied track too; it finishes the sweep it
    // is in.
    stop = true;
    frames.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(track.slotCount(), 0);
    EXPECT_EQ(track.getPhotoTemplateForTime(0), nullptr);
}
