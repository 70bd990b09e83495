/*
 * Carries the track adapters' steps that are more than a one-line forward. A project is read back
 * through a dictionary pointer, where null clears the track instead of leaving the old content.
 * Owners are wired here too, together with the flag that tells the two audio tracks apart, and
 * that flag later picks the wording of the missing-file report.
 */
#include "shell/MainWndEditorTracks.h"

#include "editor/MusicItemView.h"
#include "timeline/model/ProjectMediaFiles.h"

EditorAudioTrack::EditorAudioTrack(std::unique_ptr<MusicLineViewController> track) : track_(std::move(track)) {}

void EditorAudioTrack::readAllDateFromDic(const QVariantMap *dictionary)
{
    // A project without data: the track ends up empty.
    if (dictionary)
        track_->readAllDateFromDic(*dictionary);
    else
        track_->clearAllData();
}

EditorTextTrack::EditorTextTrack() : track_(std::make_shared<TextLineViewController>()) {}

void EditorTextTrack::readAllDateFromDic(const QVariantMap *dictionary)
{
    if (dictionary)
        track_->readAllDateFromDic(*dictionary);
    else
        track_->clearAllData();
}

QWidget *EditorPhotoTrack::trackView()
{
    return track_->view();
}

void EditorPhotoTrack::readAllDateFromDic(const QVariantMap *dictionary)
{
    if (dictionary)
        track_->readAllDateFromDic(*dictionary);
    else
        track_->clearAllData();
}

void EditorTracks::setAudioAndTextOwner(EditorTrackDelegate *owner)
{
    text->setOwner(owner);
    music->setOwner(owner);
    record->setOwner(owner);
    // Music and voice-over share one adapter class, so this flag must be set on both.
    music->controller().setIsRecordViewControl_(false);
    record->controller().setIsRecordViewControl_(true);
}

QStringList EditorAudioTrack::missingMediaFiles()
{
    QStringList lines;
    const QString kind = track_->isRecordViewControl_() ? QStringLiteral("voice-over clip") : QStringLiteral("music clip");
    int number = 0;
    for (const MusicItemView *clip : track_->musicItems()) {
        // Counted before the check, so the number is the clip's place among all clips: if only the
        // third is missing, the line says 3.
        ++number;
        const QString path = clip->record()->audioPath;
        if (project_media::isMissing(path))
            lines << QStringLiteral("%1 (%2 %3): missing").arg(path, kind).arg(number);
    }
    return lines;
}
