/*
 * Drives the writing of a disc image to a DVD drive and turns the drive's status into one progress
 * figure. A caller chooses a device, which yields a burn object, calls prepareForBurn() to reset
 * the counters and then burnISOPath(), which blocks until the write returns. Meanwhile other
 * threads may poll progress() or call cancel(). The burn, its flags and its counters are shared
 * under one mutex, which is not held during the write.
 */
#include "dvdmake/DVDBurn.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr double kReferenceDateOffset = 978307200.0; // 1 January 2001 in Unix seconds
constexpr int64_t kSector = 2048;
} // namespace

QList<std::shared_ptr<kv::DiscDevice>> DVDBurn::devices()
{
    QList<std::shared_ptr<kv::DiscDevice>> writers;
    for (const auto &device : kv::DiscDevice::devices()) {
        if (device->writesDVD())
            writers.append(device);
    }
    return writers;
}

// Replaces the burn object even when the same device is chosen again. A null or invalid device
// leaves no burn, so device() then returns null although device_ still holds what was chosen.
void DVDBurn::setDevice(std::shared_ptr<kv::DiscDevice> device)
{
    std::lock_guard lock(mutex_);
    device_ = device;
    burn_ = device && device->isValid() ? kv::DiscBurn::burnForDevice(device) : nullptr;
}

std::shared_ptr<kv::DiscDevice> DVDBurn::device() const
{
    std::lock_guard lock(mutex_);
    return burn_ ? burn_->device() : nullptr;
}

bool DVDBurn::isValid() const
{
    const auto chosen = device();
    return chosen && chosen->isValid();
}

// Clears the counters and an earlier cancel, then makes a new burn for the chosen device. The
// overwrite consent and the verify choice are kept.
void DVDBurn::prepareForBurn()
{
    std::shared_ptr<kv::DiscDevice> chosen;
    {
        std::lock_guard lock(mutex_);
        writeProgress_ = 0;
        verifyingProgress_ = 0;
        writeDiscStartTime_ = 0;
        burnFileSize_ = 0;
        cancelled_ = false;
        chosen = device_;
    }
    // Called after the lock is released, because setDevice() takes the same mutex.
    setDevice(chosen);
}

bool DVDBurn::burnISOPath(const QString &path)
{
    QString error;
    const auto layout = kv::DiscBurn::layoutForImageFile(path, &error);
    if (!layout) {
        qWarning("DVD burn: %s", qPrintable(error));
        return false;
    }
    std::shared_ptr<kv::DiscBurn> current;
    {
        std::lock_guard lock(mutex_);
        current = burn_;
        if (!current) {
            qWarning("DVD burn: no drive is chosen");
            return false;
        }
        // cancel() aborts only the burn held at that moment. If it struck while prepareForBurn()
        // was between its two locked steps, the flag carries the abort over to the burn made
        // afterwards.
        if (cancelled_)
            current->abort();
        kv::DiscBurn::Properties properties;
        properties.synchronous = true;
        properties.overwrite = overwriteConfirmed_;
        properties.verify = allowVerify_;
        current->setProperties(properties);
        burnFileSize_ = layout->size;
    }
    // Runs without the lock: the write is synchronous, and holding the mutex would block cancel()
    // and progress() until it ended. The local shared pointer keeps the burn alive if setDevice()
    // replaces it meanwhile.
    return current->writeLayout(*layout);
}

int64_t DVDBurn::fileSizeForFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

void DVDBurn::cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (burn_)
        burn_->abort();
}

bool DVDBurn::isCancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

kv::DiscMediaStatus DVDBurn::media() const
{
    const auto chosen = device();
    return chosen ? chosen->mediaStatus() : kv::DiscMediaStatus{};
}

int64_t DVDBurn::mediaFreeSpace() const
{
    return media().freeSectors * kSector;
}

int64_t DVDBurn::mediaUsedSpace() const
{
    return media().usedSectors * kSector;
}

int64_t DVDBurn::mediaWritableSpace() const
{
    return media().overwritableSectors * kSector;
}

bool DVDBurn::mediaIsPresent() const
{
    return media().present;
}

bool DVDBurn::mediaIsBlank() const
{
    // One copy of the status serves both tests, so they cannot see two different states of the
    // drive.
    const kv::DiscMediaStatus status = media();
    if (!status.present || !status.error.isEmpty())
        return false;
    // A disc that needs consent to be overwritten counts as blank once that consent is given.
    return status.blank || (status.needsOverwriteConsent() && overwriteConfirmed());
}

bool DVDBurn::mediaNeedsOverwriteConfirmation() const
{
    const kv::DiscMediaStatus status = media();
    return status.present && status.needsOverwriteConsent();
}

bool DVDBurn::overwriteConfirmed() const
{
    std::lock_guard lock(mutex_);
    return overwriteConfirmed_;
}

void DVDBurn::setOverwriteConfirmed(bool confirmed)
{
    std::lock_guard lock(mutex_);
    overwriteConfirmed_ = confirmed;
}

kv::DiscBurn::Status DVDBurn::burnState() const
{
    // With no burn, the state and error queries built on this read a default Status.
    const auto current = burn();
    return current ? current->status() : kv::DiscBurn::Status{};
}

bool DVDBurn::isFinished() const
{
    return burnState().state == kv::DiscBurn::State::Done;
}

bool DVDBurn::isFailed() const
{
    return burnState().state == kv::DiscBurn::State::Failed;
}

bool DVDBurn::isDeviceFree() const
{
    return burnState().state == kv::DiscBurn::State::None;
}

QString DVDBurn::errorString() const
{
    return burnState().error;
}

QVariantMap DVDBurn::burnStatus() const
{
    const auto current = burn();
    return current ? current->status().toVariantMap() : QVariantMap{};
}

double DVDBurn::referenceTime()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

// Blends writing and closing into one fraction, weighting closing by w. For 4,050,000,000 bytes m
// is 3000, closingTime 3300 and w about 0.09; below m = 30, w stays at about 0.91. With
// verification on, writing and verifying each fill half of the writing part, so a finished write
// with no verifying yet gives 0.5.
double DVDBurn::progressEstimate(int64_t burnFileSize, double writeProgress, double verifyingProgress,
                                 double elapsed, bool allowVerify)
{
    // A start time still at 0 makes elapsed the seconds since 2001, far above this limit. Taking 1
    // instead keeps the closing part at 1/300 rather than full.
    if (elapsed > 360000)
        elapsed = 1;
    const double m = double(burnFileSize) / 1350000.0;
    const double closingTime = m < 30 ? 330 : m + 300;
    const double closing = verifyingProgress > 0.01 ? 1.0 : std::clamp(elapsed / 300.0, 0.0, 1.0);
    const double writing = allowVerify ? 0.5 * verifyingProgress + 0.5 * writeProgress : writeProgress;
    const double w = 300.0 / closingTime;
    return (1 - w) * writing + w * closing;
}

double DVDBurn::progress()
{
    // Fetched before locking, since burnState() takes the mutex itself.
    const kv::DiscBurn::Status status = burnState();
    std::lock_guard lock(mutex_);
    const double percent = std::max(status.percentComplete, 0.0);
    switch (status.state) {
    case kv::DiscBurn::State::SessionClose:
        writeProgress_ = 1;
        // Stamped only by the first call that sees this state, so later polls measure from the
        // same moment.
        if (writeDiscStartTime_ == 0)
            writeDiscStartTime_ = referenceTime();
        break;
    case kv::DiscBurn::State::Verifying:
        verifyingProgress_ = percent;
        break;
    case kv::DiscBurn::State::TrackWrite:
        writeProgress_ = percent;
        break;
    // Other states keep the last stored values, so the figure does not fall back between phases.
    default:
        break;
    }
    const double elapsed = referenceTime() - writeDiscStartTime_;
    return progressEstimate(burnFileSize_, writeProgress_, verifyingProgress_, elapsed, allowVerify_);
}

void *DVDBurn::delegate() const { std::lock_guard lock(mutex_); return delegate_; }
void DVDBurn::setDelegate(void *delegate) { std::lock_guard lock(mutex_); delegate_ = delegate; }
bool DVDBurn::allowVerify() const { std::lock_guard lock(mutex_); return allowVerify_; }
void DVDBurn::setAllowVerify(bool allowVerify) { std::lock_guard lock(mutex_); allowVerify_ = allowVerify; }
std::shared_ptr<kv::DiscBurn> DVDBurn::burn() const { std::lock_guard lock(mutex_); return burn_; }
// Leaves device_ alone, so the next prepareForBurn() replaces this burn with one for the chosen
// device.
void DVDBurn::setBurn(std::shared_ptr<kv::DiscBurn> burn) { std::lock_guard lock(mutex_); burn_ = std::move(burn); }
double DVDBurn::writeProgress() const { std::lock_guard lock(mutex_); return writeProgress_; }
void DVDBurn::setWriteProgress(double value) { std::lock_guard lock(mutex_); writeProgress_ = value; }
double DVDBurn::verifyingProgress() const { std::lock_guard lock(mutex_); return verifyingProgress_; }
void DVDBurn::setVerifyingProgress(double value) { std::lock_guard lock(mutex_); verifyingProgress_ = value; }
double DVDBurn::writeDiscStartTime() const { std::lock_guard lock(mutex_); return writeDiscStartTime_; }
void DVDBurn::setWriteDiscStartTime(double value) { std::lock_guard lock(mutex_); writeDiscStartTime_ = value; }
int64_t DVDBurn::burnFileSize() const { std::lock_guard lock(mutex_); return burnFileSize_; }
void DVDBurn::setBurnFileSize(int64_t value) { std::lock_guard lock(mutex_); burnFileSize_ = value; }
