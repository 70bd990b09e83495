// Folder and file-name services of the export engine: per-purpose temporary folders and files
// inside the application's private temporary folder (kv::appTempDir(), mode 0700), creation of
// missing folders, the default output folders and free output names.
//
// Every operation may be called from any thread and keeps no state. Nothing here removes
// anything outside the application's temporary folder, except prepareForCreateFilePath(),
// which replaces a single file the caller names.
#pragma once

#include <QString>

inline constexpr const char CONVERT_TEMP_PATH_PREFIX[] = "CONVERT_TEMP_PATH_PREFIX";
inline constexpr const char CONVERT_AUDIO_TEMP_PATH_PREFIX[] = "CONVERT_AUDIO_TEMP_PATH_PREFIX";

class FileManagerExtention
{
public:
    FileManagerExtention() = delete;

    // --- folders -----------------------------------------------------------------------------

    // Creates the folder with its parents when nothing exists at the path. False when it could
    // not (an existing file is left alone and gives false).
    static bool createDirectoryAtPathIfCan(const QString &path);
    // True when a folder (or a link to one) exists at the path.
    static bool isDirectoryAtPath(const QString &path);
    // True when the item at the path, not followed, is a symbolic link (also a dangling one).
    static bool isSymbolicLinkFileAtPath(const QString &path);

    // --- temporary folders and files -------------------------------------------------------

    // The prefix's folder in the temporary folder, created (mode 0700) when missing.
    // Empty when the prefix is not a plain name or the folder cannot be made.
    static QString tempFileDirectory(const QString &prefix);

    // A new, empty file "<prefix>XXXXXX[.extension]" in the prefix's folder, made exclusively
    // with mode 0600 so no other process can take the name; the caller writes over it.
    // The extension (without dot) is part of the reserved name. Empty on failure.
    static QString tempFilePath(const QString &prefix, const QString &extension = QString());

    // Removes the prefix's folder with everything in it; afterwards no such folder exists.
    static void removeTempFile(const QString &prefix);
    // Empties the application's temporary folder. The folder itself and the running
    // instance's lock stay, so the folder remains private and a second instance stays locked
    // out. False when something could not be removed.
    static bool removeTempFiles();
    // Removes the temporary folder of voice-over recordings (prefix "defaultRecordPath").
    static void removeAllRecordFiles();

    // Makes way for a new file at the path: removes a file or a symbolic link there (a link
    // itself, never what it points to) and creates the parent folder when missing. A folder
    // at the path is not removed: false (logged). False too when the parent cannot be made.
    static bool prepareForCreateFilePath(const QString &path);

    // --- output folders ------------------------------------------------------------------------
    // Each is created with its parents when missing and returned with symbolic links resolved
    // (as given when it cannot be made). The bundle identifier names the last folder.

    static QString defaultOutputPath();           // XDG Videos folder / bundle identifier
    static QString defaultOutputVideoPath();      // the same
    static QString defaultSaveDocumentPath();     // the same
    static QString defaultOutputMusicPath();      // XDG Music folder / bundle identifier
    static QString defaultOutputScreenshotPath(); // XDG Pictures folder / bundle identifier
    // defaultOutputPath()/"RecordWavePath.mov"; a file path, nothing is made for the file.
    static QString defaultRecordPath();
    static QString projectPath(); // defaultSaveDocumentPath()/"project"
    static QString libraryPath(); // defaultSaveDocumentPath()/"library"
    // The XDG data folder / bundle identifier; neither created nor resolved.
    static QString applicationSupportPath();

    // --- free names ----------------------------------------------------------------------------

    // A path at which nothing exists yet (not even a dangling link): the path itself (with the
    // extension "mov" when it has none), else "<name><n>.<extension>" in its folder for
    // n = 1, 2, 3, … Only proposes the name: nothing is created, so another writer may take it
    // before the caller does; callers write through a temporary file and a rename. Empty when
    // every number is taken.
    static QString fullPathWithNumberIncreaseIfExist(const QString &path);
};
