/*
 * Keeps the ordered list of slots on the photo track and carries out what changes it: imports,
 * drops, merges, deletions and reading a project. An import reads its files on a worker thread and
 * hands each result to the main thread, where a slot is built, attached to the back view and put
 * into the list. A change to the list is completed by refreshTemplateItemPoint, which places the
 * widgets, publishes the snapshot that time queries read, and tells the delegate. Workers share
 * with the main thread the import list, under its mutex, the generation number and the delegate
 * pointer. The widgets belong to the main thread, so workers reach them through runOnMain.
 */
#include "editor/PhotoLineViewController.h"

#include "editor/PhotoItemLoader.h"
#include "editor/PhotoItemView.h"
#include "editor/PhotoTemplateView.h"
#include "editor/PhotoTrackArchive.h"
#include "editor/PhotoTrackDragPayloads.h"
#include "editor/PhotoTrackLayout.h"
#include "editor/TimelineChoiceListener.h"
#include "platform/foundation/MainThread.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/render/RenderController.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <future>
#include <random>
#include <system_error>

namespace {


// Without an application object the answer is false; waitForImports then joins its workers without
// serving events.
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// One running import: files for new slots (slot null) or for a slideshow slot.
struct PhotoLineViewController::Import
{
    QStringList paths;
    // Position of the first photo: an index in the track, or in the slot when intoSlot is set.
    int insertPort = 0;
    QPointer<PhotoTemplateView> slot;
    // Kept apart from the slot pointer, which turns null when the slot is deleted. An import whose
    // slot is gone must drop its photos, not turn into an import of new slots.
    bool intoSlot = false;
    // The value of generation_ when the import began. clearAllData raises that counter, so a
    // difference means the results belong to a project that has been closed.
    quint64 generation = 0;
    // Set by the controller's destructor, and read by the worker, the file readers and the work
    // posted to the main thread.
    std::atomic<bool> cancelled{false};
    // Ends the event loop in waitForImports; the thread itself may still run for a moment after
    // this, so a join must follow.
    std::atomic<bool> finished{false};
    // What the worker found, for the report at the end (worker thread only until then).
    QStringList refused, partial;
};

namespace {

// What reading one file of an import gave.
struct ReadFile {
    // Null when the file was refused, and also when cancelling kept it from being read.
    std::unique_ptr<PhotoItemData> data;
    // A warning can come along with loaded data; the error is looked at only when there is no
    // data.
    QString error, warning;
};

// Reads an import's files a few at a time, side by side, and hands them out in their order:
// decoding is most of an import's time, and each file's is its own. Files not yet started when
// the import is cancelled are not read; those being read finish before the reader goes.
class ReadAhead {
public:
    // Holds a reference to the cancel flag, so the flag must outlive the reader. The width runs
    // from 1 to 4: hardware_concurrency may report 0, which gives 1, and 16 cores give 4.
    ReadAhead(const QStringList &paths, const std::atomic<bool> &cancelled)
        : paths_(paths), cancelled_(cancelled),
          width_(std::clamp(int(std::thread::hardware_concurrency()), 1, 4))
    {
    }

    // Tops up the queue, then waits for its oldest file. With a width of 4 and ten files, the
    // first call starts files 0 to 3 and returns 0; the second starts file 4 and returns 1. Call
    // it at most once per path, since after the last one the queue is empty and has no front.
    ReadFile next()
    {
        while (int(pending_.size()) < width_ && started_ < paths_.size()) {
            const QString path = paths_.at(started_++);
            // The task gets the flag's address and its own copy of the path, so it does not depend
            // on the reader object.
            const std::atomic<bool> *cancelled = &cancelled_;
            const auto readOne = [path, cancelled] {
                ReadFile read;
                if (!cancelled->load())
                    read.data = PhotoItemLoader::loadFromPath(path, &read.error, &read.warning);
                return read;
            };
            try {
                pending_.push_back(std::async(std::launch::async, readOne));
            } catch (const std::system_error &) {
                // No thread to be had: the file is read here when its turn comes.
                pending_.push_back(std::async(std::launch::deferred, readOne));
            }
        }
        // Blocks until that file is read; a deferred task runs here, on the calling thread.
        ReadFile read = pending_.front().get();
        pending_.pop_front();
        return read;
    }

private:
    const QStringList paths_;
    const std::atomic<bool> &cancelled_;
    const int width_;
    qsizetype started_ = 0;
    // Destroying a future made with the async policy waits for its task, which is what holds the
    // reader back until started files are done. Deferred tasks that were not reached are dropped
    // without running.
    std::deque<std::future<ReadFile>> pending_;
};

} // namespace

const QStringList &PhotoLineViewController::transitionNames()
{
    // pickTemplates draws an index from 0 to 9 into this list, so it must hold at least ten names,
    // and names after the tenth would not be drawn.
    static const QStringList names = {
        QStringLiteral("Fold 1.qtz"),    QStringLiteral("Float Up.qtz"),      QStringLiteral("Furl1.qtz"),
        QStringLiteral("Evert2.qtz"),    QStringLiteral("Close3.qtz"),        QStringLiteral("Page Curl Mid.qtz"),
        QStringLiteral("Mid Open.qtz"),  QStringLiteral("Zoom Dissolve.qtz"), QStringLiteral("Dissolve.qtz"),
        QStringLiteral("Circle Close.qtz"),
    };
    return names;
}

PhotoLineViewController::PhotoLineViewController(QWidget *parent)
    : mainContext_(std::make_unique<QObject>())
{
    photoLineBackView_ = new PhotoLineBackView(parent);
    photoLineBackView_->setDelegate(this);
    // A child of the back view, like the slots, so it is destroyed with that view and shares its
    // coordinates.
    insertLineDrawView_ = new InsertLineDrawView(photoLineBackView_);
    insertLineDrawView_->setGeometry(0, 0, 2, photoLineBackView_->height());
    insertLineDrawView_->hide();
    setRandomGenerator(nullptr);
}

// The order matters. The imports are cancelled first, so that the wait is short and queued work
// does nothing; the workers are joined while the members they use still exist; then the timer
// context goes, so that a pending endDragIfLeft cannot run on a dead controller. The widgets are
// cut loose last.
PhotoLineViewController::~PhotoLineViewController()
{
    {
        std::lock_guard<std::mutex> lock(importsMutex_);
        for (auto &entry : imports_)
            entry.first->cancelled = true;
    }
    waitForImports();
    mainContext_.reset();
    // The slots are children of the track view: when a parent window has already deleted it,
    // they are gone too.
    if (!photoLineBackView_)
        return;
    for (PhotoTemplateView *slot : std::as_const(aryTemplateItems_))
        slot->setDelegate(nullptr);
    photoLineBackView_->setDelegate(nullptr);
    // With a parent, Qt deletes the view and the slots on it; without one nobody else would.
    if (!photoLineBackView_->parent())
        delete photoLineBackView_.data();
}

// Passing null installs a generator with a random seed. A caller that supplies its own fixed
// sequence gets repeatable template picks.
void PhotoLineViewController::setRandomGenerator(std::function<quint32()> generator)
{
    if (!generator) {
        // The engine is held by a shared pointer so that copies of the function go on with one
        // sequence instead of each repeating it.
        auto engine = std::make_shared<std::mt19937>(std::random_device{}());
        generator = [engine] { return quint32((*engine)()); };
    }
    random_ = std::move(generator);
}

// --- slots ----------------------------------------------------------------------------------

PhotoTemplateView *PhotoLineViewController::getTemplateItemAtIndex(int index) const
{
    // Answers null for an index out of range, so callers can pass the -1 that stands for no slot.
    return index >= 0 && index < int(aryTemplateItems_.size()) ? aryTemplateItems_.at(index) : nullptr;
}

// Gives -1 for a slot that is not on the track. The cast only serves the search; the slot is not
// changed.
int PhotoLineViewController::getNumFromAryForItem(const PhotoTemplateView *slot) const
{
    return int(aryTemplateItems_.indexOf(const_cast<PhotoTemplateView *>(slot)));
}

// Makes an empty slot that is neither a child of the track view nor in the list. The caller does
// both, and refreshTemplateItemPoint then gives it its place.
PhotoTemplateView *PhotoLineViewController::newSlot()
{
    auto *slot = new PhotoTemplateView();
    const int trackHeight = photoLineBackView_ ? photoLineBackView_->height() : PhotoTrackLayout::kSlotHeight;
    // Zero width at x -1000 keeps the slot out of sight until the layout moves it; the height is
    // already final, centred in the track.
    slot->setGeometry(-1000, (trackHeight - PhotoTrackLayout::kSlotHeight) / 2, 0, PhotoTrackLayout::kSlotHeight);
    slot->setDelegate(this);
    return slot;
}

void PhotoLineViewController::attachSlot(PhotoTemplateView *slot)
{
    // Changing a widget's parent hides it, hence the show that follows. The transition box is a
    // sibling of its slot, not a child, and has to be moved over by itself.
    slot->setParent(photoLineBackView_);
    slot->show();
    if (TransitionViewItem *box = slot->transitionViewItem())
        box->setParent(photoLineBackView_);
}

// Removes a slot for good. It leaves the list and both kinds of selection before it is deleted, so
// no later step meets it there. The layout is not refreshed here; callers do that once after their
// last change.
void PhotoLineViewController::detachSlot(PhotoTemplateView *slot)
{
    aryTemplateItems_.removeAll(slot);
    aryChooseTemplateItems_.removeAll(QPointer<PhotoTemplateView>(slot));
    if (choosePhotoTemplateView_ == slot)
        choosePhotoTemplateView_ = nullptr;
    slot->hide();
    slot->setDelegate(nullptr);
    // A drag or a drop may still be on the stack of this slot: delete it from the event loop.
    slot->deleteLater();
}

// Gives a slot a random transition and, with motion set, a random zoom. Without the library, or
// when it does not know the name drawn, the slot keeps what it had.
void PhotoLineViewController::pickTemplates(PhotoTemplateView *slot, bool motion)
{
    const auto library = g_renderController.get();
    if (!library)
        return;
    if (motion) {
        // An even draw gives ZoomIn, an odd one ZoomOut.
        const QString name = random_() % 2 == 0 ? QStringLiteral("ZoomIn.qtz") : QStringLiteral("ZoomOut.qtz");
        if (const auto info = library->informationOfQuartzTypeQuartzName(QuartzType_Motion, name))
            slot->setSlideTemplateDicInfo(*info);
    }
    // A draw of 27 gives index 7, which is Zoom Dissolve.qtz.
    const QString name = transitionNames().at(int(random_() % 10));
    if (const auto info = library->informationOfQuartzTypeQuartzName(QuartzType_Transition, name))
        slot->setTransTemplateDicInfo(*info);
}

// --- imports --------------------------------------------------------------------------------

bool PhotoLineViewController::loadTemplateFromPaths(const QStringList &paths, int insertPort)
{
    auto job = std::make_shared<Import>();
    job->paths = paths;
    // A negative position means the end of the track as it is now. The track can change while
    // files are read, so runImport clamps the position again for each photo.
    job->insertPort = insertPort < 0 ? slotCount() : insertPort;
    job->generation = generation_.load();
    // The lock covers both starting the thread and listing it, so a thread is not left running
    // outside the list that waitForImports joins.
    std::lock_guard<std::mutex> lock(importsMutex_);
    imports_.emplace_back(job, std::thread([this, job] { runImport(job); }));
    return true;
}

void PhotoLineViewController::loadPhotosIntoSlot(PhotoTemplateView *slot, const QStringList &paths, int insertPort)
{
    auto job = std::make_shared<Import>();
    job->paths = paths;
    // Taken as given; runImport clamps it to the number of photos the slot holds when each one
    // arrives.
    job->insertPort = insertPort;
    job->slot = slot;
    job->intoSlot = true;
    job->generation = generation_.load();
    std::lock_guard<std::mutex> lock(importsMutex_);
    imports_.emplace_back(job, std::thread([this, job] { runImport(job); }));
}

// Joins the imports one by one, oldest first, and returns when the list is empty. Each entry is
// moved out under the lock and waited for without it: events served during the wait may start
// another import, which needs the same mutex and is then picked up by the next round.
void PhotoLineViewController::waitForImports()
{
    for (;;) {
        std::shared_ptr<Import> job;
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(importsMutex_);
            if (imports_.empty())
                return;
            job = imports_.front().first;
            worker = std::move(imports_.front().second);
            imports_.pop_front();
        }
        // The worker hands its items to the main thread: serve them until it ends, sleeping
        // between them (its last act wakes this loop).
        while (onMainThread() && !job->finished.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // On the main thread the worker has by now set finished, so this waits only for its last
        // few steps.
        worker.join();
    }
}

// Runs work on the main thread and returns once it is done, or gives up when the job is cancelled.
// False means the job was cancelled. The callers' lambdas refer to the worker's local variables,
// so the worker must stay here while they run; this relies on cancelling being done from the main
// thread, which cannot be inside the work at that moment.
bool PhotoLineViewController::runOnMain(const std::shared_ptr<Import> &job, const std::function<void()> &work)
{
    if (job->cancelled.load())
        return false;
    // Posting to the main thread from itself and then waiting would block for good.
    if (onMainThread()) {
        work();
        return true;
    }
    // Shared with the posted call, which may run after a cancelled worker has left this function.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> future = done->get_future();
    // The work runs only while the job stands: a cancelled job's worker no longer waits for it.
    kv::performOnMainThread([job, work, done] {
        if (!job->cancelled.load())
            work();
        // Set even when the work was skipped, so a worker still waiting is let go.
        done->set_value();
    });
    // Wait for the hand-over, giving up when the controller goes away.
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (job->cancelled.load())
            return false;
    return !job->cancelled.load();
}

// The body of a worker thread. It takes the files in order and adds each as it is ready, then lays
// out the track once and sends the report. A file that fails is noted and skipped; the rest go on.
void PhotoLineViewController::runImport(const std::shared_ptr<Import> &job)
{
    // This notice, the one for each item and the one at the end are sent from the worker thread,
    // so the delegate has to accept them there.
    startLoadPhoto(int(job->paths.size()));
    int insertAt = job->insertPort;
    bool added = false;
    ReadAhead reader(job->paths, job->cancelled);
    for (const QString &path : std::as_const(job->paths)) {
        if (job->cancelled.load())
            break;
        // Called once in each round, which keeps the result in step with the path of the loop.
        ReadFile read = reader.next();
        const QString &error = read.error, &warning = read.warning;
        // Owned by the worker and freed at the end of the round; the main thread gets a reference
        // that is good only during runOnMain.
        const std::unique_ptr<PhotoItemData> data = std::move(read.data);
        const QString name = QFileInfo(path).fileName();
        if (!warning.isEmpty())
            job->partial << QStringLiteral("%1: %2").arg(name, warning);
        if (!data) {
            qWarning().noquote() << "Import skips" << path << error;
            job->refused << QStringLiteral("%1: %2").arg(name, error.isEmpty() ? QStringLiteral("it cannot be read") : error);
            // A slideshow's import counts every file; the track's counts only loaded ones.
            if (job->intoSlot)
                finishOneItemAdd();
            continue;
        }
        // The result is not needed: if the job was cancelled, the check at the top of the next
        // round ends the loop.
        runOnMain(job, [&] {
            if (generation_.load() != job->generation)
                return; // the project was closed meanwhile
            if (job->intoSlot) {
                if (!job->slot)
                    return;
                // The slot may have lost photos since the import began. A position of 5 in a slot
                // that now holds 3 becomes 3, and the following photos go to 4 and 5.
                const int count = int(job->slot->aryPhotoItems().size());
                job->slot->addLoadedItem(*data, std::clamp(insertAt, 0, count));
                ++insertAt;
                added = true;
                return;
            }
            PhotoTemplateView *slot = newSlot();
            slot->addLoadedItem(*data, -1);
            // A new slot holds one photo and is complete at once; a slideshow slot is finished a
            // single time, after the last file.
            slot->finishAdding();
            pickTemplates(slot, true);
            // Slots may have been deleted since the last file: a position of 8 with 5 slots left
            // becomes 5, the end of the track.
            insertAt = std::clamp(insertAt, 0, slotCount());
            // A slot put at the front has none before it, so it gets no transition.
            slot->setIsContainTransition_(insertAt != 0);
            attachSlot(slot);
            aryTemplateItems_.insert(insertAt, slot);
            ++insertAt;
            added = true;
        });
        finishOneItemAdd();
    }
    endLoadPhoto();
    // Until this step the new slots still lie where newSlot put them, unless something else has
    // refreshed the layout meanwhile.
    runOnMain(job, [&] {
        if (generation_.load() != job->generation)
            return;
        if (job->intoSlot && job->slot)
            job->slot->finishAdding();
        // With nothing added the layout is left alone, and so the project is not reported as
        // changed.
        if (added && (!job->intoSlot || job->slot))
            refreshTemplateItemPoint();
        // Told once the timeline shows what was taken.
        if (!job->refused.isEmpty() || !job->partial.isEmpty())
            if (TimelineTrackDelegate *owner = delegate_.load())
                owner->importDidFinish(job->refused, job->partial);
    });
    qDebug() << "finish loadddd";
    // Must come before the post below: a loop woken first would find the flag unset and go back to
    // sleep.
    job->finished = true;
    // Wakes a waitForImports() sleeping in the main loop.
    kv::performOnMainThread([] {});
}

void PhotoLineViewController::startLoadPhoto(int count)
{
    // The pointer is read once into a local, so that the test and the call use the same value even
    // if the delegate is changed from another thread.
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->startLoadPhoto(count);
}

void PhotoLineViewController::finishOneItemAdd()
{
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->finishOneItemAdd();
}

void PhotoLineViewController::endLoadPhoto()
{
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->endLoadPhoto();
}

QStringList PhotoLineViewController::missingMediaFiles() const
{
    QStringList lines;
    int number = 0;
    for (const PhotoTemplateView *slot : aryTemplateItems_) {
        for (PhotoItemView *item : slot->aryPhotoItems()) {
            // Counts photos with intact files too, so the number is the place along the whole
            // track: after a slot of 2 photos, the second photo of the next slot is number 4.
            ++number;
            if (item->mediaProblem().isEmpty() || !item->photoLineItem())
                continue;
            lines << QStringLiteral("%1 (%2 %3 of the photo track): %4")
                         .arg(item->photoLineItem()->mediaFilePath(), item->isVideoItem() ? QStringLiteral("clip") : QStringLiteral("photo"))
                         .arg(number)
                         .arg(item->mediaProblem());
        }
    }
    return lines;
}

// --- slots from photos and slots ------------------------------------------------------------

void PhotoLineViewController::loadTemplateFromPhotoItems(QList<PhotoItemView *> &views, int insertPort)
{
    // A negative position means the end, and one past the end is lowered to it.
    int at = insertPort < 0 ? slotCount() : std::min(insertPort, slotCount());
    TimelineChoiceListener::postChoiceChanged();
    for (PhotoItemView *view : std::as_const(views)) {
        PhotoTemplateView *slot = newSlot();
        slot->setIsSinglePhotoTemplate_(true);
        // The same view object moves into the new slot; nothing is read from the file again.
        slot->insertPhotoItems({view}, 0);
        attachSlot(slot);
        pickTemplates(slot, true);
        slot->setIsContainTransition_(at != 0);
        aryTemplateItems_.insert(at++, slot);
        // Has to follow the insertion, because chosenSlots leaves out slots that are not in the
        // list.
        templateItemCommandChoose(slot);
    }
    // The caller's list is emptied because the views now belong to their slots.
    views.clear();
    refreshTemplateItemPoint();
}

void PhotoLineViewController::loadTemplateFromTemplateItems(QList<PhotoTemplateView *> &slots, int insertPort)
{
    // Expects slots taken off by clearTemplateViewFromNumberAry. They still have their templates
    // and delegate, so they only need a parent and a place in the list.
    int at = insertPort < 0 ? slotCount() : std::min(insertPort, slotCount());
    for (PhotoTemplateView *slot : std::as_const(slots)) {
        attachSlot(slot);
        aryTemplateItems_.insert(at++, slot);
    }
    slots.clear();
    refreshTemplateItemPoint();
}

void PhotoLineViewController::createNewSlideTemplateWithPhotoItems(const QList<PhotoItemView *> &views, int insertPort,
                                                                   const TemplateDicInfo &info)
{
    TimelineChoiceListener::postChoiceChanged();
    PhotoTemplateView *slot = newSlot();
    slot->setIsSinglePhotoTemplate_(false);
    slot->insertPhotoItems(views, 0);
    attachSlot(slot);
    slot->setSlideTemplateDicInfo(info);
    // Only the transition is drawn at random; the slide template is the one the caller passed.
    pickTemplates(slot, false);
    // Here a negative position means the front, unlike in the functions above, where it means the
    // end.
    const int at = std::clamp(insertPort, 0, slotCount());
    slot->setIsContainTransition_(at != 0);
    aryTemplateItems_.insert(at, slot);
    refreshTemplateItemPoint();
}

// Takes slots off the track without deleting them, so the caller must already hold the pointers
// and becomes responsible for the slots. The indices must ascend without duplicates: [1, 1] would
// take slots 1 and 0.
void PhotoLineViewController::clearTemplateViewFromNumberAry(const QList<int> &ascending)
{
    int k = 0;
    for (int index : ascending) {
        // Each slot taken moves the later ones down by one. For [1, 3] the second slot is found at
        // 3 - 1 = 2.
        const int at = index - k;
        if (at < 0 || at >= slotCount())
            continue;
        PhotoTemplateView *slot = aryTemplateItems_.takeAt(at);
        aryChooseTemplateItems_.removeAll(QPointer<PhotoTemplateView>(slot));
        // Without a parent the slot is no longer destroyed along with the track view.
        slot->setParent(nullptr);
        slot->hide();
        ++k;
    }
}

void PhotoLineViewController::addTextPhotoAtPointx(float x)
{
    PhotoTemplateView *slot = newSlot();
    attachSlot(slot);
    aryTemplateItems_.insert(getInsertPhotoNumFromPointX(x), slot);
    refreshTemplateItemPoint();
}

// --- selection ------------------------------------------------------------------------------

void PhotoLineViewController::chooseTemplate(PhotoTemplateView *slot, bool isPhotoSuperItem)
{
    // Either a slot is chosen or a photo inside one, so both records are cleared before one is
    // set. Null clears the choice.
    choosePhotoTemplateView_ = nullptr;
    aryChooseTemplateItems_.clear();
    if (isPhotoSuperItem)
        choosePhotoTemplateView_ = slot;
    else if (slot)
        aryChooseTemplateItems_.append(slot);
    flushChooseItemType();
}

void PhotoLineViewController::templateItemCommandChoose(PhotoTemplateView *slot)
{
    if (!slot)
        return;
    // The notice goes out only when a new choice begins; further slots join the existing one.
    if (aryChooseTemplateItems_.isEmpty())
        TimelineChoiceListener::postChoiceChanged();
    if (aryChooseTemplateItems_.contains(QPointer<PhotoTemplateView>(slot))) {
        slot->onlyChooseTheItem(false);
        aryChooseTemplateItems_.removeAll(QPointer<PhotoTemplateView>(slot));
    } else {
        slot->onlyChooseTheItem(true);
        aryChooseTemplateItems_.append(slot);
    }
    flushChooseItemType();
}

// Chooses the whole run of slots between the first chosen one and this one, replacing the earlier
// choice.
void PhotoLineViewController::templateItemShiftChoose(PhotoTemplateView *slot)
{
    if (!slot)
        return;
    // Drops entries whose slots have been deleted, so that the first entry can serve as the
    // anchor.
    aryChooseTemplateItems_.removeAll(QPointer<PhotoTemplateView>());
    if (aryChooseTemplateItems_.isEmpty()) {
        TimelineChoiceListener::postChoiceChanged();
        slot->onlyChooseTheItem(true);
        aryChooseTemplateItems_.append(slot);
    } else {
        PhotoTemplateView *anchor = aryChooseTemplateItems_.first();
        if (anchor == slot)
            return;
        // A slot no longer on the track gives -1; the choice is then left empty.
        const int a = getNumFromAryForItem(anchor), b = getNumFromAryForItem(slot);
        TimelineChoiceListener::postChoiceChanged();
        aryChooseTemplateItems_.clear();
        if (a >= 0 && b >= 0)
            for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
                // Slots are added from left to right, so the leftmost becomes the next anchor:
                // from slot 4, shift-choosing slot 2 selects 2, 3 and 4, and the next range starts
                // at 2.
                aryTemplateItems_[i]->onlyChooseTheItem(true);
                aryChooseTemplateItems_.append(aryTemplateItems_[i]);
            }
    }
    flushChooseItemType();
}

// Gives 0 for one slideshow slot, 1 for one single-photo slot and 2 for a photo chosen inside a
// slot, which takes precedence. No slot, or several, gives -1.
int PhotoLineViewController::chooseItemType() const
{
    int type = -1;
    const QList<PhotoTemplateView *> chosen = chosenSlots();
    if (chosen.size() == 1)
        type = chosen.first()->isSinglePhotoTemplate_() ? 1 : 0;
    if (choosePhotoTemplateView_ && choosePhotoTemplateView_->choosePhotoItem())
        type = 2;
    return type;
}

void PhotoLineViewController::flushChooseItemType()
{
    const int type = chooseItemType();
    // A change of selection also ends a merge range that is still outlined.
    clearAllDragChoose();
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->chooseItemType(type);
}

// The chosen slots that still exist and are on the track, in the order they were chosen, which
// need not be track order.
QList<PhotoTemplateView *> PhotoLineViewController::chosenSlots() const
{
    QList<PhotoTemplateView *> chosen;
    for (const QPointer<PhotoTemplateView> &slot : aryChooseTemplateItems_)
        if (slot && aryTemplateItems_.contains(slot.data()))
            chosen.append(slot);
    return chosen;
}

std::shared_ptr<PhotoLineItem> PhotoLineViewController::getChoosePhotoTemplatePhotoData() const
{
    const QList<PhotoTemplateView *> chosen = chosenSlots();
    // When several slots are chosen, the first one chosen supplies the data.
    return chosen.isEmpty() ? nullptr : chosen.first()->photoPlayData();
}

std::shared_ptr<SlideLineItem> PhotoLineViewController::getChoosePhotoTemplateSlideData() const
{
    const QList<PhotoTemplateView *> chosen = chosenSlots();
    if (chosen.isEmpty() || chosen.first()->isSinglePhotoTemplate_() || !chosen.first()->hasPlayData())
        return nullptr;
    return chosen.first()->slideLineItem();
}

std::shared_ptr<PhotoLineItem> PhotoLineViewController::getChoosePhotoItemViewData() const
{
    if (!choosePhotoTemplateView_)
        return nullptr;
    PhotoItemView *view = choosePhotoTemplateView_->choosePhotoItem();
    return view ? view->photoLineItem() : nullptr;
}

bool PhotoLineViewController::deleteChosenItem()
{
    // A separate list, since detachSlot removes entries from the selection while the loop runs.
    const QList<PhotoTemplateView *> chosen = chosenSlots();
    if (chosen.isEmpty() && !choosePhotoTemplateView_)
        return false;
    for (PhotoTemplateView *slot : chosen)
        detachSlot(slot);
    aryChooseTemplateItems_.clear();
    if (choosePhotoTemplateView_) {
        // This may take the last photo out of the slot; the refresh below then removes the slot
        // too.
        choosePhotoTemplateView_->deleteChosenItem();
        choosePhotoTemplateView_ = nullptr;
    }
    flushChooseItemType();
    refreshTemplateItemPoint();
    setFirstResponder();
    return true;
}

void PhotoLineViewController::setFirstResponder()
{
    if (photoLineBackView_)
        photoLineBackView_->setFocus();
}

// --- forwards -------------------------------------------------------------------------------

bool PhotoLineViewController::isEditing()
{
    TimelineTrackDelegate *owner = delegate_.load();
    return owner && owner->isEditing();
}

void PhotoLineViewController::editISelectItem()
{
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->editISelectItem();
}

void PhotoLineViewController::deleteSelectItem()
{
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->deleteSelectItem();
}

// May be called from a worker: the notice touches widgets, so it is carried out on the main
// thread, and the caller waits for it.
void PhotoLineViewController::changeTheProject()
{
    auto notice = [this] {
        clearAllDragChoose();
        if (TimelineTrackDelegate *owner = delegate_.load())
            owner->changeTheProject();
    };
    kv::performOnMainThreadAndWait(notice);
}

// --- layout and time axis -------------------------------------------------------------------

void PhotoLineViewController::refreshTemplateItemPoint()
{
    // Slots without photos leave the track.
    for (PhotoTemplateView *slot : QList<PhotoTemplateView *>(aryTemplateItems_))
        if (slot->aryPhotoItems().isEmpty())
            detachSlot(slot);
    const int trackHeight = photoLineBackView_ ? photoLineBackView_->height() : PhotoTrackLayout::kSlotHeight;
    // Inputs, places and slots share one index, so the list must not change between here and the
    // end of the loop that moves the widgets.
    QList<PhotoTrackLayout::SlotInput> inputs;
    for (PhotoTemplateView *slot : std::as_const(aryTemplateItems_))
        inputs.append({slot->isContainTransition_(), float(slot->width()),
                       float(slot->transitionViewItem() ? slot->transitionViewItem()->width() : PhotoTrackLayout::kBoxSize)});
    const QList<PhotoTrackLayout::SlotPlace> places = PhotoTrackLayout::placeSlots(inputs);
    // Only visible boxes are counted. If the first slot has no transition, the box of the second
    // is called Transition 1 but described as leading into slot 2.
    int boxes = 0;
    for (int i = 0; i < int(aryTemplateItems_.size()); ++i) {
        PhotoTemplateView *slot = aryTemplateItems_[i];
        TransitionViewItem *box = slot->transitionViewItem();
        if (box) {
            box->setVisible(inputs[i].containsTransition);
            if (inputs[i].containsTransition) {
                box->move(places[i].boxX, (trackHeight - box->height()) / 2);
                box->setAccessibleName(QStringLiteral("Transition %1").arg(++boxes));
                box->setAccessibleDescription(QStringLiteral("Transition into slot %1").arg(i + 1));
            }
        }
        slot->move(places[i].slotX, slot->y());
        slot->setAccessibleName(QStringLiteral("Slot %1").arg(i + 1));
    }
    // Published before the delegate is called, so that a time query made from those calls already
    // finds the new slots.
    publishSnapshot();
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->flushTimeLineBackViewSize();
    flushDrawLineSacle();
    // Every refresh counts as a change of the project, including those after zooming or reading an
    // archive.
    changeTheProject();
}

void PhotoLineViewController::flushZoomValue()
{
    // The slots take the new zoom first, as the layout then works from their widths.
    for (PhotoTemplateView *slot : std::as_const(aryTemplateItems_))
        slot->flushZoomValue();
    refreshTemplateItemPoint();
}

// Built anew from the widgets at each call, so it reflects their present positions and must be
// used on the main thread.
PhotoTrackTimeAxis PhotoLineViewController::axis() const
{
    QList<SlotGeometry> slots;
    for (PhotoTemplateView *slot : aryTemplateItems_)
        slots.append(slot->slotGeometry());
    return PhotoTrackTimeAxis(std::move(slots));
}

void PhotoLineViewController::flushDrawLineSacle()
{
    if (TimelineTrackDelegate *owner = delegate_.load())
        owner->flushDrawLine(axis().slotEndTimes());
}

// Hands the delegate the sound of each video clip on the track with its start and end time. In a
// single-photo slot the clip starts with the slot and lasts for its shown length; in a slideshow
// its full length is used.
void PhotoLineViewController::flushPhotoLineAudioItem()
{
    TimelineTrackDelegate *owner = delegate_.load();
    if (!owner)
        return;
    for (PhotoTemplateView *slot : std::as_const(aryTemplateItems_)) {
        const QList<PhotoItemView *> &items = slot->aryPhotoItems();
        if (slot->isSinglePhotoTemplate_()) {
            if (items.isEmpty() || !items.first()->isVideoItem())
                continue;
            PhotoItemView *clip = items.first();
            const float start = getTimeForScalePixel(float(slot->x()));
            owner->addPhotoLineMusicItem(clip->videoPath_(), clip->videoShowLength_(), start, start + clip->videoShowLength_());
            continue;
        }
        for (int j = 0; j < int(items.size()); ++j) {
            PhotoItemView *clip = items[j];
            if (!clip->isVideoItem())
                continue;
            // Clips after the first start later than their position by a share of the slot's
            // duration: a duration of 10 and a rate of 0.2 add 2.
            const float offset = j == 0 ? 0 : slot->getDuration() * slot->getVideoStartRate();
            // A clip's x counts from the left edge of its slot, so the slot's x is added to get
            // the place on the track.
            const float start = getTimeForScalePixel(float(slot->x() + clip->x())) + offset;
            owner->addPhotoLineMusicItem(clip->videoPath_(), clip->videoLength(), start, start + clip->videoLength());
        }
    }
}

// Slots that have nothing to play are left out, so indices in the snapshot can differ from those
// in the slot list.
void PhotoLineViewController::publishSnapshot()
{
    QList<std::shared_ptr<PhotoTemplateSlot>> slots;
    for (PhotoTemplateView *slot : std::as_const(aryTemplateItems_))
        if (auto play = slot->playSlot())
            slots.append(play);
    snapshot_.setSlots(slots);
}

std::shared_ptr<PhotoTemplateSlot> PhotoLineViewController::getPhotoTemplateForTime(float time)
{
    // This query and the two below read the last published snapshot instead of the widgets, so
    // they see changes only after a refresh.
    return snapshot_.getPhotoTemplateForTime(time);
}

float PhotoLineViewController::getTimeForTemplateTime(float time)
{
    return snapshot_.getTimeForTemplateTime(time);
}

std::shared_ptr<PhotoTemplateSlot> PhotoLineViewController::getPreTemplateItemForItem(const std::shared_ptr<PhotoTemplateSlot> &slot)
{
    return snapshot_.getPreTemplateItemForItem(slot);
}

// --- drops on the track ---------------------------------------------------------------------

int PhotoLineViewController::getInsertPhotoNumFromPointX(float x) const
{
    return PhotoTrackLayout::insertIndexForX(axis().slots(), x);
}

void PhotoLineViewController::drawInsertLineAtNum(int n)
{
    // Drag moves arrive in quick succession; nothing is redrawn while the index stays the same.
    if (n == insertLineIndex_ || !insertLineDrawView_)
        return;
    int lowered = n;
    // insertMarkerX can change the index through its last argument, and the changed value decides
    // whether the marker is shown and what is remembered.
    const float x = n < 0 ? 2 : PhotoTrackLayout::insertMarkerX(axis().slots(), n, &lowered);
    // The marker is 2 pixels wide around x: for x = 100 it covers 99 and 100.
    insertLineDrawView_->setGeometry(int(x) - 1, 0, 2, photoLineBackView_ ? photoLineBackView_->height() : 0);
    if (lowered >= 0) {
        insertLineDrawView_->show();
        // Slots are siblings of the marker and may have been added after it, which would put them
        // on top.
        insertLineDrawView_->raise();
    } else {
        insertLineDrawView_->hide();
    }
    insertLineIndex_ = lowered < 0 ? -1 : lowered;
}

// Tracks the ends of the range a dragged slideshow template covers. The start stays put while it
// is a single-photo slot: going from 1 to 3 keeps start 1 and end 3. If the start is a slideshow
// or no longer exists, it follows the drag, and both ends become the slot now entered.
void PhotoLineViewController::dragIntoTemplateNum(int n)
{
    if (startDragInNum_ < 0) {
        startDragInNum_ = n;
    } else if (startDragInNum_ != n) {
        PhotoTemplateView *start = getTemplateItemAtIndex(startDragInNum_);
        if (!start || !start->isSinglePhotoTemplate_())
            startDragInNum_ = n;
    }
    endDragInNum_ = n;
    flushDragTemplateDraw();
}

void PhotoLineViewController::clearAllDragChoose()
{
    startDragInNum_ = endDragInNum_ = -1;
    flushDragTemplateDraw();
}

void PhotoLineViewController::flushDragTemplateDraw()
{
    QList<bool> single;
    for (PhotoTemplateView *slot : std::as_const(aryTemplateItems_))
        single.append(slot->isSinglePhotoTemplate_());
    // Uses the same flags and ends as the merge in finishTemplateDraged, so both must go on
    // reading them the same way.
    const PhotoTrackLayout::Outline outline =
        PhotoTrackLayout::mergeOutline(axis().slots(), single, startDragInNum_, endDragInNum_);
    if (photoLineBackView_)
        photoLineBackView_->drawDragTemplateChoose(outline.left, outline.right);
}

void PhotoLineViewController::finishTemplateDraged(const TemplateDicInfo &info)
{
    QList<bool> single;
    for (PhotoTemplateView *slot : std::as_const(aryTemplateItems_))
        single.append(slot->isSinglePhotoTemplate_());
    // The merge takes exactly the outlined slots, in either drag direction.
    const PhotoTrackLayout::MergeRange range = PhotoTrackLayout::mergeRange(single, startDragInNum_, endDragInNum_);
    // A slideshow slot keeps its photos and only takes the new template.
    if (range.slideshow >= 0)
        aryTemplateItems_.at(range.slideshow)->setSlideTemplateDicInfo(info);
    QList<PhotoItemView *> photos;
    // Runs backwards so that detaching a slot does not shift the indices still to come. With
    // prepending, the photos still end up in track order: slots holding a, b and c give c, then b
    // c, then a b c.
    for (int i = range.last; i >= range.first; --i) {
        PhotoTemplateView *slot = aryTemplateItems_.at(i);
        // A copy, because the slot's own list shrinks as photos are taken out.
        const QList<PhotoItemView *> items = slot->aryPhotoItems();
        for (int j = int(items.size()) - 1; j >= 0; --j) {
            // The photo has to leave the slot before the slot is detached, or it would be deleted
            // with it.
            slot->clearPhotoViewFromView(items[j]);
            photos.prepend(items[j]);
        }
        detachSlot(slot);
    }
    // The merged slots are gone by now, so the new slot takes the position of the first of them.
    if (!photos.isEmpty())
        createNewSlideTemplateWithPhotoItems(photos, range.first, info);
    clearAllDragChoose();
}

void PhotoLineViewController::noteDragEntered()
{
    dragLeftPending_ = false;
}

// A drag passing from a slot to the track, or to another slot, leaves one widget before it enters
// the next. Ending the drag at once would lose the merge range at each border, so the end waits
// for the event loop, and noteDragEntered calls it off.
void PhotoLineViewController::draggingExited()
{
    dragLeftPending_ = true;
    // The context object ties the timer to the controller: once the destructor has reset it, the
    // call is dropped.
    if (mainContext_)
        QTimer::singleShot(0, mainContext_.get(), [this] { endDragIfLeft(); });
}

void PhotoLineViewController::endDragIfLeft()
{
    // Several exits can queue several timers; the first to run clears the flag and the others do
    // nothing.
    if (!dragLeftPending_)
        return;
    dragLeftPending_ = false;
    drawInsertLineAtNum(-1);
    clearAllDragChoose();
}

bool PhotoLineViewController::dropOnTrack(const QMimeData *data, float x)
{
    // Found before anything is taken off the track, so it counts the slots that are about to move.
    const int at = getInsertPhotoNumFromPointX(x);
    // The track's own formats are tested before file paths. A drop is reported as taken even when
    // its payload cannot be decoded.
    if (data->hasFormat(PhotoTrackDrag::kPhotoItemType)) {
        if (const auto payload = PhotoTrackDrag::decodePhotoPayload(data))
            dropPhotosOnTrack(payload->photoIndices, payload->slotIndex, at);
    } else if (data->hasFormat(PhotoTrackDrag::kTemplatePhotoItemType)) {
        if (const auto indices = PhotoTrackDrag::decodeSlotPayload(data))
            dropSlotsOnTrack(*indices, at);
    } else if (const QStringList paths = PhotoTrackDrag::filePaths(data); !paths.isEmpty()) {
        loadTemplateFromPaths(paths, at);
    }
    drawInsertLineAtNum(-1);
    return true;
}

void PhotoLineViewController::dropPhotosOnTrack(const QList<int> &photoIndices, int slotIndex, int insertPort)
{
    PhotoTemplateView *source = getTemplateItemAtIndex(slotIndex);
    if (!source)
        return;
    QList<int> sorted = photoIndices;
    std::sort(sorted.begin(), sorted.end());
    // Duplicates have to go, since each photo taken moves the later ones down by one. [2, 0, 2]
    // becomes [0, 2], and the photos are found at 0 and then at 2 - 1 = 1.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<PhotoItemView *> views;
    int k = 0;
    for (int index : sorted) {
        const int at = index - k;
        if (at < 0 || at >= int(source->aryPhotoItems().size()))
            continue;
        PhotoItemView *view = source->aryPhotoItems().at(at);
        view->clearPhotoViewFromView();
        views.append(view);
        ++k;
    }
    // A source slot left empty is removed by the refresh inside this call, after the insertion, so
    // the insert position still counts it correctly.
    loadTemplateFromPhotoItems(views, insertPort);
}

void PhotoLineViewController::dropSlotsOnTrack(const QList<int> &slotIndices, int insertPort)
{
    QList<int> sorted;
    // Drops out-of-range and repeated indices, as the removal below requires.
    for (int index : slotIndices)
        if (index >= 0 && index < slotCount() && !sorted.contains(index))
            sorted.append(index);
    std::sort(sorted.begin(), sorted.end());
    // The insert position refers to the full track, while the slots go back into a track without
    // them, so it is converted before they are taken off.
    const int target = PhotoTrackLayout::moveTarget(sorted, insertPort);
    QList<PhotoTemplateView *> moving;
    // The pointers are collected first, because the removal does not return them.
    for (int index : sorted)
        moving.append(aryTemplateItems_.at(index));
    clearTemplateViewFromNumberAry(sorted);
    loadTemplateFromTemplateItems(moving, target);
}

// --- drag source of slots -------------------------------------------------------------------

QVariantList PhotoLineViewController::getDargTemplatePhotoDicInfo() const
{
    QVariantList indices;
    for (PhotoTemplateView *slot : chosenSlots())
        indices.append(qint64(getNumFromAryForItem(slot)));
    return indices;
}

QImage PhotoLineViewController::getDragTemplatePhotoImage() const
{
    const QList<PhotoTemplateView *> chosen = chosenSlots();
    if (chosen.isEmpty())
        return {};
    // The image spans from the leftmost to the rightmost chosen slot, with gaps left transparent.
    // Slots at 100 (80 wide) and 300 (50 wide) give 250 pixels, with the second drawn at 200.
    int left = chosen.first()->x(), right = left;
    for (PhotoTemplateView *slot : chosen) {
        left = std::min(left, slot->x());
        right = std::max(right, slot->x() + slot->width());
    }
    if (right - left < 1)
        return {};
    QImage image(right - left, PhotoTrackLayout::kSlotHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (PhotoTemplateView *slot : chosen)
        slot->drawImageInRect(painter, QRectF(slot->x() - left, 0, slot->width(), PhotoTrackLayout::kSlotHeight));
    painter.end();
    // The finished picture is faded in one pass, so parts painted over each other do not show
    // through.
    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter fade(&faded);
    fade.setOpacity(0.7);
    fade.drawImage(0, 0, image);
    return faded;
}

float PhotoLineViewController::getDragTemplatePhotoPointX(const PhotoTemplateView *slot) const
{
    const QList<PhotoTemplateView *> chosen = chosenSlots();
    if (chosen.isEmpty() || !slot)
        return -1;
    int left = chosen.first()->x();
    for (PhotoTemplateView *s : chosen)
        left = std::min(left, s->x());
    // Where the drag image begins, seen from the grabbed slot: zero if that is the leftmost chosen
    // slot, else negative. With the leftmost at 100 and the grabbed one at 300 it is -200.
    return float(left - slot->x());
}

void PhotoLineViewController::startSlotDrag(PhotoTemplateView *slot)
{
    const QImage image = getDragTemplatePhotoImage();
    // No image means no slot is chosen, or they have no width; no drag is started then.
    if (image.isNull())
        return;
    QList<int> indices;
    for (const QVariant &v : getDargTemplatePhotoDicInfo())
        indices.append(int(v.toLongLong()));
    auto *mime = new QMimeData;
    mime->setData(PhotoTrackDrag::kTemplatePhotoItemType, PhotoTrackDrag::encodeSlotPayload(indices));
    auto *drag = new QDrag(slot);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(image));
    // Keeps the image under the cursor where it was grabbed: a cursor 20 into the slot with an
    // offset of -200 gives a hot spot at 220.
    drag->setHotSpot(slot->mapFromGlobal(QCursor::pos()) - QPoint(int(getDragTemplatePhotoPointX(slot)), 0));
    // The slot may be gone after the drop; Qt deletes the drag after exec.
    if (!dragRunner_) {
        drag->exec(Qt::CopyAction | Qt::MoveAction);
        return;
    }
    dragRunner_(drag);
    // A runner takes the place of exec, so the drag has to be released here.
    drag->deleteLater();
}

// --- project --------------------------------------------------------------------------------

void PhotoLineViewController::clearAllData()
{
    // Imports still running are not stopped; they see the new number and discard what they have
    // read.
    ++generation_;
    aryChooseTemplateItems_.clear();
    startDragInNum_ = endDragInNum_ = -1;
    choosePhotoTemplateView_ = nullptr;
    // Iterates over a copy, since detachSlot removes each slot from the list.
    for (PhotoTemplateView *slot : QList<PhotoTemplateView *>(aryTemplateItems_))
        detachSlot(slot);
    aryTemplateItems_.clear();
    // Replaces the published slots with none, so that time queries no longer find slots of the
    // closed project.
    publishSnapshot();
    flushChooseItemType();
    setFirstResponder();
}

QImage PhotoLineViewController::projectImage() const
{
    QImage image(360, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    int cell = 0;
    for (PhotoTemplateView *slot : aryTemplateItems_)
        for (PhotoItemView *view : slot->aryPhotoItems()) {
            if (cell >= 6)
                return image;
            const QImage thumb = view->thumbnailImage_();
            // A photo without a thumbnail does not use up a cell.
            if (thumb.isNull())
                continue;
            const QRectF box(5 + 65 * cell, 0, 60, 50);
            // Fits the picture into its cell without distortion: 120 by 80 becomes 60 by 40,
            // centred with 5 pixels free above and below.
            const QSizeF fitted = QSizeF(thumb.size()).scaled(box.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), thumb);
            ++cell;
        }
    return image;
}

void PhotoLineViewController::saveAllDateIntoDic(QVariantMap &dictionary) const
{
    // The order of this list is the track order; readAllDateFromDic appends the slots as they
    // come, under the same key.
    QVariantList slots;
    for (PhotoTemplateView *slot : aryTemplateItems_)
        slots.append(kv::objectVariant(PhotoTemplateViewArchive::of(*slot)));
    dictionary.insert(QStringLiteral("AllPhotoTemplateItems"), slots);
}

void PhotoLineViewController::readAllDateFromDic(const QVariantMap &dictionary)
{
    // Also raises the generation, so an import begun before cannot add to the project being read.
    clearAllData();
    for (const QVariant &entry : dictionary.value(QStringLiteral("AllPhotoTemplateItems")).toList()) {
        const auto archive = kv::objectFromVariant<PhotoTemplateViewArchive>(entry);
        // An entry that cannot be decoded is skipped and the rest of the track is still read.
        if (!archive)
            continue;
        PhotoTemplateView *slot = archive->makeView();
        slot->setDelegate(this);
        attachSlot(slot);
        aryTemplateItems_.append(slot);
    }
    // One layout after the last slot; it also drops slots that were read without photos.
    refreshTemplateItemPoint();
    flushChooseItemType();
}
