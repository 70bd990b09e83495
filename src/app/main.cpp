// KorvaneStudio: the application's entry.
#include "shell/AppStartup.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane Studio"));
    QApplication::setOrganizationDomain(QStringLiteral("korvane.org"));

    QString error;
    switch (AppStartup::applicationDidFinishLaunching(&error)) {
    case AppStartup::Status::Ready:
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

    QLabel window(QStringLiteral("Korvane Studio"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
