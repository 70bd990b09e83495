/*
 * Adds button subpictures to an encoded menu video by running spumux over it. makeMenu only stores
 * the job in action_; when that runs, makeMenuHelper records the paths, checks its inputs, fills
 * the work folder with the control text and pictures, and pipes the video through the tool. The
 * paths are shared under mutex_, so progress() can compare the two file sizes while the step is
 * running.
 */
#include "dvdmake/DVDMenuMake.h"

#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDMenu.h"
#include "platform/foundation/FileOps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>


namespace {

// Seconds since 1 January 2001 with six decimals, the name of a control file.
QString referenceTimeText()
{
    // 978307200 is the number of seconds from 1970 to 2001 (UTC). A clock of 978307201500 ms gives
    // 1.5, written as "1.500000".
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    return QString::asprintf("%f", seconds);
}

} // namespace

void DVDMenuMake::makeMenu(std::shared_ptr<DVDMenu> menu, const QString &path, const QString &video, const QString &work)
{
    // The copied shared pointer keeps the page alive until the step runs, but `this` is captured
    // raw, so the action must not outlive this object.
    action_ = [this, menu, path, video, work] { makeMenuHelper(menu, path, video, work); };
}

double DVDMenuMake::progress() const
{
    // The floor of 1000 prevents a division by zero before the input is known. The ratio is not
    // capped at 1.
    return double(fileSizeForFile(output())) / double(std::max<int64_t>(fileSizeForFile(input()), 1000));
}

QString DVDMenuMake::input() const
{
    std::lock_guard lock(mutex_);
    return input_;
}

void DVDMenuMake::makeMenuHelper(const std::shared_ptr<DVDMenu> &menu, const QString &path, const QString &video,
                                 const QString &work)
{
    {
        std::lock_guard lock(mutex_);
        ran_ = true;
        input_ = video;
        output_ = path;
    }
    DVDLibrary *dvd = menu ? menu->dvd() : nullptr;
    if (!dvd) {
        setError(QStringLiteral("The menu page belongs to no DVD project."));
        return;
    }
    if (work.isEmpty() || !QFileInfo(work).isDir()) {
        setError(QStringLiteral("The DVD work folder \"%1\" does not exist.").arg(work));
        return;
    }
    if (fileSizeForFile(video) == 0) {
        setError(QStringLiteral("The menu video \"%1\" is missing or empty.").arg(video));
        return;
    }
    const QDir folder(work);
    const QString control = work + QStringLiteral("/menu") + referenceTimeText() + QStringLiteral(".xml");
    // The order must match colors[] below. These names are fixed, unlike the control file's, so
    // steps that share a work folder must run one after another.
    const QStringList pictures{folder.filePath(QLatin1String(DVDMenu::kHighlightFile)),
                               folder.filePath(QLatin1String(DVDMenu::kSelectFile)),
                               folder.filePath(QLatin1String(DVDMenu::kImageFile))};
    auto cleanUp = [&] {
        QFile::remove(control);
        for (const QString &picture : pictures)
            QFile::remove(picture);
    };

    QString error;
    QFile::remove(control);
    bool ok = kv::writeFileAtomically(control, menu->menuContent().toUtf8(), &error);
    if (!ok)
        error = QStringLiteral("The menu's subpicture description could not be written: %1").arg(error);
    const QSizeF size = dvd->dvdVideoSize();
    const QColor colors[] = {DVDMenu::highlightColor(), DVDMenu::selectColor(), DVDMenu::imageColor()};
    for (int i = 0; ok && i < 3; ++i) {
        ok = menu->generatorImage(colors[i], pictures[i], size);
        if (!ok)
            error = QStringLiteral("The menu's button picture \"%1\" could not be written.").arg(pictures[i]);
    }
    // ok gates every later stage, so error keeps describing the first failure and cleanUp still
    // runs on all of these paths.
    if (ok) {
        const std::unique_ptr<QProcess> description = dvd->task(QStringLiteral("spumux"), work, {control});
        if (!toolPath_.isEmpty())
            description->setProgram(toolPath_);
        bool launched = false;
        ok = task_.run(QStringLiteral("spumux"), *description, &error, video, path, &launched);
        if (ok && !kv::syncTree(path, &error)) {
            ok = false;
            error = QStringLiteral("The menu video could not be written: %1").arg(error);
        }
        if (ok && fileSizeForFile(path) == 0) {
            ok = false;
            error = QStringLiteral("spumux wrote an empty menu video.");
        }
        // An output that existed before is left alone when spumux never started.
        if (!ok && launched)
            QFile::remove(path); // made by this step (emptied first); a broken one must not go on
    }
    cleanUp();
    if (!ok)
        setError(error);
}
