/*
 * Turns the events of the creating thread's disc notification centre into delegate calls; the
 * token received at registration ends it again at destruction.
 */
#include "dvdmake/DVDBurnNotification.h"

#include "platform/disc/DiscNotificationCenter.h"

DVDBurnNotification::DVDBurnNotification()
    : center_(kv::DiscNotificationCenter::currentThreadCenter())
{
    token_ = center_->addObserver([this](kv::DiscNotificationCenter::Event event, const QString &) {
        // Whatever is not DeviceStatusChanged is reported as a change in the set of drives.
        if (event == kv::DiscNotificationCenter::Event::DeviceStatusChanged)
            deviceStatusChangedNotification();
        else
            devicesChangedNotification();
    });
}

DVDBurnNotification::~DVDBurnNotification()
{
    // The observer captured `this`, so it has to go before the object does.
    center_->removeObserver(token_);
}

void DVDBurnNotification::deviceStatusChangedNotification()
{
    if (delegate_)
        delegate_->deviceStatusDidChanged();
}

void DVDBurnNotification::devicesChangedNotification()
{
    if (delegate_)
        delegate_->devicesDidChanged();
}
