/*
 * Simulates a sound device whose time is moved by calls instead of hardware. A started stream puts
 * a raw pointer to itself in the sink's list and takes it out when stopped, while its shared
 * pointer keeps the sink alive. advance() and advanceFrames() turn a time or a frame count into
 * periods, and pullPeriod() carries a period from the outputs through the mix to memory, the file
 * and the inputs. One recursive mutex guards this state and stays locked during the streams'
 * call-backs, so these can call the sink again on the same thread without a deadlock.
 */
#include "platform/audio/NullAudioSink.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kv {

// The sink calls render()/deliver() of its streams through these two.
struct NullAudioSink::Output : public AudioOutputStream {
    Output(std::shared_ptr<NullAudioSink> sink, const QString &name, const AudioStreamFormat &format,
           AudioPullCallback callback)
        : AudioOutputStream(name, format, std::move(callback)), sink(std::move(sink))
    {
    }
    // The sink holds a raw pointer to a running stream, so the stream has to be detached before it
    // goes away.
    ~Output() override { stop(); }

    bool start() override
    {
        if (running)
            return true;
        // The mix adds sample by sample with no conversion, so a stream in another format is
        // refused.
        if (format() != sink->format()) {
            qWarning("audio: stream \"%s\" does not match the null sink's format", qPrintable(name()));
            return false;
        }
        sink->attach(this);
        running = true;
        return true;
    }
    void stop() override
    {
        if (!running)
            return;
        sink->detach(this);
        running = false;
    }
    bool isRunning() const override { return running; }
    void pull(float *samples, std::size_t frames) { render(samples, frames); }

    std::shared_ptr<NullAudioSink> sink;
    bool running = false;
};

struct NullAudioSink::Input : public AudioInputStream {
    Input(std::shared_ptr<NullAudioSink> sink, const QString &name, const QString &source,
          const AudioStreamFormat &format, AudioPushCallback callback)
        : AudioInputStream(name, source, format, std::move(callback)), sink(std::move(sink))
    {
    }
    ~Input() override { stop(); }

    bool start() override
    {
        if (running)
            return true;
        // An empty name stands for the monitor, the one source there is. With a sink called
        // "null", both an empty name and "null.monitor" pass the check below.
        const QString source = sourceName().isEmpty() ? sink->monitorName() : sourceName();
        if (source != sink->monitorName() || format() != sink->format()) {
            qWarning("audio: the null sink has no source \"%s\" in that format", qPrintable(source));
            return false;
        }
        sink->attach(this);
        running = true;
        return true;
    }
    void stop() override
    {
        if (!running)
            return;
        sink->detach(this);
        running = false;
    }
    bool isRunning() const override { return running; }
    void push(const float *samples, std::size_t frames) { deliver(samples, frames); }

    std::shared_ptr<NullAudioSink> sink;
    bool running = false;
};

std::shared_ptr<NullAudioSink> NullAudioSink::create(const AudioStreamFormat &format, const QString &name,
                                                     std::size_t periodFrames)
{
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required because the methods that create streams call shared_from_this().
    return std::shared_ptr<NullAudioSink>(new NullAudioSink(format, name, periodFrames));
}

// An invalid format is replaced by the default one. The period is held within 1 to 65536 frames;
// with 0 the loops that advance the clock would never end.
NullAudioSink::NullAudioSink(const AudioStreamFormat &format, const QString &name, std::size_t periodFrames)
    : format_(format.isValid() ? format : AudioStreamFormat()), name_(name),
      periodFrames_(std::clamp<std::size_t>(periodFrames, 1, 1 << 16))
{
    // Both buffers hold one full period, so pullPeriod() must not be asked for more than
    // periodFrames_ frames.
    mix_.resize(periodFrames_ * std::size_t(format_.channels));
    scratch_.resize(mix_.size());
}

NullAudioSink::~NullAudioSink()
{
    // Streams share ownership of the sink, so none is still attached here. A file left open gets
    // its real sizes now.
    finishFile();
}

void NullAudioSink::attach(Output *output)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    outputs_.push_back(output);
}

void NullAudioSink::detach(Output *output)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::erase(outputs_, output);
}

void NullAudioSink::attach(Input *input)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    inputs_.push_back(input);
}

void NullAudioSink::detach(Input *input)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::erase(inputs_, input);
}

int NullAudioSink::runningOutputCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The list holds started streams, not all that were created.
    return int(outputs_.size());
}

void NullAudioSink::advance(std::chrono::microseconds duration)
{
    if (duration.count() <= 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    clock_ += duration;
    // The total comes from the whole clock, not from this step, so rounding errors do not add up.
    // At 44100 Hz a first step of 15 us gives 0 frames; a second brings the clock to 30 us and the
    // total to 1.
    const std::uint64_t total = std::uint64_t(clock_.count()) * std::uint64_t(format_.sampleRate) / 1000000u;
    while (framesPlayed_ < total) {
        // Cuts a long step to the buffer size: 100 ms at 44100 Hz is 4410 frames, which with a
        // period of 512 makes eight full periods and one of 314.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(total - framesPlayed_, periodFrames_));
        pullPeriod(n);
    }
}

void NullAudioSink::advanceFrames(std::uint64_t frames)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Keep the clock in step: it answers the time of the frames played.
    const std::uint64_t target = framesPlayed_ + frames;
    while (framesPlayed_ < target) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(target - framesPlayed_, periodFrames_));
        pullPeriod(n);
    }
    // Rounds down, so 1 frame at 44100 Hz sets 22 us. The time can then not stand for more frames
    // than were played.
    clock_ = std::chrono::microseconds(std::int64_t(framesPlayed_ * 1000000u / std::uint64_t(format_.sampleRate)));
}

// The caller holds mutex_. Outputs run before framesPlayed_ moves and inputs after it, so
// framesPlayed() gives the start of the period in a pull call-back and its end in a push
// call-back.
void NullAudioSink::pullPeriod(std::size_t frames)
{
    const std::size_t count = frames * std::size_t(format_.channels);
    std::fill(mix_.begin(), mix_.begin() + count, 0.0f);
    // A call-back may stop streams; work on a copy of the list.
    const std::vector<Output *> outputs = outputs_;
    for (Output *output : outputs) {
        // Skips a stream that an earlier call-back in this period stopped; the search compares
        // addresses and does not touch the object. A stream started by a call-back is not in the
        // copy and joins in the next period.
        if (std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end())
            continue;
        output->pull(scratch_.data(), frames);
        for (std::size_t i = 0; i < count; ++i)
            mix_[i] += scratch_[i];
    }
    framesPlayed_ += frames;
    if (keepOutput_)
        output_.insert(output_.end(), mix_.begin(), mix_.begin() + count);
    if (file_.isOpen()) {
        // WAV samples are little-endian, so they are converted one by one and do not depend on the
        // host's byte order.
        std::vector<char> bytes(count * sizeof(float));
        for (std::size_t i = 0; i < count; ++i)
            qToLittleEndian<float>(mix_[i], bytes.data() + i * sizeof(float));
        if (file_.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()))
            fileBytes_ += bytes.size();
        else
            qWarning("audio: cannot write %s", qPrintable(file_.fileName()));
    }
    const std::vector<Input *> inputs = inputs_;
    for (Input *input : inputs)
        input->push(mix_.data(), frames);
}

std::uint64_t NullAudioSink::framesPlayed() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return framesPlayed_;
}

std::chrono::microseconds NullAudioSink::clock() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return clock_;
}

void NullAudioSink::setKeepsOutput(bool keep)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Switching this off leaves what was already collected for takeOutput().
    keepOutput_ = keep;
}

std::vector<float> NullAudioSink::takeOutput()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Leaves an empty buffer behind, so the next call returns just what was mixed since this one.
    return std::exchange(output_, {});
}

namespace {

void putU32(char *p, std::uint32_t v)
{
    qToLittleEndian<quint32>(v, p);
}

void putU16(char *p, std::uint16_t v)
{
    qToLittleEndian<quint16>(v, p);
}

// Used with size 0 when a file is opened and with the real size when it is finished. Both headers
// are 44 bytes, so the second replaces the first without touching the samples.
QByteArray wavHeader(const AudioStreamFormat &format, std::uint64_t dataBytes)
{
    QByteArray h(44, '\0');
    char *p = h.data();
    // The RIFF size is a 32-bit field that counts 36 header bytes besides the data. Capping the
    // data at 4294967259 keeps the sum within 4294967295, so it cannot wrap.
    const std::uint32_t data = std::uint32_t(std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    std::memcpy(p, "RIFF", 4);
    putU32(p + 4, 36 + data);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    putU32(p + 16, 16);
    putU16(p + 20, 3); // IEEE float
    putU16(p + 22, std::uint16_t(format.channels));
    putU32(p + 24, std::uint32_t(format.sampleRate));
    // Bytes per second: 44100 Hz with 8 bytes a frame gives 352800.
    putU32(p + 28, std::uint32_t(format.sampleRate * format.bytesPerFrame()));
    putU16(p + 32, std::uint16_t(format.bytesPerFrame()));
    putU16(p + 34, 32);
    std::memcpy(p + 36, "data", 4);
    putU32(p + 40, data);
    return h;
}

} // namespace

bool NullAudioSink::setOutputFile(const QString &path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Must come first, as file_ and fileBytes_ are used again for the new file. The earlier file
    // is thus closed even if the new path cannot be opened.
    finishFile();
    if (path.isEmpty())
        return true;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("audio: cannot open %s: %s", qPrintable(path), qPrintable(file_.errorString()));
        return false;
    }
    fileBytes_ = 0;
    if (file_.write(wavHeader(format_, 0)) != 44) {
        qWarning("audio: cannot write %s", qPrintable(path));
        file_.close();
        return false;
    }
    return true;
}

void NullAudioSink::finishFile()
{
    if (!file_.isOpen())
        return;
    // Goes back to the start to put the final sizes over the provisional header. The file is
    // closed even when this fails.
    if (!file_.seek(0) || file_.write(wavHeader(format_, fileBytes_)) != 44 || !file_.flush())
        qWarning("audio: cannot finish %s", qPrintable(file_.fileName()));
    file_.close();
}

std::unique_ptr<AudioOutputStream> NullAudioSink::createOutputStream(const QString &name,
                                                                     const AudioStreamFormat &format,
                                                                     AudioPullCallback callback,
                                                                     const QString &sinkName)
{
    // A wrong sink name gives a warning and the stream is still made, while a wrong source name
    // makes Input::start() fail.
    if (!sinkName.isEmpty() && sinkName != name_)
        qWarning("audio: the null sink has no sink \"%s\"; using \"%s\"", qPrintable(sinkName), qPrintable(name_));
    return std::make_unique<Output>(shared_from_this(), name, format, std::move(callback));
}

std::unique_ptr<AudioInputStream> NullAudioSink::createInputStream(const QString &name, const QString &sourceName,
                                                                   const AudioStreamFormat &format,
                                                                   AudioPushCallback callback)
{
    return std::make_unique<Input>(shared_from_this(), name, sourceName, format, std::move(callback));
}

QList<AudioDeviceInfo> NullAudioSink::sinks()
{
    AudioDeviceInfo d;
    d.name = name_;
    d.description = QStringLiteral("Null output");
    // Input::start() compares against the same monitorName(), so the name listed here can be used
    // to open the monitor.
    d.monitorSourceName = monitorName();
    d.sampleRate = format_.sampleRate;
    d.channels = format_.channels;
    return {d};
}

QList<AudioDeviceInfo> NullAudioSink::sources()
{
    AudioDeviceInfo d;
    d.name = monitorName();
    d.description = QStringLiteral("Monitor of Null output");
    d.monitorOfSink = name_;
    d.sampleRate = format_.sampleRate;
    d.channels = format_.channels;
    return {d};
}

} // namespace kv
