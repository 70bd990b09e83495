// Start-up of the application: the process-wide state, the data folder (with the one-time
// migration of the lighter edition's data), the preferences and the hooks run when the
// application quits. Plain logic, no windows, so it is tested on its own.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// Where the application keeps its data, fixed once at start-up.
struct AppDataPaths {
    QString tempPath;   // the private temporary folder (g_TempPath)
    QString dataFolder; // the data folder (g_StrBundleIDPath)
    QString projectsFolder() const; // data folder + "ProjectInfo"
};

class AppStartup
{
public:
    AppStartup() = delete;

    // The data folder: the XDG Videos folder, symbolic links resolved, plus the bundle
    // identifier.
    static QString defaultDataFolder();

    // The values the process starts with: not converting, zoom 1.0, 1280 x 720, and the
    // auto-crop switch from the preference "AutoCropPhotoKey" (true when never written).
    static void resetProcessState();

    // Creates the data folder when nothing exists at the path and, only then, copies the
    // subfolders "ProjectInfo", "RecordAudio" and "RecordVideo" of the legacy folder (the path
    // with "Pello" appended, no separator) into it; a missing subfolder is skipped. An existing
    // data folder is left alone, so this runs once. Also makes the projects folder. False when
    // the data folder cannot be made (reason in *error).
    static bool prepareDataFolder(const QString &dataFolder, QString *error = nullptr);

    // Publishes the paths, the process state and prepares the data folder; the private
    // temporary folder has already been emptied and locked by the caller.
    static bool launch(const AppDataPaths &paths, QString *error = nullptr);
    static const AppDataPaths &paths();

    // The whole start-up of the application process: takes the single-instance lock and
    // empties the private temporary folder, removes DVD work folders a crash left, then
    // launch() with the default paths and runs the quit hooks when the application quits.
    enum class Status { Ready, AlreadyRunning, Failed };
    static Status applicationDidFinishLaunching(QString *error);

    // Hooks run, in the order added, when the application quits (the main window saves an
    // edited project here). Main thread. runQuitHooks() runs each hook once and forgets it.
    static void addQuitHook(std::function<void()> hook);
    static void runQuitHooks();
};

// The user's preferences, kept with QSettings under the bundle identifier.
class PreferenceStore
{
public:
    PreferenceStore() = delete;
    static QVariant preferenceValueForKey(const QString &key, const QVariant &defaultValue);
    static void setPreferenceValueForKey(const QString &key, const QVariant &value);
};

inline const QString kAutoCropPhotoKey = QStringLiteral("AutoCropPhotoKey");
