// The choice rule every chosen item of the timeline follows: an item that becomes chosen by a
// plain click posts "ChooseTimeLineItemViewDidChange", and every chosen item listens to that
// notice, exactly while it is chosen, and gives up its choice when it arrives.
#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <functional>

class TimelineChoiceListener
{
public:
    explicit TimelineChoiceListener(std::function<void()> giveUp) : giveUp_(std::move(giveUp)) {}
    ~TimelineChoiceListener() { listen(false); }
    TimelineChoiceListener(const TimelineChoiceListener &) = delete;
    TimelineChoiceListener &operator=(const TimelineChoiceListener &) = delete;

    static const QString &noticeName()
    {
        static const QString name = QStringLiteral("ChooseTimeLineItemViewDidChange");
        return name;
    }
    // Every chosen item of the timeline gives up its choice.
    static void postChoiceChanged() { kv::NotificationCenter::defaultCenter().postNotification(noticeName()); }

    void listen(bool on)
    {
        auto &center = kv::NotificationCenter::defaultCenter();
        if (id_) {
            center.removeObserver(id_);
            id_ = 0;
        }
        if (on)
            id_ = center.addObserver(this, noticeName(), nullptr, [this](const kv::Notification &) { giveUp_(); });
    }

private:
    std::function<void()> giveUp_;
    kv::NotificationCenter::ObserverId id_ = 0;
};
