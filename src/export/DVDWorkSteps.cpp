/*
 * Runs conversions and blocks of work to their end on the calling thread, and passes cancel and
 * progress on to the converter or burner. start() writes the error text under the mutex once the
 * work is over, so another thread can ask for errorString() meanwhile without waiting for the job.
 * The started and cancelled flags are atomics for the same reason.
 */
#include "export/DVDWorkSteps.h"

#include "dvdmake/DVDBurn.h"
#include "dvdmake/DVDFSMake.h"
#include "dvdmake/DVDImageMake.h"
#include "dvdmake/DVDMenuMake.h"
#include "conversion/VCVideoConverter.h"

#include <QFileInfo>
#include <QtDebug>

DVDConvertWorkStep::DVDConvertWorkStep(std::shared_ptr<VCVideoConverter> converter, QString what)
    : converter_(std::move(converter)), what_(std::move(what))
{
}

void DVDConvertWorkStep::start()
{
    if (!converter_ || !converter_->isReady())
        return;
    converter_->startConvert();
    started_ = true;
    // The converter's own thread does the work; its end notice goes to the main thread, so the
    // result is judged here by the file it leaves at its path.
    converter_->waitUntilDone();
    // A cancelled conversion may leave a partial file or none, so it returns before the file is
    // judged and keeps its error empty.
    if (converter_->isCanceled())
        return;
    const QString reason = converter_->errorString();
    if (!reason.isEmpty() || !QFileInfo(converter_->path()).isFile() || QFileInfo(converter_->path()).size() == 0) {
        std::lock_guard lock(mutex_);
        error_ = QStringLiteral("The %1 could not be converted into the DVD format").arg(what_)
                 + (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": %1.").arg(reason));
        qWarning().noquote() << "DVD workflow:" << error_ << converter_->path();
    }
}

void DVDConvertWorkStep::cancel()
{
    if (converter_)
        converter_->cancel();
}

double DVDConvertWorkStep::progress() const
{
    return converter_ && started_ ? converter_->progress() : 0;
}

QString DVDConvertWorkStep::errorString() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void DVDBurnWorkStep::cancel()
{
    if (burner_)
        burner_->cancel();
}

double DVDBurnWorkStep::progress() const
{
    return burner_ ? burner_->progress() : 0;
}

void DVDBlockWorkStep::start()
{
    // The flag is tested once, before the block; a later cancel does not interrupt it.
    if (cancelled_ || !block_)
        return;
    // The block runs without the mutex, which would otherwise make errorString() wait for it.
    const QString error = block_();
    std::lock_guard lock(mutex_);
    error_ = error;
}

QString DVDBlockWorkStep::errorString() const
{
    std::lock_guard lock(mutex_);
    return error_;
}
