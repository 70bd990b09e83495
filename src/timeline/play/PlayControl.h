// The timeline player: the playback clock (a 1/30 s timer on the main thread measured against
// a monotonic clock), play, pause and seek, the fan-out of the play time to the three audio
// track players (music, the sound of the video clips, voice-over), the coalesced preview frame
// requests rendered on the frame thread (OperationThreadQueue) and handed to the main thread,
// and the export entry that renders the frame of any time on the caller's thread.
//
// Preview frames: every request overwrites the requested time and queues one step on the frame
// thread; the first step to run renders the newest time and the others find nothing to do. At
// most one preview frame is in flight, and the frame thread waits until the main thread has
// shown it before it starts the next one.
//
// Reading ahead: while playing, once a preview frame has been shown and no newer request
// waits, the frame thread decodes the picture of the slot after the current one (once per
// slot, holding no player lock but its own frame link), so that slot's set-up need not decode
// it in the frame that reaches it. One such picture is kept; a seek or clearPlay drops it, and
// a set-up uses it only when it is exactly the picture it would read. An export reads the next
// slot's picture ahead on a helper thread of its own while the frames of the current slot are
// drawn, and the first frame of that slot waits for the read to end.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/play/AudioTimeLinePlayControl.h"
#include "timeline/play/AudioTrackSource.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/play/VideoPlayControl.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class OperationThreadQueue;
class QTimer;

// Monotonic clock reading in nanoseconds.
quint64 monotonicNanoseconds();

// What the timeline player asks of its owner (the main window). Informal: the defaults stand
// for an owner that does not answer.
class PlayControlDelegate
{
public:
    virtual ~PlayControlDelegate() = default;
    // Whether the owner takes play times; without it ticks and seeks move neither the play
    // time nor the audio tracks.
    virtual bool respondsToFlushPlayTime() const { return true; }
    // Main thread, at every tick and seek, after the audio tracks have moved.
    virtual void flushPlayTime(float time) {}
    // Lays the title over the photo track's picture (null when there is none) and returns the
    // frame: on the main thread for preview frames (the owner shows it), on the caller's
    // thread for export frames.
    virtual kv::Picture flushPlayImage(const kv::Picture &image) { return image; }
};

class PlayControl : public AudioTimeLinePlayControlDelegate
{
public:
    using Clock = std::function<quint64()>;
    // The timer's interval: 1/30 s.
    static constexpr double kTickInterval = 0.03333333333333333;

    // Clock at 0, state 0, no timer, no current slot, not muted; the picture player and the
    // three audio track players (with this player as their delegate).
    PlayControl();
    ~PlayControl() override;
    PlayControl(const PlayControl &) = delete;
    PlayControl &operator=(const PlayControl &) = delete;

    // --- tracks ---------------------------------------------------------------------------
    void setPhotoLineViewController(const std::shared_ptr<PhotoTrackSource> &track);
    std::shared_ptr<PhotoTrackSource> photoLineViewController() const;
    // The audio tracks are not owned; each is handed to its track player.
    void setMusicLineViewController(AudioTrackSource *track);
    void setPhotoMusicLineView(AudioTrackSource *track);
    void setRecordAudioLineViewController(AudioTrackSource *track);
    void setAudioMute(bool mute) { audioMute_.store(mute); }
    bool audioMute() const { return audioMute_.load(); }

    // --- clock (main thread) --------------------------------------------------------------
    void play();
    void pause();
    void stop() {}
    void seekPlayTime(float time);
    // The timer's tick.
    void playProcess();
    // Forgets the current slot so the next frame sets its renderers up again.
    void clearPlay();

    // --- pictures -------------------------------------------------------------------------
    // The photo track's picture at timeline time `time`, on the caller's thread; null when no
    // slot lies there.
    kv::Picture getImageForTime(float time);
    // The export frame at `time` (any thread): the photo track's picture with the owner's title
    // laid over it.
    kv::Picture getVideoImageAtTime(double time);
    // Before an export's first frame (main thread, once the export size is set): reads the
    // picture of the slot at `time` ahead on a thread of its own, while the export prepares its
    // sound; that slot's set-up then takes it instead of decoding on the frame thread.
    void readAheadForExport(float time);
    void flushPlayTime(float time);
    kv::Picture flushPlayImage(const kv::Picture &image);
    // Requests a preview frame of `time` (main thread; never waits).
    void flushNewThreadPlayImage(float time);
    // The frame thread's step: renders the newest request, if any, and hands it to the main
    // thread, waiting until it has been shown.
    void flushCurrentFrameImage();

    // --- properties -----------------------------------------------------------------------
    int playState() const override { return playState_.load(); }
    float playTime() const { return playTime_.load(); }
    float videoConvertedTime() const { return videoConvertedTime_.load(); }
    PlayControlDelegate *delegate() const { return delegate_.load(); }
    void setDelegate(PlayControlDelegate *delegate) { delegate_.store(delegate); }
    bool isTimerRunning() const { return playTimer_ != nullptr; }

    VideoPlayControl &videoPlayControl() { return *videoPlayControl_; }
    AudioTimeLinePlayControl &musicPlayControl() { return *musicPlayControl_; }
    AudioTimeLinePlayControl &photoMusicPlayControl() { return *photoMusicPlayControl_; }
    AudioTimeLinePlayControl &recordAudioPlayControl() { return *recordAudioPlayControl_; }

    // The clock to measure play time by (tests drive their own); monotonicNanoseconds by default.
    void setClock(Clock clock);
    // The queue preview frames render on; OperationThreadQueue::share() by default.
    void setFrameQueue(OperationThreadQueue *queue);

private:
    struct FrameLink;
    quint64 now() const;
    void dropTimer();
    // Renders the newest preview request; false when there was none.
    bool renderRequestedFrame(kv::Picture *picture);
    // Frame thread, after a preview frame has been shown: reads the next slot's picture ahead
    // while playing and while no newer request waits.
    void prefetchNextSlot();
    // The slot after the one at `time`; null when there is none.
    std::shared_ptr<PhotoTemplateSlot> slotAfter(float time) const;
    // Export frames: waits for a read ahead of the slot at `time`; starts one for the slot after.
    void finishReadAheadFor(float time);
    void readAheadAfter(float time);
    void readAheadSlot(const std::shared_ptr<PhotoTemplateSlot> &slot);

    std::shared_ptr<PhotoTrackSource> photoLineViewController_;
    AudioTrackSource *musicLineViewController_ = nullptr;
    AudioTrackSource *photoMusicLineView_ = nullptr;
    AudioTrackSource *recordAudioLineViewController_ = nullptr;
    std::unique_ptr<AudioTimeLinePlayControl> musicPlayControl_;
    std::unique_ptr<AudioTimeLinePlayControl> photoMusicPlayControl_;
    std::unique_ptr<AudioTimeLinePlayControl> recordAudioPlayControl_;
    // The slot whose renderers are set up (under "playDataInitForPhoto").
    std::shared_ptr<PhotoTemplateSlot> photoTemplateView_;
    std::unique_ptr<VideoPlayControl> videoPlayControl_;
    quint64 startTimeMach_ = 0;
    std::unique_ptr<QTimer> playTimer_;
    std::atomic<float> playTime_{0};
    float hadPlayTime_ = 0;
    std::atomic<int> playState_{0};
    std::atomic<bool> audioMute_{false};
    std::atomic<bool> needFlushCurrentFrameImage_{false};
    std::atomic<float> getImageTime_{0};
    std::atomic<float> videoConvertedTime_{0};
    std::atomic<PlayControlDelegate *> delegate_{nullptr};
    mutable std::mutex trackMutex_;
    Clock clock_;
    OperationThreadQueue *frameQueue_ = nullptr;
    // Lets queued frame steps find out whether this player still exists.
    std::shared_ptr<FrameLink> frameLink_;
    // The export's read ahead (its frame thread alone once frames are asked for; the first is
    // started before that): the read running or done, and its slot.
    struct ExportReadAhead {
        std::future<void> read;
        std::weak_ptr<PhotoTemplateSlot> slot;
    };
    ExportReadAhead exportReadAhead_;
};
