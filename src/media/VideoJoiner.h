// The job of the audio joiner helper: an output path and the pieces to mix into it, each a
// source file placed at a position (seconds) on the output's time line and played at a rate.
// The job is written as a keyed archive (root object "VideoJoiner", tracks "VideoJoinerItem")
// and handed to "QTMovieHelperTask joiner <archive>", which writes the output file.
#pragma once

#include "media/CodingBase.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class MovieHelperTask;

class VideoJoinerItem : public CodingBase {
public:
    VideoJoinerItem() = default;

    QString className() const override { return QStringLiteral("VideoJoinerItem"); }
    QStringList allCoderKeys() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    // "path" as an object, "position" and "rate" as doubles.
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    QString path() const { return _path; }
    void setPath(const QString &path) { _path = path; }
    double position() const { return _position; }
    void setPosition(double position) { _position = position; }
    double rate() const { return _rate; }
    void setRate(double rate) { _rate = rate; }

private:
    QString _path;
    double _position = 0;
    double _rate = 0;
};

class VideoJoiner : public CodingBase {
public:
    VideoJoiner() = default;

    QString className() const override { return QStringLiteral("VideoJoiner"); }
    QStringList allCoderKeys() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // Appends a piece (source path, start in seconds, playback rate).
    void join(const QString &path, double position, double rate);

    // A new archive path in the joiner's temporary folder (made when missing); empty when the
    // folder cannot be made.
    static QString tempFilePath();
    // Writes the job, runs the joiner on it and waits for the end; the archive is removed
    // afterwards. False (logged) when the helper is missing, the job cannot be written, the
    // helper fails or is cancelled, or no output file came out. Never throws.
    bool exportMovie();
    // Kills a running joiner (any thread); exportMovie() then returns false.
    void cancel();
    bool isCancelled() const;

    // Where the joiner writes the output of the job archived at archivePath before moving it
    // to outputPath (same extension, so the same container).
    static QString partFilePath(const QString &archivePath, const QString &outputPath);

    // Reads a job archive; null (logged) for a missing or damaged archive.
    static std::shared_ptr<VideoJoiner> joinerWithPath(const QString &path);

    QString path() const { return _path; }
    void setPath(const QString &path) { _path = path; }
    QList<std::shared_ptr<VideoJoinerItem>> tracks() const { return _tracks; }
    void setTracks(const QList<std::shared_ptr<VideoJoinerItem>> &tracks) { _tracks = tracks; }

private:
    QString _path;
    QList<std::shared_ptr<VideoJoinerItem>> _tracks;

    mutable std::mutex taskLock_;
    std::shared_ptr<MovieHelperTask> task_;
    bool cancelled_ = false;
};
