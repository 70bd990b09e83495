/*
 * Runs the timeline's play clock, keeps three audio tracks in step with it and produces the photo
 * track's picture for a time. In live play a timer tick works out the time, passes it to the audio
 * tracks and the owner, then queues a frame step that renders off the main thread and shows the
 * result on it. Export takes its pictures through getVideoImageAtTime, which renders on the
 * calling thread while the following slot is read ahead on another. Both paths meet in
 * getImageForTime, where the photo lock guards the current slot and its video player.
 */
#include "timeline/play/PlayControl.h"

#include "conversion/OperationThreadQueue.h"
#include "platform/foundation/MainThread.h"
#include "timeline/play/PlayControlLocks.h"

#include <QTimer>

#include <chrono>
#include <cmath>
#include <system_error>

quint64 monotonicNanoseconds()
{
    return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

// The link between queued frame steps and their player: cleared (under its lock) when the
// player goes, so a step queued before that does nothing.
struct PlayControl::FrameLink {
    // Held while a step uses the owner, so the player cannot be destroyed in the middle of it. It
    // is recursive because code reached from flushPlayImage may take it again on the same thread.
    std::recursive_mutex mutex;
    PlayControl *owner = nullptr;
};

namespace {

// The lock is looked up once and the reference kept, so all players share the same mutex.
std::recursive_mutex &photoLock()
{
    static std::recursive_mutex &lock = playDataLock(kPlayDataInitForPhoto);
    return lock;
}

} // namespace

PlayControl::PlayControl()
    : musicPlayControl_(std::make_unique<AudioTimeLinePlayControl>()),
      photoMusicPlayControl_(std::make_unique<AudioTimeLinePlayControl>()),
      recordAudioPlayControl_(std::make_unique<AudioTimeLinePlayControl>()),
      videoPlayControl_(std::make_unique<VideoPlayControl>()),
      frameLink_(std::make_shared<FrameLink>())
{
    musicPlayControl_->setDelegate(this);
    photoMusicPlayControl_->setDelegate(this);
    recordAudioPlayControl_->setDelegate(this);
    frameLink_->owner = this;
}

PlayControl::~PlayControl()
{
    {
        // Waits for a frame being rendered; steps still queued find no player.
        std::lock_guard<std::recursive_mutex> lock(frameLink_->mutex);
        frameLink_->owner = nullptr;
    }
    dropTimer();
    // The read uses a raw pointer to videoPlayControl_, so it must end before the members are
    // destroyed.
    if (exportReadAhead_.read.valid())
        exportReadAhead_.read.wait();
    musicPlayControl_->setDelegate(nullptr);
    photoMusicPlayControl_->setDelegate(nullptr);
    recordAudioPlayControl_->setDelegate(nullptr);
}

quint64 PlayControl::now() const
{
    return clock_ ? clock_() : monotonicNanoseconds();
}

void PlayControl::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void PlayControl::setFrameQueue(OperationThreadQueue *queue)
{
    frameQueue_ = queue;
}

// --- tracks -----------------------------------------------------------------------------------

void PlayControl::setPhotoLineViewController(const std::shared_ptr<PhotoTrackSource> &track)
{
    {
        std::lock_guard<std::mutex> lock(trackMutex_);
        photoLineViewController_ = track;
    }
    // Called after trackMutex_ is released, so that lock is not held while clearPlay waits for the
    // photo lock, which a frame may hold for its whole rendering.
    clearPlay();
}

std::shared_ptr<PhotoTrackSource> PlayControl::photoLineViewController() const
{
    std::lock_guard<std::mutex> lock(trackMutex_);
    return photoLineViewController_;
}

void PlayControl::setMusicLineViewController(AudioTrackSource *track)
{
    musicLineViewController_ = track;
    musicPlayControl_->setMusicLineViewController(track);
}

void PlayControl::setPhotoMusicLineView(AudioTrackSource *track)
{
    photoMusicLineView_ = track;
    photoMusicPlayControl_->setMusicLineViewController(track);
}

void PlayControl::setRecordAudioLineViewController(AudioTrackSource *track)
{
    recordAudioLineViewController_ = track;
    recordAudioPlayControl_->setMusicLineViewController(track);
}

// --- clock ------------------------------------------------------------------------------------

void PlayControl::dropTimer()
{
    if (!playTimer_)
        return;
    playTimer_->stop();
    // A tick may be the caller (the owner pauses from flushPlayTime): delete it later.
    playTimer_.release()->deleteLater();
}

void PlayControl::play()
{
    // A second play() without a pause would otherwise leave the earlier timer to be replaced while
    // it runs.
    dropTimer();
    hadPlayTime_ = playTime_.load();
    if (!audioMute_.load()) {
        for (AudioTimeLinePlayControl *track :
             {photoMusicPlayControl_.get(), musicPlayControl_.get(), recordAudioPlayControl_.get()}) {
            // stop() makes the track forget its clip, so the seek opens the file again even for
            // the same clip. On a first play the state is not yet 1 and the seek only places the
            // sound, hence the play() that follows.
            track->stop();
            track->seekPlayTime(hadPlayTime_);
            track->play();
        }
    }
    playState_.store(1);
    // Read after the audio files are opened, so the time spent on that does not count as play
    // time.
    startTimeMach_ = now();
    playTimer_ = std::make_unique<QTimer>();
    playTimer_->setTimerType(Qt::PreciseTimer);
    playTimer_->setInterval(int(std::lround(kTickInterval * 1000)));
    QObject::connect(playTimer_.get(), &QTimer::timeout, [this] { playProcess(); });
    playTimer_->start();
}

void PlayControl::pause()
{
    musicPlayControl_->pause();
    photoMusicPlayControl_->pause();
    recordAudioPlayControl_->pause();
    playState_.store(2);
    dropTimer();
}

void PlayControl::seekPlayTime(float time)
{
    videoPlayControl_->dropPrefetch();
    musicPlayControl_->seekPlayTime(time);
    photoMusicPlayControl_->seekPlayTime(time);
    recordAudioPlayControl_->seekPlayTime(time);
    // Has to run before playTime_ is read back below, because it stores the new time there. That
    // value and a fresh clock reading become the base from which the next ticks count.
    flushPlayTime(time);
    hadPlayTime_ = playTime_.load();
    startTimeMach_ = now();
    flushNewThreadPlayImage(time);
}

void PlayControl::playProcess()
{
    // The time is worked out from the base at each tick rather than added up, so late or lost
    // ticks cause no drift. With a base of 2.0 s and 500000000 ns elapsed it is 2.5 s.
    const float time = float(double(hadPlayTime_) + double(now() - startTimeMach_) / 1000000000.0);
    flushPlayTime(time);
    flushNewThreadPlayImage(time);
}

void PlayControl::clearPlay()
{
    std::lock_guard<std::recursive_mutex> lock(photoLock());
    // With no current slot, the next getImageForTime sets the data source again even if it finds
    // the same slot.
    photoTemplateView_.reset();
    videoPlayControl_->timelineChanged();
}

void PlayControl::flushPlayTime(float time)
{
    // Without an owner that takes play times, playTime_ stays as it was and the audio tracks are
    // not synchronised.
    PlayControlDelegate *owner = delegate_.load();
    if (!owner || !owner->respondsToFlushPlayTime())
        return;
    playTime_.store(time);
    if (!audioMute_.load()) {
        musicPlayControl_->flushPlaySource(time);
        photoMusicPlayControl_->flushPlaySource(time);
        recordAudioPlayControl_->flushPlaySource(time);
    }
    // The owner comes last since it may pause from here, which then acts on tracks already brought
    // up to this time.
    owner->flushPlayTime(time);
}

kv::Picture PlayControl::flushPlayImage(const kv::Picture &image)
{
    PlayControlDelegate *owner = delegate_.load();
    return owner ? owner->flushPlayImage(image) : image;
}

// --- pictures ---------------------------------------------------------------------------------

kv::Picture PlayControl::getImageForTime(float time)
{
    // The shared pointer keeps this track alive for the whole call, even if another one is set
    // meanwhile.
    const std::shared_ptr<PhotoTrackSource> track = photoLineViewController();
    if (!track)
        return kv::Picture();
    const std::shared_ptr<PhotoTemplateSlot> slot = track->getPhotoTemplateForTime(time);
    if (!slot)
        return kv::Picture();
    const float local = track->getTimeForTemplateTime(time);

    std::lock_guard<std::recursive_mutex> lock(photoLock());
    // The data source changes only when another slot comes under the time; frames within one slot
    // reuse what is set up.
    if (slot != photoTemplateView_) {
        photoTemplateView_ = slot;
        videoPlayControl_->setDataSource(slot, track->getPreTemplateItemForItem(slot), local);
    }
    return videoPlayControl_->getImageForTime(local);
}

kv::Picture PlayControl::getVideoImageAtTime(double time)
{
    videoConvertedTime_.store(float(time));
    // The order matters: a read of the slot about to be rendered must finish first, and the next
    // slot's read starts only once this frame is done.
    finishReadAheadFor(float(time));
    const kv::Picture picture = flushPlayImage(getImageForTime(float(time)));
    readAheadAfter(float(time));
    return picture;
}

void PlayControl::finishReadAheadFor(float time)
{
    if (!exportReadAhead_.read.valid())
        return;
    const std::shared_ptr<PhotoTrackSource> track = photoLineViewController();
    const std::shared_ptr<PhotoTemplateSlot> slot = track ? track->getPhotoTemplateForTime(time) : nullptr;
    // A read for another slot is left running. Waiting does not use up the future, so later frames
    // of this slot pass here at once.
    if (slot && slot == exportReadAhead_.slot.lock())
        exportReadAhead_.read.wait();
}

void PlayControl::readAheadAfter(float time)
{
    readAheadSlot(slotAfter(time));
}

void PlayControl::readAheadForExport(float time)
{
    // A read of an earlier export was dropped with its set-ups: the same slot is read again.
    if (exportReadAhead_.read.valid())
        exportReadAhead_.read.wait();
    exportReadAhead_.slot.reset();
    const std::shared_ptr<PhotoTrackSource> track = photoLineViewController();
    readAheadSlot(track ? track->getPhotoTemplateForTime(time) : nullptr);
}

void PlayControl::readAheadSlot(const std::shared_ptr<PhotoTemplateSlot> &next)
{
    // Export asks after every frame, and this test keeps it to one read per slot. The slot is held
    // weakly, so one that has been deleted compares as null and never matches.
    if (!next || next == exportReadAhead_.slot.lock())
        return;
    // One read at a time; the last one ended long ago, a slot's length of frames back.
    if (exportReadAhead_.read.valid())
        exportReadAhead_.read.wait();
    exportReadAhead_.slot = next;
    VideoPlayControl *player = videoPlayControl_.get();
    try {
        // The async policy forces a real thread; a deferred call would not run until someone
        // waited for it. The lambda's own pointer keeps the slot alive during the read.
        exportReadAhead_.read = std::async(std::launch::async, [player, next] { player->prefetchSlot(next); });
    } catch (const std::system_error &) {
        // The slot stays recorded, so the thread is not requested again at each of its frames.
        exportReadAhead_.read = {}; // no thread to spare: the set-up reads it then
    }
}

void PlayControl::flushNewThreadPlayImage(float time)
{
    // The time is stored before the flag, so a step that takes the flag sees this time or a newer
    // one. If requests for 1.00 s and 1.03 s are queued before either runs, the first step renders
    // 1.03 and the second finds the flag cleared and returns.
    getImageTime_.store(time);
    needFlushCurrentFrameImage_.store(true);
    OperationThreadQueue *queue = frameQueue_ ? frameQueue_ : OperationThreadQueue::share();
    queue->addOperation([link = frameLink_] {
        kv::Picture picture;
        {
            std::lock_guard<std::recursive_mutex> lock(link->mutex);
            if (!link->owner || !link->owner->renderRequestedFrame(&picture))
                return;
        }
        // Shown on the main thread; this thread waits, holding no lock.
        kv::performOnMainThreadAndWait([link, picture] {
            // The player may have gone between rendering and showing, so the owner is checked
            // again.
            std::lock_guard<std::recursive_mutex> lock(link->mutex);
            if (link->owner)
                link->owner->flushPlayImage(picture);
        });
        // The time until the next tick's request is this thread's to spare.
        std::lock_guard<std::recursive_mutex> lock(link->mutex);
        if (link->owner)
            link->owner->prefetchNextSlot();
    });
}

void PlayControl::prefetchNextSlot()
{
    // A waiting request comes first: reading ahead now would delay its frame on this same thread.
    if (playState_.load() != 1 || needFlushCurrentFrameImage_.load())
        return;
    if (const std::shared_ptr<PhotoTemplateSlot> next = slotAfter(getImageTime_.load()))
        videoPlayControl_->prefetchSlot(next);
}

std::shared_ptr<PhotoTemplateSlot> PlayControl::slotAfter(float time) const
{
    const std::shared_ptr<PhotoTrackSource> track = photoLineViewController();
    const std::shared_ptr<PhotoTemplateSlot> slot = track ? track->getPhotoTemplateForTime(time) : nullptr;
    if (!slot)
        return nullptr;
    // Half a tick past the current slot's end lies inside the next one.
    const float end = time - track->getTimeForTemplateTime(time) + float(slot->renderDuration());
    // Slots of 3 s and 2 s asked at 1 s give an end of 3 s. A track that counts a slot's end as
    // its own would still answer the first slot there, hence the added half tick. After the last
    // slot the result is null.
    const std::shared_ptr<PhotoTemplateSlot> next = track->getPhotoTemplateForTime(end + float(kTickInterval / 2));
    return next != slot ? next : nullptr;
}

// The picture worked out into pixels, so the main thread only shows it.
static kv::Picture rasterized(const kv::Picture &picture)
{
    if (picture.isNull() || picture.isInfinite())
        return picture;
    const kv::PixelRect rect = kv::PixelRect::enclosing(picture.extent());
    // The limit is 134217728 pixels, 512 MiB at 4 bytes each; 16384 x 8192 just fits. A larger
    // picture is returned as it is and left to be worked out when shown.
    if (rect.isEmpty() || qint64(rect.width) * rect.height > (qint64(1) << 27))
        return picture;
    const qsizetype rowBytes = qsizetype(rect.width) * 4;
    QByteArray pixels(rowBytes * rect.height, Qt::Uninitialized);
    if (!picture.render(rect, reinterpret_cast<uchar *>(pixels.data()), rowBytes))
        return picture;
    // The pixel picture starts at the origin, so it is moved back to where the original lay.
    return kv::Picture::fromPixels(pixels, rect.width, rect.height, rowBytes, kv::PixelLayout::RGBA,
                                   kv::AlphaMode::Premultiplied)
        .translated(rect.x, rect.y);
}

bool PlayControl::renderRequestedFrame(kv::Picture *picture)
{
    // Testing and clearing in one step lets a single caller take each request; one made during
    // rendering sets the flag again.
    if (!needFlushCurrentFrameImage_.exchange(false))
        return false;
    *picture = rasterized(getImageForTime(getImageTime_.load()));
    return true;
}

void PlayControl::flushCurrentFrameImage()
{
    kv::Picture picture;
    if (!renderRequestedFrame(&picture))
        return;
    // Waits until the picture is shown, so the captured player is used only within this call.
    kv::performOnMainThreadAndWait([this, picture] { flushPlayImage(picture); });
}
