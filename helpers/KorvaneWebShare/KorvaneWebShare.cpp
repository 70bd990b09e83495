// KorvaneWebShare: the sharing library the photo-sharing window loads at run time. Mail goes
// through xdg-email with the photo attached; Facebook and Twitter save the photo, show it in
// the file manager and open the service's page, where the user uploads it. Programs run with
// argument lists, never through a shell.
//
// KORVANE_WEBSHARE_DIR names the folder the photos are saved in (default: the XDG Pictures
// folder's "Korvane Studio"); with KORVANE_WEBSHARE_LOG set, the commands are written to that
// file, one a line, instead of being run (tests).
#include "shell/QuorvinSharingService.h"

#include "platform/foundation/FileOps.h"
#include "platform/ui/AlertService.h"
#include "platform/ui/Display.h"
#include "platform/ui/FileRevealService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>

namespace {

const QString kFacebookPage = QStringLiteral("https://www.facebook.com/");
const QString kTwitterPage = QStringLiteral("https://twitter.com/compose/tweet");

// A send that cannot go on is logged and told to the user: Send otherwise did nothing visible.
void tellNotSent(const QString &why)
{
    qWarning().noquote() << "KorvaneWebShare:" << why;
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("The photo could not be shared.");
    alert.informativeText = why;
    kv::AlertService::current()->runModal(alert);
}

// Runs the program detached, or writes the command to the log file.
void launch(const QString &name, const QStringList &arguments)
{
    const QString log = qEnvironmentVariable("KORVANE_WEBSHARE_LOG");
    if (!log.isEmpty()) {
        QFile file(log);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write((QStringList{name} + arguments).join(QLatin1Char('\t')).toUtf8() + '\n');
        return;
    }
    if (!kv::ui::hasDisplay()) {
        qInfo().noquote() << "KorvaneWebShare:" << name << arguments;
        return;
    }
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty() || !QProcess::startDetached(program, arguments))
        tellNotSent(QStringLiteral("The program \"%1\" could not be started.").arg(name));
}

class WebShareService final : public QuorvinSharingService {
public:
    void setSharingText(const QString &text) override { text_ = text; }
    void setSharingImage(const QImage &image) override { image_ = image; }

    void sendSharingItemsOfType(int32_t type) override
    {
        if (image_.isNull()) {
            tellNotSent(QStringLiteral("There is no photo to send."));
            return;
        }
        const bool mail = type == Mail;
        const QString photo = savePhoto(mail);
        if (photo.isEmpty())
            return;
        if (mail) {
            QStringList arguments{QStringLiteral("--subject"), QStringLiteral("A photo"), QStringLiteral("--attach"), photo};
            if (!text_.isEmpty())
                arguments << QStringLiteral("--body") << text_;
            launch(QStringLiteral("xdg-email"), arguments);
            return;
        }
        if (qEnvironmentVariableIsEmpty("KORVANE_WEBSHARE_LOG"))
            kv::FileRevealService::current()->selectFile(photo);
        else
            launch(QStringLiteral("reveal"), {photo});
        launch(QStringLiteral("xdg-open"), {type == Twitter ? kTwitterPage : kFacebookPage});
    }

private:
    // Writes the photo as a PNG file named by the time; empty (and told) when it cannot.
    QString savePhoto(bool forMail) const
    {
        QString folder = qEnvironmentVariable("KORVANE_WEBSHARE_DIR");
        if (folder.isEmpty()) {
            folder = forMail ? kv::appTempDir()
                             : QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                                   .filePath(QStringLiteral("Korvane Studio"));
        }
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            tellNotSent(QStringLiteral("The folder \"%1\" could not be made.").arg(folder));
            return {};
        }
        const QString stem = QStringLiteral("Photo %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
        QString path = QDir(folder).filePath(stem + QStringLiteral(".png"));
        for (int n = 2; QFile::exists(path); ++n)
            path = QDir(folder).filePath(QStringLiteral("%1 %2.png").arg(stem).arg(n));
        if (!image_.save(path, "PNG")) {
            QFile::remove(path);
            tellNotSent(QStringLiteral("The photo could not be written to \"%1\".").arg(path));
            return {};
        }
        return path;
    }

    QString text_;
    QImage image_;
};

} // namespace

extern "C" Q_DECL_EXPORT QuorvinSharingService *createQuorvinSharingService()
{
    return new WebShareService;
}
