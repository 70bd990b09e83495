/*
 * Runs one extractor at a time and turns its result file into a variant, blocking the calling
 * thread meanwhile. Other threads may ask for progress or cancel; lock_ guards the task, the
 * progress path and the last progress they share with the run. While a progress path is set, the
 * progress file is the source of truth; afterwards the remembered number is.
 */
#include "media/MovieAudioTaskExtractWave.h"

#include "media/MovieHelperTask.h"
#include "platform/foundation/FileOps.h"
#include "platform/foundation/KeyedArchive.h"

#include <QDebug>
#include <QDir>
#include <QFile>

MovieAudioTaskExtractWave::~MovieAudioTaskExtractWave()
{
    // This only asks for the kill; it does not wait for the child to end.
    cancel();
}

QVariant MovieAudioTaskExtractWave::samplePointsFromPath(const QString &path)
{
    return samplePointsFromPath(path, std::nullopt);
}

QVariant MovieAudioTaskExtractWave::samplePointsFromPath(const QString &path, const std::optional<QStringList> &medias)
{
    cancel();
    // The result file is reserved exclusively (mode 0600), so no other user can plant one.
    const QString resultPath = kv::makeTempFile(QDir::tempPath(), QStringLiteral("MovieAudioExtract-SamplePointsTask-"));
    if (resultPath.isEmpty()) {
        qWarning("MovieAudioTaskExtractWave: no result file");
        return {};
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        progressPath_ = resultPath + QStringLiteral(".progress");
    }
    // The path must be set first, so that this also creates the progress file, holding 0.
    setProgress(0);
    QStringList arguments{path, resultPath};
    // The names "a" and "b" become the single argument "a-b"; an empty list becomes an empty
    // argument.
    if (medias)
        arguments.append(medias->join(QLatin1Char('-')));
    std::shared_ptr<MovieHelperTask> task = MovieHelperTask::launchHelper(QStringLiteral("SamplePointsTask"), arguments);
    setTask(task);
    if (task) {
        const kv::Process::Result result = task->waitUntilExit();
        if (!result.ok() && !result.cancelled)
            qWarning().noquote() << "exception" << result.errorString << QString::fromLocal8Bit(result.standardError).trimmed();
    }
    // From here isFinished() is true, although the result has yet to be read.
    setTask(nullptr);
    QVariant sample;
    if (auto unarchiver = kv::KeyedUnarchiver::forReadingFromFile(resultPath); unarchiver && !unarchiver->failed()) {
        sample = unarchiver->decodeObject(QStringLiteral("sample"));
        // An archive that fails while decoding yields an invalid variant, not a partial one.
        if (unarchiver->failed())
            sample = QVariant();
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The final progress is saved before its file goes, so progress() still reports it after
        // the run.
        lastProgress_ = 0;
        if (QFile file(progressPath_); file.open(QIODevice::ReadOnly))
            lastProgress_ = file.readAll().trimmed().toDouble();
        QFile::remove(progressPath_);
        progressPath_.clear();
    }
    QFile::remove(resultPath);
    return sample;
}

void MovieAudioTaskExtractWave::cancel()
{
    // The copied pointer keeps the task alive while terminate() runs outside the lock.
    std::shared_ptr<MovieHelperTask> running = task();
    if (running)
        running->terminate();
}

double MovieAudioTaskExtractWave::progress() const
{
    std::lock_guard<std::mutex> lock(lock_);
    if (progressPath_.isEmpty())
        return lastProgress_;
    QFile file(progressPath_);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toDouble();
}

void MovieAudioTaskExtractWave::setProgress(double progress)
{
    std::lock_guard<std::mutex> lock(lock_);
    lastProgress_ = progress;
    if (!progressPath_.isEmpty())
        kv::writeFileAtomically(progressPath_, QByteArray::number(progress, 'f', 6));
}

bool MovieAudioTaskExtractWave::isFinished() const
{
    // Also true before the first run.
    return task() == nullptr;
}

std::shared_ptr<MovieHelperTask> MovieAudioTaskExtractWave::task() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return task_;
}

void MovieAudioTaskExtractWave::setTask(const std::shared_ptr<MovieHelperTask> &task)
{
    std::lock_guard<std::mutex> lock(lock_);
    task_ = task;
}
