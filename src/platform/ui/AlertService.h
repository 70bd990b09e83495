// Alerts and sheets: the one place where engine code asks the user something. The program
// installs a service that shows real dialogs; tests install one that answers by itself. Without
// one, the default service shows nothing, logs the alert and answers it (see below).
//
// Return codes are those of the classic alert functions: 1 for the default button, 0 for the
// alternate button, -1 for the other button.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QWidget;

namespace kv {

enum AlertReturnCode : int {
    AlertDefaultReturn = 1,
    AlertAlternateReturn = 0,
    AlertOtherReturn = -1,
};

// What an alert says and the titles of its buttons (an empty title: no such button).
struct AlertRequest {
    QString messageText;
    QString informativeText;
    QString defaultButton = QStringLiteral("OK");
    QString alternateButton;
    QString otherButton;

    // The title of the button with that return code (empty when there is none).
    QString buttonTitle(int returnCode) const;
};

// A sheet while it is open. Buttons can be enabled and disabled while it shows; it ends once,
// with the code of the button that closed it, and then tells its end handler. Every operation
// is meant for the main thread; the state can be read from any thread.
class AlertSheet {
public:
    using EndHandler = std::function<void(int returnCode)>;

    AlertSheet(AlertRequest request, QWidget *window, EndHandler didEnd);

    const AlertRequest &request() const { return request_; }
    QWidget *window() const;
    // The window may be given once the sheet is begun on the main thread.
    void setWindow(QWidget *window);

    bool isButtonEnabled(int returnCode) const;
    void setButtonEnabled(int returnCode, bool enabled);
    // Closes the sheet with a button's code; later calls do nothing.
    void end(int returnCode);
    bool isEnded() const;
    int returnCode() const;

    // For a service that shows the sheet: told when a button's enabled state changes.
    void setButtonStateHandler(std::function<void(int returnCode, bool enabled)> handler);

private:
    AlertRequest request_;
    QWidget *window_;
    EndHandler didEnd_;
    std::function<void(int, bool)> stateHandler_;
    mutable std::mutex mutex_;
    bool defaultEnabled_ = true;
    bool alternateEnabled_ = true;
    bool otherEnabled_ = true;
    bool ended_ = false;
    int returnCode_ = AlertDefaultReturn;
};

class AlertService {
public:
    virtual ~AlertService() = default;

    // The installed service, else the default one (never null).
    static AlertService *current();
    // Installs a service (not owned); null restores the default.
    static void setCurrent(AlertService *service);

    // Shows the alert and waits for the user's answer; main thread. The default service logs
    // the alert and answers the default button.
    virtual int runModal(const AlertRequest &alert, QWidget *parent = nullptr);

    // Shows the sheet on its window and returns at once; main thread. The default service logs
    // it and ends it at once with the default button when that is enabled, else with the
    // alternate button (when there is one), so an unattended run never loops on a disabled
    // "Retry".
    virtual void beginSheet(const std::shared_ptr<AlertSheet> &sheet);
};

} // namespace kv
