// Packs the DVD file system of a work folder ("dvd.dvdmedia") into the ISO image "dvd.iso"
// with mkisofs (-dvd-video). Configured first, run later by the DVD job's work list.
#pragma once

#include "dvdmake/DVDFSMake.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DVDImageMake : public DVDToolStep {
public:
    DVDImageMake() : DVDToolStep("DVD image") {}

    // Records the step for a volume name and the work folder. The name must be usable as a
    // file name (not empty, no "/", not "..", at most 255 bytes); the volume id is the name
    // cut to the 32 bytes an ISO 9660 volume id holds.
    void volume(const QString &name, const QString &work);
    // Size of "dvd.iso" so far over the size of VIDEO_TS.
    double progress() const;

    // An unlaunched process description for a tool that keeps this process's environment.
    static std::unique_ptr<QProcess> task(const QString &tool, const QString &current, const QStringList &arguments);
    // The volume id for a DVD name: at most 32 bytes of UTF-8, cut at a character
    // boundary, without spaces at its ends.
    static QString volumeIdForName(const QString &name);

    static int64_t fileSizeForFile(const QString &path) { return DVDFSMake::fileSizeForFile(path); }
    static int64_t fileSizeForItem(const QString &path) { return DVDFSMake::fileSizeForItem(path); }

    int64_t totalSize() const { return totalSize_; }

private:
    void volumeHelper(const QString &name, const QString &work);

    std::atomic<int64_t> totalSize_{0};
};
