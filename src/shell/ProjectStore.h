// The project store: the list of the user's projects, the open project, and create, open,
// save, close, delete and rename. Each project is a folder of the projects folder named by its
// creation time, holding the keyed archives "ProjectInfo" (ProjectInfoItem) and "ProjectData"
// (the tracks' dictionary) and the media files the records place there while they are archived.
// A save builds a whole new folder in the staging folder and swaps it in (ProjectFolderSave.h),
// so the old project stays readable until the new one is complete.
//
// A project is damaged when its "ProjectInfo" or its "ProjectData" cannot be read. It stays
// listed (named by its folder when its own record is unreadable) with the reason, and the
// user is told which project and why. It opens with what can be read; nothing of it is written
// unless the user changes it, and the save that follows keeps every file it had, byte for byte,
// in the folder "Damaged Files" inside the saved project. The start-up pick passes it over.
//
// Plain logic, main thread only; the main window is its delegate and the project list its
// listener. Project commands are refused while an import runs. Questions and messages go
// through the alert service.
#pragma once

#include "shell/ProjectInfoItem.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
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
    // The open project closes: stop, save when edited, empty the tracks. False keeps it open
    // (its save failed and the user chose to stay).
    virtual bool willCloseProject() { return true; }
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
    // The window the store's questions and messages are shown over.
    void setAlertParent(QWidget *window) { alertParent_ = window; }

    // The folder a damaged project's files are kept in by the save that replaces them.
    static inline const QString kDamagedFilesFolder = QStringLiteral("Damaged Files");

    // Lists the projects of the folder (newest folder name first) and opens the last modified
    // one, or creates "New Project" when there is none. Leftovers of an interrupted save are
    // resolved first. Damaged projects are listed with their damage and not picked.
    void updateProjectInfoDirecotry(const QString &path);
    // The listed projects that cannot be read whole.
    QList<ItemPtr> damagedProjects() const;
    // Tells the user, in one message, which listed projects are damaged and why (nothing when
    // none is).
    void tellDamagedProjects();

    // Creates, opens and first-saves a new project. Ignored when less than 1 s has passed since
    // the previous request and a project is listed. False when ignored, refused or failed (the
    // open project stays open when it may not be closed; lastError() says why).
    bool createProject();

    // The three save steps. A failure at any step stops the save: the staging folder is
    // removed, the project folder keeps its old content, g_ProjectPath names it again and
    // lastError() says what went wrong.
    bool preSaveProject();
    bool saveProject(const QVariantMap *dictionary);
    bool postSaveProject();
    // All three steps around the tracks' writer, as the main window runs a save.
    bool saveCurrentProject(const std::function<QVariantMap()> &writeTracks);

    // Rewrites the open record's "ProjectInfo" in its project folder (outside a save); a
    // damaged project is not written (false).
    bool updateCurrentProject();

    ItemPtr oCurrentProjectInfoItem() const { return current_; }
    QString currentProjectPath() const;
    QString projectsFolder() const { return strProjectInfoDirectory_; }

    // Data source of the project list.
    qint64 numberOfProjectInfos() const { return qint64(mtAryProjectInfos.size()); }
    ItemPtr projectInfoOfIndex(qint64 index) const;
    // Whether the name may be given to a project; a refusal says why in *message.
    static bool shouldSetProjectName(const QString &name, QString *message = nullptr);

    // Delegate side of the project list. Opening a damaged project tells the user first. False
    // when refused, or when the open project may not be closed.
    bool willOpenProjectItem(const ItemPtr &item);
    // Asks the user first (alert service: "Cancel" is the default button); then removes the
    // folder and the record. False when declined, refused or failed.
    bool willDeleteProjectItem(const ItemPtr &item);
    // The card of `item` got a new name: checked, stored and written at once. Refused for a
    // damaged project until it has been saved again.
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
    bool closeProject();
    // The listed record of the project folder `name`: its own, or a damaged one.
    ItemPtr listedRecord(const QString &folder, const QString &name) const;
    // What is damaged, what the project shows when `opening` (else that it was not opened).
    void tellDamage(const ProjectInfoItem &item, bool opening);
    void tellCreateFailure();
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
    QPointer<QWidget> alertParent_;
};
