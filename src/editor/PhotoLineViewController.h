// The controller of the timeline's top track, the photo track: an ordered row of slots
// (PhotoTemplateView), each a single photo or clip or a multi-photo slideshow, any of them
// carrying a transition shown as a box before it. It creates slots (file import on a worker
// thread, photos dragged out of slots, slots moved along the track, slideshows merged from
// single-photo slots), keeps the selection, deletes, lays the track out and owns the timeline's
// time axis, stores and restores the track, and passes requests on to its owner through
// TimelineTrackDelegate.
//
// Threads: the controller and its views live on the main thread. An import loads its files
// on a worker thread and hands each loaded item to the main thread, waiting for it; the
// progress calls reach the owner from the worker. The players read the track from any thread
// through PhotoTrackSource, answered from a snapshot of the slots taken after each layout, so
// they never touch a view. Closing a project (clearAllData) or destroying the controller makes
// a running import drop what it has not yet handed over.
#pragma once

#include "editor/InsertLineDrawView.h"
#include "editor/PhotoLineBackView.h"
#include "editor/PhotoTrackTimeAxis.h"
#include "editor/TimelineTrackDelegate.h"
#include "timeline/model/TemplateDicInfo.h"
#include "timeline/play/PhotoTrackSource.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class PhotoItemView;
class PhotoTemplateView;
class QDrag;
struct PhotoItemData;
class QMimeData;

class PhotoLineViewController : public PhotoTrackSource
{
public:
    // The transition templates picked for new slots.
    static const QStringList &transitionNames();

    explicit PhotoLineViewController(QWidget *parent = nullptr);
    ~PhotoLineViewController() override;
    PhotoLineViewController(const PhotoLineViewController &) = delete;
    PhotoLineViewController &operator=(const PhotoLineViewController &) = delete;

    PhotoLineBackView *view() const { return photoLineBackView_; }
    InsertLineDrawView *insertLineDrawView() const { return insertLineDrawView_; }
    void setDelegate(TimelineTrackDelegate *delegate) { delegate_.store(delegate); }
    TimelineTrackDelegate *delegate() const { return delegate_.load(); }
    // The random source of the template picks (motion: even/odd, transition: modulo 10).
    void setRandomGenerator(std::function<quint32()> generator);

    // Slots.
    int slotCount() const { return int(aryTemplateItems_.size()); }
    const QList<PhotoTemplateView *> &slots() const { return aryTemplateItems_; }
    PhotoTemplateView *getTemplateItemAtIndex(int index) const;
    int getNumFromAryForItem(const PhotoTemplateView *slot) const;
    int getTempleLocalNum(const PhotoTemplateView *slot) const { return getNumFromAryForItem(slot); }

    // Creating and removing slots. Negative insert indices append.
    bool loadTemplateFromPaths(const QStringList &paths, int insertPort);
    // Imports files dropped on a slideshow slot at a photo index.
    void loadPhotosIntoSlot(PhotoTemplateView *slot, const QStringList &paths, int insertPort);
    // Blocks until every running import has ended (tests, project close).
    void waitForImports();
    void loadTemplateFromPhotoItems(QList<PhotoItemView *> &views, int insertPort);
    void loadTemplateFromTemplateItems(QList<PhotoTemplateView *> &slots, int insertPort);
    void createNewSlideTemplateWithPhotoItems(const QList<PhotoItemView *> &views, int insertPort,
                                              const TemplateDicInfo &info);
    void clearTemplateViewFromNumberAry(const QList<int> &ascending);
    void addTextPhotoAtPointx(float x);

    // Selection.
    void chooseTemplate(PhotoTemplateView *slot, bool isPhotoSuperItem);
    void templateItemCommandChoose(PhotoTemplateView *slot);
    void templateItemShiftChoose(PhotoTemplateView *slot);
    void flushChooseItemType();
    int chooseItemType() const;
    QList<PhotoTemplateView *> chosenSlots() const;
    // The chosen slot's records (one of the two is set), or none.
    std::shared_ptr<PhotoLineItem> getChoosePhotoTemplatePhotoData() const;
    std::shared_ptr<SlideLineItem> getChoosePhotoTemplateSlideData() const;
    std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() const;
    bool deleteChosenItem();

    // Project.
    void saveAllDateIntoDic(QVariantMap &dictionary) const;
    void readAllDateFromDic(const QVariantMap &dictionary);
    void clearAllData();
    QImage projectImage() const;
    // The items whose media file is missing or unreadable, one line each for the user:
    // "<file> (photo 2 of the photo track): missing".
    QStringList missingMediaFiles() const;

    // Forwards to the owner.
    bool isEditing();
    void editISelectItem();
    void deleteSelectItem();
    // Runs the change notice on the main thread, waiting for it.
    void changeTheProject();

    // Layout and time axis. The layout also names the slots and the shown transition boxes
    // for screen readers, in track order ("Slot 1", "Transition 1", ...).
    void refreshTemplateItemPoint();
    void flushZoomValue();
    PhotoTrackTimeAxis axis() const;
    float getPhotoLinePixelLength() const { return axis().getPhotoLinePixelLength(); }
    float getPhotoLineTimeLength() const { return axis().getPhotoLineTimeLength(); }
    float getScalePixelForTime(float time) const { return axis().getScalePixelForTime(time); }
    float getTimeForScalePixel(float x) const { return axis().getTimeForScalePixel(x); }
    void flushDrawLineSacle();
    void flushPhotoLineAudioItem();

    // What the players read, from any thread.
    std::shared_ptr<PhotoTemplateSlot> getPhotoTemplateForTime(float time) override;
    float getTimeForTemplateTime(float time) override;
    std::shared_ptr<PhotoTemplateSlot> getPreTemplateItemForItem(const std::shared_ptr<PhotoTemplateSlot> &slot) override;

    // Drops on the track.
    int getInsertPhotoNumFromPointX(float x) const;
    void drawInsertLineAtNum(int n);
    int insertLineIndex() const { return insertLineIndex_; }
    void dragIntoTemplateNum(int n);
    void clearAllDragChoose();
    void flushDragTemplateDraw();
    void finishTemplateDraged(const TemplateDicInfo &info);
    int dragStartNum() const { return startDragInNum_; }
    int dragEndNum() const { return endDragInNum_; }
    // A drag entered a view of the track; a drag that left one without entering another (it
    // left the track, or was cancelled) ends the marker and the merge range.
    void noteDragEntered();
    void draggingExited();
    // A drop of files, photos or slots at a track x (the background view's drop).
    bool dropOnTrack(const QMimeData *data, float x);
    // Moves the photos of the payload's slot out to new single-photo slots at `insertPort`.
    void dropPhotosOnTrack(const QList<int> &photoIndices, int slotIndex, int insertPort);
    // Moves the slots at `slotIndices` to the insert index `insertPort`.
    void dropSlotsOnTrack(const QList<int> &slotIndices, int insertPort);

    // Drag source for moving chosen slots.
    QVariantList getDargTemplatePhotoDicInfo() const;
    QImage getDragTemplatePhotoImage() const;
    float getDragTemplatePhotoPointX(const PhotoTemplateView *slot) const;
    void startSlotDrag(PhotoTemplateView *slot);
    // Runs the slot drags: QDrag::exec unless a test replaced it (the drag is then deleted
    // after the runner returns).
    void setDragRunner(std::function<void(QDrag *)> runner) { dragRunner_ = std::move(runner); }

    // Import progress from the worker.
    void startLoadPhoto(int count);
    void finishOneItemAdd();
    void endLoadPhoto();

private:
    struct Import;
    PhotoTemplateView *newSlot();
    void attachSlot(PhotoTemplateView *slot);
    void detachSlot(PhotoTemplateView *slot);
    void pickTemplates(PhotoTemplateView *slot, bool motion);
    void runImport(const std::shared_ptr<Import> &job);
    bool runOnMain(const std::shared_ptr<Import> &job, const std::function<void()> &work);
    void publishSnapshot();
    void setFirstResponder();
    void endDragIfLeft();

    QPointer<PhotoLineBackView> photoLineBackView_;
    QPointer<InsertLineDrawView> insertLineDrawView_;
    QList<PhotoTemplateView *> aryTemplateItems_;
    QList<QPointer<PhotoTemplateView>> aryChooseTemplateItems_;
    QPointer<PhotoTemplateView> choosePhotoTemplateView_;
    int startDragInNum_ = -1, endDragInNum_ = -1;
    int insertLineIndex_ = -1;
    bool dragLeftPending_ = false;
    std::atomic<TimelineTrackDelegate *> delegate_{nullptr};
    std::function<quint32()> random_;
    std::function<void(QDrag *)> dragRunner_;

    // Imports: the generation changes when the track is cleared; an import drops the items of
    // an older generation. Workers are joined when they end or when the controller goes.
    std::unique_ptr<QObject> mainContext_;
    std::atomic<quint64> generation_{0};
    std::mutex importsMutex_;
    std::list<std::pair<std::shared_ptr<Import>, std::thread>> imports_;

    // What the players read.
    PhotoTrackRecords snapshot_;
};
