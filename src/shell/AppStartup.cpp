/*
 * Brings the process from launch to a usable data folder, and runs the clean-up hooks at its end.
 * The temporary folder and instance lock come first, then stale DVD folders are removed, and
 * launch() sets the globals, publishes the paths and prepares the data folder. Paths and quit
 * hooks share one mutex-guarded state object, while preferences are read and written through a
 * short-lived QSettings in each call.
 */
#include "shell/AppStartup.h"

#include "export/BurnDVDWorkflow.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileOps.h"
#include "timeline/model/ProjectGlobals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>
#include <mutex>
#include <vector>

namespace {

struct StartupState {
    std::mutex mutex;
    AppDataPaths paths;
    std::vector<std::function<void()>> quitHooks;
};

StartupState &state()
{
    // Built on first use, so it is ready however early a hook is added.
    static StartupState s;
    return s;
}

// Copies a folder with everything in it; false (nothing reported) when the source is missing.
bool copyFolder(const QString &from, const QString &to)
{
    // With an error code, filesystem failures come back as false instead of being thrown.
    std::error_code ec;
    const std::filesystem::path source = QFile::encodeName(from).toStdString();
    if (!std::filesystem::is_directory(source, ec))
        return false;
    // Links are copied as links, not followed. The target's parent folder must already exist,
    // since copy() creates one level only.
    std::filesystem::copy(source, QFile::encodeName(to).toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    if (ec)
        qWarning().noquote() << QStringLiteral("Data folder migration: %1: %2").arg(from, QString::fromStdString(ec.message()));
    return !ec;
}

} // namespace

QString AppDataPaths::projectsFolder() const
{
    return QDir(dataFolder).filePath(QStringLiteral("ProjectInfo"));
}

QString AppStartup::defaultDataFolder()
{
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty())
        movies = QDir::home().filePath(QStringLiteral("Movies"));
    // canonicalFilePath() is empty for a path that does not exist, so the unresolved path is used
    // then.
    const QString resolved = QFileInfo(movies).canonicalFilePath();
    return QDir(resolved.isEmpty() ? movies : resolved).filePath(QString::fromLatin1(kv::kBundleIdentifier));
}

void AppStartup::resetProcessState()
{
    g_isConverting = false;
    g_TimeLineRate = 1.0;
    g_exportSize = QSizeF(1280, 720);
    g_AutoCrop = PreferenceStore::preferenceValueForKey(kAutoCropPhotoKey, true).toBool();
}

bool AppStartup::prepareDataFolder(const QString &dataFolder, QString *error)
{
    // A plain file at this path also counts as existing. The block is then skipped, and making the
    // projects folder below fails instead.
    if (!QFileInfo::exists(dataFolder)) {
        if (!QDir().mkpath(dataFolder)) {
            if (error)
                *error = QStringLiteral("The data folder %1 could not be created.").arg(dataFolder);
            return false;
        }
        // The legacy folder is a sibling, not a child: "/v/app" gives "/v/appPello".
        const QString legacy = dataFolder + QStringLiteral("Pello");
        if (QFileInfo(legacy).isDir()) {
            for (const char *sub : {"ProjectInfo", "RecordAudio", "RecordVideo"})
                copyFolder(QDir(legacy).filePath(QLatin1String(sub)), QDir(dataFolder).filePath(QLatin1String(sub)));
        }
    }
    // A temporary with an empty temp path reuses the one rule for the folder's name. mkpath() also
    // succeeds when the folder exists, for example after the migration.
    const QString projects = AppDataPaths{QString(), dataFolder}.projectsFolder();
    if (!QDir().mkpath(projects)) {
        if (error)
            *error = QStringLiteral("The projects folder %1 could not be created.").arg(projects);
        return false;
    }
    return true;
}

bool AppStartup::launch(const AppDataPaths &paths, QString *error)
{
    // The globals and paths are set before the disk work, so they are in place even when this
    // returns false.
    resetProcessState();
    g_TempPath = paths.tempPath;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().paths = paths;
    }
    return prepareDataFolder(paths.dataFolder, error);
}

AppStartup::Status AppStartup::applicationDidFinishLaunching(QString *error)
{
    // Any result but Ready returns before the DVD clean-up and the data folder are touched, so a
    // second instance leaves them alone.
    switch (kv::prepareAppTempDir(error)) {
    case kv::AppTempStatus::AlreadyRunning:
        return Status::AlreadyRunning;
    case kv::AppTempStatus::Failed:
        return Status::Failed;
    case kv::AppTempStatus::Ready:
        break;
    }
    BurnDVDWorkflow::removeStaleWorkFolders();
    if (!launch(AppDataPaths{kv::appTempDir(), defaultDataFolder()}, error))
        return Status::Failed;
    // Connected only after a successful launch. A caller that uses launch() directly has to call
    // runQuitHooks() itself.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { runQuitHooks(); });
    return Status::Ready;
}

const AppDataPaths &AppStartup::paths()
{
    return state().paths; // written once at start-up, before other threads exist
}

void AppStartup::addQuitHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().quitHooks.push_back(std::move(hook));
}

void AppStartup::runQuitHooks()
{
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Taking the list out under the lock and running it unlocked lets a hook call
        // addQuitHook() without deadlock. A hook added that way waits for the next run.
        hooks.swap(state().quitHooks);
    }
    for (auto &hook : hooks)
        if (hook)
            hook();
}

// Declares a local named `settings`, so both functions below open the same store.
#define KV_PREFERENCES QSettings settings(QStringLiteral("korvane.org"), QString::fromLatin1(kv::kBundleIdentifier))

QVariant PreferenceStore::preferenceValueForKey(const QString &key, const QVariant &defaultValue)
{
    KV_PREFERENCES;
    return settings.value(key, defaultValue);
}

void PreferenceStore::setPreferenceValueForKey(const QString &key, const QVariant &value)
{
    KV_PREFERENCES;
    settings.setValue(key, value);
    settings.sync();
}
