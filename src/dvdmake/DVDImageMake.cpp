/*
 * Runs mkisofs on a work folder's DVD file system to write the image. volume() stores the job and
 * start() runs it through volumeHelper(), which needs the VIDEO_TS folder that DVDFSMake makes, so
 * that step comes first. Output path and source size are set before the tool starts, letting
 * progress() be polled from another thread.
 */
#include "dvdmake/DVDImageMake.h"

#include "dvdmake/DVDLibrary.h"
#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

std::unique_ptr<QProcess> DVDImageMake::task(const QString &tool, const QString &current, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(DVDLibrary::toolPath(tool));
    process->setArguments(arguments);
    process->setWorkingDirectory(current);
    // Set explicitly because DVDToolRun::run() reads the environment back from this description.
    process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    return process;
}

QString DVDImageMake::volumeIdForName(const QString &name)
{
    QString id = name;
    // The limit counts UTF-8 bytes while the cut removes UTF-16 units: 40 ASCII letters shrink to
    // 32, but 20 letters of 2 bytes each shrink to 16. A surrogate pair is removed whole, so no
    // half character remains.
    while (id.toUtf8().size() > 32)
        id.chop(id.size() >= 2 && id.at(id.size() - 1).isLowSurrogate() ? 2 : 1);
    // Spaces at the ends are padding in a volume id.
    return id.trimmed();
}

void DVDImageMake::volume(const QString &name, const QString &work)
{
    action_ = [this, name, work] { volumeHelper(name, work); };
}

double DVDImageMake::progress() const
{
    return double(fileSizeForFile(output())) / double(std::max<int64_t>(1, totalSize_));
}

void DVDImageMake::volumeHelper(const QString &name, const QString &work)
{
    {
        std::lock_guard lock(mutex_);
        ran_ = true;
    }
    // Checked before output_ is set, so a refused name leaves the output path as it was.
    if (!kv::isSafeFileName(name)) {
        setError(QStringLiteral("The DVD name \"%1\" cannot be used: it must not be empty, contain \"/\", be \"..\" or "
                                "be longer than 255 bytes.").arg(name));
        return;
    }
    const QDir folder(work);
    const QString media = folder.filePath(QStringLiteral("dvd.dvdmedia"));
    const QString videoTS = media + QStringLiteral("/VIDEO_TS");
    totalSize_ = fileSizeForItem(videoTS);
    const QString iso = folder.filePath(QStringLiteral("dvd.iso"));
    {
        std::lock_guard lock(mutex_);
        output_ = iso;
    }
    // An empty work path would make the paths above relative to the current directory, so it is
    // refused even if a VIDEO_TS folder exists there.
    if (work.isEmpty() || !QFileInfo(videoTS).isDir()) {
        setError(QStringLiteral("There is no DVD file system to put into the image (\"%1\" is missing).").arg(videoTS));
        return;
    }
    const bool isoExisted = QFileInfo::exists(iso);
    const std::unique_ptr<QProcess> description = task(
        QStringLiteral("mkisofs"), work,
        {QStringLiteral("-dvd-video"), QStringLiteral("-V"), volumeIdForName(name), QStringLiteral("-o"),
         QStringLiteral("dvd.iso"), QStringLiteral("dvd.dvdmedia")});
    if (!toolPath_.isEmpty())
        description->setProgram(toolPath_);
    QString error;
    bool ok = task_.run(QStringLiteral("mkisofs"), *description, &error);
    // 17 sectors of 2048 bytes are 34816 bytes. ISO 9660 reserves the first 16 sectors, so a
    // smaller file cannot hold even the first volume descriptor.
    if (ok && fileSizeForFile(iso) < 17 * 2048) {
        ok = false;
        error = QStringLiteral("mkisofs finished without writing the DVD image.");
    }
    // A full disk may show only when the image reaches it.
    if (ok && !kv::syncTree(iso, &error)) {
        ok = false;
        error = QStringLiteral("The DVD image could not be written: %1").arg(error);
    }
    if (!ok) {
        // A partial image is of no use; one that was there before is not this step's to remove.
        if (!isoExisted)
            QFile::remove(iso);
        setError(error);
    }
}
