// The common part of the music, voice-over and text tracks' views: each is its track's drop
// target and shows the red insert marker (InsertLineDrawView, 2 px wide, as high as the track)
// where a drop would land. Each track remembers its own last marker x, so a drag over one
// track never shows or hides the marker of another.
//
// The clips are the view's children, placed by their y-up frames; a resize places them again.
#pragma once

#include <QPointer>
#include <QWidget>

class InsertLineDrawView;
class QMimeData;

class TrackDropView : public QWidget {
public:
    explicit TrackDropView(QWidget *parent = nullptr);
    ~TrackDropView() override;

    // Shows the marker at x (its left edge at x - 1), or hides it for x below -0.5.
    void drawInsertLine(float x);
    bool isMarkerShown() const;
    // The marker's left edge.
    float markerX() const;

    // The grab offset a clip drag carries under "MouseDownXValue" in the data of `dragType`;
    // 0 for any other drag or a payload that does not read.
    static float dropOffset(const QMimeData *mime, const QString &dragType);
    // The local files a drag of file names carries, in order.
    static QStringList filePaths(const QMimeData *mime);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<InsertLineDrawView> marker_;
    float lastMarkerX_ = -1;
};
