/*
 * Moves sound from the capture stream to a file writer and keeps the file close to the recording
 * time that has passed. Each buffer enters at audioInputAction, which meters it and queues it on
 * the writer's ring through writeBuffer, brings the owed time up to date and lets fillGap queue
 * silence for a large shortfall. The caller's thread opens and closes the input, swaps the writer
 * and changes the state. The two threads share session_, guarded by sessionMutex_, and the atomics
 * status_ and gain_.
 */
#include "capture/BuildInAudioRecord.h"

#include "capture/AudioFileWriter.h"
#include "platform/audio/AudioBackend.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;
// Clock steps of 10 s or more (a suspended machine) are not owed to the file.
constexpr std::uint64_t kLongestCountedStep = 9999999999ULL;
// Gaps shorter than this many buffers are left alone; longer ones are filled up to the cap.
constexpr std::int64_t kFewestFilledBuffers = 16;
// With gap buffers of 512 frames, filling starts at 8192 missing frames (about 186 ms) and one
// call adds at most 51200 (about 1.16 s); a longer gap is made up over the following call-backs.
constexpr std::int64_t kMostFilledBuffers = 100;
// Gaps are counted in buffers of at least this many frames: the server may hand over small
// pieces, and 16 of those are well within its normal delivery jitter.
constexpr std::int64_t kSmallestGapBuffer = 512;

std::uint64_t steadyNanos()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

const QString BuildInAudioRecord::kSystemAudioDeviceName = QStringLiteral("Quorvin System Audio");

BuildInAudioRecord::BuildInAudioRecord(std::shared_ptr<kv::AudioBackend> backend, Clock clock)
    : backend_(backend ? std::move(backend) : kv::AudioBackend::current()),
      clock_(clock ? std::move(clock) : Clock(steadyNanos))
{
    resetRecordAudioFileTime();
}

BuildInAudioRecord::~BuildInAudioRecord()
{
    // The input first, so that no call-back runs while the file is finished.
    closeInput();
    status_.store(kStopped);
    stopRecordToAudioFile();
}

// ---- devices ----

std::uint32_t BuildInAudioRecord::deviceIdForSourceName(const QString &sourceName)
{
    // FNV-1a of the UTF-8 name: the same number in every session, unlike the server's indices.
    std::uint32_t hash = 2166136261u;
    for (const char c : sourceName.toUtf8()) {
        // The cast keeps bytes of 0x80 and above from being sign-extended into the upper bits. The
        // multiplication wraps at 32 bits, as the hash requires: "a" gives 0xE40C292C.
        hash ^= std::uint8_t(c);
        hash *= 16777619u;
    }
    return hash;
}

QVariantMap BuildInAudioRecord::deviceEntry(const QString &displayName, const QString &sourceName)
{
    return {{QStringLiteral("DeviceName"), displayName},
            {QStringLiteral("DeviceUID"), sourceName},
            {QStringLiteral("DeviceID"), deviceIdForSourceName(sourceName)}};
}

QList<QVariantMap> BuildInAudioRecord::getAudioInputDeviceIDsHelper() const
{
    QList<QVariantMap> list = getAudioInPutDeviceIDs();
    const QVariantMap system = getComputerAudioInputDeviceID();
    if (!system.isEmpty())
        list.append(system);
    return list;
}

QList<QVariantMap> BuildInAudioRecord::getAudioInPutDeviceIDs() const
{
    QList<QVariantMap> list;
    for (const kv::AudioDeviceInfo &info : backend_->sources()) {
        if (!info.isMonitor() && !info.name.isEmpty())
            list.append(deviceEntry(info.description.isEmpty() ? info.name : info.description, info.name));
    }
    return list;
}

QVariantMap BuildInAudioRecord::getComputerAudioInputDeviceID() const
{
    const QString monitor = backend_->systemAudioSourceName();
    if (monitor.isEmpty())
        return {};
    return deviceEntry(kSystemAudioDeviceName, monitor);
}

// ---- the input ----

bool BuildInAudioRecord::fail(const QString &message)
{
    lastError_ = message;
    return false;
}

bool BuildInAudioRecord::isCapturing() const
{
    return input_ && input_->isRunning();
}

bool BuildInAudioRecord::openInput()
{
    if (isCapturing())
        return true;
    closeInput();
    if (sourceName_.isEmpty())
        return fail(QStringLiteral("no recording device is chosen"));
    kv::AudioStreamFormat format;
    format.sampleRate = kSampleRate;
    format.channels = kChannels;
    // The lambda holds a bare this, so the stream must be stopped before the object goes; the
    // destructor does that first.
    input_ = backend_->createInputStream(QStringLiteral("Voice-over"), sourceName_, format,
                                         [this](const float *samples, std::size_t frames) {
                                             audioInputAction(samples, frames);
                                         });
    if (!input_ || !input_->start()) {
        input_.reset();
        return fail(QStringLiteral("the recording device \"%1\" cannot be opened").arg(sourceName_));
    }
    return true;
}

void BuildInAudioRecord::closeInput()
{
    // Stopping the stream returns only once its call-back has left.
    if (input_)
        input_->stop();
    input_.reset();
}

void BuildInAudioRecord::closeInputUnlessNeeded()
{
    if (!monitoring_ && !isStart())
        closeInput();
}

bool BuildInAudioRecord::configureAudioUnit(const QString &sourceName)
{
    closeInput();
    // Stored before the check, so an empty name also forgets the earlier device. During a
    // recording the writer and the state stay as they are, so the new device continues the same
    // file.
    sourceName_ = sourceName;
    if (sourceName.isEmpty())
        return fail(QStringLiteral("no recording device is chosen"));
    if (!monitoring_ && !isStart())
        return true;
    return openInput();
}

void BuildInAudioRecord::closeAudioUnit()
{
    closeInput();
    sourceName_.clear();
}

bool BuildInAudioRecord::openMonitoring()
{
    // Set even when the open fails, so that a later configureAudioUnit tries the new device at
    // once.
    monitoring_ = true;
    return openInput();
}

void BuildInAudioRecord::closeMonitoring()
{
    monitoring_ = false;
    closeInputUnlessNeeded();
}

// ---- the file ----

bool BuildInAudioRecord::setOutPutAudioPath(const QString &path, int type)
{
    // This result is also the final answer: if the old file failed to finish, the call returns
    // false although the new writer is in place.
    const bool closed = stopRecordToAudioFile();
    if (path.isEmpty())
        return closed;
    QString error;
    auto writer = AudioFileWriter::create(path, type == 0 ? AudioFileWriter::Kind::Wav : AudioFileWriter::Kind::Aac,
                                          &error);
    if (!writer)
        return fail(error);
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        session_.writer = std::move(writer);
    }
    outputPath_ = path;
    return closed;
}

bool BuildInAudioRecord::stopRecordToAudioFile()
{
    std::unique_ptr<AudioFileWriter> writer;
    {
        // Waits for a call-back in flight; the next ones find no writer.
        std::lock_guard<std::mutex> lock(sessionMutex_);
        writer = std::move(session_.writer);
        session_.recordFrames = 0;
        session_.recordFramesSync = 0;
    }
    // Takes the session lock itself, so it must come after the block above has released it; the
    // mutex is not recursive.
    resetRecordAudioFileTime();
    outputPath_.clear();
    QString error;
    // Finishing runs without the lock, on a writer the call-back can no longer reach, so metering
    // goes on meanwhile.
    if (writer && !writer->finish(&error))
        return fail(error);
    return true;
}

double BuildInAudioRecord::recordFileLength() const
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    return double(session_.recordFrames) / kSampleRate;
}

void BuildInAudioRecord::setRecordFileLength(double seconds)
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    // Sets a lower bound for fillGap to work towards, not the length itself: 2.5 gives 110250
    // frames. Later buffers of a running recording bring the silence, and a value below the
    // present length adds none. Closing a file clears the bound, so set it after
    // setOutPutAudioPath.
    session_.recordFramesSync = std::int64_t(seconds * kSampleRate);
}

// ---- recording state ----

bool BuildInAudioRecord::startRecordAudio()
{
    // A paused recording counts as started, so it is refused here without a new lastError_;
    // resumeRecordAudio continues it.
    if (isStart())
        return false;
    if (!hasAudioUnit())
        return fail(QStringLiteral("no recording device is chosen"));
    if (!openInput())
        return false;
    std::lock_guard<std::mutex> lock(sessionMutex_);
    status_.store(kRecording);
    // Read once the input is open, so the time taken to open it is not owed to the file. Sharing
    // the lock with the state change keeps the accounting from pairing the new state with the old
    // time.
    session_.lastRecordTime = clock_();
    return true;
}

bool BuildInAudioRecord::stopRecordAudio()
{
    if (!isStart())
        return true;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        // The state changes first, so that closeInputUnlessNeeded below no longer sees a running
        // recording.
        status_.store(kStopped);
    }
    const bool written = stopRecordToAudioFile();
    closeInputUnlessNeeded();
    return written;
}

bool BuildInAudioRecord::pauseRecordAudio()
{
    int expected = kRecording;
    if (status_.compare_exchange_strong(expected, kPaused))
        return true;
    // After a failed exchange, expected holds the actual state: pausing twice answers true,
    // pausing while stopped answers false.
    return expected != kStopped;
}

bool BuildInAudioRecord::resumeRecordAudio()
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    int expected = kPaused;
    status_.compare_exchange_strong(expected, kRecording);
    if (status_.load() == kStopped)
        return false;
    // The paused time is not owed to the file.
    session_.lastRecordTime = clock_();
    return true;
}

// ---- time accounting (session lock held) ----

bool BuildInAudioRecord::needWriteFileAtCurrent() const
{
    return session_.writer && status_.load() == kRecording;
}

void BuildInAudioRecord::updateLastAudioFileTime()
{
    session_.lastRecordTime = clock_();
}

void BuildInAudioRecord::resetRecordAudioFileTime()
{
    std::lock_guard<std::mutex> lock(sessionMutex_);
    session_.audioFileTimeNeed = 0;
    updateLastAudioFileTime();
}

std::int64_t BuildInAudioRecord::updateAudioFileNeededTime()
{
    const std::uint64_t previous = session_.lastRecordTime;
    session_.lastRecordTime = clock_();
    // If the clock went back, this unsigned subtraction wraps to a huge value, which the first
    // test below rejects. The reading has moved on even when the step is not counted, so paused
    // time is not charged later.
    const std::uint64_t step = session_.lastRecordTime - previous;
    if (session_.lastRecordTime > previous && step <= kLongestCountedStep && needWriteFileAtCurrent())
        session_.audioFileTimeNeed += std::int64_t(step);
    return session_.audioFileTimeNeed;
}

// ---- the call-back ----

float BuildInAudioRecord::writeBuffer(const float *samples, std::size_t frames, double gain, bool write)
{
    float level = 0.0f;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(frames - done, AudioBlock::kMaxFrames);
        // With write false, session_ must stay untouched, because audioInputAction may not hold
        // the lock. A piece that gets no block is still metered, but recordFrames stays behind, so
        // fillGap can later make up the time with silence.
        AudioBlock *block = write ? session_.writer->ring().reserve() : nullptr;
        if (write && !block)
            session_.writer->noteDropped();
        const float *in = samples + done * kChannels;
        for (std::size_t i = 0; i < n * kChannels; ++i) {
            const float v = float(double(in[i]) * gain);
            level = std::max(level, std::fabs(v));
            if (block)
                block->samples[i] = v;
        }
        if (block) {
            block->frames = std::uint32_t(n);
            block->silent = false;
            session_.writer->ring().publish();
            session_.recordFrames += std::int64_t(n);
        }
        done += n;
    }
    return level;
}

void BuildInAudioRecord::fillGap(std::size_t callbackFrames)
{
    const std::int64_t frames = std::max<std::int64_t>(std::int64_t(callbackFrames), kSmallestGapBuffer);
    const std::int64_t expected
        = std::int64_t(double(session_.audioFileTimeNeed) / double(kNanosPerSecond) * kSampleRate);
    const std::int64_t target = std::max(expected, session_.recordFramesSync);
    // Example: 1 s owed is 44100 frames. With 30000 queued and call-backs of 441 frames, the unit
    // is 512 and 14100 / 512 gives 27 buffers, so 13824 silent frames are added and the remaining
    // 276 wait. A file ahead of its time gives a negative quotient, which is clamped to 0.
    const std::int64_t missing
        = std::clamp<std::int64_t>((target - session_.recordFrames) / frames, 0, kMostFilledBuffers);
    if (missing < kFewestFilledBuffers)
        return;
    AudioBlock *block = session_.writer->ring().reserve();
    if (!block) {
        session_.writer->noteDropped();
        return;
    }
    block->frames = std::uint32_t(missing * frames);
    block->silent = true;
    session_.writer->ring().publish();
    session_.recordFrames += std::int64_t(block->frames);
    if (delegate_)
        delegate_->audioRecordRecievedAudioData(this, 0.0f);
}

void BuildInAudioRecord::audioInputAction(const float *samples, std::size_t frames)
{
    if (!samples || frames == 0)
        return;
    const double gain = gain_.load();
    // Never wait here: while the caller's thread holds the lock, this buffer is only metered.
    std::unique_lock<std::mutex> lock(sessionMutex_, std::try_to_lock);
    const bool write = lock.owns_lock() && needWriteFileAtCurrent();
    const float level = writeBuffer(samples, frames, gain, write);
    // The session lock may be held here, so a delegate must not call recordFileLength or another
    // method that takes it.
    if (delegate_)
        delegate_->audioRecordRecievedAudioData(this, level);
    if (!lock.owns_lock())
        return;
    // Runs after the write, so this buffer is already in recordFrames when fillGap compares. The
    // state is then tested again because pauseRecordAudio changes it without the lock.
    updateAudioFileNeededTime();
    if (write && needWriteFileAtCurrent())
        fillGap(frames);
}
