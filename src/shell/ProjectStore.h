// The project store: the list of the user's projects, the open project, and create, open,
// save, close, delete and rename. Each project is a folder of the projects folder named by its
// creation time, holding the keyed archives "ProjectInfo" (ProjectInfoItem) and "ProjectData"
// (the tracks' dictionary) and the media files the records place there while they are archived.
// A save builds a whole new folder in the staging folder and swaps it in (ProjectFolderSave.h),
// so the old project stays readable until the new one is complete.
//
// Plain logic, main thread only; the main window is its delegate and the project list its
// listener. Project commands are refused while an import runs.
#pragma once

#include "shell/ProjectInfoItem.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The store's calls to the main window controller.
class UniversalMediaViewControllerDelegate
{
public:
    virtual ~UniversalMediaViewControllerDelegate() = default;
    // A new project is open, before its first save: copy the current state into the record.
    virtual void didCreateProject() {}
    // A project opens (g_ProjectPath names its folder): apply the record, load the tracks from
    // the dictionary (null when the project has none yet).
    virtual void willOpenProjectWith(const QVariantMap *dictionary) { (void)dictionary; }
    // The open project closes: stop, save when edited, empty the tracks.
    virtual void willCloseProject() {}
    // The open project is deleted: stop and empty the tracks without saving.
    virtual void willDeleteProject() {}
    // The open project has a new name.
    virtual void didUpdateProjectName(const QString &name) { (void)name; }
};

// What the project list hears of the store's changes.
class ProjectStoreListener
{
public:
    virtual ~ProjectStoreListener() = default;
    virtual void reloadProjectInfosWithAnimation(bool animated) { (void)animated; }
    // The card of this record shows as the open project (null: none does).
    virtual void appliedProjectChanged(const ProjectInfoItem *item) { (void)item; }
    virtual void updateProjectInfoAtIndex(qint64 index) { (void)index; }
};

class ProjectStore
{
public:
    using ItemPtr = std::shared_ptr<ProjectInfoItem>;

    ProjectStore();
    ~ProjectStore();

    void setDelegate(UniversalMediaViewControllerDelegate *delegate) { oDelegate = delegate; }
    void setListener(ProjectStoreListener *listener) { listener_ = listener; }
    // The clock for creation times and the create debounce (tests set a fake one).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Lists the projects of the folder (newest folder name first) and opens the last modified
    // one, or creates "New Project" when there is none. Leftovers of an interrupted save are
    // resolved first; damaged records are skipped with a log line.
    void updateProjectInfoDirecotry(const QString &path);

    // Creates, opens and first-saves a new project. Ignored when less than 1 s has passed since
    // the previous request and a project is listed. False when ignored or refused or failed.
    bool createProject();

    // The three save steps. A failure at any step stops the save: the staging folder is
    // removed, the project folder keeps its old content, g_ProjectPath names it again and
    // lastError() says what went wrong.
    bool preSaveProject();
    bool saveProject(const QVariantMap *dictionary);
    bool postSaveProject();
    // All three steps around the tracks' writer, as the main window runs a save.
    bool saveCurrentProject(const std::function<QVariantMap()> &writeTracks);

    // Rewrites the open record's "ProjectInfo" in its project folder (outside a save).
    bool updateCurrentProject();

    ItemPtr oCurrentProjectInfoItem() const { return current_; }
    QString currentProjectPath() const;
    QString projectsFolder() const { return strProjectInfoDirectory_; }

    // Data source of the project list.
    qint64 numberOfProjectInfos() const { return qint64(mtAryProjectInfos.size()); }
    ItemPtr projectInfoOfIndex(qint64 index) const;
    // Whether the name may be given to a project; a refusal says why in *message.
    static bool shouldSetProjectName(const QString &name, QString *message = nullptr);

    // Delegate side of the project list.
    bool willOpenProjectItem(const ItemPtr &item);
    // Asks the user first (alert service: "Cancel" is the default button); then removes the
    // folder and the record. False when declined, refused or failed.
    bool willDeleteProjectItem(const ItemPtr &item);
    // The card of `item` got a new name: checked, stored and written at once.
    bool didUpdateProjectName(const ItemPtr &item, const QString &name);

    // While an import runs every project command is refused.
    void setImportRunning(bool running) { importRunning_ = running; }
    bool isImportRunning() const { return importRunning_; }

    QString lastError() const { return lastError_; }

private:
    bool refusedWhileImporting(const char *operation);
    QString folderPathOf(const ProjectInfoItem &item) const;
    qint64 indexOf(const ProjectInfoItem *item) const;
    void openProject(const ItemPtr &item);
    void closeProject();
    void openLastModifiedProject(bool byCreation);
    bool writeRecord(const ItemPtr &item, const QString &folder);
    void abandonSave(const QString &message);
    void setApplied();

    QString strProjectInfoDirectory_;
    std::vector<ItemPtr> mtAryProjectInfos;
    ItemPtr current_;
    QString strTempDirectory;
    std::optional<QDateTime> oLastCreateDate;
    UniversalMediaViewControllerDelegate *oDelegate = nullptr;
    ProjectStoreListener *listener_ = nullptr;
    std::function<QDateTime()> clock_;
    bool importRunning_ = false;
    QString lastError_;
};
