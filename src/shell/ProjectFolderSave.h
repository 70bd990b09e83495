// The on-disk side of a project save: the staging folder "TemporarySaveDirectory" beside the
// project folders, the swap that puts a finished staging folder in a project folder's place, and
// the recovery of what an interrupted save left behind.
//
// The swap: every file and folder of the staging folder is fsynced; the old project folder is
// renamed to "<name>.SaveBackup"; the staging folder is renamed to the project folder's name; the
// projects folder is fsynced after each rename; the backup is removed. A crash at any moment
// leaves either the old folder (under its name or as the backup) or the new one, whole, and
// recoverInterruptedSaves() puts the survivor back under the project's name.
#pragma once

#include <QString>

#include <functional>

namespace project_folder {

inline const QString kStagingFolderName = QStringLiteral("TemporarySaveDirectory");
inline const QString kBackupSuffix = QStringLiteral(".SaveBackup");

// True for the names the save protocol uses, which are never projects.
bool isReservedName(const QString &name);

// Removes a leftover staging folder and resolves leftover backups: a backup whose project folder
// is missing is renamed back (the old content, whole); otherwise it is removed.
void recoverInterruptedSaves(const QString &projectsFolder);

// A fresh, empty staging folder (a leftover one is resolved first). Empty on failure.
QString makeStagingFolder(const QString &projectsFolder, QString *error);

// Swaps the finished staging folder into projectsFolder/folderName as described above. On
// failure before the new folder is in place the old project folder is kept (renamed back when
// needed) and the staging folder stays for the caller to remove.
bool replaceWithStaging(const QString &projectsFolder, const QString &folderName, QString *error);

// Puts a copy of everything in `folder` into the new folder `into` (made here), files as hard
// links where the file system allows, else as copies; links are copied as links. Used to keep
// the files of a damaged project when a save replaces its folder.
bool keepFilesAside(const QString &folder, const QString &into, QString *error);

// Removes a folder with everything in it (links are removed, not followed).
bool removeTree(const QString &path, QString *error);

// fsyncs every file and folder under path, and path itself.
bool syncTree(const QString &path, QString *error);

// For tests: called with the step's name ("staging", "sync", "backup", "install") before each
// step; returning true makes the step fail as if the disk had refused it.
using FaultHook = std::function<bool(const QString &step)>;
void setFaultHook(FaultHook hook);

} // namespace project_folder
