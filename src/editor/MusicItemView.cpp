/*
 * Shows a shared MusicItemRecord and writes edits back to it. Times, path and kind live in the
 * record, and the view itself adds just the logo. The colours and title are worked out anew from
 * the record at each call of look(), so a change needs no more than a repaint to show.
 */
#include "editor/MusicItemView.h"

#include "timeline/model/ProjectMediaFiles.h"

#include "editor/EditorTimeText.h"
#include "editor/TrackAudioFiles.h"
#include "platform/ui/NamedImage.h"
#include "timeline/model/ProjectGlobals.h"

#include <QDebug>
#include <QFileInfo>

MusicItemView::MusicItemView(ClipTrackController *owner, QWidget *parent, std::shared_ptr<MusicItemRecord> record)
    : TrackClipView(owner, parent), record_(std::move(record))
{
    // Sets the flag to the value it has already, for the sake of loading the matching logo. The
    // record is read here, so it must not be null.
    setIsRecordViewControl(record_->isRecordViewControl);
}

bool MusicItemView::loadAudio(const QString &sourcePath)
{
    QString error;
    const QString placed = TrackAudioFiles::placeUnderFreeName(sourcePath, g_TempPath.get(), &error);
    if (placed.isEmpty()) {
        qWarning().noquote() << QStringLiteral("audio clip: %1 could not be taken: %2").arg(sourcePath, error);
        return false;
    }
    // The trims still belong to the previous file; the caller sets them to the new length, as
    // MusicLineViewController::addClip does.
    record_->audioPath = placed;
    update();
    return true;
}

void MusicItemView::setIsRecordViewControl(bool isRecord)
{
    record_->isRecordViewControl = isRecord;
    logo_ = kv::ui::NamedImage::image(isRecord ? QStringLiteral("RecordLogo.png") : QStringLiteral("MusicLogo.png"));
    update();
}

void MusicItemView::setClipTimes(float start, float end)
{
    // Changes the times alone: the frame does not move and no repaint is asked for here.
    record_->itemStartTime_ = start;
    record_->itemEndTime_ = end;
}

QString MusicItemView::clipName() const
{
    return QFileInfo(record_->audioPath).fileName();
}

// The kind sets the colours first, and a missing file then overrides them. For "my.song.mp3"
// trimmed from 5 to 80.9 s the length is 75.9 s, cut to 75, and the title reads "my.song  ( 1:15s
// )".
TrackClipLook MusicItemView::look() const
{
    TrackClipLook look;
    if (record_->isRecordViewControl) {
        look.top = QColor(114, 98, 2);
        look.bottom = QColor(114, 146, 2);
    } else {
        look.top = QColor(210, 230, 40);
        look.bottom = QColor(66, 113, 2);
    }
    look.logo = logo_;
    if (project_media::isMissing(record_->audioPath)) {
        // A clip whose file is gone: grey, named as missing.
        look.top = QColor(120, 60, 60);
        look.bottom = QColor(70, 30, 30);
        look.title = QStringLiteral("Missing: %1").arg(QFileInfo(record_->audioPath).fileName());
    } else if (!record_->audioPath.isEmpty())
        look.title = QStringLiteral("%1  ( %2 )")
                         .arg(QFileInfo(record_->audioPath).completeBaseName(),
                              EditorTimeText::lineScale(record_->audioLength_()));
    look.chosen = isChoose_();
    return look;
}

QString MusicItemView::dragType() const
{
    // Must match the key MusicLineBackView holds for the same kind, or the clip's own track would
    // refuse it.
    return record_->isRecordViewControl ? kDragViewAudioItemPasteboard : kDragViewMusicItemPasteboard;
}
