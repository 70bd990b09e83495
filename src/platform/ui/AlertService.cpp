/*
 * Holds the state of open sheets and the process-wide choice of the service that answers alerts. A
 * sheet is handed to the current service's beginSheet(); ending it, which the default service does
 * at once, runs the sheet's end handler. A mutex guards the state that changes while a sheet is
 * open, and handlers run only after it is released.
 */
#include "platform/ui/AlertService.h"

#include <QtDebug>

#include <atomic>

namespace kv {
namespace {

std::atomic<AlertService *> installedService{nullptr};

AlertService &defaultService()
{
    static AlertService service;
    return service;
}

} // namespace

QString AlertRequest::buttonTitle(int returnCode) const
{
    switch (returnCode) {
    case AlertDefaultReturn:
        return defaultButton;
    case AlertAlternateReturn:
        return alternateButton;
    case AlertOtherReturn:
        return otherButton;
    default:
        return {};
    }
}

AlertSheet::AlertSheet(AlertRequest request, QWidget *window, EndHandler didEnd)
    : request_(std::move(request)), window_(window), didEnd_(std::move(didEnd))
{
}

QWidget *AlertSheet::window() const
{
    std::lock_guard lock(mutex_);
    return window_;
}

void AlertSheet::setWindow(QWidget *window)
{
    std::lock_guard lock(mutex_);
    window_ = window;
}

bool AlertSheet::isButtonEnabled(int returnCode) const
{
    std::lock_guard lock(mutex_);
    switch (returnCode) {
    case AlertDefaultReturn:
        return defaultEnabled_;
    case AlertAlternateReturn:
        return alternateEnabled_;
    case AlertOtherReturn:
        return otherEnabled_;
    default:
        return false;
    }
}

void AlertSheet::setButtonEnabled(int returnCode, bool enabled)
{
    std::function<void(int, bool)> handler;
    {
        std::lock_guard lock(mutex_);
        bool *flag = returnCode == AlertDefaultReturn     ? &defaultEnabled_
                     : returnCode == AlertAlternateReturn ? &alternateEnabled_
                     : returnCode == AlertOtherReturn     ? &otherEnabled_
                                                          : nullptr;
        if (!flag || *flag == enabled)
            return;
        *flag = enabled;
        handler = stateHandler_;
    }
    // Called on a copy and without the lock: std::mutex is not recursive, so a handler that reads
    // isButtonEnabled() would otherwise deadlock.
    if (handler)
        handler(returnCode, enabled);
}

void AlertSheet::end(int returnCode)
{
    EndHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        // The flag and the code are set before the handler runs, so a handler that asks isEnded()
        // or returnCode() sees the final answer, and one that calls end() again stops at the check
        // above.
        ended_ = true;
        returnCode_ = returnCode;
        handler = std::move(didEnd_);
        stateHandler_ = nullptr;
    }
    if (handler)
        handler(returnCode);
}

bool AlertSheet::isEnded() const
{
    std::lock_guard lock(mutex_);
    return ended_;
}

int AlertSheet::returnCode() const
{
    std::lock_guard lock(mutex_);
    return returnCode_;
}

void AlertSheet::setButtonStateHandler(std::function<void(int, bool)> handler)
{
    std::lock_guard lock(mutex_);
    stateHandler_ = std::move(handler);
}

AlertService *AlertService::current()
{
    AlertService *service = installedService.load();
    return service ? service : &defaultService();
}

void AlertService::setCurrent(AlertService *service)
{
    // The pointer is kept as given, so a service must be replaced or reset to null before it is
    // destroyed.
    installedService.store(service);
}

int AlertService::runModal(const AlertRequest &alert, QWidget *)
{
    qInfo().noquote() << "Alert:" << alert.messageText << "-" << alert.informativeText << "- answered"
                      << alert.defaultButton;
    return AlertDefaultReturn;
}

void AlertService::beginSheet(const std::shared_ptr<AlertSheet> &sheet)
{
    if (!sheet)
        return;
    const AlertRequest &alert = sheet->request();
    int answer = AlertDefaultReturn;
    // With the default button disabled and an alternate title present, the answer is 0; without
    // that title it stays 1, since end() does not look at the enabled flags.
    if (!sheet->isButtonEnabled(AlertDefaultReturn) && !alert.alternateButton.isEmpty())
        answer = AlertAlternateReturn;
    qInfo().noquote() << "Sheet:" << alert.messageText << "-" << alert.informativeText << "- answered"
                      << alert.buttonTitle(answer);
    sheet->end(answer);
}

} // namespace kv
