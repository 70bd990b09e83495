// The view of the music or voice-over track and its drop target: audio files dropped from the
// file manager or the media browsers become a clip (the first file with 0.5 s of sound or
// more), and the track's own chosen clips dragged out by a clip move to the drop place. While
// a drag hovers, the insert marker stands where the drop would land: at the pointer for files,
// at the left edge of the dragged group for clips. The music and the voice-over track take
// each their own clip drag type, so clips never move between them.
#pragma once

#include "editor/TrackDropView.h"

class MusicLineViewController;

class MusicLineBackView : public TrackDropView {
public:
    explicit MusicLineBackView(MusicLineViewController *delegate, QWidget *parent = nullptr);

    // Chooses the clip drag type of the track and starts taking drops.
    void setIsRecordViewControl_(bool isRecord);
    bool isRecordViewControl_() const { return isRecord_; }
    const QString &strDragKey_() const { return dragKey_; }

    // What a drop of `mime` at x does; true when something was added or moved.
    bool performDrop(const QMimeData *mime, float x);
    // Whether the drag may land here: files, or clips of this track's own kind.
    bool accepts(const QMimeData *mime) const;
    // The marker x while `mime` hovers at x.
    float hoverMarkerX(const QMimeData *mime, float x) const;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:

    MusicLineViewController *delegate_;
    QString dragKey_;
    bool isRecord_ = false;
};
