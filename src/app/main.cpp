// KorvaneStudio: the application's entry.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane Studio"));
    QApplication::setOrganizationDomain(QStringLiteral("korvane.org"));
    QLabel window(QStringLiteral("Korvane Studio"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
