/*
 * Reads a directory of project folders into a list, keeps at most one project open, and creates,
 * renames, deletes and saves them. A save runs in fixed order: preSaveProject makes a staging
 * folder, the tracks are written, saveProject adds the two archives, and postSaveProject swaps the
 * folder into place. Meanwhile strTempDirectory names the staging folder and g_ProjectPath points
 * to it; abandonSave undoes both. Projects that cannot be read stay listed with the reasons in
 * strDamage, which later steps consult before writing. The delegate receives the open project's
 * data, the listener hears of list changes, and lastError_ holds the reason for many of the
 * refusals.
 */
#include "shell/ProjectStore.h"

#include "editor/TrackAudioFiles.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertService.h"
#include "shell/ProjectFolderSave.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/SlideshowBGItem.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// A folder is listed only if it has an entry with the first name; the second may be missing, which
// means a project with no timeline yet.
const QString kProjectInfoFile = QStringLiteral("ProjectInfo");
const QString kProjectDataFile = QStringLiteral("ProjectData");

// The folder name used where the file system refuses ':' (FAT, exFAT, NTFS).
QString portableFolderName(const QString &creation)
{
    // QString::replace changes the string in place, hence the copy. A part such as 10:20:30
    // becomes 10-20-30.
    QString name = creation;
    return name.replace(QLatin1Char(':'), QLatin1Char('-'));
}

std::shared_ptr<ProjectInfoItem> readRecord(const QString &path, QString *error)
{
    return kv::objectFromVariant<ProjectInfoItem>(kv::KeyedUnarchiver::unarchiveObjectWithFile(path, error));
}

} // namespace

ProjectStore::ProjectStore() : clock_([] { return QDateTime::currentDateTime(); }) {}

ProjectStore::~ProjectStore() = default;

// Sets lastError_ and logs, but shows no alert. Callers test for a null item first, so in that
// case neither the log nor lastError_ changes.
bool ProjectStore::refusedWhileImporting(const char *operation)
{
    if (!importRunning_)
        return false;
    lastError_ = QStringLiteral("Projects cannot be changed while photos are being imported.");
    qWarning().noquote() << operation << "refused:" << lastError_;
    return true;
}

// The portable name is answered only when it alone exists. If both folders exist, or neither does,
// the plain name wins, so the answer can depend on what is on disk at the moment of the call.
QString ProjectStore::folderPathOf(const ProjectInfoItem &item) const
{
    const QDir dir(strProjectInfoDirectory_);
    const QString plain = dir.filePath(item.strProjectCreationDate);
    const QString portable = dir.filePath(portableFolderName(item.strProjectCreationDate));
    return (!QFileInfo::exists(plain) && QFileInfo::exists(portable)) ? portable : plain;
}

QString ProjectStore::currentProjectPath() const
{
    return current_ ? folderPathOf(*current_) : QString();
}

// Looks for the same object, not an equal creation time; -1 means that the record is not in the
// list.
qint64 ProjectStore::indexOf(const ProjectInfoItem *item) const
{
    for (size_t i = 0; i < mtAryProjectInfos.size(); ++i)
        if (mtAryProjectInfos[i].get() == item)
            return qint64(i);
    return -1;
}

ProjectStore::ItemPtr ProjectStore::projectInfoOfIndex(qint64 index) const
{
    return index >= 0 && index < numberOfProjectInfos() ? mtAryProjectInfos[size_t(index)] : nullptr;
}

// Passes null when no project is open, so the listener can clear the mark of the last one.
void ProjectStore::setApplied()
{
    if (listener_)
        listener_->appliedProjectChanged(current_.get());
}

namespace {

// The project's track dictionary; null for a project with no data yet (no file, or an archive
// with no root object). A file that cannot be read gives null and the reason in *damage.
std::optional<QVariantMap> readProjectData(const QString &folder, QString *damage)
{
    const QString path = QDir(folder).filePath(kProjectDataFile);
    // QFileInfo::exists follows links, so a link with a missing target looks absent. The second
    // test sends it on to the reader instead of taking it for a project without data.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    QString error;
    const QVariant root = kv::KeyedUnarchiver::unarchiveObjectWithFile(path, &error);
    if (root.metaType().id() == QMetaType::QVariantMap)
        return root.toMap();
    // A root of another type is damage, while an invalid root without an error is not:
    // createProject writes just that for a project that has no timeline yet.
    if (!error.isEmpty())
        *damage = QStringLiteral("Its file \"ProjectData\" (the timeline) cannot be read: %1").arg(error);
    else if (root.isValid())
        *damage = QStringLiteral("Its file \"ProjectData\" (the timeline) holds no timeline.");
    return std::nullopt;
}

} // namespace

// Gives a record in every case, so a folder whose files cannot be read still appears in the list.
// Each unreadable file adds a line to strDamage.
ProjectStore::ItemPtr ProjectStore::listedRecord(const QString &folder, const QString &name) const
{
    QString error;
    auto record = readRecord(QDir(folder).filePath(kProjectInfoFile), &error);
    QStringList damage;
    // A record that names another folder would open (and save over) that one: it is damaged.
    if (record && name != record->strProjectCreationDate && name != portableFolderName(record->strProjectCreationDate))
        error = QStringLiteral("it names another project folder (\"%1\")").arg(record->strProjectCreationDate.left(80));
    if (!record && error.isEmpty())
        error = QStringLiteral("it holds no project record");
    // A record that was read but names another folder also ends up here, because error has been
    // set; it is replaced as a whole.
    if (!record || !error.isEmpty()) {
        // Named by its folder, which is its creation time.
        record = std::make_shared<ProjectInfoItem>();
        // With the folder's name as its creation time, folderPathOf leads from this record back to
        // the same folder.
        record->strProjectCreationDate = record->strProjectName = name;
        record->strProjectModificationDate.clear();
        damage << QStringLiteral("Its file \"ProjectInfo\" (name and settings) cannot be read: %1").arg(error);
    }
    // The timeline is only parsed here (its records are read when the project opens, with
    // their media files in that folder).
    const QString dataPath = QDir(folder).filePath(kProjectDataFile);
    if (QFileInfo::exists(dataPath) || QFileInfo(dataPath).isSymLink()) {
        const auto archive = kv::KeyedUnarchiver::forReadingFromFile(dataPath);
        if (archive->failed())
            damage << QStringLiteral("Its file \"ProjectData\" (the timeline) cannot be read: %1").arg(archive->errorString());
    }
    // openProject and tellDamage search this text for "ProjectInfo" and "ProjectData" in quotes,
    // so the messages have to keep those names, one file to a line.
    record->strDamage = damage.join(QLatin1Char('\n'));
    if (record->isDamaged())
        qWarning().noquote() << "Damaged project listed:" << folder << record->strDamage;
    return record;
}

void ProjectStore::updateProjectInfoDirecotry(const QString &path)
{
    strProjectInfoDirectory_ = path;
    mtAryProjectInfos.clear();
    // Runs before the folders are listed, so the list shows the state it leaves behind.
    project_folder::recoverInterruptedSaves(path);
    QDir dir(path);
    if (!dir.exists()) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nProject Enumerate SubDirectories\n%2")
                                    .arg(QStringLiteral("updateProjectInfoDirecotry"), QStringLiteral("no folder ") + path);
    } else {
        QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        // Descending order of the names, which are creation times, puts the newest first.
        // createProject keeps to this by inserting at the front.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return b < a; });
        for (const QString &name : names) {
            const QString folder = dir.filePath(name);
            const QString infoPath = QDir(folder).filePath(kProjectInfoFile);
            // Names that project_folder reserves are no projects. A ProjectInfo that is a link
            // with a missing target still counts, and listedRecord gets to describe it.
            if (project_folder::isReservedName(name) || (!QFileInfo::exists(infoPath) && !QFileInfo(infoPath).isSymLink()))
                continue;
            mtAryProjectInfos.push_back(listedRecord(folder, name));
        }
    }
    // A project is opened, or made if none can be opened, before the listener reloads. The applied
    // mark is then reported once more, for the reloaded list.
    openLastModifiedProject(false);
    if (listener_)
        listener_->reloadProjectInfosWithAnimation(false);
    setApplied();
}

QList<ProjectStore::ItemPtr> ProjectStore::damagedProjects() const
{
    QList<ItemPtr> damaged;
    for (const ItemPtr &item : mtAryProjectInfos)
        if (item->isDamaged())
            damaged << item;
    return damaged;
}

// One damaged project gets the detailed message and several share a single alert, so the user does
// not have to dismiss one after another.
void ProjectStore::tellDamagedProjects()
{
    const QList<ItemPtr> damaged = damagedProjects();
    if (damaged.isEmpty())
        return;
    if (damaged.size() == 1) {
        tellDamage(*damaged.first(), false);
        return;
    }
    QStringList lines;
    for (const ItemPtr &item : damaged)
        lines << QStringLiteral("\"%1\" (folder %2): %3")
                     .arg(item->strProjectName, QFileInfo(folderPathOf(*item)).fileName(), item->strDamage);
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("%1 projects cannot be read whole.").arg(damaged.size());
    alert.informativeText = lines.join(QStringLiteral("\n\n")) +
                            QStringLiteral("\n\nThey are listed as damaged and their files are left as they are. Open "
                                           "one to see what could be read.");
    kv::AlertService::current()->runModal(alert, alertParent_);
}

void ProjectStore::tellDamage(const ProjectInfoItem &item, bool opening)
{
    // Which files are damaged is read from the text of strDamage. If only ProjectData is named,
    // the message says that name and settings are kept and the timeline is empty; if both are,
    // that it opens empty.
    const bool infoDamaged = item.strDamage.contains(QLatin1String("\"ProjectInfo\""));
    const bool dataDamaged = item.strDamage.contains(QLatin1String("\"ProjectData\""));
    QString kept = QStringLiteral("It opens with its timeline; its name and settings are the defaults.");
    if (dataDamaged)
        kept = infoDamaged ? QStringLiteral("Nothing of it could be read: it opens empty.")
                           : QStringLiteral("It opens with its name and settings; its timeline is empty.");
    // When the project is not being opened, what would be kept is not said; this sentence takes
    // its place.
    if (!opening)
        kept = QStringLiteral("It is listed as damaged and was not opened; open it from the Projects tab to see what "
                              "can be read.");
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("The project \"%1\" is damaged.").arg(item.strProjectName);
    alert.informativeText = item.strDamage + QStringLiteral("\n\n") + kept +
                            QStringLiteral(" Its files are left as they are in %1. Nothing is written there unless "
                                           "you change the project; saving it then keeps them in the folder \"%2\" "
                                           "inside it.")
                                .arg(folderPathOf(item), kDamagedFilesFolder);
    kv::AlertService::current()->runModal(alert, alertParent_);
}

// Compares date strings and takes the largest, by creation or by modification. Without an
// undamaged project it makes a new one, even if damaged ones are listed.
void ProjectStore::openLastModifiedProject(bool byCreation)
{
    // Damaged projects are opened only on the user's request.
    ItemPtr pick;
    for (const ItemPtr &item : mtAryProjectInfos) {
        if (item->isDamaged())
            continue;
        const QString &a = byCreation ? item->strProjectCreationDate : item->strProjectModificationDate;
        const QString &b = !pick ? a : byCreation ? pick->strProjectCreationDate : pick->strProjectModificationDate;
        // For the first candidate b is a itself, so it is always taken. On equal dates the later
        // entry in the list wins.
        if (a >= b)
            pick = item;
    }
    if (!pick) {
        oLastCreateDate.reset(); // nothing else to open: a new project is always made
        createProject();
        return;
    }
    openProject(pick);
    setApplied();
}

// Does everything that can be refused before touching the disk. If the last step, the save, fails,
// the result is false but the project stays listed and open.
bool ProjectStore::createProject()
{
    if (refusedWhileImporting("createProject"))
        return false;
    const QDateTime now = clock_();
    if (oLastCreateDate) {
        const qint64 ms = oLastCreateDate->msecsTo(now);
        // A refused call moves the time as well. With calls at 0, 600, 1200 and 2300 ms, the
        // second and third are refused, each coming 600 ms after the one before, and the fourth
        // passes with 1100. An empty list is exempt.
        oLastCreateDate = now;
        if (!mtAryProjectInfos.empty() && ms < 1000) {
            lastError_ = QStringLiteral("A project was created less than a second ago.");
            return false;
        }
    }
    oLastCreateDate = now;
    // The delegate can refuse to close, for which reason this comes before the new folder is made.
    if (current_ && !closeProject()) {
        lastError_ = QStringLiteral("The open project was not closed, so no new project was made.");
        return false;
    }

    auto item = std::make_shared<ProjectInfoItem>();
    item->strProjectCreationDate = item->strProjectModificationDate = ProjectInfoItem::timeString(now);
    const QDir dir(strProjectInfoDirectory_);
    QString folder = dir.filePath(item->strProjectCreationDate);
    // Plain mkdir fails if the folder exists, so a new project never takes over another one's
    // folder. It also does not create a missing parent.
    int rc = ::mkdir(QFile::encodeName(folder).constData(), 0755);
    if (rc != 0 && errno == EINVAL) { // the file system refuses ':'
        folder = dir.filePath(portableFolderName(item->strProjectCreationDate));
        rc = ::mkdir(QFile::encodeName(folder).constData(), 0755);
    }
    if (rc != 0) {
        lastError_ = QStringLiteral("The project folder %1 could not be created: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        qWarning().noquote() << QStringLiteral("\n%1\nError In: Create Project Directory\n%2").arg(QStringLiteral("createProject"), lastError_);
        tellCreateFailure();
        return false;
    }
    mtAryProjectInfos.insert(mtAryProjectInfos.begin(), item);
    if (listener_)
        listener_->reloadProjectInfosWithAnimation(true);
    // Has to come before the save, which works on current_ and writes to the folder that
    // openProject puts into g_ProjectPath.
    openProject(item);
    if (oDelegate)
        oDelegate->didCreateProject();
    // A null dictionary writes an archive without a root object, which readProjectData later takes
    // for a project with no data yet. No staging folder is in use, so the files go straight into
    // the new folder.
    const bool saved = saveProject(nullptr);
    setApplied();
    if (!saved)
        tellCreateFailure();
    return saved;
}

void ProjectStore::tellCreateFailure()
{
    kv::AlertRequest alert;
    alert.messageText = QStringLiteral("A new project could not be made.");
    alert.informativeText = lastError_;
    kv::AlertService::current()->runModal(alert, alertParent_);
}

// Makes the item current, corrects values the editor cannot work with, points g_ProjectPath at its
// folder and hands its timeline to the delegate. It does not close a project already open;
// createProject and willOpenProjectItem do that first.
void ProjectStore::openProject(const ItemPtr &item)
{
    current_ = item;
    // A damaged size would give a 0 x 0 export.
    item->szProjectResolution = item->usableResolution();
    // A zoom of 0 (or a damaged value) would collapse the timeline to nothing.
    if (!(item->dSlideZoomValue > 0) || !std::isfinite(item->dSlideZoomValue))
        item->dSlideZoomValue = 1.0;
    const QString folder = folderPathOf(*item);
    g_ProjectPath = folder;
    // The timeline is read afresh; the record's own damage was found when it was listed.
    QString dataDamage;
    const std::optional<QVariantMap> dictionary = readProjectData(folder, &dataDamage);
    QStringList damage;
    // The old line about ProjectData is dropped and the result of this reading put in its place,
    // so a file that has become readable since it was listed no longer counts as damaged. Lines
    // about ProjectInfo stay.
    for (const QString &line : item->strDamage.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.contains(QLatin1String("\"ProjectData\"")))
            damage << line;
    if (!dataDamage.isEmpty()) {
        damage << dataDamage;
        qWarning().noquote() << "The project's \"ProjectData\" cannot be read:" << folder << dataDamage;
    }
    item->strDamage = damage.join(QLatin1Char('\n'));
    // The pointer leads to a local dictionary and is valid only during this call; null stands for
    // an empty or unreadable timeline.
    if (oDelegate)
        oDelegate->willOpenProjectWith(dictionary ? &*dictionary : nullptr);
    if (item->isDamaged()) {
        if (listener_ && indexOf(item.get()) >= 0)
            listener_->updateProjectInfoAtIndex(indexOf(item.get()));
        // The alert comes last, when the delegate and the list already have the project's state.
        tellDamage(*item, true);
    }
}

// The delegate is asked first, and its refusal leaves the project open and everything unchanged.
// On success g_ProjectPath keeps its old value until another project is opened.
bool ProjectStore::closeProject()
{
    if (oDelegate && !oDelegate->willCloseProject())
        return false;
    current_.reset();
    setApplied();
    return true;
}

bool ProjectStore::willOpenProjectItem(const ItemPtr &item)
{
    if (!item || refusedWhileImporting("willOpenProjectItem"))
        return false;
    // A project with the creation time of the open one is not read again, so its unsaved state is
    // left alone and the call still succeeds.
    if (!current_ || current_->strProjectCreationDate != item->strProjectCreationDate) {
        if (current_ && !closeProject()) {
            lastError_ = QStringLiteral("The open project was not closed.");
            // The old project is reported as applied once more, so a list that already marked the
            // new one can go back.
            setApplied();
            return false;
        }
        openProject(item);
    }
    setApplied();
    return true;
}

bool ProjectStore::willDeleteProjectItem(const ItemPtr &item)
{
    if (!item || indexOf(item.get()) < 0 || refusedWhileImporting("willDeleteProjectItem"))
        return false;
    kv::AlertRequest ask;
    ask.messageText = QStringLiteral("Delete the project \"%1\"?").arg(item->strProjectName);
    ask.informativeText = QStringLiteral("Its folder and the media saved in it are removed. This cannot be undone.");
    ask.defaultButton = QStringLiteral("Cancel");
    ask.alternateButton = QStringLiteral("Delete");
    // Only the alternate button deletes. The default button, and whatever else ends the alert,
    // leaves the project alone.
    if (kv::AlertService::current()->runModal(ask, alertParent_) != kv::AlertAlternateReturn)
        return false;

    const bool wasOpen = item == current_;
    if (wasOpen) {
        // The delegate lets go of the open project before its folder is removed. Unlike in
        // closeProject it cannot refuse, since the user has already confirmed.
        if (oDelegate)
            oDelegate->willDeleteProject();
        current_.reset();
        setApplied();
    }
    QString error;
    const bool removed = project_folder::removeTree(folderPathOf(*item), &error);
    if (removed) {
        // The position is looked up only now, after the alert and the delegate's call. If the
        // folder could not be removed, the entry stays in the list.
        mtAryProjectInfos.erase(mtAryProjectInfos.begin() + indexOf(item.get()));
    } else {
        lastError_ = error;
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRemove Deleting Project\n%2").arg(QStringLiteral("willDeleteProjectItem"), error);
    }
    if (listener_)
        listener_->reloadProjectInfosWithAnimation(true);
    // The newest undamaged project by creation time is opened next, or a new one is made.
    if (wasOpen)
        openLastModifiedProject(true);
    return removed;
}

// The first rule that fails gives the message, and an accepted name sets the message to empty.
// Trimming serves only the tests; the name itself keeps its spaces.
bool ProjectStore::shouldSetProjectName(const QString &name, QString *message)
{
    QString why;
    if (name.trimmed().isEmpty())
        why = QStringLiteral("A project name cannot be empty.");
    else if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        why = QStringLiteral("A project name cannot contain \"/\" or \":\".");
    else if (name.trimmed().count(QLatin1Char('.')) == name.trimmed().size())
        why = QStringLiteral("A project name cannot be only dots, such as \"..\".");
    else if (name.toUtf8().size() > 255)
        why = QStringLiteral("A project name can be at most 255 bytes long.");
    else if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        why = QStringLiteral("A project name cannot contain control characters.");
    if (message)
        *message = why;
    return why.isEmpty();
}

bool ProjectStore::didUpdateProjectName(const ItemPtr &item, const QString &name)
{
    if (!item || refusedWhileImporting("didUpdateProjectName"))
        return false;
    if (!shouldSetProjectName(name, &lastError_))
        return false;
    // Writing the record now would replace the damaged ProjectInfo, which is to stay as it is
    // until a save has put it aside.
    if (item->isDamaged()) {
        lastError_ = QStringLiteral("The project \"%1\" is damaged: it can be renamed once it has been changed and "
                                    "saved.").arg(item->strProjectName);
        return false;
    }
    // Only the record changes; the folder keeps its name, which comes from the creation time. If
    // writing fails, the new name stays in memory and the result is false.
    item->strProjectName = name;
    // Written at once, also for the open project, so quitting cannot lose the new name.
    const bool written = writeRecord(item, folderPathOf(*item));
    if (item == current_ && oDelegate)
        oDelegate->didUpdateProjectName(name);
    if (listener_ && indexOf(item.get()) >= 0)
        listener_->updateProjectInfoAtIndex(indexOf(item.get()));
    return written;
}

bool ProjectStore::writeRecord(const ItemPtr &item, const QString &folder)
{
    QString error;
    if (kv::KeyedArchiver::archiveRootObjectToFile(kv::objectVariant(item), QDir(folder).filePath(kProjectInfoFile), &error))
        return true;
    lastError_ = QStringLiteral("The project information could not be written: %1").arg(error);
    qWarning().noquote() << lastError_;
    return false;
}

bool ProjectStore::updateCurrentProject()
{
    if (!current_ || indexOf(current_.get()) < 0)
        return false;
    if (current_->isDamaged() && strTempDirectory.isEmpty())
        return false; // never written over outside a save
    // During a save the record goes into the staging folder with the rest.
    const QString folder = strTempDirectory.isEmpty() ? folderPathOf(*current_) : strTempDirectory;
    // The listener is told whether or not this succeeds, since the record in memory may have
    // changed anyway.
    const bool written = writeRecord(current_, folder);
    if (listener_)
        listener_->updateProjectInfoAtIndex(indexOf(current_.get()));
    return written;
}

// Ends a save at whatever point it failed: removes the staging folder if there is one and points
// g_ProjectPath back to the project's own folder, which has not been replaced.
void ProjectStore::abandonSave(const QString &message)
{
    lastError_ = message;
    qWarning().noquote() << "The project was not saved, its last saved state is kept:" << message;
    // There is no staging folder when making it failed or when a new project's first save goes
    // directly into its folder.
    if (!strTempDirectory.isEmpty())
        project_folder::removeTree(strTempDirectory, nullptr);
    strTempDirectory.clear();
    if (current_)
        g_ProjectPath = folderPathOf(*current_);
}

bool ProjectStore::preSaveProject()
{
    if (!current_) {
        lastError_ = QStringLiteral("No project is open.");
        return false;
    }
    if (refusedWhileImporting("preSaveProject"))
        return false;
    QString error;
    const QString staging = project_folder::makeStagingFolder(strProjectInfoDirectory_, &error);
    if (staging.isEmpty()) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nCreate Temporary Project\n%2").arg(QStringLiteral("preSaveProject"), error);
        abandonSave(error);
        return false;
    }
    // Set before the damaged files are dealt with, so that abandonSave can find and remove the
    // folder if that step fails. From here on, files written under g_ProjectPath go to staging.
    strTempDirectory = staging;
    g_ProjectPath = staging;
    if (current_->isDamaged()) {
        const QString aside = QDir(staging).filePath(kDamagedFilesFolder);
        // The swap in postSaveProject replaces the project's folder, so the old files have to be
        // in staging by then to survive it.
        if (!project_folder::keepFilesAside(folderPathOf(*current_), aside, &error)) {
            abandonSave(QStringLiteral("The damaged project's files could not be kept: %1").arg(error));
            return false;
        }
    }
    return true;
}

bool ProjectStore::saveProject(const QVariantMap *dictionary)
{
    if (!current_) {
        lastError_ = QStringLiteral("No project is open.");
        return false;
    }
    if (current_->isDamaged() && strTempDirectory.isEmpty()) {
        lastError_ = QStringLiteral("A damaged project is saved only through a new folder.");
        return false;
    }
    PhotoLineItem::prepareToSave();
    SlideshowBGItem::prepareToSave();
    TrackAudioFiles::forgetClaimedNames();
    // This is the staging folder during a normal save and the project's own folder during the
    // first save by createProject.
    const QString folder = g_ProjectPath.get();
    QString error;
    // Null and an empty map differ: null writes no root object, while an empty map is written as a
    // timeline with nothing in it.
    const QVariant root = dictionary ? QVariant(*dictionary) : QVariant();
    if (!kv::KeyedArchiver::archiveRootObjectToFile(root, QDir(folder).filePath(kProjectDataFile), &error)) {
        abandonSave(QStringLiteral("The project's tracks could not be written: %1").arg(error));
        return false;
    }
    if (!updateCurrentProject()) { // into the staging folder, or the new project's own folder
        abandonSave(lastError_);
        return false;
    }
    return true;
}

bool ProjectStore::postSaveProject()
{
    if (!current_ || strTempDirectory.isEmpty())
        return false;
    // Worked out while the old folder still exists, because folderPathOf looks at the disk to
    // choose between the plain and the portable name.
    const QString project = folderPathOf(*current_);
    QString error;
    if (!project_folder::replaceWithStaging(strProjectInfoDirectory_, QFileInfo(project).fileName(), &error)) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRemove Original Project\n%2").arg(QStringLiteral("postSaveProject"), error);
        abandonSave(error);
        return false;
    }
    // Cleared only after the swap has succeeded; on failure abandonSave needs the name to remove
    // the folder.
    strTempDirectory.clear();
    // The staging folder is gone: the open project's folder is where its files now are.
    g_ProjectPath = project;
    if (current_->isDamaged()) {
        current_->strDamage.clear(); // whole again; its old files are kept inside
        if (listener_)
            listener_->updateProjectInfoAtIndex(indexOf(current_.get()));
    }
    // Sent last, so an observer finds the files in place, g_ProjectPath back on the project's
    // folder and the damage cleared.
    kv::NotificationCenter::defaultCenter().postNotification(kSavingProjectNotification, nullptr,
                                                             QVariantMap{{kNewProjectPathKey, project}});
    return true;
}

bool ProjectStore::saveCurrentProject(const std::function<QVariantMap()> &writeTracks)
{
    if (!preSaveProject())
        return false;
    // The tracks are written between the two steps so that media files saved along with them go to
    // the staging folder. Without a writer the timeline is saved as an empty map.
    const QVariantMap dictionary = writeTracks ? writeTracks() : QVariantMap();
    // A failed saveProject has already removed the staging folder, so the swap must not run after
    // it.
    return saveProject(&dictionary) && postSaveProject();
}
