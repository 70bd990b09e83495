// KorvaneStudio: the application's entry.
#include "platform/foundation/FileOps.h"
#include "platform/foundation/LogFile.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Display.h"
#include "platform/ui/FontSubstitutions.h"
#include "shell/AppStartup.h"
#include "shell/DialogAlertService.h"
#include "shell/MainWndController.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

int main(int argc, char **argv)
{
    kv::ui::loadFontSubstitutions(); // before Qt reads the font list
    QApplication app(argc, argv);
    kv::ui::installAccessibility(); // after the application's own widget factory
    QApplication::setApplicationName(QStringLiteral("Korvane Studio"));
    QApplication::setOrganizationDomain(QStringLiteral("korvane.org"));

    QString error;
    switch (AppStartup::applicationDidFinishLaunching(&error)) {
    case AppStartup::Status::Ready:
        // This instance holds the lock: the log beside the private temporary folder is its own.
        kv::installLogFile(QFileInfo(kv::appTempDir()).absolutePath() + QStringLiteral("/korvane.log"));
        break;
    case AppStartup::Status::AlreadyRunning:
        QMessageBox::warning(nullptr, QApplication::applicationName(),
                             QStringLiteral("Korvane Studio is already running."));
        return 1;
    case AppStartup::Status::Failed:
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QStringLiteral("Korvane Studio could not prepare its folders.\n%1").arg(error));
        return 1;
    }

    DialogAlertService alerts;
    if (kv::ui::hasDisplay())
        kv::AlertService::setCurrent(&alerts);

    const auto controller = MainWndController::withEditorTracks();
    controller->installSaveOnExit();
    controller->showWindow();
    const int status = app.exec();
    kv::AlertService::setCurrent(nullptr);
    return status;
}
