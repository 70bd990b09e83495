/*
 * Takes drags over an audio track and passes drops to the controller. Enter and move events first
 * ask accepts(), a move also places the marker, and performDrop tells a move of the track's own
 * clips from new files. setIsRecordViewControl_ has to run first: until then the drag key is empty
 * and every drag is refused.
 */
#include "editor/MusicLineBackView.h"

#include "editor/MusicItemView.h"
#include "editor/MusicLineViewController.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <cmath>

MusicLineBackView::MusicLineBackView(MusicLineViewController *delegate, QWidget *parent)
    : TrackDropView(parent), delegate_(delegate)
{
}

void MusicLineBackView::setIsRecordViewControl_(bool isRecord)
{
    isRecord_ = isRecord;
    dragKey_ = isRecord ? kDragViewAudioItemPasteboard : kDragViewMusicItemPasteboard;
    setAcceptDrops(true);
}

bool MusicLineBackView::accepts(const QMimeData *mime) const
{
    return mime && !dragKey_.isEmpty() && (mime->hasFormat(dragKey_) || mime->hasUrls());
}

float MusicLineBackView::hoverMarkerX(const QMimeData *mime, float x) const
{
    // performDrop subtracts the same offset, so the drop lands at the marker: a pointer at 200
    // with an offset of 30 gives 170 in both.
    return x - dropOffset(mime, dragKey_);
}

bool MusicLineBackView::performDrop(const QMimeData *mime, float x)
{
    x -= dropOffset(mime, dragKey_);
    bool result = false;
    // The clip type is asked first, so a drag that carries both clips and file addresses counts as
    // a move.
    if (mime->hasFormat(dragKey_)) {
        if (delegate_)
            delegate_->dragMusicItemsInsrtPointX(x);
        result = true;
    } else if (delegate_) {
        // The cast cuts toward zero: -0.5 becomes 0, while -1 and below stay negative, which the
        // controller takes as "after the last clip".
        result = delegate_->dropAudioFiles(filePaths(mime), int(x));
    }
    // Qt sends no leave event after a drop, so the marker is taken out here, whatever the result.
    drawInsertLine(-1);
    return result;
}

void MusicLineBackView::dragEnterEvent(QDragEnterEvent *event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
}

void MusicLineBackView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!accepts(event->mimeData()))
        return;
    drawInsertLine(hoverMarkerX(event->mimeData(), float(event->position().x())));
    event->acceptProposedAction();
}

void MusicLineBackView::dragLeaveEvent(QDragLeaveEvent *)
{
    drawInsertLine(-1);
}

void MusicLineBackView::dropEvent(QDropEvent *event)
{
    if (!accepts(event->mimeData()))
        return;
    // A drop that added nothing is not accepted.
    if (performDrop(event->mimeData(), float(event->position().x())))
        event->acceptProposedAction();
}
