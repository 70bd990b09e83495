// Runs the sample extractor helper "SamplePointsTask" on a media file and reads its result:
// the sound's peak levels ("sample", an array of numbers from 0 to 1, 100 per second).
// The helper writes its result as a keyed archive with the top-level key "sample" to a result
// file, and its progress (a number written with "%f") to the file beside it named
// "<result>.progress", which stands in for a named pasteboard.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class MovieHelperTask;

class MovieAudioTaskExtractWave {
public:
    MovieAudioTaskExtractWave() = default;
    ~MovieAudioTaskExtractWave();

    QVariant samplePointsFromPath(const QString &path);
    // Blocks until the extractor ends. Without names the helper gets two arguments; with
    // names (even none) a third: the names joined with "-".
    QVariant samplePointsFromPath(const QString &path, const std::optional<QStringList> &medias);
    // Kills a running extractor (any thread).
    void cancel();
    // The extractor's progress, 0 when there is none.
    double progress() const;
    void setProgress(double progress);
    bool isFinished() const;

    std::shared_ptr<MovieHelperTask> task() const;
    void setTask(const std::shared_ptr<MovieHelperTask> &task);

private:
    mutable std::mutex lock_;
    std::shared_ptr<MovieHelperTask> task_;
    QString progressPath_;
    double lastProgress_ = 0;
};
