// Plays one audio track of the timeline (music, the sound of the video clips, or voice-over)
// over an AudioPlayControl of its own. At every tick of the timeline clock it makes sure the
// clip under the play time is the one playing, at the right place; a clip whose span is longer
// than its used part repeats that part, each repetition placed from the timeline time so that
// the sound never drifts from the picture. The sound runs 0.1 s ahead of the timeline time.
//
// Main thread only.
#pragma once

#include "timeline/play/AudioPlayControl.h"
#include "timeline/play/AudioTrackSource.h"

#include <QList>

#include <memory>
#include <optional>

class AudioTimeLinePlayControlDelegate {
public:
    virtual ~AudioTimeLinePlayControlDelegate() = default;
    // The timeline's play state: 0 never played, 1 playing, 2 paused.
    virtual int playState() const { return 0; }
};

class AudioTimeLinePlayControl {
public:
    // How far the sound runs ahead of the timeline time (seconds).
    static constexpr float kLeadTime = 0.1f;

    AudioTimeLinePlayControl();
    ~AudioTimeLinePlayControl();
    AudioTimeLinePlayControl(const AudioTimeLinePlayControl &) = delete;
    AudioTimeLinePlayControl &operator=(const AudioTimeLinePlayControl &) = delete;

    // The delegate's play state, 0 without a delegate.
    int playState() const;
    // The track (not owned; the owner clears it before the track goes).
    void setMusicLineViewController(AudioTrackSource *track) { musicLineViewController_ = track; }
    AudioTrackSource *musicLineViewController() const { return musicLineViewController_; }

    void play();
    void pause();
    // Stops the player (its file is closed) and forgets the current clip.
    void stop();
    // The per-tick re-synchronisation at timeline time `time` (seconds).
    void flushPlaySource(float time);
    // Finds the clip under the time and plays it from the matching place; in a gap (or on a
    // track without clips) nothing changes.
    void seekPlayTime(float time);
    // Loads the clip unless it is the current one and moves to file position `seekTime` + 0.1 s;
    // plays when the timeline plays.
    void playAudioItem(const AudioTrackClip &item, float seekTime);

    // The place in the clip's file for timeline time `time`, the lead included: the used part
    // repeats over the clip's span. A clip without a used part (length <= 0) gives trimStart_.
    static float filePositionForTime(const AudioTrackClip &item, float time);
    // Which repetition of the used part the timeline time falls in (0 for the first), the lead
    // included; 0 for a clip without a used part.
    static int64_t loopIndexForTime(const AudioTrackClip &item, float time);

    AudioTimeLinePlayControlDelegate *delegate() const { return delegate_; }
    void setDelegate(AudioTimeLinePlayControlDelegate *delegate) { delegate_ = delegate; }
    QList<AudioTrackClip> audioTrackItems() const { return _audioTrackItems; }
    void setAudioTrackItems(const QList<AudioTrackClip> &items) { _audioTrackItems = items; }

    // The player and the clip it holds (tests, the owner's diagnostics).
    AudioPlayControl *audioPlayControl() const { return audioPlayControl_.get(); }
    std::optional<AudioTrackClip> currentMusicItem() const { return currentMusicItem_; }

private:
    // Loads the clip unless current and moves the player to file position `position`.
    void loadItem(const AudioTrackClip &item, float position, int64_t loopIndex);

    AudioTrackSource *musicLineViewController_ = nullptr;
    std::unique_ptr<AudioPlayControl> audioPlayControl_;
    std::optional<AudioTrackClip> currentMusicItem_;
    AudioTimeLinePlayControlDelegate *delegate_ = nullptr;
    QList<AudioTrackClip> _audioTrackItems;
    // The repetition of the current clip that the player was last placed in.
    int64_t currentLoopIndex_ = 0;
};
