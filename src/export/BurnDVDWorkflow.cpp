/*
 * Makes a DVD folder, an image file, a burnt disc or a mix of these from a project by running a
 * list of weighted steps in order. burn checks the request, makes a job folder and fills works_;
 * start then runs the list on the calling thread, while progress and cancel may look at it from
 * another. The steps hand files to one another through the job folder, so the order in which they
 * are added is the order they depend on. The last step, finishJob, moves the results out and
 * removes the folder, also after a failure or a cancel. The first error is kept in error_ and
 * failed_.
 */
#include "export/BurnDVDWorkflow.h"

#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDFSMake.h"
#include "dvdmake/DVDImageMake.h"
#include "dvdmake/DVDLibrary.h"
#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuMake.h"
#include "export/DVDLibraryExtention.h"
#include "export/DVDMenuVideo.h"
#include "export/DVDTitleData.h"
#include "export/DVDWorkSteps.h"
#include "export/MediaData.h"
#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"
#include "platform/foundation/FileOps.h"
#include "platform/foundation/MainThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file in a job folder that holds the process id of its owner; removeStaleWorkFolders reads it
// to tell another program's running job from a leftover.
constexpr char kJobMarker[] = ".korvane-dvd-job";

// The job folders of running jobs in this process.
std::mutex activeLock;
// Callers hold activeLock for as long as they use the returned set.
QSet<QString> &activeJobFolders()
{
    static QSet<QString> folders;
    return folders;
}

// Seconds since 1 January 2001 with six decimals: the name of a job folder.
QString referenceTimeText()
{
    // 978307200 is the Unix time of that date in UTC, so a clock at 1000000000.5 gives
    // "21692800.500000". The name pattern in removeStaleWorkFolders expects this form and has to
    // change with it.
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    return QString::asprintf("%f", seconds);
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A failure is logged and not returned. A caller that needs to know, such as
// removeStaleWorkFolders, looks at the disk afterwards.
void removeTree(const QString &path)
{
    if (path.isEmpty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(fsPath(path), ec); // removes links, never what they point to
    if (ec)
        qWarning().noquote() << "DVD workflow: cannot remove" << path << QString::fromStdString(ec.message());
}

bool processIsAlive(qint64 pid)
{
    // Signal 0 delivers nothing and just tests whether the process exists; EPERM means it does but
    // belongs to another user. Zero and negative ids would address process groups, so they count
    // as not alive, as does a marker that could not be read and gave 0.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// A folder the DVD output may replace: empty, or holding only VIDEO_TS and AUDIO_TS folders
// of DVD files (*.IFO, *.BUP, *.VOB). Anything else is the user's and is left alone.
bool isDVDFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return false;
    // The extension must be wholly upper or wholly lower case: VTS_01_1.VOB and vts_01_1.vob
    // match, VTS_01_1.Vob does not.
    static const QRegularExpression dvdFile(QStringLiteral("^[A-Za-z0-9_]+\\.(IFO|BUP|VOB|ifo|bup|vob)$"));
    // Hidden and system entries are listed as well, so one hidden file or dangling link is enough
    // to make the folder count as the user's.
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &entry : QDir(path).entryInfoList(all)) {
        const QString name = entry.fileName().toUpper();
        if (entry.isSymLink() || !entry.isDir() || (name != QLatin1String("VIDEO_TS") && name != QLatin1String("AUDIO_TS")))
            return false;
        for (const QFileInfo &file : QDir(entry.filePath()).entryInfoList(all)) {
            if (file.isSymLink() || !file.isFile() || !dvdFile.match(file.fileName()).hasMatch())
                return false;
        }
    }
    return true;
}

// Moves a folder: a rename, else (another file system) a copy into a private folder beside the
// destination that is then renamed into place; the source is removed only after that.
bool fail(QString *error, const QString &message)
{
    *error = message;
    return false;
}

// Copies a folder with everything in it (modes kept, links stay links), each file fsynced.
// False with the first failure's reason; a partial copy is the caller's to remove.
bool copyTree(const QString &source, const QString &destination, QString *error)
{
    // lstat looks at a link itself; stat would follow it and the link's target would be copied in
    // its place.
    struct stat st {};
    if (::lstat(QFile::encodeName(source).constData(), &st) != 0)
        return fail(error, QStringLiteral("cannot read %1: %2").arg(source, QString::fromLocal8Bit(strerror(errno))));
    if (S_ISLNK(st.st_mode)) {
        const QByteArray target = QFile::encodeName(QFile::symLinkTarget(source));
        if (::symlink(target.constData(), QFile::encodeName(destination).constData()) != 0)
            return fail(error, QStringLiteral("cannot create %1: %2").arg(destination, QString::fromLocal8Bit(strerror(errno))));
        return true;
    }
    if (!S_ISDIR(st.st_mode))
        return kv::copyFileSynced(source, destination, error);
    // mkdir fails on an existing folder, so a copy is never merged into one that is already there.
    if (::mkdir(QFile::encodeName(destination).constData(), st.st_mode & 07777) != 0)
        return fail(error, QStringLiteral("cannot create %1: %2").arg(destination, QString::fromLocal8Bit(strerror(errno))));
    const QDir folder(source);
    for (const QString &name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!copyTree(folder.filePath(name), destination + QLatin1Char('/') + name, error))
            return false;
    }
    return true;
}

// On false the source is still complete, because it is removed as the very last act. If that
// removal fails, the result is still true and the leftover is logged.
bool moveFolder(const QString &source, const QString &destination, QString *error)
{
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
        return true;
    // EXDEV says that the two paths lie on different file systems, the one case a copy can solve.
    // Any other error ends the move with nothing changed.
    if (errno != EXDEV) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const QFileInfo target(destination);
    // The staging folder lies in the destination's own parent, so the second rename stays within
    // one file system and the destination never shows a half-copied folder.
    const QString staging = kv::makePrivateTempDir(target.absolutePath(), QStringLiteral(".") + target.fileName()
                                                                              + QStringLiteral(".part-"), error);
    if (staging.isEmpty())
        return false;
    // Every file is on the disk before the copy is renamed into place.
    const QString copy = staging + QStringLiteral("/dvd");
    bool ok = copyTree(source, copy, error);
    if (ok && ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(destination).constData()) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        ok = false;
    }
    // After a success this removes an empty shell, after a failure the partial copy.
    removeTree(staging);
    if (!ok)
        return false;
    removeTree(source);
    return true;
}

QString quoted(const QString &path)
{
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

} // namespace

void BurnDVDWorkflowAlertHelper::alertDidEnd(int64_t returnCode)
{
    // The code is stored before the flag: runBurnFailedSheet polls the flag on its own thread and
    // reads the code as soon as it is set.
    returnCode_ = returnCode;
    alertReturn_ = true;
}

// Gives up the claim on the job folder but does not delete it. If start never ran, the folder
// stays on the disk until removeStaleWorkFolders takes it.
BurnDVDWorkflow::~BurnDVDWorkflow()
{
    if (!jobFolder_.isEmpty()) {
        std::lock_guard lock(activeLock);
        activeJobFolders().remove(jobFolder_);
    }
}

QString BurnDVDWorkflow::defaultWorkFolder()
{
    const QString temp = kv::appTempDir();
    // An empty result is handled by both users of a work path: makeJobFolder refuses it and
    // removeStaleWorkFolders finds nothing to do.
    return temp.isEmpty() ? QString() : temp + QLatin1Char('/') + QLatin1String(kWorkFolderName);
}

int BurnDVDWorkflow::removeStaleWorkFolders(const QString &work)
{
    if (work.isEmpty() || !QFileInfo(work).isDir() || QFileInfo(work).isSymLink())
        return 0;
    // Matches the names makeJobFolder gives: the time with six decimals, then "-1" and so on if
    // that name was taken. Folders with other names are left alone.
    static const QRegularExpression jobName(QStringLiteral("^\\d+\\.\\d{6}(-\\d+)?$"));
    int removed = 0;
    const QFileInfoList entries = QDir(work).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !jobName.match(entry.fileName()).hasMatch())
            continue;
        const QString path = entry.absoluteFilePath();
        {
            // The set decides for jobs of this process, the marker below for those of other
            // processes.
            std::lock_guard lock(activeLock);
            if (activeJobFolders().contains(path))
                continue;
        }
        QFile marker(path + QLatin1Char('/') + QLatin1String(kJobMarker));
        qint64 owner = 0;
        if (marker.open(QIODevice::ReadOnly))
            owner = marker.readAll().trimmed().toLongLong();
        // A marker with this process's own id does not protect the folder: its running jobs were
        // passed over above, so what is left is a job that ended or was never started. A missing
        // marker gives owner 0, which is not alive, and the folder goes too.
        if (owner != qint64(::getpid()) && processIsAlive(owner))
            continue; // another running program's job
        removeTree(path);
        // Counted by looking at the disk, because removeTree may have failed.
        if (!QFileInfo::exists(path))
            ++removed;
    }
    return removed;
}

BurnDVDWorkflowDelegate *BurnDVDWorkflow::delegate() const
{
    std::lock_guard lock(delegateLock_);
    return delegate_;
}

void BurnDVDWorkflow::setDelegate(BurnDVDWorkflowDelegate *delegate)
{
    std::lock_guard lock(delegateLock_);
    delegate_ = delegate;
}

// Null between two steps, while start has the index at -1, so callers have to test the result.
std::shared_ptr<BurnDVDWorkflowItem> BurnDVDWorkflow::work() const
{
    std::lock_guard lock(progressLock_);
    return workIndex_ >= 0 && workIndex_ < works_.size() ? works_.at(workIndex_) : nullptr;
}

double BurnDVDWorkflow::progressComplete() const
{
    std::lock_guard lock(progressLock_);
    return progressComplete_;
}

bool BurnDVDWorkflow::isFailed() const
{
    return failed_;
}

QString BurnDVDWorkflow::errorString() const
{
    std::lock_guard lock(errorLock_);
    return error_;
}

QString BurnDVDWorkflow::jobFolder() const
{
    return jobFolder_;
}

void BurnDVDWorkflow::setToolPath(const QString &tool, const QString &absolutePath)
{
    // burn hands these paths to the steps as it creates them, so a path set after burn has no
    // effect on that job.
    toolPaths_.insert(tool, absolutePath);
}

void BurnDVDWorkflow::setError(const QString &error)
{
    {
        std::lock_guard lock(errorLock_);
        if (failed_)
            return; // the first failure is the one to tell
        // burn does not clear the error or failed_, so they stay for the life of the object.
        error_ = error;
        failed_ = true;
    }
    qWarning().noquote() << "DVD workflow:" << error;
}

void BurnDVDWorkflow::addStep(const std::shared_ptr<DVDWorkStep> &work, double weight)
{
    works_.append(BurnDVDWorkflowItem::itemWithWork(work, weight));
}

QString BurnDVDWorkflow::outputFolderProblem(const QString &output)
{
    // The parent folder is checked because the output itself need not exist yet. An empty result
    // means no problem was found.
    const QString folder = QFileInfo(output).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The folder %1 for the DVD does not exist.").arg(quoted(folder));
    QString error;
    if (!kv::checkWritableFolder(folder, &error))
        return QStringLiteral("The DVD cannot be written: %1.").arg(error);
    return {};
}

bool BurnDVDWorkflow::checkOutput(Output &output)
{
    const QFileInfo info(output.path);
    if (const QString problem = outputFolderProblem(output.path); !problem.isEmpty()) {
        setError(problem);
        return false;
    }
    // exists follows links and is false for a dangling one, so the link test is needed to notice
    // that the name is taken.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || (output.isFolder ? !isDVDFolder(output.path) : !info.isFile())) {
        setError(QStringLiteral("%1 already exists and is not %2; it is left as it is. Choose another name.")
                     .arg(quoted(output.path),
                          output.isFolder ? QStringLiteral("a DVD folder") : QStringLiteral("a DVD image file")));
        return false;
    }
    if (!replaceExistingOutputs_) {
        kv::AlertRequest alert;
        alert.messageText = QStringLiteral("%1 already exists.").arg(quoted(info.fileName()));
        alert.informativeText = QStringLiteral("Do you want to replace it with the new DVD? It is replaced only once "
                                               "the new DVD is finished.");
        alert.defaultButton = QStringLiteral("Cancel");
        alert.alternateButton = QStringLiteral("Replace");
        // Only the Replace button goes on; every other answer becomes an error that ends the
        // set-up.
        if (runAlert(alert) != kv::AlertAlternateReturn) {
            setError(QStringLiteral("The DVD was not made: %1 already exists.").arg(quoted(output.path)));
            return false;
        }
    }
    // Remembers the consent for moveOutput, which looks at the destination again when the DVD is
    // finished. If nothing was there now, replace stays false and something that appears in the
    // meantime is not overwritten.
    output.replace = true;
    return true;
}

bool BurnDVDWorkflow::makeJobFolder(const QString &work)
{
    if (work.isEmpty() || !QDir().mkpath(work)) {
        setError(QStringLiteral("The DVD work folder %1 could not be made.").arg(quoted(work)));
        return false;
    }
    const QFileInfo info(work);
    // Tested after mkpath, which also succeeds when the path is a link to a folder.
    if (info.isSymLink() || !info.isDir()) {
        setError(QStringLiteral("The DVD work folder %1 is not a folder.").arg(quoted(work)));
        return false;
    }
    const QString base = info.absoluteFilePath();
    const QString stamp = referenceTimeText();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = base + QLatin1Char('/') + stamp
                             + (attempt ? QStringLiteral("-%1").arg(attempt) : QString());
        // mkdir both tests and takes the name in one step, so two jobs with the same time cannot
        // share a folder: the second gets "-1", later ones up to "-99". Mode 0700 keeps other
        // users out.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
            jobFolder_ = path;
            break;
        }
        // Only a taken name is worth another try; any other error would come back for the next
        // name as well.
        if (errno != EEXIST) {
            setError(QStringLiteral("The DVD work folder %1 could not be made: %2")
                         .arg(quoted(path), QString::fromLocal8Bit(strerror(errno))));
            return false;
        }
    }
    if (jobFolder_.isEmpty()) {
        setError(QStringLiteral("No new DVD work folder could be made in %1.").arg(quoted(base)));
        return false;
    }
    {
        // Entered before the marker is written: a folder without a marker looks abandoned to
        // removeStaleWorkFolders, and until then this entry is what protects it.
        std::lock_guard lock(activeLock);
        activeJobFolders().insert(jobFolder_);
    }
    QString error;
    if (!kv::writeFileAtomically(jobFolder_ + QLatin1Char('/') + QLatin1String(kJobMarker),
                                 QByteArray::number(qint64(::getpid())), &error)) {
        setError(QStringLiteral("The DVD work folder could not be prepared: %1").arg(error));
        removeTree(jobFolder_);
        return false;
    }
    return true;
}

// Sets the job up without converting or burning; start does that. A refusal before the job folder
// exists leaves works_ empty, so start would merely report the end, and the reason is in
// errorString. Questions about existing outputs are asked here, before the long work begins.
void BurnDVDWorkflow::burn(std::shared_ptr<DVDLibrary> dvd, const QString &name, const QString &work,
                           const QString &folder, const QString &iso, std::shared_ptr<DVDBurn> burner)
{
    dvd_ = dvd;
    burnSuccess_ = false;
    burner_ = burner;
    totalProgress_ = 0;
    zeroProgress_ = 0;
    {
        std::lock_guard lock(progressLock_);
        progressComplete_ = 0;
        progressShown_ = 0;
    }
    works_.clear();

    // Everything that can refuse the job is checked before anything is made.
    if (!dvd) {
        setError(QStringLiteral("There is no DVD project to make."));
        return;
    }
    if (!kv::isSafeFileName(name) || DVDImageMake::volumeIdForName(name).isEmpty()) {
        setError(QStringLiteral("The DVD name %1 cannot be used: it must not be empty, contain \"/\", be \"..\" or be "
                                "longer than 255 bytes.").arg(quoted(name)));
        return;
    }
    if (folder.isEmpty() && iso.isEmpty() && !burner) {
        setError(QStringLiteral("The DVD has no destination."));
        return;
    }
    // Absolute paths are compared, so a relative and a full spelling of the same place are caught.
    if (!folder.isEmpty() && QFileInfo(folder).absoluteFilePath() == QFileInfo(iso).absoluteFilePath()) {
        setError(QStringLiteral("The DVD folder and the DVD image cannot both be %1.").arg(quoted(folder)));
        return;
    }
    folderOutput_ = Output{folder, true, false};
    isoOutput_ = Output{iso, false, false};
    if (!folder.isEmpty() && !checkOutput(folderOutput_))
        return;
    if (!iso.isEmpty() && !checkOutput(isoOutput_))
        return;
    if (!makeJobFolder(work))
        return;

    const QString W = jobFolder_;
    // Gives a step the path set for its tool, if there is one; without an entry the step stays as
    // it was made.
    const auto tool = [this](auto step, const char *name) {
        const QString path = toolPaths_.value(QLatin1String(name));
        if (!path.isEmpty())
            step->setToolPath(path);
        return step;
    };
    // T is the total weight and Z the part for titles that need no conversion; the weights of the
    // steps add up to T - Z. One linked title of 1000 MB, no menus, an image and a burn: T = Z =
    // 1000, file system and image weigh 30 each, so T = 1060, the burn weighs 1060 and T ends at
    // 2120. The steps add up to 30 + 30 + 1060 = 1120 = 2120 - 1000.
    double T = 0;
    double Z = 0;
    QStringList removals;

    // Titles: an already converted file is linked, anything else converted.
    const DVDTitleList titles = dvd->titles();
    for (qsizetype k = 0; k < titles.size(); ++k) {
        const QString path = W + QString::asprintf("/title%ld.dvd", long(k));
        removals.append(path);
        const QString existing = titles[k] ? titles[k]->outputTitleFile() : QString();
        if (!existing.isEmpty() && QFileInfo(existing).isFile()) {
            // A link cannot be made over an existing name, so the name is cleared first.
            QFile::remove(path);
            if (!QFile::link(QFileInfo(existing).absoluteFilePath(), path)) {
                setError(QStringLiteral("The movie %1 could not be linked into the DVD work folder.").arg(quoted(existing)));
                break;
            }
            const double megabytes = double(QFileInfo(existing).size()) / 1024.0 / 1024.0;
            // No step is added for a linked title, so its size goes into both sums. It still makes
            // the later steps heavier, since they are shares of T.
            T += megabytes;
            Z += megabytes;
            continue;
        }
        // A missing title, or one whose finished file is gone, comes here too; convert copes with
        // both.
        const auto converter = convert(titles[k], path);
        const double weight = double(converter->duration());
        T += weight;
        addStep(std::make_shared<DVDConvertWorkStep>(converter, QStringLiteral("title %1").arg(k + 1)), weight);
    }

    // Menu pages: music (when a page has some), the page video, its buttons.
    const QList<std::shared_ptr<DVDMenu>> menus = dvd->menus();
    // After a title that could not be linked the pages are skipped; the steps still added below
    // are dropped at the end.
    for (qsizetype i = 0; i < menus.size() && !failed_; ++i) {
        const std::shared_ptr<DVDMenu> &page = menus[i];
        auto menuVideo = std::make_shared<DVDMenuVideo>();
        menuVideo->setMenu(page);
        const QString musicPath = W + QString::asprintf("/menu-music-temp-%ld.dvd", long(i));
        const QString videoPath = W + QString::asprintf("/menu-temp-%ld.dvd", long(i));
        const QString menuPath = W + QString::asprintf("/menu%ld.dvd", long(i));

        // A page without music, or with something else in the variant, yields null here and gets
        // no music steps.
        const auto media = page->music().value<std::shared_ptr<MediaData>>();
        const std::shared_ptr<VCMovie> music = media ? media->movie() : nullptr;
        if (music) {
            auto clip = std::make_shared<VCMovie>();
            clip->setMovie(music->movie());
            clip->setFadeIn(music->fadeIn());
            clip->setFadeOut(music->fadeOut());
            clip->setTrimStart(music->trimStart());
            clip->setTrimStop(music->trimStop());
            const double length = std::min(lm_ff_time_to_double(music->trimDuration()), page->duration());
            // Music of half a second or less is left out, which also keeps the division below away
            // from zero.
            if (length > 0.5) {
                QList<std::shared_ptr<VCMovieSource>> loop;
                const double ratio = page->duration() / length;
                // Repeats the clip until it covers the page: 12 seconds of music under a 30 second
                // page give a ratio of 2.5 and so 3 clips.
                while (double(loop.size()) < ratio)
                    loop.append(clip);
                const auto converter = convertMovies(loop, musicPath);
                const double weight = 0.1 * double(converter->duration());
                T += weight;
                addStep(std::make_shared<DVDConvertWorkStep>(converter, QStringLiteral("music of menu page %1").arg(i + 1)),
                        weight);
                // The music file exists only once the step before has run, so attaching it has to
                // be a step as well and cannot be done during set-up. It takes no noticeable time
                // and weighs 0.
                addStep(std::make_shared<DVDBlockWorkStep>([menuVideo, musicPath] {
                            menuVideo->setAudioMovie(VCMovie::movieWithPath(musicPath));
                            return QString();
                        }),
                        0);
            }
        }

        const auto converter = convertMovies(menuVideo->vcmovies(), videoPath);
        // A page video counts three times its duration, and its buttons 4 % of that: a duration of
        // 100 gives 300 here and 12 for the buttons.
        const double a = double(3 * converter->duration());
        T += a;
        addStep(std::make_shared<DVDConvertWorkStep>(converter, QStringLiteral("menu page %1").arg(i + 1)), a);

        removals.append(menuPath);
        auto menuMake = tool(std::make_shared<DVDMenuMake>(), "spumux");
        menuMake->makeMenu(page, menuPath, videoPath, W);
        // The step weighs what it adds to the total, so that the bar ends full.
        const double b = 0.04 * a;
        T += b;
        addStep(std::make_shared<DVDMenuMakeWorkStep>(menuMake), b);

        // Both files are input for the steps before, so they go only now. For a page without music
        // there is no file at musicPath and that removal simply fails unnoticed.
        addStep(std::make_shared<DVDBlockWorkStep>([videoPath, musicPath] {
                    QFile::remove(videoPath);
                    QFile::remove(musicPath);
                    return QString();
                }),
                0);
    }

    // The DVD file system.
    const double f = 0.03 * T;
    auto fsMake = tool(std::make_shared<DVDFSMake>(), "dvdauthor");
    fsMake->dvd(dvd, W);
    addStep(std::make_shared<DVDFSMakeWorkStep>(fsMake), f);
    T += f;
    // The titles and menus are no longer needed once the DVD file system is made, and removing
    // them frees room for the image. For a linked title just the link goes, not the user's file.
    addStep(std::make_shared<DVDBlockWorkStep>([removals] {
                for (const QString &path : removals)
                    QFile::remove(path);
                return QString();
            }),
            0);

    // The image, for an image output or a burn.
    if (!iso.isEmpty() || burner) {
        auto imageMake = tool(std::make_shared<DVDImageMake>(), "mkisofs");
        imageMake->volume(name, W);
        addStep(std::make_shared<DVDImageMakeWorkStep>(imageMake), f);
        T += f;
    }

    // The burn weighs as much as everything before it.
    if (burner) {
        auto item = BurnDVDWorkflowItem::itemWithWork(std::make_shared<DVDBurnWorkStep>(burner), T);
        T *= 2;
        burner->prepareForBurn();
        // The image step is given the folder and no file name; this path and the one in finishJob
        // both count on "dvd.iso".
        const QString image = W + QStringLiteral("/dvd.iso");
        // The block returns no error whatever burnHelper did, so a refused or failed burn does not
        // by itself stop finishJob from delivering the folder and the image. The outcome is in
        // burnSuccess_.
        item->setAction(std::make_shared<DVDBlockWorkStep>([this, image] {
            burnHelper(image);
            return QString();
        }));
        works_.append(item);
    }

    // The results go to their destinations and the job folder goes, whatever happened.
    works_.append(BurnDVDWorkflowItem::itemWithWorkWeightCancel(
        std::make_shared<DVDBlockWorkStep>([this] { return finishJob(); }), 0, false));

    totalProgress_ = T;
    zeroProgress_ = Z;
    // The job folder exists by now, so the clean-up step is kept and start still has to be called
    // to run it.
    if (failed_) {
        // A refused set-up runs nothing but the clean-up.
        const auto last = works_.last();
        works_ = {last};
    }
}

std::shared_ptr<VCVideoConverter> BurnDVDWorkflow::convert(const std::shared_ptr<DVDTitleSource> &title,
                                                           const QString &path)
{
    QList<std::shared_ptr<VCMovieSource>> movies;
    if (const auto data = std::dynamic_pointer_cast<DVDTitleData>(title)) {
        for (const auto &movie : data->vcmovies())
            movies.append(movie);
    }
    // A title without movies, or of another kind than DVDTitleData, gets a clip of an empty movie,
    // so that every title number has its file.
    if (movies.isEmpty()) {
        auto clip = std::make_shared<VCMovie>();
        clip->setMovie(LMFFMovie::create());
        clip->setTrimStop(lm_default_time_base());
        movies.append(clip);
    }
    return convertMovies(movies, path);
}

std::shared_ptr<VCVideoConverter> BurnDVDWorkflow::convertMovies(const QList<std::shared_ptr<VCMovieSource>> &movies,
                                                                 const QString &path)
{
    auto converter = std::make_shared<VCVideoConverter>();
    converter->setMovies(movies);
    converter->setPath(path);
    // The format comes from the project, which burn stores in dvd_ before it builds the steps.
    converter->setMovieOutputFormat(dvd_ ? DVDLibraryExtention::dvdVideoFormat(*dvd_) : LMFFMovieFileOutputFormat{});
    QFile::remove(path);
    return converter;
}

void BurnDVDWorkflow::burnWorkflowFinished(BurnDVDWorkflow *sender)
{
    // The lock is held during the call, so setDelegate on another thread waits for the delegate to
    // return and cannot replace it halfway.
    std::lock_guard lock(delegateLock_);
    if (delegate_)
        delegate_->burnWorkflowFinished(sender);
}

void BurnDVDWorkflow::start()
{
    // A second call returns at once without notifying the delegate; the flag is not reset, so one
    // object runs one job.
    if (started_.exchange(true))
        return;
    for (int i = 0; i < works_.size(); ++i) {
        const auto &item = works_[i];
        {
            std::lock_guard lock(progressLock_);
            workIndex_ = i;
        }
        item->start();
        {
            // The weight is added and the index cleared under one lock, so progress never sees a
            // step as both running and done.
            std::lock_guard lock(progressLock_);
            progressComplete_ += item->weight();
            workIndex_ = -1;
        }
        const QString error = item->errorString();
        // Once the job is cancelled, what a step reports is not treated as a failure. Later errors
        // do not replace the first.
        if (!error.isEmpty() && !isCanceled_ && !failed_) {
            setError(error);
            // The remaining steps are cancelled but the loop goes on, because the last one,
            // finishJob, still has to run.
            for (int j = i + 1; j < works_.size(); ++j)
                works_[j]->cancel();
        }
    }
    // Set before the delegate is told, so that progress already answers 1 when it is asked from
    // that call.
    finished_ = true;
    burnWorkflowFinished(this);
}

void BurnDVDWorkflow::cancel()
{
    // The flag comes first: the burn's waiting loops poll it, and start uses it to ignore errors
    // that the cancelling causes. The call returns without waiting for the running step to end.
    isCanceled_ = true;
    for (const auto &item : works_)
        item->cancel();
    if (const auto current = work())
        current->cancel();
}

double BurnDVDWorkflow::progress() const
{
    if (finished_)
        return 1.0;
    std::shared_ptr<BurnDVDWorkflowItem> current;
    double done = 0;
    {
        std::lock_guard lock(progressLock_);
        if (workIndex_ >= 0 && workIndex_ < works_.size())
            current = works_.at(workIndex_);
        done = progressComplete_;
    }
    // The step's own progress is read after the pair: at worst it is one step behind.
    done += current ? current->progress() : 0.0;
    // The linked titles' share is taken out, since no step ever adds it. With the sums of 2120 and
    // 1000 a job that has 560 done stands at 560 / 1120 = 0.5. A span of zero is replaced by 1 to
    // avoid dividing by it.
    const double span = totalProgress_ - zeroProgress_;
    const double fraction = std::clamp(done / (span > 1e-9 ? span : 1.0), 0.0, 1.0);
    std::lock_guard lock(progressLock_);
    // The shown value never falls, even when a step's own progress starts again, as on a second
    // burn attempt.
    progressShown_ = std::max(progressShown_, fraction);
    return progressShown_;
}

QString BurnDVDWorkflow::finishJob()
{
    const QString W = jobFolder_;
    QString error;
    // After a failure or a cancel nothing is delivered and only the removal below takes place.
    if (!failed_ && !isCanceled_ && !W.isEmpty()) {
        if (!folderOutput_.path.isEmpty())
            error = moveOutput(W + QStringLiteral("/dvd.dvdmedia"), folderOutput_);
        // The image is not moved if the folder could not be, so the error returned is that of the
        // first move that failed.
        if (error.isEmpty() && !isoOutput_.path.isEmpty())
            error = moveOutput(W + QStringLiteral("/dvd.iso"), isoOutput_);
    }
    if (!W.isEmpty()) {
        // Also after a failed move: the work folder is temporary, so nothing may be left there
        // for the user to fetch (the DVD can be made again once the destination has room).
        removeTree(W);
        // The name leaves the set after the folder is gone; the other way round,
        // removeStaleWorkFolders could start on it while it is being removed.
        std::lock_guard lock(activeLock);
        activeJobFolders().remove(W);
    }
    // start turns a text returned here into the job's error, as with any other step.
    return error;
}

QString BurnDVDWorkflow::moveOutput(const QString &source, const Output &output)
{
    // A step can end without leaving its file, so the result is looked for before anything at the
    // destination is touched.
    if (!QFileInfo::exists(source))
        return QStringLiteral("The DVD was not made (%1 is missing).").arg(quoted(QFileInfo(source).fileName()));
    const QFileInfo target(output.path);
    const bool present = target.exists() || target.isSymLink();
    if (present) {
        // The rules of checkOutput are applied again, because the destination may have changed
        // while the DVD was made. A folder the user agreed to replace is kept if it now holds
        // anything but DVD files.
        const bool replaceable = !target.isSymLink() && (output.isFolder ? isDVDFolder(output.path) : target.isFile());
        if (!output.replace || !replaceable)
            return QStringLiteral("%1 appeared while the DVD was made; it is left as it is.").arg(quoted(output.path));
    }
    QString error;
    if (!output.isFolder) {
        if (!kv::moveFile(source, output.path, &error))
            return QStringLiteral("The DVD image could not be moved to %1: %2").arg(quoted(output.path), error);
        return {};
    }
    // A folder being replaced is set aside first and removed only once the new one is in place.
    QString aside;
    if (present) {
        // The folder set aside stays in the same parent, so putting it there and taking it back
        // are plain renames within one file system.
        aside = kv::makePrivateTempDir(target.absolutePath(), QStringLiteral(".") + target.fileName()
                                                                  + QStringLiteral(".replaced-"), &error);
        if (aside.isEmpty()
            || ::rename(QFile::encodeName(output.path).constData(),
                        QFile::encodeName(aside + QStringLiteral("/old")).constData()) != 0) {
            // An empty error here means that the temporary folder was made and the rename failed,
            // so the reason comes from errno.
            if (error.isEmpty())
                error = QString::fromLocal8Bit(strerror(errno));
            if (!aside.isEmpty())
                ::rmdir(QFile::encodeName(aside).constData());
            return QStringLiteral("%1 could not be replaced: %2").arg(quoted(output.path), error);
        }
    }
    // If the new folder cannot be put in place, the old one gets its name back before the error is
    // returned.
    if (!moveFolder(source, output.path, &error)) {
        if (!aside.isEmpty()) {
            ::rename(QFile::encodeName(aside + QStringLiteral("/old")).constData(), QFile::encodeName(output.path).constData());
            ::rmdir(QFile::encodeName(aside).constData());
        }
        return QStringLiteral("The DVD folder could not be moved to %1: %2").arg(quoted(output.path), error);
    }
    // With nothing replaced the path is empty and removeTree returns at once.
    removeTree(aside);
    return {};
}

void BurnDVDWorkflow::pause(int ms) const
{
    // Sleeps in slices of 20 ms, so a cancel during the 5 second wait of burnHelper is noticed
    // after about one slice.
    for (int waited = 0; waited < ms && !isCanceled_; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int BurnDVDWorkflow::runAlert(const kv::AlertRequest &alert)
{
    int code = kv::AlertDefaultReturn;
    // The call waits, which is why the block may hold references to alert and code on this stack.
    // The delegate is looked up inside it, at the moment its window is needed.
    kv::performOnMainThreadAndWait([this, &alert, &code] {
        BurnDVDWorkflowDelegate *owner = delegate();
        code = kv::AlertService::current()->runModal(alert, owner ? owner->window() : nullptr);
    });
    return code;
}

bool BurnDVDWorkflow::confirmOverwriteIfNeeded()
{
    // No question is asked when the disc needs no erasing or the user has already agreed;
    // burnHelper withdraws that agreement after a failed attempt.
    if (!burner_->mediaNeedsOverwriteConfirmation() || burner_->overwriteConfirmed())
        return true;
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("The disc in the drive holds data.");
    alert.informativeText = QStringLiteral("Burning the DVD erases everything on this disc. Do you want to erase it and "
                                           "burn the DVD?");
    alert.defaultButton = QStringLiteral("Cancel");
    alert.alternateButton = QStringLiteral("Erase and Burn");
    if (runAlert(alert) != kv::AlertAlternateReturn) {
        qInfo("DVD burn: the disc holds data and was not to be erased");
        return false;
    }
    burner_->setOverwriteConfirmed(true);
    return true;
}

// Waits until the user answers or the job is cancelled. Retry is the default button here, so
// AlertDefaultReturn means go on, while in the questions asked through runAlert it means Cancel.
int BurnDVDWorkflow::runBurnFailedSheet(int64_t imageSize)
{
    // Shared, because the sheet's callback uses it on the main thread while this thread polls it.
    auto helper = std::make_shared<BurnDVDWorkflowAlertHelper>();
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("Burn Failed");
    alert.informativeText = QStringLiteral("It maybe caused by the DVD Disc or the DVD Driver. You can insert a blank disc "
                                           "and try again.");
    alert.defaultButton = QStringLiteral("Retry");
    alert.alternateButton = QStringLiteral("Cancel");
    auto sheet = std::make_shared<kv::AlertSheet>(alert, nullptr, [helper](int code) { helper->alertDidEnd(code); });
    // Retry stays off until the first look at the drive below has found a usable disc.
    sheet->setButtonEnabled(kv::AlertDefaultReturn, false);
    // Posted without waiting, since this thread has to go on watching the drive while the sheet is
    // open.
    kv::performOnMainThread([this, sheet] {
        BurnDVDWorkflowDelegate *owner = delegate();
        sheet->setWindow(owner ? owner->window() : nullptr);
        kv::AlertService::current()->beginSheet(sheet);
    });
    // "Retry" is offered while a disc that can take the image is in the drive (a disc that
    // holds data is asked about again before it is written).
    while (!helper->alertReturn()) {
        if (isCanceled_) {
            kv::performOnMainThread([sheet] { sheet->end(kv::AlertAlternateReturn); });
            // The sheet ends later on the main thread, so the code is read only after its callback
            // has set it.
            while (!helper->alertReturn())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        }
        const bool usable = (burner_->mediaIsBlank() || burner_->mediaNeedsOverwriteConfirmation())
                            && burner_->mediaWritableSpace() > imageSize;
        kv::performOnMainThread([sheet, usable] { sheet->setButtonEnabled(kv::AlertDefaultReturn, usable); });
        // Up to 50 slices of 20 ms: the drive is asked about once a second, but an answer or a
        // cancel is seen much sooner.
        for (int waited = 0; waited < 1000 && !helper->alertReturn() && !isCanceled_; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return int(helper->returnCode());
}

void BurnDVDWorkflow::burnHelper(const QString &iso)
{
    if (isCanceled_ || !burner_)
        return;
    const int64_t size = DVDBurn::fileSizeForFile(iso);
    // The image has to be smaller than the free space; an exact fit is refused. The Retry button
    // follows the same rule with its strict comparison.
    if (burner_->mediaWritableSpace() <= size) {
        kv::AlertRequest alert;
        alert.messageText = QStringLiteral("DVD Disc space is not enough.");
        alert.informativeText = QStringLiteral("you can remove some video and try again.");
        runAlert(alert);
        return;
    }
    if (!confirmOverwriteIfNeeded())
        return;
    for (;;) {
        if (isCanceled_)
            return;
        // A false result skips the waiting and goes straight to the tests below.
        if (burner_->burnISOPath(iso)) {
            while (!burner_->isFinished() && !burner_->isFailed() && !isCanceled_) {
                qInfo().noquote() << burner_->burnStatus();
                pause(5000);
            }
        }
        if (isCanceled_) {
            qInfo("DVD burn: cancelled");
            return;
        }
        if (burner_->isFailed()) {
            // The reason is fetched before prepareForBurn gets the burner ready for another
            // attempt.
            const QString reason = burner_->errorString();
            burner_->prepareForBurn();
            qInfo().noquote() << "failed:" << reason << burner_->burnStatus();
            // Another disc may be inserted now: its data is not to be erased on the old answer.
            burner_->setOverwriteConfirmed(false);
            // A new attempt needs the Retry button, no cancel in the meantime and, for a disc with
            // data, a new consent. If one is lacking, the burn ends without a further message.
            if (runBurnFailedSheet(size) == kv::AlertDefaultReturn && !isCanceled_ && confirmOverwriteIfNeeded())
                continue;
            return;
        }
        // Also reached when the burn did not start yet reports no failure; isFinished then decides
        // which message the user sees.
        burnSuccess_ = burner_->isFinished();
        kv::AlertRequest alert;
        alert.messageText = burnSuccess_ ? QStringLiteral("DVD Burn Success") : QStringLiteral("DVD Burn Failed");
        runAlert(alert);
        return;
    }
}
