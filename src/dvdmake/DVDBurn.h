// The disc burner of a DVD job: chooses a drive, reports the disc in it, burns the DVD image
// and estimates the burn's progress for the job's progress bar.
#pragma once

#include "platform/disc/DiscBurn.h"
#include "platform/disc/DiscDevice.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

class DVDBurn {
public:
    DVDBurn() = default;
    DVDBurn(const DVDBurn &) = delete;
    DVDBurn &operator=(const DVDBurn &) = delete;

    // The drives that write DVDs.
    static QList<std::shared_ptr<kv::DiscDevice>> devices();

    // Chooses the drive: a new burn for it when it is valid, else none.
    void setDevice(std::shared_ptr<kv::DiscDevice> device);
    std::shared_ptr<kv::DiscDevice> device() const;
    bool isValid() const;

    // Starts an attempt afresh: progress fields to 0, a new burn for the same drive, a cancel of
    // the previous attempt forgotten.
    void prepareForBurn();

    // Burns the ISO image synchronously. False, burning nothing, when the file is no disc image
    // or the burn could not start (no drive, cancelled); true once the burn has ended, done or
    // failed (see isFinished, isFailed, errorString).
    bool burnISOPath(const QString &path);

    static int64_t fileSizeForFile(const QString &path);

    // Aborts the running burn; a burn not yet started will not start.
    void cancel();
    bool isCancelled() const;

    // Disc space in bytes (2048-byte sectors); 0 without a drive or disc.
    int64_t mediaFreeSpace() const;
    int64_t mediaUsedSpace() const;
    int64_t mediaWritableSpace() const;
    bool mediaIsPresent() const;
    // Blank, or overwritable without losing anything. A rewritable disc holding data counts as
    // blank only once the user has agreed to overwrite it (setOverwriteConfirmed).
    bool mediaIsBlank() const;
    // A rewritable disc holding data: ask the user before setOverwriteConfirmed(true).
    bool mediaNeedsOverwriteConfirmation() const;
    bool overwriteConfirmed() const;
    void setOverwriteConfirmed(bool confirmed);

    bool isFinished() const;
    bool isFailed() const;
    bool isDeviceFree() const;
    // Why the last burn failed (empty when it did not).
    QString errorString() const;
    // The current burn's status dictionary (the value of the key path "burn.status"), for logs.
    QVariantMap burnStatus() const;

    double progress();
    // The estimate itself: writing (and verifying) against an estimated closing phase, which
    // dominates small images. `elapsed` is the time since the closing phase began.
    static double progressEstimate(int64_t burnFileSize, double writeProgress, double verifyingProgress,
                                   double elapsed, bool allowVerify);

    // Seconds since 1 January 2001, the clock of writeDiscStartTime.
    static double referenceTime();

    // Properties.
    void *delegate() const;
    void setDelegate(void *delegate);
    bool allowVerify() const;
    void setAllowVerify(bool allowVerify);
    std::shared_ptr<kv::DiscBurn> burn() const;
    void setBurn(std::shared_ptr<kv::DiscBurn> burn);
    double writeProgress() const;
    void setWriteProgress(double value);
    double verifyingProgress() const;
    void setVerifyingProgress(double value);
    double writeDiscStartTime() const;
    void setWriteDiscStartTime(double value);
    int64_t burnFileSize() const;
    void setBurnFileSize(int64_t value);

private:
    kv::DiscMediaStatus media() const;
    kv::DiscBurn::Status burnState() const;

    mutable std::mutex mutex_;
    void *delegate_ = nullptr;
    bool allowVerify_ = false;
    std::shared_ptr<kv::DiscBurn> burn_;
    double writeProgress_ = 0;
    double verifyingProgress_ = 0;
    double writeDiscStartTime_ = 0;
    int64_t burnFileSize_ = 0;
    std::shared_ptr<kv::DiscDevice> device_;
    bool overwriteConfirmed_ = false;
    bool cancelled_ = false;
};
