// What a music or voice-over clip holds and what the project archive stores for it: the audio
// file, the played part of it (trims), the fades, the volume, the span on the timeline and the
// clip's frame in the track. Archived under the class name "MusicItemView" with the keys
// "AudioName", "TrimStartTime", "TrimEndTime", "FadeInTime", "FadeOutTime", "VolumeValue",
// "ItemStartTime", "ItemEndTime", "IsRecordViewControl" and the frame under "Frame".
//
// Archiving places the audio file in the project folder (g_ProjectPath) under a free name
// (TrackAudioFiles); a file that cannot be placed fails the archive, so a save never reports
// success without the clip's sound. After the save's "SavingProjectNotification" the record's
// path follows the file into the new project folder. Unarchiving takes the file from the
// opened project's folder; a name that is not a plain file name is refused. A missing
// "VolumeValue" reads as 1.0 (full volume), not as silence.
//
// Main thread only (the project save and open run there); the players read value copies
// (AudioTrackClip).
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "timeline/play/AudioTrackSource.h"

#include <QRectF>
#include <QString>

class MusicItemRecord : public kv::Coding {
public:
    MusicItemRecord();
    ~MusicItemRecord() override;
    MusicItemRecord(const MusicItemRecord &) = delete;
    MusicItemRecord &operator=(const MusicItemRecord &) = delete;

    QString className() const override { return QStringLiteral("MusicItemView"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    QString audioPath;
    float trimStart_ = 0;
    float trimEnd_ = 0;
    float fadeInTime_ = 0;
    float fadeOutTime_ = 0;
    float volumeValue = 1;
    float itemStartTime_ = 0;
    float itemEndTime_ = 0;
    bool isRecordViewControl = false;
    QRectF frame; // y-up, in the track

    // The seconds of the file one pass of the clip plays.
    float audioLength_() const { return trimEnd_ - trimStart_; }
    // The clip as the players see it; `itemId` tells clips apart.
    AudioTrackClip snapshot(quint64 itemId) const;

private:
    // The name this record's file got in the last save, until that save's notification.
    QString savedName_;
};
