// Plays the motion of one photo-track item once, for the motion and crop editor: from the end
// of the item's transition to 0.1 s before the item's end, in real time, at the output size,
// from the item's preview pictures. A 0.02 s timer on the main thread asks for the time it has
// reached. With a render queue (the frame thread) the frames are rendered there: only the
// newest asked time is rendered, a tick that comes while a frame is being made replaces the
// earlier request, and each picture reaches the delegate on the main thread. Without one, each
// tick renders on the main thread. It takes none of the timeline player's locks.
#pragma once

#include "platform/picture/Picture.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/render/UnionRenderController.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class OperationThreadQueue;
class QTimer;

// What the preview tells its editor (informal: empty defaults; main thread).
class PreviewMotionControlDelegate
{
public:
    virtual ~PreviewMotionControlDelegate() = default;
    // Show this frame (null when it could not be made).
    virtual void showPlayImage(const kv::Picture &image) {}
    // The preview has reached its end; the timer is already stopped.
    virtual void previewTheMotionEnd() {}
};

class PreviewMotionControl
{
public:
    using Clock = std::function<quint64()>;
    static constexpr int kTimerIntervalMs = 20;

    // No timer, start and end 0, a render controller bound to g_renderController.
    PreviewMotionControl();
    ~PreviewMotionControl();
    PreviewMotionControl(const PreviewMotionControl &) = delete;
    PreviewMotionControl &operator=(const PreviewMotionControl &) = delete;

    // Prepares the preview of the item (null changes nothing).
    void setPlayData(const std::shared_ptr<PhotoLineItem> &item);
    void play();
    void stop();
    // The timer's tick.
    void playProcess();
    // The item's picture at item time `time`.
    kv::Picture getImageForTime(float time);
    void showPlayImage(const kv::Picture &image);
    void previewTheMotionEnd();

    PreviewMotionControlDelegate *delegate() const { return delegate_; }
    void setDelegate(PreviewMotionControlDelegate *delegate) { delegate_ = delegate; }
    float playStartTime() const { return playStartTime_; }
    float playEndTime() const { return playEndTime_; }
    bool isPlaying() const { return timerPlay_ != nullptr; }
    UnionRenderController &unionRenderController() { return unionRenderController_; }
    // The clock the preview measures by (tests drive their own).
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Renders on this queue from now on (set before setPlayData); null renders on the tick.
    void setRenderQueue(OperationThreadQueue *queue) { queue_ = queue; }

private:
    quint64 now() const;
    struct AsyncState;
    void requestFrame(float time);
    static void renderNewest(const std::shared_ptr<AsyncState> &state);

    // Shared with the frame thread's operations, which may outlive this object.
    std::shared_ptr<AsyncState> async_;
    OperationThreadQueue *queue_ = nullptr;
    std::shared_ptr<UnionRenderController> renderer_;
    UnionRenderController &unionRenderController_;
    std::unique_ptr<QTimer> timerPlay_;
    float playStartTime_ = 0;
    float playEndTime_ = 0;
    quint64 startTimeMach_ = 0;
    PreviewMotionControlDelegate *delegate_ = nullptr;
    Clock clock_;
};
