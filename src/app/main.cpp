// KorvaneStudio: the application's entry.
#include "export/BurnDVDWorkflow.h"
#include "platform/foundation/FileOps.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane Studio"));
    QApplication::setOrganizationDomain(QStringLiteral("korvane.org"));

    // The private temporary folder is emptied at start-up; a second instance must not touch it.
    QString error;
    switch (kv::prepareAppTempDir(&error)) {
    case kv::AppTempStatus::Ready:
        // DVD job folders a crash left behind.
        BurnDVDWorkflow::removeStaleWorkFolders();
        break;
    case kv::AppTempStatus::AlreadyRunning:
        QMessageBox::warning(nullptr, QApplication::applicationName(),
                             QStringLiteral("Korvane Studio is already running."));
        return 1;
    case kv::AppTempStatus::Failed:
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QStringLiteral("The temporary folder could not be prepared.\n%1").arg(error));
        return 1;
    }

    QLabel window(QStringLiteral("Korvane Studio"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
