// What an audio track player needs of an audio track (music, the sound of the video clips, or
// voice-over): the track's clips, in timeline order, as value records. The timeline editor's
// audio tracks answer it; AudioTrackRecords answers it from a list of records (tests, tools).
//
// The players ask on the main thread; a record is a copy, so an edit of the track after the
// question never changes what the player holds.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <mutex>

// One clip of an audio track. Times are seconds.
struct AudioTrackClip {
    // Identifies the clip in its track (the editor's clip view); the player keeps playing a
    // clip across ticks while the same clip (same id and file) stays under the play time.
    quint64 itemId = 0;
    QString audioPath;
    float itemStartTime_ = 0; // span on the timeline
    float itemEndTime_ = 0;
    float trimStart_ = 0; // the used part of the file
    float trimEnd_ = 0;
    float fadeInTime_ = 0;
    float fadeOutTime_ = 0;
    float volumeValue = 1; // 1 = 100 %

    // The used part's length (trimEnd_ - trimStart_); a span longer than it repeats it.
    float audioLength_() const { return trimEnd_ - trimStart_; }
    bool isSameClip(const AudioTrackClip &other) const
    {
        return itemId == other.itemId && audioPath == other.audioPath;
    }
};

class AudioTrackSource {
public:
    virtual ~AudioTrackSource() = default;
    // The track's clips in timeline order.
    virtual QList<AudioTrackClip> aryMusicItems() const = 0;
};

// An audio track kept as a list of records; replaced whole, read under a lock.
class AudioTrackRecords : public AudioTrackSource {
public:
    void setMusicItems(const QList<AudioTrackClip> &items);
    QList<AudioTrackClip> aryMusicItems() const override;

private:
    mutable std::mutex mutex_;
    QList<AudioTrackClip> items_;
};
