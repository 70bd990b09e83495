#include "shell/MainWndEditorTracks.h"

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
    music->controller().setIsRecordViewControl_(false);
    record->controller().setIsRecordViewControl_(true);
}
