/*
 * Turns a clip's values into archive entries and back, and keeps its path on a file that exists
 * across a save. A save takes two steps: encodeWithCoder puts the sound into the project folder
 * and stores its bare name, then the observer set up in the constructor joins that name to the
 * folder the save announces. savedName_ links the two steps, and audioPath stays on the old file
 * between them. Reading rebuilds the path from the stored name and the opened project's folder.
 */
#include "editor/MusicItemRecord.h"

#include "editor/TrackAudioFiles.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/ProjectMediaFiles.h"

#include <QDir>
#include <QDebug>
#include <QFileInfo>

// Projects store the clip under the name of its view.
[[maybe_unused]] static const bool kvMusicItemViewRegistered =
    kv::registerCodingClass<MusicItemRecord>(QStringLiteral("MusicItemView"));

namespace {
// These strings are the stored format: a changed one would no longer find its value in projects
// already saved.
const QString kAudioName = QStringLiteral("AudioName");
const QString kTrimStart = QStringLiteral("TrimStartTime");
const QString kTrimEnd = QStringLiteral("TrimEndTime");
const QString kFadeIn = QStringLiteral("FadeInTime");
const QString kFadeOut = QStringLiteral("FadeOutTime");
const QString kVolume = QStringLiteral("VolumeValue");
const QString kStart = QStringLiteral("ItemStartTime");
const QString kEnd = QStringLiteral("ItemEndTime");
const QString kIsRecord = QStringLiteral("IsRecordViewControl");
const QString kFrame = QStringLiteral("Frame");
} // namespace

MusicItemRecord::MusicItemRecord()
{
    // The callback captures this, so it holds for one object at one address; the destructor has to
    // take it out again.
    kv::NotificationCenter::defaultCenter().addObserver(this, kSavingProjectNotification, nullptr,
                                                        [this](const kv::Notification &n) {
                                                            const QString folder =
                                                                n.userInfo.value(kNewProjectPathKey).toString();
                                                            // A record that was not encoded in this save has no
                                                            // savedName_ and keeps its path.
                                                            if (folder.isEmpty() || savedName_.isEmpty())
                                                                return;
                                                            // With savedName_ "song_1.mp3" and the folder
                                                            // "/work/Trip" the path becomes
                                                            // "/work/Trip/song_1.mp3".
                                                            audioPath = QDir(folder).filePath(savedName_);
                                                            // Cleared so that a later notification, without a
                                                            // new encode of this record, does not move the path
                                                            // again.
                                                            savedName_.clear();
                                                        });
}

MusicItemRecord::~MusicItemRecord()
{
    kv::NotificationCenter::defaultCenter().removeObserver(this);
}

void MusicItemRecord::encodeWithCoder(kv::KeyedArchiver &coder)
{
    coder.encodeRect(frame, kFrame);
    QString error;
    QString placed;
    if (project_media::isMissing(audioPath)) {
        // The clip keeps a name of its own in the project, with no file under it.
        const QString name = QFileInfo(audioPath).fileName();
        // A path without a file name, such as an empty one, still needs a name to store, hence
        // "Audio".
        placed = TrackAudioFiles::claimNameForMissing(name.isEmpty() ? QStringLiteral("Audio") : name, g_ProjectPath.get());
        qWarning().noquote() << project_media::missingFileMessage(QStringLiteral("Audio"), audioPath);
        // This text is reported just when no name could be claimed; with a name in `placed` the
        // save goes on without the sound.
        error = QStringLiteral("no free name for the missing file %1").arg(audioPath);
    } else {
        placed = TrackAudioFiles::placeUnderFreeName(audioPath, g_ProjectPath.get(), &error);
    }
    // Both branches meet here: an empty `placed` means failure, and failing the coder passes that
    // on to the save.
    if (placed.isEmpty()) {
        qWarning().noquote() << project_media::copyErrorMessage(QStringLiteral("Audio"), error);
        coder.failWithError(QStringLiteral("audio clip file %1 could not be placed: %2").arg(audioPath, error));
        return;
    }
    // Just the name is stored, not the folder, so a project folder can be moved and still find its
    // sounds. audioPath is left alone, as the final folder comes with the notification.
    savedName_ = QFileInfo(placed).fileName();
    coder.encodeObject(savedName_, kAudioName);
    coder.encodeDouble(trimStart_, kTrimStart);
    coder.encodeDouble(trimEnd_, kTrimEnd);
    coder.encodeDouble(fadeInTime_, kFadeIn);
    coder.encodeDouble(fadeOutTime_, kFadeOut);
    coder.encodeDouble(volumeValue, kVolume);
    coder.encodeDouble(itemStartTime_, kStart);
    coder.encodeDouble(itemEndTime_, kEnd);
    coder.encodeBool(isRecordViewControl, kIsRecord);
}

bool MusicItemRecord::initWithCoder(kv::KeyedUnarchiver &coder)
{
    frame = coder.decodeRect(kFrame);
    const QString name = coder.decodeString(kAudioName);
    // The check stands before the join below, because a name with a folder part could lead out of
    // the project folder.
    if (!project_media::isPlainFileName(name)) {
        qWarning().noquote() << QStringLiteral("audio clip refused: \"%1\" is not a file name").arg(name);
        return false;
    }
    // Whether the file exists is not asked here: a clip whose sound is gone still loads, and
    // MusicItemView draws it as missing.
    audioPath = QDir(g_ProjectPath.get()).filePath(name);
    // The times are floats stored as doubles; widening is exact, so the cast back gives the same
    // float.
    trimStart_ = float(coder.decodeDouble(kTrimStart));
    trimEnd_ = float(coder.decodeDouble(kTrimEnd));
    fadeInTime_ = float(coder.decodeDouble(kFadeIn));
    fadeOutTime_ = float(coder.decodeDouble(kFadeOut));
    volumeValue = coder.containsValueForKey(kVolume) ? float(coder.decodeDouble(kVolume)) : 1.0f;
    itemStartTime_ = float(coder.decodeDouble(kStart));
    itemEndTime_ = float(coder.decodeDouble(kEnd));
    isRecordViewControl = coder.decodeBool(kIsRecord);
    return !coder.failed();
}

// The copy has no tie to the record: later edits reach a player just through a new snapshot. The
// frame and the voice-over flag stay behind.
AudioTrackClip MusicItemRecord::snapshot(quint64 itemId) const
{
    AudioTrackClip clip;
    clip.itemId = itemId;
    clip.audioPath = audioPath;
    clip.itemStartTime_ = itemStartTime_;
    clip.itemEndTime_ = itemEndTime_;
    clip.trimStart_ = trimStart_;
    clip.trimEnd_ = trimEnd_;
    clip.fadeInTime_ = fadeInTime_;
    clip.fadeOutTime_ = fadeOutTime_;
    clip.volumeValue = volumeValue;
    return clip;
}
