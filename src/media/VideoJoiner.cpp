/*
 * Describes a joining job, archives it and has a helper process carry it out. exportMovie() writes
 * path and tracks to a temporary archive, launches the helper on it, waits, and cleans up;
 * joinerWithPath() is the reading end and rebuilds the job from such an archive. taskLock_ guards
 * the running task and the cancel flag, which cancel() may touch from another thread; path and
 * tracks have no lock, so they must not change during an export.
 */
#include "media/VideoJoiner.h"

#include "media/MovieHelperTask.h"
#include "platform/foundation/FileOps.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QCoreApplication>

#include <unistd.h>

KV_REGISTER_CODING_CLASS(VideoJoiner);
KV_REGISTER_CODING_CLASS(VideoJoinerItem);

namespace {
// These strings are the field names in the archive, so the writing and reading sides must agree on
// them.
const QString kPath = QStringLiteral("path");
const QString kTracks = QStringLiteral("tracks");
const QString kPosition = QStringLiteral("position");
const QString kRate = QStringLiteral("rate");
const char kJoinerTemp[] = "Video--Joiner--Temp";
} // namespace

// --- VideoJoinerItem -------------------------------------------------------------------------

QStringList VideoJoinerItem::allCoderKeys() const
{
    return {kPath, kPosition, kRate};
}

// A null path gives an invalid variant, whereas an empty but non-null one stays a string.
QVariant VideoJoinerItem::valueForKey(const QString &key) const
{
    if (key == kPath)
        return _path.isNull() ? QVariant() : QVariant(_path);
    if (key == kPosition)
        return _position;
    if (key == kRate)
        return _rate;
    return {};
}

// Unknown keys are ignored, and a value that does not convert to a number becomes 0.
void VideoJoinerItem::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == kPath)
        _path = value.toString();
    else if (key == kPosition)
        _position = value.toDouble();
    else if (key == kRate)
        _rate = value.toDouble();
}

// The value types must match the decode calls in initWithCoder().
void VideoJoinerItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    encoder(coder, kPath);
    coder.encodeDouble(_position, kPosition);
    coder.encodeDouble(_rate, kRate);
}

// The fields are assigned before the failure check, so an item for which this returns false must
// be discarded.
bool VideoJoinerItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    _path = coder.decodeString(kPath);
    _position = coder.decodeDouble(kPosition);
    _rate = coder.decodeDouble(kRate);
    return !coder.failed();
}

// --- VideoJoiner -----------------------------------------------------------------------------

QStringList VideoJoiner::allCoderKeys() const
{
    return {kPath, kTracks};
}

QVariant VideoJoiner::valueForKey(const QString &key) const
{
    if (key == kPath)
        return _path.isNull() ? QVariant() : QVariant(_path);
    if (key == kTracks) {
        QVariantList list;
        for (const auto &track : _tracks)
            list.append(kv::objectVariant(track));
        return list;
    }
    return {};
}

// Tracks are replaced as a whole, so an empty list clears them. Entries that are not items are
// skipped here, while initWithCoder() rejects the entire archive for one.
void VideoJoiner::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == kPath) {
        _path = value.toString();
    } else if (key == kTracks) {
        QList<std::shared_ptr<VideoJoinerItem>> tracks;
        for (const QVariant &entry : value.toList()) {
            if (auto item = kv::objectFromVariant<VideoJoinerItem>(entry))
                tracks.append(item);
        }
        _tracks = tracks;
    }
}

bool VideoJoiner::initWithCoder(kv::KeyedUnarchiver &coder)
{
    _path = coder.decodeString(kPath);
    // Collecting into a local list leaves _tracks untouched when an entry is bad.
    QList<std::shared_ptr<VideoJoinerItem>> tracks;
    for (const QVariant &entry : coder.decodeArray(kTracks)) {
        auto item = kv::objectFromVariant<VideoJoinerItem>(entry);
        if (!item) {
            coder.failWithError(QStringLiteral("a joiner track is not a VideoJoinerItem"));
            return false;
        }
        tracks.append(item);
    }
    _tracks = tracks;
    return !coder.failed();
}

// Pieces keep the order of the calls, and joining the same source twice gives two tracks.
void VideoJoiner::join(const QString &path, double position, double rate)
{
    auto item = std::make_shared<VideoJoinerItem>();
    item->setPath(path);
    item->setPosition(position);
    item->setRate(rate);
    QList<std::shared_ptr<VideoJoinerItem>> tracks = _tracks;
    tracks.append(item);
    _tracks = tracks;
}

// Only the name is made, not the file. The process id separates running processes and the random
// number separates calls within one: process 1234 with 255 gives a name ending in "-1234-ff".
QString VideoJoiner::tempFilePath()
{
    const QString base = kv::appTempDir();
    if (base.isEmpty())
        return {};
    const QString folder = base + QLatin1Char('/') + QLatin1String(kJoinerTemp);
    QDir().mkpath(folder);
    // This check decides, so a folder that already existed passes too.
    if (!QFileInfo(folder).isDir())
        return {};
    return QStringLiteral("%1/%2-%3-%4")
        .arg(folder, QLatin1String(kJoinerTemp))
        .arg(qint64(::getpid()))
        .arg(QRandomGenerator::global()->generate(), 0, 16);
}

bool VideoJoiner::exportMovie()
{
    {
        std::lock_guard<std::mutex> lock(taskLock_);
        // Nothing resets the flag, so a joiner once cancelled refuses every later export.
        if (cancelled_)
            return false;
    }
    const QString archivePath = tempFilePath();
    if (archivePath.isEmpty()) {
        qWarning("VideoJoiner: no temporary folder for the joiner's job");
        return false;
    }
    // A second joiner carries just the path and the tracks into the archive; the items themselves
    // are shared, not copied.
    auto job = std::make_shared<VideoJoiner>();
    job->_path = _path;
    job->_tracks = _tracks;
    QString error;
    if (!kv::KeyedArchiver::archiveRootObjectToFile(kv::objectVariant(job), archivePath, &error)) {
        qWarning().noquote() << "VideoJoiner: cannot write the joiner's job:" << error;
        return false;
    }
    std::shared_ptr<MovieHelperTask> task;
    {
        std::lock_guard<std::mutex> lock(taskLock_);
        // Checking and launching under one lock leaves cancel() no gap: either its flag is seen
        // here and nothing starts, or it finds task_ set and kills it.
        if (!cancelled_)
            task_ = task = MovieHelperTask::launchMovieHelperTask(QStringLiteral("joiner"), {archivePath});
    }
    bool ok = false;
    if (task) {
        // The wait holds no lock, otherwise cancel() would block until the helper had ended.
        const kv::Process::Result result = task->waitUntilExit();
        {
            std::lock_guard<std::mutex> lock(taskLock_);
            task_.reset();
        }
        if (result.cancelled)
            qWarning("VideoJoiner: the joiner was cancelled");
        else if (!result.ok())
            qWarning().noquote() << "VideoJoiner: the joiner failed (exit" << result.exitCode << ")"
                                 << result.errorString << QString::fromLocal8Bit(result.standardError).trimmed();
        else if (!QFileInfo(_path).isFile())
            qWarning().noquote() << "VideoJoiner: the joiner wrote no file at" << _path;
        else
            ok = true;
    }
    // The archive goes whatever the outcome, since the helper has ended or was never started.
    QFile::remove(archivePath);
    // A joiner killed on the way leaves its unfinished output beside the job.
    QFile::remove(partFilePath(archivePath, _path));
    return ok;
}

// Returns without waiting for the child; exportMovie() notices its end.
void VideoJoiner::cancel()
{
    std::lock_guard<std::mutex> lock(taskLock_);
    cancelled_ = true;
    if (task_)
        task_->terminate();
}

bool VideoJoiner::isCancelled() const
{
    std::lock_guard<std::mutex> lock(taskLock_);
    return cancelled_;
}

// Archive "/t/job" and output "/x/song.m4a" give "/t/job.part.m4a"; an output without an extension
// gives "/t/job.part". Only the last extension counts.
QString VideoJoiner::partFilePath(const QString &archivePath, const QString &outputPath)
{
    const QString suffix = QFileInfo(outputPath).suffix();
    return archivePath + QStringLiteral(".part") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

std::shared_ptr<VideoJoiner> VideoJoiner::joinerWithPath(const QString &path)
{
    QString error;
    const QVariant root = kv::KeyedUnarchiver::unarchiveObjectWithFile(path, &error);
    auto joiner = kv::objectFromVariant<VideoJoiner>(root);
    // An empty error means the archive was read but its root is not a VideoJoiner.
    if (!joiner)
        qWarning().noquote() << (error.isEmpty() ? QStringLiteral("not a joiner job: %1").arg(path) : error);
    return joiner;
}
