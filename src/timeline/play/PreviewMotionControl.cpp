/*
 * Drives a one-shot preview from a main-thread timer: setPlayData fixes the time range and sets up
 * the renderer, play starts the clock, and each tick turns elapsed time into item time until the
 * end is reached. With a queue, requestFrame leaves the newest time in the shared state and
 * renderNewest drains it there, handing pictures to the main thread. Queued work holds that state
 * and the renderer, not the control, so it may outlive it.
 */
#include "timeline/play/PreviewMotionControl.h"

#include "conversion/OperationThreadQueue.h"
#include "platform/foundation/MainThread.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/play/PlayControl.h"

#include <QTimer>

#include <mutex>
#include <optional>

// What the frame thread's operations share with the preview. `playing` and `delegate` are
// written on the main thread under the lock; pictures are handed over only while playing.
struct PreviewMotionControl::AsyncState {
    std::mutex m;
    bool playing = false;
    bool busy = false; // an operation is queued or rendering
    std::optional<float> wanted;
    PreviewMotionControlDelegate *delegate = nullptr;
    std::shared_ptr<UnionRenderController> renderer;
};

PreviewMotionControl::PreviewMotionControl()
    : async_(std::make_shared<AsyncState>()), renderer_(std::make_shared<UnionRenderController>()),
      unionRenderController_(*renderer_)
{
    unionRenderController_.setORenderController(g_renderController.get());
    async_->renderer = renderer_;
}

PreviewMotionControl::~PreviewMotionControl()
{
    std::lock_guard lock(async_->m);
    async_->playing = false;
    async_->delegate = nullptr;
    async_->wanted.reset();
}

quint64 PreviewMotionControl::now() const
{
    return clock_ ? clock_() : monotonicNanoseconds();
}

void PreviewMotionControl::setPlayData(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    // With a 0.5 s transition and a 3 s render duration, ticks count from item time 0.5 and the
    // first one at or past 2.9 ends the preview.
    playStartTime_ = item->isTransitionUsed() ? float(item->transitionDuration()) : 0.0f;
    playEndTime_ = float(item->renderDuration());
    const QSizeF size = g_exportSize.get();
    auto setup = [renderer = renderer_, item, size] {
        renderer->setupWith(item, size, 0);
        renderer->setupTransitionBackground(kv::Picture(), kv::Picture());
    };
    // The renderer belongs to the thread that renders with it.
    if (queue_)
        queue_->addOperation(std::move(setup));
    else
        setup();
}

void PreviewMotionControl::play()
{
    {
        std::lock_guard lock(async_->m);
        async_->playing = true;
        async_->delegate = delegate_;
    }
    startTimeMach_ = now();
    timerPlay_ = std::make_unique<QTimer>();
    timerPlay_->setTimerType(Qt::PreciseTimer);
    timerPlay_->setInterval(kTimerIntervalMs);
    QObject::connect(timerPlay_.get(), &QTimer::timeout, [this] { playProcess(); });
    timerPlay_->start();
}

// A frame already rendering is completed, but its picture is dropped on delivery unless play has
// been called again by then.
void PreviewMotionControl::stop()
{
    {
        std::lock_guard lock(async_->m);
        async_->playing = false;
        async_->wanted.reset();
    }
    if (!timerPlay_)
        return;
    timerPlay_->stop();
    // The tick may be the caller: let the event loop delete the timer.
    timerPlay_.release()->deleteLater();
}

void PreviewMotionControl::playProcess()
{
    // The difference is taken in whole nanoseconds and narrowed to float last, because a raw clock
    // reading would lose its small steps in a float.
    const float time = float(double(now() - startTimeMach_) / 1000000000.0 + double(playStartTime_));
    if (time >= playEndTime_ - 0.1f) {
        stop();
        previewTheMotionEnd();
        return;
    }
    if (queue_)
        requestFrame(time);
    else
        showPlayImage(getImageForTime(time));
}

void PreviewMotionControl::requestFrame(float time)
{
    {
        std::lock_guard lock(async_->m);
        async_->delegate = delegate_;
        async_->wanted = time;
        // At most one operation is outstanding: if ticks ask for 0.52 and then 0.54 during a
        // render, only 0.54 is rendered next.
        if (async_->busy)
            return; // the running operation takes the newest time when it is done
        async_->busy = true;
    }
    queue_->addOperation([state = async_] { renderNewest(state); });
}

void PreviewMotionControl::renderNewest(const std::shared_ptr<AsyncState> &state)
{
    for (;;) {
        float time;
        {
            std::lock_guard lock(state->m);
            // Checking for a request and clearing busy share one lock, so a new time is either
            // seen here or finds busy false and queues its own operation; it cannot be stranded
            // between the two.
            if (!state->playing || !state->wanted) {
                state->busy = false;
                return;
            }
            time = *state->wanted;
            state->wanted.reset();
        }
        // Rendered without the lock, so a tick or stop on the main thread need not wait for the
        // picture.
        const kv::Picture picture = state->renderer->snapshotImageAtTime(time);
        kv::performOnMainThread([state, picture] {
            PreviewMotionControlDelegate *delegate = nullptr;
            {
                std::lock_guard lock(state->m);
                if (state->playing)
                    delegate = state->delegate;
            }
            // Called after the lock is released, since the delegate may call stop, which takes the
            // same non-recursive mutex.
            if (delegate)
                delegate->showPlayImage(picture);
        });
    }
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
