#include "timeline/play/PreviewMotionControl.h"

#include "timeline/model/ProjectGlobals.h"
#include "timeline/play/PlayControl.h"

#include <QTimer>

PreviewMotionControl::PreviewMotionControl()
{
    unionRenderController_.setORenderController(g_renderController.get());
}

PreviewMotionControl::~PreviewMotionControl() = default;

quint64 PreviewMotionControl::now() const
{
    return clock_ ? clock_() : monotonicNanoseconds();
}

void PreviewMotionControl::setPlayData(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    playStartTime_ = item->isTransitionUsed() ? float(item->transitionDuration()) : 0.0f;
    playEndTime_ = float(item->renderDuration());
    unionRenderController_.setupWith(item, g_exportSize.get(), 0);
    unionRenderController_.setupTransitionBackground(kv::Picture(), kv::Picture());
}

void PreviewMotionControl::play()
{
    startTimeMach_ = now();
    timerPlay_ = std::make_unique<QTimer>();
    timerPlay_->setTimerType(Qt::PreciseTimer);
    timerPlay_->setInterval(kTimerIntervalMs);
    QObject::connect(timerPlay_.get(), &QTimer::timeout, [this] { playProcess(); });
    timerPlay_->start();
}

void PreviewMotionControl::stop()
{
    if (!timerPlay_)
        return;
    timerPlay_->stop();
    // The tick may be the caller: let the event loop delete the timer.
    timerPlay_.release()->deleteLater();
}

void PreviewMotionControl::playProcess()
{
    const float time = float(double(now() - startTimeMach_) / 1000000000.0 + double(playStartTime_));
    if (time >= playEndTime_ - 0.1f) {
        stop();
        previewTheMotionEnd();
        return;
    }
    showPlayImage(getImageForTime(time));
}

kv::Picture PreviewMotionControl::getImageForTime(float time)
{
    return unionRenderController_.snapshotImageAtTime(time);
}

void PreviewMotionControl::showPlayImage(const kv::Picture &image)
{
    if (delegate_)
        delegate_->showPlayImage(image);
}

void PreviewMotionControl::previewTheMotionEnd()
{
    if (delegate_)
        delegate_->previewTheMotionEnd();
}
