/*
 * Drives the recording bar of the voice-over track. startRecordVoiceover fixes the start time and
 * starts the timer, each tick stretches the bar to the play-head, and stopRecordVoiceover hides it
 * but keeps the start time, which loadRecordingAtStart needs afterwards. Bar frames are held y-up
 * in barFrame_ and flipped only when placeBar hands them to the widget.
 */
#include "editor/RecordAudioLineViewController.h"

#include "editor/MusicLineBackView.h"
#include "timeline/play/AudioPlayControl.h"
#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

RecordingBackView::RecordingBackView(QWidget *parent) : QWidget(parent)
{
    // Clicks and drags pass through the bar to the track under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RecordingBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, QColor::fromRgbF(1, 0, 0, 0.7));
}

VideoRecordControlBackView::VideoRecordControlBackView(QWidget *parent) : QWidget(parent) {}

void VideoRecordControlBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal w = width();
    kv::ui::fillGradient(painter, QRectF(rect()), kv::ui::grey(0.12), kv::ui::grey(0.2), 90);
    // y-up lines at h - 0.5 and h - 1.5 are the top two pixel rows.
    painter.setPen(kv::ui::grey(0.2));
    painter.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(0, 1.5), QPointF(w, 1.5));
}

RecordAudioLineViewController::RecordAudioLineViewController()
{
    // The track's view owns the bar as its Qt parent; the QPointer turns null if the view goes
    // first, hence the checks before each use.
    recordingBackView_ = new RecordingBackView(view());
    recordingBackView_->hide();
    barFrame_ = idleBarFrame();
    timerRecordLine_.setInterval(kTickMs);
    QObject::connect(&timerRecordLine_, &QTimer::timeout, [this] { timerShowRecordView(); });
    setIsRecordViewControl_(true);
}

RecordAudioLineViewController::~RecordAudioLineViewController()
{
    timerRecordLine_.stop();
}

QRectF RecordAudioLineViewController::idleBarFrame() const
{
    // Zero width, with 2 pixels left free above and below.
    return QRectF(0, 2, 0, view() ? view()->height() - 4 : 0);
}

void RecordAudioLineViewController::placeBar(const QRectF &frame)
{
    barFrame_ = frame;
    if (recordingBackView_ && view())
        recordingBackView_->setGeometry(kv::ui::flipRect(frame, view()->height()).toRect());
}

void RecordAudioLineViewController::startRecordVoiceover()
{
    // The pixel is truncated before its time is taken, so the stored time matches the drawn edge:
    // a play-head at 120.7 starts the bar, and the recording, at 120.
    const float x0 = std::trunc(getCurrentPointx());
    recordStartTime_ = getTimeForScalePixel(x0);
    placeBar(QRectF(x0, 2, barFrame_.width(), view() ? view()->height() - 4 : 0));
    if (recordingBackView_) {
        recordingBackView_->show();
        recordingBackView_->raise();
    }
    // On a timer that is already running, this restarts the interval.
    timerRecordLine_.start();
}

void RecordAudioLineViewController::timerShowRecordView()
{
    // The start follows the zoom: its pixel is taken from its time at every tick.
    const float x = delegate() ? std::trunc(getScalePixelForTime(recordStartTime_)) : float(barFrame_.x());
    // A play-head left of the start gives an empty bar, not a negative width.
    const float width = std::max(0.0f, std::trunc(getCurrentPointx() - x));
    placeBar(QRectF(x, barFrame_.y(), width, barFrame_.height()));
}

void RecordAudioLineViewController::stopRecordVoiceover()
{
    timerRecordLine_.stop();
    if (recordingBackView_)
        recordingBackView_->hide();
    placeBar(idleBarFrame());
}

bool RecordAudioLineViewController::isRecordingBarShown() const
{
    return recordingBackView_ && !recordingBackView_->isHidden();
}

bool RecordAudioLineViewController::loadRecordingAtStart(const QString &path, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (allSlideshowLength() < 1)
        return fail(QStringLiteral("A voice-over is placed beside the photos, and the photo track is empty."));
    // Written as a negated comparison so that a length that is not a number is refused too.
    if (!(AudioPlayControl::getAudioLength(path) >= kMinAudioLength))
        return fail(QStringLiteral("The recording is shorter than half a second."));
    // The stored time becomes a pixel at the present zoom, just before the clip is placed.
    if (!loadAudioItemFromPaths({path}, int(std::lround(getScalePixelForTime(recordStartTime_)))))
        return fail(QStringLiteral("The recording could not be copied for the project."));
    return true;
}
