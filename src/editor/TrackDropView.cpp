/*
 * Shows where a drop would land, reads what a drag carries, and keeps the marker and the clips in
 * place when the track is resized. The last marker x decides when the marker has to be shown
 * again.
 */
#include "editor/TrackDropView.h"

#include "editor/InsertLineDrawView.h"
#include "editor/TrackClipView.h"
#include "platform/foundation/KeyedArchive.h"

#include <QMimeData>
#include <QResizeEvent>
#include <QUrl>

#include <cmath>

TrackDropView::TrackDropView(QWidget *parent) : QWidget(parent), marker_(new InsertLineDrawView(this))
{
    marker_->setGeometry(0, 0, 2, height());
    marker_->hide();
}

TrackDropView::~TrackDropView() = default;

void TrackDropView::drawInsertLine(float x)
{
    // Rounded down to a whole pixel: x = 50.6 puts the left edge at 49.
    marker_->setGeometry(int(std::floor(x - 1)), 0, 2, height());
    // Shown and raised above the clips only on coming back from a hidden position. Between -0.5
    // and 0 the visibility stays as it was.
    if (lastMarkerX_ < -0.5f && x >= 0) {
        marker_->show();
        marker_->raise();
    }
    if (x < -0.5f)
        marker_->hide();
    lastMarkerX_ = x;
}

bool TrackDropView::isMarkerShown() const
{
    return marker_ && !marker_->isHidden();
}

float TrackDropView::markerX() const
{
    return marker_ ? float(marker_->x()) : 0;
}

float TrackDropView::dropOffset(const QMimeData *mime, const QString &dragType)
{
    if (!mime || !mime->hasFormat(dragType))
        return 0;
    const QVariantMap payload = kv::KeyedUnarchiver::unarchiveObjectWithData(mime->data(dragType)).toMap();
    bool ok = false;
    const double offset = payload.value(kMouseDownXValue).toDouble(&ok);
    // An infinite or NaN offset would spoil the drop position, so it counts as 0.
    return ok && std::isfinite(offset) ? float(offset) : 0;
}

QStringList TrackDropView::filePaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

void TrackDropView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (marker_)
        marker_->resize(2, height());
    // The clips' frames are y-up, so a new height moves their widgets though the frames stay the
    // same.
    for (QObject *child : children())
        if (auto *clip = dynamic_cast<TrackClipView *>(child))
            clip->syncGeometry();
}
