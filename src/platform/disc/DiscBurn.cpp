/*
 * Writes one checked image file to the disc of one drive and publishes its progress for other
 * threads to read. Starting a burn marks the object as used, then runs the whole job either in the
 * caller's thread or in its own: grab the drive, judge the disc, blank it if needed, write, wait
 * for libburn's thread, and verify on request. Cancelling only raises a flag that the job looks at
 * between steps. Status and the running flag are guarded by the object's own mutex, libburn calls
 * by the process-wide one, and the two are taken in that order only: libburn's first. An ending
 * job settles its status and lets go of the drive before it wakes waiters.
 */
#include "platform/disc/DiscBurn.h"

#include "platform/disc/BurnLibrary.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>

#include <libburn/libburn.h>

using namespace burn;

#include <chrono>
#include <unistd.h>

namespace kv {

namespace {

constexpr int64_t kSector = 2048;

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

QString megabytes(int64_t bytes)
{
    // Decimal megabytes: 4700000000 bytes read "4700.0".
    return QString::number(double(bytes) / 1e6, 'f', 1);
}

const char *stateName(DiscBurn::State state)
{
    switch (state) {
    case DiscBurn::State::None: return "none";
    case DiscBurn::State::Preparing: return "preparing";
    case DiscBurn::State::Erasing: return "erasing";
    case DiscBurn::State::TrackWrite: return "trackWrite";
    case DiscBurn::State::SessionClose: return "sessionClose";
    case DiscBurn::State::Verifying: return "verifying";
    case DiscBurn::State::Done: return "done";
    case DiscBurn::State::Failed: return "failed";
    }
    return "none";
}

// The libburn objects describing one single-track data disc, freed together.
struct WriteJob {
    burn_write_opts *opts = nullptr;
    burn_disc *disc = nullptr;
    burn_session *session = nullptr;
    burn_track *track = nullptr;
    burn_source *file = nullptr;
    burn_source *fifo = nullptr;

    // Members still null after a setup that stopped halfway are skipped. The fifo goes before the
    // file source it reads from.
    ~WriteJob()
    {
        if (fifo) burn_source_free(fifo);
        if (file) burn_source_free(file);
        if (track) burn_track_free(track);
        if (session) burn_session_free(session);
        if (disc) burn_disc_free(disc);
        if (opts) burn_write_opts_free(opts);
    }
};

} // namespace

QVariantMap DiscBurn::Status::toVariantMap() const
{
    // "PercentComplete" carries the fraction unchanged, so halfway is 0.5, and -1 stands for
    // unknown.
    QVariantMap map{
        {QStringLiteral("State"), QString::fromLatin1(stateName(state))},
        {QStringLiteral("PercentComplete"), percentComplete},
        {QStringLiteral("BytesWritten"), qint64(bytesWritten)},
        {QStringLiteral("BytesTotal"), qint64(bytesTotal)},
    };
    if (!error.isEmpty())
        map.insert(QStringLiteral("Error"), error);
    if (cancelled)
        map.insert(QStringLiteral("Cancelled"), true);
    return map;
}

std::shared_ptr<DiscBurn> DiscBurn::burnForDevice(std::shared_ptr<DiscDevice> device)
{
    if (!device)
        return nullptr;
    return std::shared_ptr<DiscBurn>(new DiscBurn(std::move(device)));
}

DiscBurn::DiscBurn(std::shared_ptr<DiscDevice> device)
    : device_(std::move(device))
{
}

DiscBurn::~DiscBurn()
{
    bool running;
    {
        std::lock_guard lock(mutex_);
        running = running_;
    }
    if (running)
        abort();
    // wait() returns once running_ is false, which the burn thread sets just before it returns;
    // the join below is still needed, as destroying a joinable std::thread ends the program.
    wait();
    if (thread_.joinable())
        thread_.join();
}

std::optional<DiscLayout> DiscBurn::layoutForImageFile(const QString &path, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<DiscLayout> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return refuse(QStringLiteral("The disc image \"%1\" does not exist.").arg(path));
    if (!info.isFile())
        return refuse(QStringLiteral("\"%1\" is not a disc image file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("The disc image \"%1\" cannot be read: %2").arg(path, file.errorString()));
    const int64_t size = file.size();
    QByteArray descriptor;
    // The first volume descriptor fills sector 16, bytes 32768 to 34815, so an image needs at
    // least 34816 bytes. A shorter one leaves the descriptor empty and is refused by the
    // identifier test below.
    if (size >= 17 * kSector && file.seek(16 * kSector))
        descriptor = file.read(kSector);
    // Byte 0 is the descriptor's type; the five-letter standard identifier follows it.
    const QByteArray id = descriptor.mid(1, 5);
    const bool iso = id == "CD001";
    if (!(iso || id == "BEA01" || id == "NSR02" || id == "NSR03"))
        return refuse(QStringLiteral("\"%1\" is not an ISO 9660 or UDF disc image.").arg(path));
    DiscLayout layout;
    layout.path = info.absoluteFilePath();
    layout.size = size;
    // Type 1 is the ISO 9660 primary volume descriptor, whose volume id takes 32 space-padded
    // bytes from offset 40. at(0) is in range because the identifier has already matched.
    if (iso && descriptor.at(0) == 1)
        layout.volumeId = QString::fromLatin1(descriptor.mid(40, 32)).trimmed();
    return layout;
}

DiscBurn::Properties DiscBurn::properties() const
{
    std::lock_guard lock(mutex_);
    return properties_;
}

void DiscBurn::setProperties(const Properties &properties)
{
    std::lock_guard lock(mutex_);
    properties_ = properties;
}

DiscBurn::Status DiscBurn::status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

void DiscBurn::abort()
{
    abortRequested_ = true;
}

void DiscBurn::wait()
{
    std::unique_lock lock(mutex_);
    // Returns at once when no burn was started or it has already ended.
    ended_.wait(lock, [this] { return !running_; });
}

bool DiscBurn::writeLayout(const DiscLayout &layout)
{
    bool synchronous;
    {
        std::lock_guard lock(mutex_);
        if (started_)
            return false;
        // Set before the cancel test, so that an object cancelled before its start cannot be used
        // again either.
        started_ = true;
        if (abortRequested_) {
            status_.state = State::Failed;
            status_.cancelled = true;
            status_.error = QStringLiteral("The burn was cancelled.");
            return false;
        }
        // Set here and not in the new thread: a wait() called right after writeLayout() would
        // otherwise find nothing running and return too early.
        running_ = true;
        status_.state = State::Preparing;
        status_.bytesTotal = layout.size;
        synchronous = properties_.synchronous;
    }
    // Called with mutex_ released, because run() locks it again and it is not recursive. The
    // thread gets its own copy of the layout, so the caller's may go away.
    if (synchronous)
        run(layout);
    else
        thread_ = std::thread([this, layout] { run(layout); });
    return true;
}

// Leaves bytesWritten as it was. Without a percentage the progress becomes -1, unknown.
void DiscBurn::setState(State state, double percent)
{
    std::lock_guard lock(mutex_);
    status_.state = state;
    status_.percentComplete = percent;
}

// A requested cancel replaces whatever error is passed, so callers may pass an empty text when
// only the cancel stopped them. This does not end the burn: finish() must still follow, or wait()
// would block for good.
void DiscBurn::fail(const QString &error)
{
    std::lock_guard lock(mutex_);
    status_.state = State::Failed;
    status_.cancelled = abortRequested_;
    status_.error = abortRequested_ ? QStringLiteral("The burn was cancelled.") : error;
    qWarning("Burn to %s failed: %s", qPrintable(device_->address()), qPrintable(status_.error));
}

void DiscBurn::run(DiscLayout layout)
{
    // Copied once, so setProperties() during the burn does not affect it.
    const Properties props = properties();
    auto finish = [this] {
        // Done before running_ is cleared, so that whoever wakes from wait() does not get the
        // media status cached before the burn.
        device_->invalidateStatus();
        std::lock_guard lock(mutex_);
        running_ = false;
        ended_.notify_all();
    };

    QString error;
    // Held until the burn ends, so the drive stays grabbed between the steps.
    auto handle = disc::DriveHandle::acquire(device_->address(), &error);
    if (!handle || abortRequested_) {
        fail(error);
        handle.reset();
        finish();
        return;
    }
    burn_drive *drive = handle->drive();
    // A forced refresh acquires the same address and so shares the handle above, which makes
    // libburn look at the disc again instead of relying on a cached answer.
    const DiscMediaStatus media = device_->mediaStatus(true);

    // Refusals that leave the disc untouched.
    QString refusal;
    // The order decides which reason is shown. A written DVD-R is neither overwritable nor
    // erasable and is refused even with props.overwrite set; a written DVD-RW gets past that test
    // but then needs the permission.
    if (!media.present)
        refusal = media.error.isEmpty() ? QStringLiteral("There is no disc in the drive.") : media.error;
    else if (!media.error.isEmpty())
        refusal = media.error;
    else if (media.holdsData && !(media.overwritable || media.erasable))
        refusal = QStringLiteral("The disc in the drive already holds data and cannot be rewritten.");
    else if (media.holdsData && !props.overwrite)
        refusal = QStringLiteral("The disc in the drive holds data; it is overwritten only when allowed.");
    if (!refusal.isEmpty()) {
        fail(refusal);
        handle.reset();
        finish();
        return;
    }

    // Written sequential rewritable media are blanked first.
    if (media.holdsData && !media.overwritable) {
        setState(State::Erasing, 0);
        {
            std::lock_guard lock(disc::burnMutex());
            // The 1 asks for fast blanking. The call only starts the work, which is why the loop
            // below polls the drive.
            burn_disc_erase(drive, 1);
        }
        // The lock is taken anew for each poll and not held during the pause, so other threads can
        // reach libburn while the disc is blanked.
        for (;;) {
            burn_progress progress {};
            enum burn_drive_status driveStatus;
            {
                std::lock_guard lock(disc::burnMutex());
                driveStatus = burn_drive_get_status(drive, &progress);
            }
            if (driveStatus == BURN_DRIVE_IDLE)
                break;
            // The sector total is 0 until the drive reports one; the test avoids dividing by it.
            if (progress.sectors > 0)
                setState(State::Erasing, double(progress.sector) / progress.sectors);
            pause(100);
        }
        // Held to the end of this block, including handle.reset(), whose destructor locks it
        // again; that works because the mutex is recursive.
        std::lock_guard lock(disc::burnMutex());
        const bool erased = burn_drive_wrote_well(drive);
        const QString message = disc::drainBurnMessages();
        if (!erased) {
            fail(message.isEmpty() ? QStringLiteral("The disc could not be erased.") : message);
            burn_drive_re_assess(drive, 0);
        }
        if (!erased) {
            handle.reset();
            finish();
            return;
        }
        // libburn still has its picture of the disc from before the blanking. Without this the
        // space and write checks below would judge the old, written state.
        burn_drive_re_assess(drive, 0);
    }

    const QString pseudoPath = disc::pseudoDrivePath(device_->address());
    int threadsBefore = 0;
    QString startMessage;
    // Held by pointer so that it can be freed at a chosen moment: after the write thread has been
    // waited for, and before the drive is let go.
    auto job = std::make_unique<WriteJob>();
    {
        std::lock_guard lock(disc::burnMutex());
        // Besides dropping old messages, this counts write threads that ended earlier, so that
        // threadsBefore starts from a current number.
        disc::drainBurnMessages();
        // A pseudo-drive file is emptied so that it ends up holding exactly the image.
        if (handle->role() == 2 && QFileInfo(pseudoPath).isFile() && ::truncate(pseudoPath.toLocal8Bit().constData(), 0) != 0)
            refusal = QStringLiteral("The file \"%1\" cannot be overwritten.").arg(pseudoPath);
        // Makes libburn see the file as it is after the truncation, before its space is asked for.
        if (handle->role() == 2)
            burn_drive_re_assess(drive, 0);
        // In bytes, like layout.size.
        const int64_t available = burn_disc_available_space(drive, nullptr);
        if (refusal.isEmpty() && layout.size > available)
            refusal = QStringLiteral("The disc has room for %1 MB, the image needs %2 MB.")
                          .arg(megabytes(available), megabytes(layout.size));
        if (refusal.isEmpty()) {
            job->opts = burn_write_opts_new(drive);
            job->disc = burn_disc_create();
            job->session = burn_session_create();
            job->track = burn_track_create();
            job->file = burn_file_source_new(layout.path.toLocal8Bit().constData(), nullptr);
            if (!job->opts || !job->disc || !job->session || !job->track || !job->file) {
                refusal = QStringLiteral("The disc image \"%1\" cannot be opened for burning.").arg(layout.path);
            } else {
                // A buffer of 2048 chunks of 2048 bytes, 4 MiB, evens out slow reads of the image.
                // If it cannot be made, the track reads straight from the file source below.
                job->fifo = burn_fifo_source_new(job->file, 2048, 2048, 0);
                burn_disc_add_session(job->disc, job->session, BURN_POS_END);
                burn_session_add_track(job->session, job->track, BURN_POS_END);
                // No offset and no tail; the 1 has a last partial sector padded to full length.
                burn_track_define_data(job->track, 0, 0, 1, BURN_MODE1);
                if (burn_track_set_source(job->track, job->fifo ? job->fifo : job->file) != BURN_SOURCE_OK)
                    refusal = QStringLiteral("The disc image \"%1\" cannot be read for burning.").arg(layout.path);
                burn_write_opts_set_multi(job->opts, 0); // a video DVD is closed
                burn_write_opts_set_underrun_proof(job->opts, 1);
                burn_write_opts_set_perform_opc(job->opts, 0);
                // Filled by the two checks below with their objections, which then go into the
                // refusal.
                char reasons[BURN_REASONS_LEN] = {0};
                // Picks a write type that suits both the disc and the job; it must come before the
                // precheck, which tests the options as finally set.
                if (refusal.isEmpty()
                    && burn_write_opts_auto_write_type(job->opts, job->disc, reasons, 0) == BURN_WRITE_NONE)
                    refusal = QStringLiteral("The disc cannot be written: %1").arg(QString::fromLocal8Bit(reasons).trimmed());
                if (refusal.isEmpty() && burn_precheck_write(job->opts, job->disc, reasons, 0) <= 0)
                    refusal = QStringLiteral("The disc cannot be written: %1").arg(QString::fromLocal8Bit(reasons).trimmed());
            }
        }
        if (refusal.isEmpty() && !abortRequested_) {
            // Takes mutex_ while burnMutex is held. Code holding mutex_ must therefore never wait
            // for burnMutex, or the two could deadlock.
            setState(State::TrackWrite, 0);
            // Read before the start, under the same lock, so that this write's thread cannot be
            // counted in it already.
            threadsBefore = disc::endedWriteThreads();
            // Returns once libburn's own thread has been started; that thread goes on reading from
            // the job's sources, so the job must outlive it.
            burn_disc_write(job->opts, job->disc);
            // A refused start is reported at once, in this thread.
            startMessage = disc::drainBurnMessages();
        }
    }
    if (!refusal.isEmpty() || abortRequested_) {
        fail(refusal);
        job.reset();
        handle.reset();
        finish();
        return;
    }

    // Follow the burn until the drive is idle again.
    for (;;) {
        burn_progress progress {};
        enum burn_drive_status driveStatus;
        {
            std::lock_guard lock(disc::burnMutex());
            driveStatus = burn_drive_get_status(drive, &progress);
            // Repeated on each pass until the drive is idle. Testing for idle under the same lock
            // keeps a finished drive from being cancelled.
            if (abortRequested_ && driveStatus != BURN_DRIVE_IDLE)
                burn_drive_cancel(drive);
        }
        if (driveStatus == BURN_DRIVE_IDLE)
            break;
        switch (driveStatus) {
        case BURN_DRIVE_WRITING:
        case BURN_DRIVE_WRITING_PREGAP:
        case BURN_DRIVE_WRITING_LEADIN:
        case BURN_DRIVE_WRITING_SYNC: {
            // Clamped because the sector count may run past the total. Sector 1000 of 4000 gives
            // 0.25 and 2048000 bytes; state, fraction and bytes change under one lock, so a reader
            // gets a matching set.
            const double fraction = progress.sectors > 0 ? std::min(1.0, double(progress.sector) / progress.sectors) : 0.0;
            std::lock_guard lock(mutex_);
            status_.state = State::TrackWrite;
            status_.percentComplete = fraction;
            status_.bytesWritten = int64_t(progress.sector) * kSector;
            break;
        }
        case BURN_DRIVE_WRITING_LEADOUT:
        case BURN_DRIVE_CLOSING_TRACK:
        case BURN_DRIVE_CLOSING_SESSION:
            // No percentage is given for closing, so progress shows as unknown.
            setState(State::SessionClose);
            break;
        // Other drive states, such as starting up, leave the last status standing.
        default:
            break;
        }
        pause(50);
    }
    // The drive is idle; wait for libburn's write thread to end as well, collecting its messages.
    // Without a thread (a start refused at once) the wait is short.
    bool wroteWell = false;
    bool threadEnded = false;
    QString message = startMessage;
    QElapsedTimer waited;
    waited.start();
    // The limit keeps the burn from hanging should the thread's end never be reported.
    const int patienceMs = startMessage.isEmpty() ? 30000 : 3000;
    for (;;) {
        {
            std::lock_guard lock(disc::burnMutex());
            // Draining is also what advances the count of ended threads, so it must come before
            // the comparison below. Only the first complaint is kept.
            const QString more = disc::drainBurnMessages();
            if (message.isEmpty())
                message = more;
            threadEnded = disc::endedWriteThreads() > threadsBefore;
            wroteWell = burn_drive_wrote_well(drive);
        }
        if (threadEnded || waited.elapsed() > patienceMs)
            break;
        pause(20);
    }
    job.reset();
    // libburn reports a refused start as written well: only a write thread that ended without
    // complaint counts.
    if (!wroteWell || !threadEnded || !message.isEmpty() || abortRequested_) {
        // A cancel that came too late to stop the write ends here too, and is reported as
        // cancelled.
        fail(message.isEmpty() ? QStringLiteral("The disc could not be written.") : message);
        handle.reset();
        finish();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The last polled position may fall short of the end, so the full size is set once the
        // write has succeeded.
        status_.bytesWritten = layout.size;
    }

    // Role 3 is a write-only file, from which nothing can be read back.
    if (props.verify && handle->role() != 3) {
        setState(State::Verifying, 0);
        QFile image(layout.path);
        QString mismatch;
        if (!image.open(QIODevice::ReadOnly))
            mismatch = QStringLiteral("The disc image \"%1\" cannot be read for verification.").arg(layout.path);
        {
            std::lock_guard lock(disc::burnMutex());
            // Has libburn take in the disc as just written before it is read.
            burn_drive_re_assess(drive, 0);
        }
        QByteArray fromDisc(1 << 20, Qt::Uninitialized);
        for (int64_t offset = 0; mismatch.isEmpty() && offset < layout.size && !abortRequested_;) {
            // Pieces of 1 MiB, the last one shorter: 2621440 bytes are compared as 1048576,
            // 1048576 and 524288. Each offset is thus a multiple of 2048, as libburn's data reads
            // require.
            const QByteArray expected = image.read(std::min<int64_t>(fromDisc.size(), layout.size - offset));
            off_t count = 0;
            int ok;
            {
                std::lock_guard lock(disc::burnMutex());
                // Flag 2 keeps libburn from reporting a read error itself; the mismatch text below
                // tells the user instead.
                ok = burn_read_data(drive, offset, fromDisc.data(), expected.size(), &count, 2);
                disc::drainBurnMessages();
            }
            // The count is tested before memcmp, so bytes the drive did not deliver are not
            // compared.
            if (ok <= 0 || count != expected.size() || memcmp(fromDisc.constData(), expected.constData(), expected.size()) != 0)
                mismatch = QStringLiteral("The disc does not hold the image's data (verification failed near byte %1).").arg(offset);
            offset += expected.size();
            setState(State::Verifying, double(offset) / std::max<int64_t>(1, layout.size));
        }
        // A cancel during verification also ends as failed, although the disc has been written by
        // then.
        if (!mismatch.isEmpty() || abortRequested_) {
            fail(mismatch);
            handle.reset();
            finish();
            return;
        }
    }
    // Set before finish(), so that wait() returns to a final status.
    setState(State::Done, 1);
    handle.reset();
    finish();
}

} // namespace kv
