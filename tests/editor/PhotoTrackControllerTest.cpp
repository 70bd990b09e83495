/*
 * Drives the photo track through imports, moves, merging, choosing, drags, drawing and the
 * archive. The track holds slots, a slot holds photo views, and each view has a record that the
 * players use, so many tests check that a slideshow's record list still follows its views. Slots
 * are built either directly from named views or by importing files, which are read on a worker and
 * must be awaited with waitForImports() before the result is checked. Slots removed from the track
 * are deleted later through Qt's event queue, so tests that depend on their deletion deliver those
 * events themselves.
 */
#include "PhotoTrackTestSupport.h"

#include "editor/PhotoTrackArchive.h"
#include "editor/PhotoTrackDragPayloads.h"
#include "platform/foundation/KeyedArchive.h"
#include "support/WidgetTestSupport.h"
#include "timeline/model/VideoDecoding.h"

#include <QApplication>
#include <QImageReader>
#include <QDropEvent>
#include <QMimeData>

using namespace phototest;

namespace {

// The number each slot's first photo was named with, in track order.
QStringList order(const PhotoLineViewController &track)
{
    // All photos of a slot are joined with "+", so a slideshow reads as "p2+p3+p4" and one list
    // shows both slot order and photo order. Views made by an import carry no "name" property and
    // would read as empty, so import tests compare file names instead.
    QStringList names;
    for (PhotoTemplateView *slot : track.slots()) {
        QStringList photos;
        for (PhotoItemView *view : slot->aryPhotoItems())
            photos.append(view->property("name").toString());
        names.append(photos.join(QLatin1Char('+')));
    }
    return names;
}

// The name lives in a dynamic property of the view, so it travels with the view when it changes
// slots. The view has no parent yet; the caller must hand it to a track or slot.
PhotoItemView *named(const TrackScope &scope, const QString &name)
{
    auto *view = new PhotoItemView(scope.item(name + QStringLiteral(".png")));
    view->setProperty("name", name);
    return view;
}

// A track of single-photo slots named p0, p1, ...
void fillSingles(const TrackScope &scope, PhotoLineViewController &track, int count)
{
    // One call for each photo makes one slot each, and -1 appends, so slot i holds photo "p" + i.
    for (int i = 0; i < count; ++i) {
        QList<PhotoItemView *> one{named(scope, QStringLiteral("p%1").arg(i))};
        track.loadTemplateFromPhotoItems(one, -1);
    }
}

// For tests that need some slideshow but not its timing; the sound test picks its template by name
// because it computes with the durations.
TemplateDicInfo slideshowTemplate()
{
    return g_renderController.get()->informationOfQuartzTypeAtIndex(QuartzType_Slideshow, 0);
}

} // namespace

// Four paths go in, the second a text file. Reading and progress belong to the worker, while
// widgets may only be made on the main thread, so the test checks the thread of both sides.
TEST(PhotoTrackControllerTest, ImportReportsFromTheWorkerAndMakesViewsOnTheMainThread)
{
    TrackScope scope;
    PhotoLineViewController track;
    RecordingOwner owner;
    track.setDelegate(&owner);
    track.view()->resize(1000, 130);
    const QString clip = kvtest::makeVideo(scope.dir(), QStringLiteral("clip.mp4"), 1.0);
    QFile broken(scope.dir().file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("no picture") > 0);
    // Closing writes the text to disk before the worker can open the file.
    broken.close();
    const QStringList paths{scope.photo(QStringLiteral("a.jpg"), Qt::red), broken.fileName(), clip,
                            scope.photo(QStringLiteral("b.png"), Qt::blue)};
    ASSERT_TRUE(track.loadTemplateFromPaths(paths, -1));
    // Progress and slots are checked only after this returns; until then the worker may still be
    // reporting.
    track.waitForImports();

    // The calls were recorded on more than one thread, hence the lock. It is taken after the wait,
    // so no callback can be held up by it.
    std::lock_guard<std::mutex> lock(owner.m);
    const QStringList progress = owner.calls.filter(QRegularExpression(QStringLiteral("^(start|step|end)")));
    // The unreadable file is skipped without a step.
    EXPECT_EQ(progress, (QStringList{"start 4", "step", "step", "step", "end"}));
    // calls and onMain run in parallel, one entry per callback. Only progress calls are checked,
    // as layout notices may come from the main thread.
    for (int i = 0; i < int(owner.calls.size()); ++i) {
        if (progress.contains(owner.calls[i])) {
            EXPECT_FALSE(owner.onMain[i]) << qPrintable(owner.calls[i]) << " came from the main thread";
        }
    }
    // The unreadable file leaves no empty slot: the clip, third in the paths, becomes the slot at
    // index 1.
    ASSERT_EQ(track.slotCount(), 3);
    for (PhotoTemplateView *slot : track.slots()) {
        EXPECT_EQ(slot->thread(), qApp->thread());
        for (PhotoItemView *view : slot->aryPhotoItems())
            EXPECT_EQ(view->thread(), qApp->thread());
    }
    EXPECT_TRUE(track.slots()[1]->aryPhotoItems().first()->isVideoItem());
    // The first slot at index 0 has no transition, the others have one.
    EXPECT_FALSE(track.slots()[0]->isContainTransition_());
    EXPECT_TRUE(track.slots()[1]->isContainTransition_());
    EXPECT_TRUE(track.slots()[2]->isContainTransition_());
    // The import ends with a layout: size, marks, change notice, in that order.
    const int size = int(owner.calls.lastIndexOf(QStringLiteral("size")));
    // lastIndexOf gives -1 if no layout was reported. Taking the last "size" and everything after
    // it shows that nothing follows the final change notice.
    ASSERT_GE(size, 0);
    EXPECT_EQ(owner.calls.mid(size), (QStringList{"size", "marks", "change"}));
    EXPECT_EQ(owner.lastMarks.size(), 3);
    // The players see the same slots through the snapshot.
    EXPECT_EQ(track.getPhotoTemplateForTime(0)->photoPlayData(), track.slots()[0]->aryPhotoItems()[0]->photoLineItem());
}

// Photos are read side by side; a large first photo, read last, still makes the first slot.
TEST(PhotoTrackControllerTest, PhotosReadSideBySideLandInTheirOrder)
{
    // The first photo has 12 million pixels and the other eight about 3000 each, so the small ones
    // can finish long before it. Slots must follow the paths, not the order of finishing.
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(1000, 130);
    QStringList paths{scope.photo(QStringLiteral("p0.jpg"), Qt::red, 4000, 3000)};
    for (int i = 1; i < 9; ++i)
        paths.append(scope.photo(QStringLiteral("p%1.png").arg(i), QColor::fromHsv(i * 40, 255, 255), 64, 48));
    ASSERT_TRUE(track.loadTemplateFromPaths(paths, -1));
    track.waitForImports();
    // The order is read from the media file names, slot by slot, so it holds however the photos
    // are grouped.
    QStringList landed;
    for (PhotoTemplateView *slot : track.slots())
        for (PhotoItemView *view : slot->aryPhotoItems())
            landed.append(QFileInfo(view->photoLineItem()->mediaFilePath()).completeBaseName());
    EXPECT_EQ(landed, (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}));
}

// Three photos go in before a slot whose transition was switched off. The new first slot gets
// none, the two after it get one, and the old slot keeps its own setting although it now has a
// slot before it.
TEST(PhotoTrackControllerTest, ImportAtTheFrontAndIntoAClosedProject)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(1000, 130);
    fillSingles(scope, track, 1);
    track.slots()[0]->setIsContainTransition_(false);
    track.loadTemplateFromPaths({scope.photo(QStringLiteral("x.png"), Qt::red), scope.photo(QStringLiteral("y.png"), Qt::green),
                                 scope.photo(QStringLiteral("z.png"), Qt::blue)}, 0);
    track.waitForImports();
    QList<bool> flags;
    for (PhotoTemplateView *slot : track.slots())
        flags.append(slot->isContainTransition_());
    EXPECT_EQ(flags, (QList<bool>{false, true, true, false}));

    // A project closed while an import runs gets none of its slots.
    track.loadTemplateFromPaths({scope.photo(QStringLiteral("late.png"), Qt::red)}, -1);
    // Clearing comes while the import may still be reading; the wait then gives late results their
    // chance to land, and none may appear in the emptied track.
    track.clearAllData();
    track.waitForImports();
    EXPECT_EQ(track.slotCount(), 0);
}

// The insert index counts positions before anything is taken out. Moving 1 and 3 to 4 leaves p0,
// p2, p4; two moved slots stood before the marker, so they go in at 4 - 2 = 2, giving p0, p2, p1,
// p3, p4. Index 5 is the end of a track of five.
TEST(PhotoTrackControllerTest, MovesSlotsWhereTheMarkerShowed)
{
    TrackScope scope;
    struct Case { QList<int> moved; int insert; QStringList expected; };
    const Case cases[] = {
        {{1, 3}, 4, {"p0", "p2", "p1", "p3", "p4"}},
        {{3, 1}, 4, {"p0", "p2", "p1", "p3", "p4"}},   // chosen right to left: track order
        {{2}, 2, {"p0", "p1", "p2", "p3", "p4"}},      // onto its own position
        {{0}, 5, {"p1", "p2", "p3", "p4", "p0"}},
        {{4, 9}, 0, {"p4", "p0", "p1", "p2", "p3"}},   // an index naming no slot is skipped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.join(QLatin1Char(',')).toStdString());
        PhotoLineViewController track;
        track.view()->resize(1000, 130);
        fillSingles(scope, track, 5);
        track.dropSlotsOnTrack(c.moved, c.insert);
        EXPECT_EQ(order(track), c.expected);
    }
}

// A template dragged over the track outlines single slots, and dropping it turns them into one
// slideshow in track order, whatever the direction of the drag. The new slot takes the place of
// the leftmost one.
TEST(PhotoTrackControllerTest, SlideshowTemplateMergesTheOutlinedSingles)
{
    TrackScope scope;
    struct Case { QList<int> entered; bool dropped; QStringList expected; int newIndex; };
    const Case cases[] = {
        {{2, 3, 4}, true, {"p0", "p1", "p2+p3+p4"}, 2},
        {{4, 3, 2}, true, {"p0", "p1", "p2+p3+p4"}, 2},   // leftwards: the same slots
        {{2, 3}, false, {"p0", "p1", "p2", "p3", "p4"}, -1}, // cancelled: nothing merges
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.join(QLatin1Char(',')).toStdString());
        PhotoLineViewController track;
        track.view()->resize(1000, 130);
        fillSingles(scope, track, 5);
        // Each number is a slot the drag enters, in the order it passes them.
        for (int n : c.entered)
            track.dragIntoTemplateNum(n);
        // Holds for the leftward drag too: start and end are kept as the left and right edge of
        // the outline, not as first and last touched.
        EXPECT_GE(track.view()->dragEndPointx(), track.view()->dragStartPointx());
        if (c.dropped) {
            track.finishTemplateDraged(slideshowTemplate());
        } else {
            // Leaving without a drop cancels. The event loop runs once so that whatever the exit
            // has queued is done before the state is checked.
            track.draggingExited();
            QCoreApplication::processEvents();
        }
        // Qt does not deliver deferred deletions from a plain processEvents() at this level, so
        // they are sent by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(order(track), c.expected);
        // Both a drop and a cancel must clear the drag state, or the next drag would begin with
        // the old range; a negative end means that no outline is shown.
        EXPECT_EQ(track.dragStartNum(), -1);
        EXPECT_LT(track.view()->dragEndPointx(), 0);
        if (c.newIndex >= 0) {
            PhotoTemplateView *merged = track.slots()[c.newIndex];
            EXPECT_FALSE(merged->isSinglePhotoTemplate_());
            EXPECT_TRUE(merged->isContainTransition_());
            EXPECT_EQ(merged->slideLineItem()->mtAryPhotoLineItems().size(), 3);
        }
    }
}

// A drag inside a slot, then one from the slot out onto the track. Views, records and the chosen
// list must agree after each, since the players read the records and deleting reads the choice.
TEST(PhotoTrackControllerTest, PhotosDraggedWithinASlideshow)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(1000, 130);
    QList<PhotoItemView *> views;
    for (int i = 0; i < 5; ++i)
        views.append(named(scope, QStringLiteral("p%1").arg(i)));
    track.createNewSlideTemplateWithPhotoItems(views, 0, slideshowTemplate());
    PhotoTemplateView *slot = track.slots().first();
    slot->photoItemCommandChoose(views[2]);
    slot->photoItemCommandChoose(views[0]);
    const QVariantMap payload = slot->getDargDicInfo();
    // The payload keeps the order of choosing, 2 before 0; the receiver restores the track order.
    EXPECT_EQ(payload.value("PhotosGragInfo").toList(), (QVariantList{qint64(2), qint64(0)}));
    slot->setInsertLineNum(4);
    // The second argument is the index of the source slot. Taking out p0 and p2 leaves p1, p3, p4,
    // and since both stood before the marker at 4 they go in at 2, p0 first.
    slot->dragAcceptPhotoItem({2, 0}, 0);
    EXPECT_EQ(order(track), QStringList{"p1+p3+p0+p2+p4"});
    QList<std::shared_ptr<PhotoLineItem>> records;
    for (PhotoItemView *view : slot->aryPhotoItems())
        records.append(view->photoLineItem());
    EXPECT_EQ(slot->slideLineItem()->mtAryPhotoLineItems(), records);
    // The moved photos stay chosen; the chosen list holds only the slot's own views.
    EXPECT_EQ(slot->chosenPhotoItems(), (QList<PhotoItemView *>{views[0], views[2]}));

    // Dragged out onto the track: two chosen single-photo slots; the chosen list stays clean.
    RecordingOwner owner;
    // The owner joins only now, so it records just the drop onto the track.
    track.setDelegate(&owner);
    // Indices 2 and 3 name p0 and p2 after the first move. Each becomes a slot of its own after
    // the slideshow, and must leave the slideshow's chosen list, or that list would point at views
    // of another slot.
    track.dropPhotosOnTrack({2, 3}, 0, 1);
    EXPECT_EQ(order(track), (QStringList{"p1+p3+p4", "p0", "p2"}));
    EXPECT_TRUE(slot->chosenPhotoItems().isEmpty());
    EXPECT_EQ(track.chosenSlots().size(), 2);
    EXPECT_EQ(owner.kinds.last(), -1);
}

// Moves inside one slideshow slot that holds clips: the slot stays a slideshow slot with every
// item (none drops out of what plays), in the new order.
TEST(PhotoTrackControllerTest, MovesInsideASlideshowWithClipsKeepItsKindAndItems)
{
    TrackScope scope;
    const QString file = kvtest::makeVideo(scope.dir(), QStringLiteral("clip.mp4"), 1.0);
    // The measured length doubles as a check that the clip was made; the loads below dereference
    // their results and need a readable file.
    const float length = VideoDecoding::loadVideoFromPath(file);
    ASSERT_GT(length, 0.5f) << "ffmpeg needed";
    // moved and insert follow the same rule as on the track: positions count before anything is
    // taken out. With two items, insert 2 is the end.
    struct Case {
        const char *what;
        QStringList items; // "c…" a clip, else a photo
        QList<int> moved;
        int insert;
        QString after;
    };
    const Case cases[] = {
        {"photo behind the clip", {"p", "c"}, {0}, 2, "c+p"},
        {"clip behind the photo", {"c", "p"}, {0}, 2, "p+c"},
        {"photo before the clip", {"c", "p"}, {1}, 0, "p+c"},
        {"three items: both photos behind the clip", {"p0", "c", "p1"}, {0, 2}, 3, "c+p0+p1"},
        {"three items: the clip to the front", {"p0", "p1", "c"}, {2}, 0, "c+p0+p1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PhotoLineViewController track;
        track.view()->resize(1000, 130);
        QList<PhotoItemView *> views;
        for (const QString &name : c.items) {
            // Each clip is loaded anew, so every view has its own record even when the file is the
            // same.
            PhotoItemView *view = name.startsWith('c') ? new PhotoItemView(*PhotoItemLoader::loadVideoFromPath(file, length))
                                                       : named(scope, name);
            view->setProperty("name", name);
            views << view;
        }
        track.createNewSlideTemplateWithPhotoItems(views, 0, slideshowTemplate());
        PhotoTemplateView *slot = track.slots().first();
        // The marker position is set by hand, as a drag would leave it, since
        // dragAcceptPhotoItem() reads it from the slot and is not given it.
        slot->setInsertLineNum(c.insert);
        slot->dragAcceptPhotoItem(c.moved, 0);
        // Both layouts run, the slot's and then the track's, so a change of kind made during
        // either would show below.
        slot->refreshPhotoItemPoint();
        track.refreshTemplateItemPoint();

        ASSERT_EQ(track.slotCount(), 1);
        EXPECT_FALSE(slot->isSinglePhotoTemplate_());
        EXPECT_EQ(order(track), QStringList{c.after});
        QList<std::shared_ptr<PhotoLineItem>> records;
        for (PhotoItemView *view : slot->aryPhotoItems()) {
            records.append(view->photoLineItem());
            EXPECT_FALSE(view->isSinglePhoto_());
        }
        // The lists compare record pointers, so a missing, doubled or misplaced item fails as well
        // as a replaced one.
        EXPECT_EQ(slot->slideLineItem()->mtAryPhotoLineItems(), records);
        // A single slot answers with its photo's record here; null is what marks the slot as a
        // slideshow to the players.
        EXPECT_EQ(slot->photoPlayData(), nullptr) << "played as a slideshow";
    }
}

// A slideshow of one photo lists the same record twice. When a second photo joins, the repeated
// entry must go, or the first one would play twice.
TEST(PhotoTrackControllerTest, OnePhotoSlideshowsAndDeletion)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(1000, 130);
    PhotoItemView *still = named(scope, QStringLiteral("s"));
    track.createNewSlideTemplateWithPhotoItems({still}, 0, slideshowTemplate());
    PhotoTemplateView *slot = track.slots().first();
    EXPECT_TRUE(slot->slideOnlyOnePhoto_());
    EXPECT_EQ(slot->slideLineItem()->mtAryPhotoLineItems().size(), 2); // played first and last
    PhotoItemView *front = named(scope, QStringLiteral("f"));
    slot->insertPhotoItems({front}, 0);
    EXPECT_FALSE(slot->slideOnlyOnePhoto_());
    EXPECT_EQ(slot->slideLineItem()->mtAryPhotoLineItems(),
              (QList<std::shared_ptr<PhotoLineItem>>{front->photoLineItem(), still->photoLineItem()}));

    // A photo inserted into a slot that held photos joins the photo choice.
    EXPECT_EQ(slot->chosenPhotoItems(), QList<PhotoItemView *>{front});
    // 2 reports a single photo chosen inside a slideshow, unlike 1 for a single chosen slot.
    EXPECT_EQ(track.chooseItemType(), 2);
    // Deleting every photo removes the slot at the layout; nothing chosen answers NO.
    slot->photoItemCommandChoose(still);
    // Command-click adds the second photo to the choice, and with two chosen the kind becomes -1.
    // Both are then deleted in one call, which leaves the slot empty and so removes it.
    EXPECT_EQ(track.chooseItemType(), -1);
    EXPECT_TRUE(track.deleteChosenItem());
    EXPECT_EQ(track.slotCount(), 0);
    EXPECT_FALSE(track.deleteChosenItem());
}

// Plain click, shift and command on five slots. The chosen list stays in track order even when the
// range is drawn leftwards, and the owner hears 1 for one slot and -1 for several.
TEST(PhotoTrackControllerTest, ChoosingSlots)
{
    TrackScope scope;
    PhotoLineViewController track;
    RecordingOwner owner;
    track.setDelegate(&owner);
    track.view()->resize(1000, 130);
    fillSingles(scope, track, 5);
    QList<PhotoTemplateView *> s = track.slots();
    s[3]->chooseTheItem();
    EXPECT_EQ(track.chosenSlots(), QList<PhotoTemplateView *>{s[3]});
    EXPECT_EQ(owner.kinds.last(), 1);
    // A slot's transition view is chosen together with the slot, so the two are shown alike.
    EXPECT_TRUE(s[3]->transitionViewItem()->isChoose_());
    track.templateItemShiftChoose(s[1]); // right to left
    EXPECT_EQ(track.chosenSlots(), (QList<PhotoTemplateView *>{s[1], s[2], s[3]}));
    // After the leftward range its left end, slot 1, is the anchor. That is why a shift-click on
    // slot 4 gives slots 1 to 4 and not just 3 and 4.
    track.templateItemShiftChoose(s[1]); // the anchor itself: no change
    EXPECT_EQ(track.chosenSlots().size(), 3);
    track.templateItemShiftChoose(s[4]); // from the leftmost of the last range
    EXPECT_EQ(track.chosenSlots(), (QList<PhotoTemplateView *>{s[1], s[2], s[3], s[4]}));
    EXPECT_FALSE(s[0]->isChoose_());
    // Command-click on a chosen slot takes it out and leaves the other three chosen, so the kind
    // is still -1.
    track.templateItemCommandChoose(s[2]);
    EXPECT_FALSE(s[2]->isChoose_());
    EXPECT_EQ(owner.kinds.last(), -1);
}

TEST(PhotoTrackControllerTest, DragImagesAndForeignPayloads)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(1000, 130);
    QList<PhotoItemView *> views{named(scope, "a"), named(scope, "b"), named(scope, "c")};
    track.createNewSlideTemplateWithPhotoItems(views, 0, slideshowTemplate());
    PhotoTemplateView *slot = track.slots().first();
    // The frames are set by hand to make the sizes exact. The first and third photo span 76 to 76
    // + 214 = 290, so the image is 214 wide, with the unchosen middle photo's place inside it.
    views[0]->setGeometry(76, 20, 70, 70);
    views[2]->setGeometry(220, 20, 70, 70);
    slot->photoItemCommandChoose(views[0]);
    slot->photoItemCommandChoose(views[2]);
    const QImage image = slot->getDragImage();
    EXPECT_EQ(image.size(), QSize(214, 94));
    // The offset runs from the grabbed photo back to the left edge of the image: 76 - 220 = -144.
    // With it the image stays under the pointer where the photo was picked up.
    EXPECT_FLOAT_EQ(slot->getDragPointX(views[2]), -144);
    EXPECT_NEAR(qAlpha(image.pixel(35, 47)), 0.7 * 255, 3); // inside the first photo, faded

    // Nothing chosen: no slot drag image.
    EXPECT_TRUE(track.getDragTemplatePhotoImage().isNull());

    // A payload written by another running copy names nothing here.
    QMimeData foreign;
    // Same keys as a slot's own payload, but archived directly instead of through
    // encodePhotoPayload(). Indices mean something only inside the running copy that wrote them,
    // so decoding must give nothing.
    QVariantMap map{{"PhotosGragInfo", QVariantList{qint64(0)}}, {"TemplateLocalNum", qint64(0)}};
    foreign.setData(PhotoTrackDrag::kPhotoItemType, kv::KeyedArchiver::archivedDataWithRootObject(map));
    EXPECT_FALSE(PhotoTrackDrag::decodePhotoPayload(&foreign));
    QMimeData own;
    own.setData(PhotoTrackDrag::kPhotoItemType, PhotoTrackDrag::encodePhotoPayload({{2, 0}, 0}));
    // The result is empty for a payload that is not ours, so it is tested before it is
    // dereferenced. The indices keep the order in which they were encoded.
    ASSERT_TRUE(PhotoTrackDrag::decodePhotoPayload(&own));
    EXPECT_EQ(PhotoTrackDrag::decodePhotoPayload(&own)->photoIndices, (QList<int>{2, 0}));
}

// Saves a single slot, a slideshow of three and a slideshow of one, then reads them into a new
// track. The first track is gone by then, so nothing restored can lean on its live views.
TEST(PhotoTrackControllerTest, ArchiveRoundTrip)
{
    TrackScope scope;
    QByteArray bytes;
    float pixelLength = 0, timeLength = 0;
    {
        PhotoLineViewController track;
        track.view()->resize(1000, 130);
        fillSingles(scope, track, 1);
        track.createNewSlideTemplateWithPhotoItems({named(scope, "a"), named(scope, "b"), named(scope, "c")}, 1,
                                                   slideshowTemplate());
        track.createNewSlideTemplateWithPhotoItems({named(scope, "d")}, 2, slideshowTemplate());
        // The lengths are taken before saving and compared after reading, where layout must work
        // them out again from the restored slots.
        pixelLength = track.getPhotoLinePixelLength();
        timeLength = track.getPhotoLineTimeLength();
        QVariantMap dictionary;
        track.saveAllDateIntoDic(dictionary);
        // The order is dictionary, preparation, encoding: this static call covers the whole save
        // and must come before the archiver writes the records.
        PhotoLineItem::prepareToSave();
        QString error;
        bytes = kv::KeyedArchiver::archivedDataWithRootObject(dictionary, &error);
        ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error);
    }
    QString error;
    const QVariantMap restored = kv::KeyedUnarchiver::unarchiveObjectWithData(bytes, &error).toMap();
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    PhotoLineViewController track;
    RecordingOwner owner;
    track.setDelegate(&owner);
    track.view()->resize(1000, 130);
    track.readAllDateFromDic(restored);
    ASSERT_EQ(track.slotCount(), 3);
    EXPECT_TRUE(track.slots()[0]->isSinglePhotoTemplate_());
    EXPECT_FALSE(track.slots()[1]->isSinglePhotoTemplate_());
    EXPECT_EQ(track.slots()[1]->aryPhotoItems().size(), 3);
    EXPECT_TRUE(track.slots()[2]->slideOnlyOnePhoto_());
    // The repeated entry of the one-photo slideshow survives the round trip: two list entries for
    // one view.
    EXPECT_EQ(track.slots()[2]->slideLineItem()->mtAryPhotoLineItems().size(), 2);
    EXPECT_FLOAT_EQ(track.getPhotoLinePixelLength(), pixelLength);
    EXPECT_FLOAT_EQ(track.getPhotoLineTimeLength(), timeLength);
    // Compares pointers: view and slideshow must share one record after decoding. With two equal
    // copies, an edit made through the view would not reach what plays.
    EXPECT_EQ(track.slots()[1]->slideLineItem()->mtAryPhotoLineItems().first(),
              track.slots()[1]->aryPhotoItems().first()->photoLineItem());

    // No entry: an empty track, kind -1.
    track.readAllDateFromDic({});
    EXPECT_EQ(track.slotCount(), 0);
    EXPECT_EQ(owner.kinds.last(), -1);
}

// Covers the three steps for a photo's files: a free name for the copy, a smaller preview for a
// large photo, and a re-rendered copy for one whose stated size differs from its pixels.
TEST(PhotoTrackControllerTest, CopiesInTheTemporaryFolder)
{
    TrackScope scope;
    const QString folder = scope.dir().path();
    const QString beach = scope.photo(QStringLiteral("beach.jpg"), Qt::yellow);
    struct Case { QString path; QString expected; };
    // The rows build on each other, as each name handed out counts as taken for the next. The
    // counter follows the requested stem, so asking for beach_0.jpg once that is taken gives
    // beach_0_0.jpg. A name without a suffix keeps the dot after its counter.
    const Case names[] = {
        {beach, "beach.jpg"}, {beach, "beach_0.jpg"}, {beach, "beach_1.jpg"},
        {folder + "/beach_0.jpg", "beach_0_0.jpg"}, {"/x/name", "name"}, {"/x/name", "name_0."},
    };
    for (const Case &c : names)
        EXPECT_EQ(QFileInfo(PhotoItemLoader::getHandleCopyPath(c.path, folder)).fileName(), c.expected);

    // A large photo gets a preview inside 1000 x 700; one of that size or smaller none.
    struct Size { QSize size; QSize small; };
    // The smaller ratio decides: 1001 x 700 shrinks by 1000 / 1001 to 1000 x 699, and 4000 x 3000
    // by 700 / 3000 to 933 x 700. An empty size stands for no preview.
    for (const Size &c : {Size{{1001, 700}, {1000, 699}}, Size{{1000, 700}, {}}, Size{{4000, 3000}, {933, 700}}}) {
        const QString path = scope.photo(QStringLiteral("big.png"), Qt::red, c.size.width(), c.size.height());
        const QString small = PhotoItemLoader::smallBigPhoto(path, folder);
        EXPECT_EQ(small.isEmpty() ? QSize() : QImage(small).size(), c.small);
    }

    // A photo whose stated size is off by more than a point is re-rendered, as PNG data under
    // its ".png" name.
    QImage dense(300, 200, QImage::Format_RGB32);
    dense.fill(Qt::green);
    dense.setDotsPerMeterX(11811); // 300 dpi: it states 72 x 48 points
    dense.setDotsPerMeterY(11811);
    const QString densePath = scope.dir().file(QStringLiteral("dense.png"));
    ASSERT_TRUE(dense.save(densePath));
    // An empty answer means that the photo can be used as it is; otherwise it is the path of the
    // new file.
    const QString rendered = PhotoItemLoader::verifyErrorPhoto(densePath, folder);
    ASSERT_FALSE(rendered.isEmpty());
    EXPECT_TRUE(rendered.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(QImageReader(rendered).format(), QByteArray("png"));
    // The pixels are kept: 300 x 200, not the 72 x 48 points that the file stated.
    EXPECT_EQ(QImage(rendered).size(), QSize(300, 200));
    EXPECT_TRUE(PhotoItemLoader::verifyErrorPhoto(beach, folder).isEmpty());
    // A photo that states no resolution (as ffmpeg and many cameras write them) states 72 dpi,
    // its pixel size, and so does a wide one stating 72 dpi (which Qt reads as 71.98): each is
    // copied as it is.
    const QString wide = scope.photo(QStringLiteral("wide.jpg"), Qt::cyan, 6000, 400);
    // The width matters: at 71.98 dpi, 6000 pixels come to over 6001 points, more than a point
    // off, while 300 pixels would differ by less than a tenth.
    for (const QString &plain : {kvtest::makeImage(scope.dir(), QStringLiteral("plain.jpg"), 300, 200),
                                 kvtest::makeImage(scope.dir(), QStringLiteral("plain.png"), 300, 200), wide}) {
        ASSERT_FALSE(plain.isEmpty());
        EXPECT_TRUE(PhotoItemLoader::verifyErrorPhoto(plain, folder).isEmpty()) << qPrintable(plain);
    }
}

// Loading a photo picks a motion and a transition for it from the generator, which takes exactly
// two draws. An empty list at the end shows that both were used.
TEST(PhotoTrackControllerTest, TemplatePicksComeFromTheInjectedGenerator)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(600, 130);
    struct Case { QList<quint32> draws; const char *motion; const char *transition; };
    const Case cases[] = {{{4, 17}, "ZoomIn.qtz", "Zoom Dissolve.qtz"}, {{3, 10}, "ZoomOut.qtz", "Fold 1.qtz"}};
    for (const Case &c : cases) {
        QList<quint32> draws = c.draws;
        // The lambda refers to this pass's list, so each pass must set its own generator before it
        // loads a photo.
        track.setRandomGenerator([&draws] { return draws.takeFirst(); });
        QList<PhotoItemView *> one{named(scope, "r")};
        track.loadTemplateFromPhotoItems(one, -1);
        const auto record = track.slots().last()->photoPlayData();
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->isEqualMotionWith(QString::fromLatin1(c.motion))) << c.motion;
        EXPECT_TRUE(record->isEqualTransitionWith(QString::fromLatin1(c.transition))) << c.transition;
        EXPECT_TRUE(draws.isEmpty());
    }
}

// Plays a whole drag with real Qt events: enter, move, drop. sendEvent() delivers them at once, so
// the events can live on the stack and the slot's state can be read after each.
TEST(PhotoTrackControllerTest, SlotsDroppedIntoASlideshow)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(1000, 130);
    fillSingles(scope, track, 2);
    track.createNewSlideTemplateWithPhotoItems({named(scope, "a"), named(scope, "b")}, 2, slideshowTemplate());
    PhotoTemplateView *show = track.slots()[2];
    // QPointer turns null when the slot is deleted, so the test can ask about it without touching
    // freed memory.
    QPointer<PhotoTemplateView> dropped = track.slots()[0];
    QMimeData mime;
    // 7 names no slot and is skipped; slot 0 must still arrive.
    mime.setData(PhotoTrackDrag::kTemplatePhotoItemType, PhotoTrackDrag::encodeSlotPayload({0, 7}));
    // Enter, move to just right of the second photo's left edge (insert index 1), drop.
    const QPoint at(show->aryPhotoItems()[1]->x() + 2, 50);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(show, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(show, &move);
    EXPECT_EQ(show->insertLineNum(), 1);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(show, &drop);
    // -1 means no insert marker; a drop has to clear it, or the line would stay on the slot.
    EXPECT_EQ(show->insertLineNum(), -1);
    EXPECT_EQ(order(track), (QStringList{"p1", "a+p0+b"}));
    // The joined photo is chosen, since the slideshow held photos; the emptied slot goes.
    EXPECT_EQ(show->chosenPhotoItems().size(), 1);
    // The slot is only marked for deletion by the drop. Its photo lives on in the slideshow, so it
    // must have changed its parent before the slot is destroyed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
}

TEST(PhotoTrackControllerTest, FilesDroppedIntoASlideshow)
{
    TrackScope scope;
    PhotoLineViewController track;
    RecordingOwner owner;
    track.setDelegate(&owner);
    track.view()->resize(1000, 130);
    PhotoItemView *a = named(scope, "a"), *b = named(scope, "b");
    track.createNewSlideTemplateWithPhotoItems({a, b}, 0, slideshowTemplate());
    PhotoTemplateView *show = track.slots().first();
    const QString bad = scope.dir().file(QStringLiteral("bad.jpg"));
    // Creates an empty file: it exists but holds no picture, so reading it fails rather than
    // finding it.
    QFile(bad).open(QIODevice::WriteOnly);
    // Insert index 1 lies between a and b. The two good photos land there and the bad one leaves
    // no gap: a, x, y, b.
    track.loadPhotosIntoSlot(show, {scope.photo("x.png", Qt::red), bad, scope.photo("y.png", Qt::blue)}, 1);
    track.waitForImports();
    ASSERT_EQ(show->aryPhotoItems().size(), 4);
    EXPECT_EQ(show->aryPhotoItems()[0], a);
    EXPECT_EQ(show->aryPhotoItems()[3], b);
    EXPECT_EQ(show->slideLineItem()->mtAryPhotoLineItems().size(), 4);
    // The calls are read under the lock after the wait, as in the import onto the track, where an
    // unreadable file gives no step.
    std::lock_guard<std::mutex> lock(owner.m);
    // Every dropped file counts a step, the unreadable one too.
    EXPECT_EQ(owner.calls.filter(QRegularExpression("^(start|step|end)")), (QStringList{"start 3", "step", "step", "step", "end"}));
}

// The project's picture is a strip 360 x 50 of the first photos on black; an empty track gives the
// black strip alone.
TEST(PhotoTrackControllerTest, ProjectImage)
{
    TrackScope scope;
    PhotoLineViewController track;
    track.view()->resize(1000, 130);
    QImage image = track.projectImage();
    EXPECT_EQ(image.size(), QSize(360, 50));
    EXPECT_EQ(QColor(image.pixel(30, 25)), QColor(Qt::black));
    // Eight white photos are more than the strip has room for, and white makes cells and gaps easy
    // to tell apart. The last cell starts at 5 + 65 x 5 = 330 and is sampled at 340, still inside
    // the 360.
    QList<PhotoItemView *> views;
    for (int i = 0; i < 8; ++i)
        views.append(new PhotoItemView(scope.item(QStringLiteral("%1.png").arg(i), Qt::white)));
    track.createNewSlideTemplateWithPhotoItems(views, 0, slideshowTemplate());
    image = track.projectImage();
    // Six cells of 60 x 50 at 5 + 65 n (the sixth runs past the edge); the gaps stay black.
    for (int n = 0; n < 6; ++n)
        EXPECT_GT(qGray(image.pixel(5 + 65 * n + 10, 25)), 128) << n;
    // Pixel 2 lies in the margin before the first cell; 67 lies between the first cell's end at 65
    // and the next one's start at 70.
    EXPECT_EQ(QColor(image.pixel(2, 25)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(67, 25)), QColor(Qt::black));
}

// Three clips and one still photo are laid out, so three sounds are expected: two from the
// slideshow and one from the single slot. The still adds none.
TEST(PhotoTrackControllerTest, ClipSoundIsReportedAtItsTimelinePlace)
{
    TrackScope scope;
    PhotoLineViewController track;
    RecordingOwner owner;
    track.setDelegate(&owner);
    track.view()->resize(1000, 130);
    const QString file = kvtest::makeVideo(scope.dir(), QStringLiteral("clip.mp4"), 1.0);
    const float length = VideoDecoding::loadVideoFromPath(file);
    ASSERT_GT(length, 0.5f);
    // Every call makes a new record, so the same file stands for three independent clips.
    auto clipItem = [&] { return new PhotoItemView(*PhotoItemLoader::loadVideoFromPath(file, length)); };
    // "Classic Fade": D 4 s, first ratio 1, video start ratio 0.5.
    const auto classic = g_renderController.get()->informationOfQuartzTypeQuartzName(QuartzType_Slideshow,
                                                                                       QStringLiteral("Classic Fade.qtz"));
    // The lookup by name may find nothing, so it is tested before it is dereferenced below.
    ASSERT_TRUE(classic);
    PhotoItemView *first = clipItem(), *second = clipItem();
    track.createNewSlideTemplateWithPhotoItems({first, second, named(scope, "p")}, 0, *classic);
    QList<PhotoItemView *> single{clipItem()};
    track.loadTemplateFromPhotoItems(single, -1);
    track.flushPhotoLineAudioItem();

    std::lock_guard<std::mutex> lock(owner.m);
    ASSERT_EQ(owner.sounds.size(), 3);
    // The first photo of a slideshow starts at its left edge; a later one D x 0.5 after it.
    EXPECT_FLOAT_EQ(owner.sounds[0].start, 0);
    EXPECT_FLOAT_EQ(owner.sounds[0].length, length);
    // With D 4 and ratio 1 the second photo begins at 4 + length, and its video starts 4 x 0.5 = 2
    // s later; a clip of 1 s would sound from 7 s to 8 s.
    EXPECT_FLOAT_EQ(owner.sounds[1].start, 4 + length + 2);
    EXPECT_FLOAT_EQ(owner.sounds[1].end, owner.sounds[1].start + length);
    // A single clip sounds from its slot's left edge (after its transition) for its shown length.
    PhotoTemplateView *clipSlot = track.slots()[1];
    // The expected start comes from the slot's own place on the track, turned into time by the
    // track, so it also covers the slideshow before it.
    EXPECT_FLOAT_EQ(owner.sounds[2].start, track.getTimeForScalePixel(float(clipSlot->x())));
    EXPECT_FLOAT_EQ(owner.sounds[2].length, clipSlot->showDuration());
    EXPECT_TRUE(owner.sounds[2].path.startsWith(scope.dir().path()));
}
