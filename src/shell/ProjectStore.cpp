#include "shell/ProjectStore.h"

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

const QString kProjectInfoFile = QStringLiteral("ProjectInfo");
const QString kProjectDataFile = QStringLiteral("ProjectData");

// The folder name used where the file system refuses ':' (FAT, exFAT, NTFS).
QString portableFolderName(const QString &creation)
{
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

bool ProjectStore::refusedWhileImporting(const char *operation)
{
    if (!importRunning_)
        return false;
    lastError_ = QStringLiteral("Projects cannot be changed while photos are being imported.");
    qWarning().noquote() << operation << "refused:" << lastError_;
    return true;
}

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

void ProjectStore::setApplied()
{
    if (listener_)
        listener_->appliedProjectChanged(current_.get());
}

void ProjectStore::updateProjectInfoDirecotry(const QString &path)
{
    strProjectInfoDirectory_ = path;
    mtAryProjectInfos.clear();
    project_folder::recoverInterruptedSaves(path);
    QDir dir(path);
    if (!dir.exists()) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nProject Enumerate SubDirectories\n%2")
                                    .arg(QStringLiteral("updateProjectInfoDirecotry"), QStringLiteral("no folder ") + path);
    } else {
        QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return b < a; });
        for (const QString &name : names) {
            const QString infoPath = QDir(dir.filePath(name)).filePath(kProjectInfoFile);
            if (project_folder::isReservedName(name) || !QFileInfo::exists(infoPath))
                continue;
            QString error;
            auto record = readRecord(infoPath, &error);
            // A record that names another folder would open (and save over) that one.
            if (!record || (name != record->strProjectCreationDate && name != portableFolderName(record->strProjectCreationDate))) {
                qWarning().noquote() << "Project skipped, its \"ProjectInfo\" cannot be read:" << infoPath << error;
                continue;
            }
            mtAryProjectInfos.push_back(record);
        }
    }
    openLastModifiedProject(false);
    if (listener_)
        listener_->reloadProjectInfosWithAnimation(false);
    setApplied();
}

void ProjectStore::openLastModifiedProject(bool byCreation)
{
    if (mtAryProjectInfos.empty()) {
        oLastCreateDate.reset(); // an empty list always creates
        createProject();
        return;
    }
    ItemPtr pick = mtAryProjectInfos.front();
    for (const ItemPtr &item : mtAryProjectInfos) {
        const QString &a = byCreation ? item->strProjectCreationDate : item->strProjectModificationDate;
        const QString &b = byCreation ? pick->strProjectCreationDate : pick->strProjectModificationDate;
        if (a >= b)
            pick = item;
    }
    openProject(pick);
    setApplied();
}

bool ProjectStore::createProject()
{
    if (refusedWhileImporting("createProject"))
        return false;
    const QDateTime now = clock_();
    if (oLastCreateDate) {
        const qint64 ms = oLastCreateDate->msecsTo(now);
        oLastCreateDate = now;
        if (!mtAryProjectInfos.empty() && ms < 1000) {
            lastError_ = QStringLiteral("A project was created less than a second ago.");
            return false;
        }
    }
    oLastCreateDate = now;
    if (current_)
        closeProject();

    auto item = std::make_shared<ProjectInfoItem>();
    item->strProjectCreationDate = item->strProjectModificationDate = ProjectInfoItem::timeString(now);
    const QDir dir(strProjectInfoDirectory_);
    QString folder = dir.filePath(item->strProjectCreationDate);
    int rc = ::mkdir(QFile::encodeName(folder).constData(), 0755);
    if (rc != 0 && errno == EINVAL) { // the file system refuses ':'
        folder = dir.filePath(portableFolderName(item->strProjectCreationDate));
        rc = ::mkdir(QFile::encodeName(folder).constData(), 0755);
    }
    if (rc != 0) {
        lastError_ = QStringLiteral("The project folder %1 could not be created: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        qWarning().noquote() << QStringLiteral("\n%1\nError In: Create Project Directory\n%2").arg(QStringLiteral("createProject"), lastError_);
        return false;
    }
    mtAryProjectInfos.insert(mtAryProjectInfos.begin(), item);
    if (listener_)
        listener_->reloadProjectInfosWithAnimation(true);
    openProject(item);
    if (oDelegate)
        oDelegate->didCreateProject();
    const bool saved = saveProject(nullptr);
    setApplied();
    return saved;
}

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
    const QString dataPath = QDir(folder).filePath(kProjectDataFile);
    QVariantMap dictionary;
    bool haveDictionary = false;
    if (QFileInfo::exists(dataPath)) {
        QString error;
        const QVariant root = kv::KeyedUnarchiver::unarchiveObjectWithFile(dataPath, &error);
        if (root.canConvert<QVariantMap>() && root.metaType().id() == QMetaType::QVariantMap) {
            dictionary = root.toMap();
            haveDictionary = true;
        } else if (!error.isEmpty()) {
            qWarning().noquote() << "The project's \"ProjectData\" cannot be read, it opens empty:" << dataPath << error;
        }
    }
    if (oDelegate)
        oDelegate->willOpenProjectWith(haveDictionary ? &dictionary : nullptr);
}

void ProjectStore::closeProject()
{
    if (oDelegate)
        oDelegate->willCloseProject();
    current_.reset();
    setApplied();
}

bool ProjectStore::willOpenProjectItem(const ItemPtr &item)
{
    if (!item || refusedWhileImporting("willOpenProjectItem"))
        return false;
    if (!current_ || current_->strProjectCreationDate != item->strProjectCreationDate) {
        if (current_)
            closeProject();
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
    if (kv::AlertService::current()->runModal(ask) != kv::AlertAlternateReturn)
        return false;

    const bool wasOpen = item == current_;
    if (wasOpen) {
        if (oDelegate)
            oDelegate->willDeleteProject();
        current_.reset();
        setApplied();
    }
    QString error;
    const bool removed = project_folder::removeTree(folderPathOf(*item), &error);
    if (removed) {
        mtAryProjectInfos.erase(mtAryProjectInfos.begin() + indexOf(item.get()));
    } else {
        lastError_ = error;
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRemove Deleting Project\n%2").arg(QStringLiteral("willDeleteProjectItem"), error);
    }
    if (listener_)
        listener_->reloadProjectInfosWithAnimation(true);
    if (wasOpen)
        openLastModifiedProject(true);
    return removed;
}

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
    // During a save the record goes into the staging folder with the rest.
    const QString folder = strTempDirectory.isEmpty() ? folderPathOf(*current_) : strTempDirectory;
    const bool written = writeRecord(current_, folder);
    if (listener_)
        listener_->updateProjectInfoAtIndex(indexOf(current_.get()));
    return written;
}

void ProjectStore::abandonSave(const QString &message)
{
    lastError_ = message;
    qWarning().noquote() << "The project was not saved, its last saved state is kept:" << message;
    if (!strTempDirectory.isEmpty())
        project_folder::removeTree(strTempDirectory, nullptr);
    strTempDirectory.clear();
    if (current_)
        g_ProjectPath = folderPathOf(*current_);
}

bool ProjectStore::preSaveProject()
{
    if (!current_ || refusedWhileImporting("preSaveProject"))
        return false;
    QString error;
    const QString staging = project_folder::makeStagingFolder(strProjectInfoDirectory_, &error);
    if (staging.isEmpty()) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nCreate Temporary Project\n%2").arg(QStringLiteral("preSaveProject"), error);
        abandonSave(error);
        return false;
    }
    strTempDirectory = staging;
    g_ProjectPath = staging;
    return true;
}

bool ProjectStore::saveProject(const QVariantMap *dictionary)
{
    if (!current_)
        return false;
    PhotoLineItem::prepareToSave();
    SlideshowBGItem::prepareToSave();
    const QString folder = g_ProjectPath.get();
    QString error;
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
    const QString project = folderPathOf(*current_);
    QString error;
    if (!project_folder::replaceWithStaging(strProjectInfoDirectory_, QFileInfo(project).fileName(), &error)) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRemove Original Project\n%2").arg(QStringLiteral("postSaveProject"), error);
        abandonSave(error);
        return false;
    }
    strTempDirectory.clear();
    // The staging folder is gone: the open project's folder is where its files now are.
    g_ProjectPath = project;
    kv::NotificationCenter::defaultCenter().postNotification(kSavingProjectNotification, nullptr,
                                                             QVariantMap{{kNewProjectPathKey, project}});
    return true;
}

bool ProjectStore::saveCurrentProject(const std::function<QVariantMap()> &writeTracks)
{
    if (!preSaveProject())
        return false;
    const QVariantMap dictionary = writeTracks ? writeTracks() : QVariantMap();
    return saveProject(&dictionary) && postSaveProject();
}
