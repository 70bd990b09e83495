// KorvaneStudio: the application's entry.
#include "platform/ui/Accessibility.h"
#include "platform/ui/Display.h"
#include "platform/ui/FocusGuard.h"
#include "platform/ui/FontSubstitutions.h"
#include "shell/AppDelegate.h"
#include "shell/DialogAlertService.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    kv::ui::loadFontSubstitutions(); // before Qt reads the font list
    QApplication app(argc, argv);
    kv::ui::installAccessibility(); // after the application's own widget factory
    kv::ui::installFocusGuard();
    QApplication::setApplicationName(QStringLiteral("Korvane Studio"));
    QApplication::setOrganizationDomain(QStringLiteral("korvane.org"));

    // Start-up may already ask or tell (a damaged project, a folder that cannot be made).
    DialogAlertService alerts;
    if (kv::ui::hasDisplay())
        kv::AlertService::setCurrent(&alerts);

    int status = 1;
    {
        AppDelegate delegate;
        QString error;
        switch (delegate.applicationDidFinishLaunching(&error)) {
        case AppStartup::Status::Ready:
            status = app.exec();
            break;
        case AppStartup::Status::AlreadyRunning:
            QMessageBox::warning(nullptr, QApplication::applicationName(),
                                 QStringLiteral("Korvane Studio is already running."));
            break;
        case AppStartup::Status::Failed:
            QMessageBox::critical(nullptr, QApplication::applicationName(),
                                  QStringLiteral("Korvane Studio could not prepare its folders.\n%1").arg(error));
            break;
        }
    }
    kv::AlertService::setCurrent(nullptr);
    return status;
}
