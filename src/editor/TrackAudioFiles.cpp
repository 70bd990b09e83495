/*
 * Takes free names in a folder by trying candidates in turn, at most about ten thousand. Placement
 * and recording let the creation of the file decide whether a name is taken. A missing clip has no
 * file to hold its name, so its path goes into one process-wide set, which placement consults
 * before it tries a name. Claims last until they are forgotten, so a save clears them before it
 * makes new ones.
 */
#include "editor/TrackAudioFiles.h"

#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <set>

namespace TrackAudioFiles {

namespace {
// Enough tries for any real folder; a folder that refuses every name must not loop forever.
constexpr int kMaxTries = 10000;

// The paths claimed for clips whose file is missing, during one save.
struct ClaimedNames {
    std::mutex mutex;
    std::set<QString> paths;
};

// Built on first use, which C++ makes thread-safe for a local static.
ClaimedNames &claimed()
{
    static ClaimedNames names;
    return names;
}

// Takes the mutex itself, and std::mutex is not recursive: claimNameForMissing, which already
// holds it, looks in the set directly.
bool isClaimed(const QString &path)
{
    std::lock_guard<std::mutex> lock(claimed().mutex);
    return claimed().paths.count(path) > 0;
}
} // namespace

QString claimNameForMissing(const QString &name, const QString &folder)
{
    QString candidate = QDir(folder).filePath(QFileInfo(name).fileName());
    // Held over the search and the insert, so two calls cannot claim the same name.
    std::lock_guard<std::mutex> lock(claimed().mutex);
    for (int counter = 1; counter <= kMaxTries; ++counter) {
        // exists() follows links and answers false for a dangling one, so isSymLink() is asked
        // too.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink() && !claimed().paths.count(candidate)) {
            claimed().paths.insert(candidate);
            return QFileInfo(candidate).fileName();
        }
        candidate = nextCandidate(candidate, counter);
    }
    return QString();
}

void forgetClaimedNames()
{
    std::lock_guard<std::mutex> lock(claimed().mutex);
    claimed().paths.clear();
}

// Only the last extension is split off: "a.b.mp3" with 1 gives "a.b_1.mp3".
QString nextCandidate(const QString &candidate, int counter)
{
    const QFileInfo info(candidate);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    const QString name = suffix.isEmpty() ? QStringLiteral("%1_%2").arg(base).arg(counter)
                                          : QStringLiteral("%1_%2.%3").arg(base).arg(counter).arg(suffix);
    return info.dir().filePath(name);
}

QString placeUnderFreeName(const QString &source, const QString &folder, QString *error)
{
    if (!QFileInfo(source).isFile()) {
        if (error)
            *error = QStringLiteral("no audio file at %1").arg(source);
        return QString();
    }
    QString candidate = QDir(folder).filePath(QFileInfo(source).fileName());
    for (int counter = 1; counter <= kMaxTries; ++counter) {
        QString reason;
        // No file stands under a claimed name, so the link would succeed there; it must be skipped
        // beforehand.
        if (isClaimed(candidate)) {
            candidate = nextCandidate(candidate, counter);
            continue;
        }
        if (kv::linkOrCopyFile(source, candidate, &reason))
            return candidate;
        if (!QFileInfo::exists(candidate)) {
            // Not a taken name: the folder or the source failed.
            if (error)
                *error = reason;
            return QString();
        }
        candidate = nextCandidate(candidate, counter);
    }
    if (error)
        *error = QStringLiteral("no free name for %1 in %2").arg(QFileInfo(source).fileName(), folder);
    return QString();
}

QString reserveRecordingPath(const QString &folder, const QDateTime &when, QString *error)
{
    const QString name = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDir dir(folder);
    QString path = dir.filePath(name + QStringLiteral(".m4a"));
    for (int n = 0; n <= kMaxTries; ++n) {
        bool taken = false;
        if (kv::reserveFileName(path, 0600, &taken, error))
            return path;
        // A failure other than a taken name would repeat for the next one, so the search ends.
        if (!taken)
            return QString();
        path = dir.filePath(QStringLiteral("%1_%2.m4a").arg(name).arg(n));
    }
    if (error)
        *error = QStringLiteral("no free recording name in %1").arg(folder);
    return QString();
}

} // namespace TrackAudioFiles
