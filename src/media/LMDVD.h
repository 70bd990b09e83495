// A DVD-video volume (a disc, an image, or a folder holding VIDEO_TS) opened with libdvdread:
// its name, region and readable title sets. Every title becomes a media source (LMDVDSource)
// reading the title's sectors straight from the title set's video objects.
//
// Encrypted discs need libdvdcss behind libdvdread; its environment ("DVDCSS_CACHE",
// "DVDCSS_VERBOSE") is set once when the engine's library loads, before any thread starts.
#pragma once

#include "media/LMDVDTitleSet.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

struct dvd_reader_s;
class LMDVDSource;

// The libdvdread reader handle of a volume, and the lock every read through it holds: the
// handle (its device position, its UDF cache) is shared by all sources of the volume, which
// several movies may read at once.
class LMDVDInternal {
public:
    dvd_reader_s *dvd() const { return _dvd; }
    void setDvd(dvd_reader_s *dvd) { _dvd = dvd; }
    std::mutex &readLock() { return readLock_; }

private:
    dvd_reader_s *_dvd = nullptr;
    std::mutex readLock_;
};

class LMDVD : public std::enable_shared_from_this<LMDVD> {
public:
    // Sets "DVDCSS_CACHE" (the cache folder below) and "DVDCSS_VERBOSE" ("0") for libdvdcss.
    // Runs once per process; the library's static initialiser calls it at load time, before
    // main() and so before any thread exists. Later calls do nothing.
    static void initialize();
    // The folder libdvdcss keeps its keys in: $XDG_CACHE_HOME (else ~/.cache) plus
    // "org.korvane.studio/dvdcss".
    static QString dvdcssCacheFolder();

    // A new volume for the path, or none when libdvdread cannot open it.
    static std::shared_ptr<LMDVD> open(const QString &path);

    // Titles with at least this many cell runs are offered as one source per run.
    static constexpr int dvdTitleSplitVobCount() { return 200; }

    LMDVD();
    ~LMDVD();
    LMDVD(const LMDVD &) = delete;
    LMDVD &operator=(const LMDVD &) = delete;

    dvd_reader_s *dvd_reader() const { return _internal ? _internal->dvd() : nullptr; }
    std::mutex &readLock() const { return _internal->readLock(); }

    // One source per title, or per cell run for titles of dvdTitleSplitVobCount() runs or more.
    QList<std::shared_ptr<LMDVDSource>> titleSources();

    int32_t region() const { return _region; }
    void setRegion(int32_t region) { _region = region; }
    std::shared_ptr<LMDVDInternal> internal() const { return _internal; }
    QString volume() const { return _volume; }
    void setVolume(const QString &volume) { _volume = volume; }
    QString path() const { return _path; }
    void setPath(const QString &path) { _path = path; }
    QList<std::shared_ptr<LMDVDTitleSet>> title_sets() const { return _title_sets; }
    void setTitle_sets(const QList<std::shared_ptr<LMDVDTitleSet>> &sets) { _title_sets = sets; }

private:
    int32_t _region = 0;
    std::shared_ptr<LMDVDInternal> _internal;
    QString _volume;
    QString _path;
    QList<std::shared_ptr<LMDVDTitleSet>> _title_sets;
};
