/*
 * Plays and records sound through a PulseAudio server and lists its devices. The backend and its
 * streams share one Private object, which hands out a common connection and makes a new one when
 * that is gone. A stream contacts the server when start() calls PulseStream::open(), which
 * connects it under the main loop lock and waits; from then on the main loop thread calls onWrite
 * or onRead to move samples. Queries start an operation, wait for it, and collect the answer in a
 * struct on the caller's stack that the call-backs fill.
 */
#include "platform/audio/PulseAudioBackend.h"

#include "platform/audio/PulseConnection.h"

#include <QDebug>

#include <atomic>
#include <mutex>

namespace kv {

// Held by shared pointer in the backend and in its streams, so a stream can still be started after
// the backend is destroyed.
struct PulseAudioBackend::Private {
    QString applicationName;
    int timeoutMs = 3000;
    std::mutex mutex;
    // Weak, so the connection lives as long as a stream or a running query holds it. With no
    // stream open, a query makes a connection and lets it go on return.
    std::weak_ptr<PulseConnection> shared;

    // The live connection, or a new one; null when no server answers.
    std::shared_ptr<PulseConnection> connection(QString *error)
    {
        // Held while connecting too: a second thread waits for the first attempt and can then use
        // its connection instead of opening another.
        std::lock_guard<std::mutex> lock(mutex);
        if (auto c = shared.lock(); c && c->isConnected())
            return c;
        // Streams opened on a lost connection keep their own reference to it; new ones get this
        // one. After a failure the weak pointer is empty, so the next call tries again.
        auto c = PulseConnection::connect(applicationName, timeoutMs, error);
        shared = c;
        return c;
    }
};

namespace {

constexpr std::size_t kPlaybackLatencyFrames = 4096; // about 93 ms at 44100 Hz
constexpr std::size_t kPlaybackRequestFrames = 1024;
constexpr std::size_t kCaptureFragmentFrames = 1024;

// The casts narrow the values, the channel count to 8 bits, so open() checks the format before it
// calls this.
pa_sample_spec sampleSpec(const AudioStreamFormat &format)
{
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = uint32_t(format.sampleRate);
    spec.channels = uint8_t(format.channels);
    return spec;
}

// The pa_stream life cycle shared by playback and recording streams.
class PulseStream {
public:
    explicit PulseStream(std::shared_ptr<PulseAudioBackend::Private> backend) : backend_(std::move(backend)) {}
    ~PulseStream() { close(); }

    using Connector = std::function<int(pa_stream *)>;

    // Connects a new stream and waits until the server has set it up.
    bool open(const QString &name, const AudioStreamFormat &format, void *owner,
              pa_stream_request_cb_t request, bool playback, const Connector &connector)
    {
        if (stream_)
            return true;
        if (!format.isValid()) {
            qWarning("audio: stream \"%s\" has an unusable format", qPrintable(name));
            return false;
        }
        QString error;
        connection_ = backend_->connection(&error);
        if (!connection_) {
            qWarning("audio: no sound server for \"%s\": %s", qPrintable(name), qPrintable(error));
            return false;
        }
        bool ok = false;
        {
            // The main loop thread uses the same context, so the stream is set up under its lock.
            // The block ends before the close() below, which takes the lock itself and may drop
            // the last reference to the connection.
            PulseConnection::Lock lock(connection_->mainloop());
            const pa_sample_spec spec = sampleSpec(format);
            pa_channel_map map;
            pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
            stream_ = pa_stream_new(connection_->context(), name.toUtf8().constData(), &spec, &map);
            if (stream_) {
                // Set before connecting, so that no state change is missed. The two kinds of
                // call-back get different pointers: onState casts to PulseStream, the request
                // call-back to the owner's class. Data can be asked for before open() returns, so
                // the owner must be fully built by then.
                pa_stream_set_state_callback(stream_, onState, this);
                if (playback)
                    pa_stream_set_write_callback(stream_, request, owner);
                else
                    pa_stream_set_read_callback(stream_, request, owner);
                if (connector(stream_) == 0) {
                    pa_stream *s = stream_;
                    // Ends when the stream is ready, when it has failed or after timeoutMs, so a
                    // refused stream does not use up the whole time. The state is read again
                    // afterwards because the wait can end in each of these ways.
                    connection_->waitUntil(
                        [s] {
                            const pa_stream_state_t st = pa_stream_get_state(s);
                            return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
                        },
                        backend_->timeoutMs);
                    ok = pa_stream_get_state(stream_) == PA_STREAM_READY;
                }
                if (!ok)
                    error = QString::fromUtf8(pa_strerror(pa_context_errno(connection_->context())));
            } else {
                error = QString::fromUtf8(pa_strerror(pa_context_errno(connection_->context())));
            }
        }
        if (!ok) {
            qWarning("audio: cannot open stream \"%s\": %s", qPrintable(name), qPrintable(error));
            close();
            return false;
        }
        running_.store(true);
        return true;
    }

    // May be called again, or on a stream that was never opened: with both pointers null there is
    // nothing to release.
    void close()
    {
        running_.store(false);
        if (stream_) {
            PulseConnection::Lock lock(connection_->mainloop());
            // While the lock is held no call-back runs on the main loop thread. Clearing them
            // before the disconnect keeps later state changes and data requests from reaching an
            // object that may be about to be destroyed.
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (connection_ && pa_threaded_mainloop_in_thread(connection_->mainloop())) {
            // Closed from its own call-back: the main loop cannot be stopped from inside itself,
            // so the connection is kept until the stream is closed again or destroyed elsewhere.
            return;
        }
        // Comes after the lock is released, because the last reference may go here and with it the
        // main loop that the lock belongs to.
        connection_.reset();
    }

    bool isRunning() const { return running_.load(); }

private:
    // Runs on the main loop thread. PA_STREAM_IS_GOOD covers the creating and ready states, so a
    // failed or ended stream turns isRunning() false. The signal wakes the wait in open().
    static void onState(pa_stream *s, void *userdata)
    {
        auto *self = static_cast<PulseStream *>(userdata);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            self->running_.store(false);
        self->connection_->signal();
    }

    std::shared_ptr<PulseAudioBackend::Private> backend_;
    std::shared_ptr<PulseConnection> connection_;
    pa_stream *stream_ = nullptr;
    // Atomic because the main loop thread writes it while isRunning() reads it without the lock.
    std::atomic<bool> running_{false};
};

class PulseOutputStream final : public AudioOutputStream {
public:
    PulseOutputStream(std::shared_ptr<PulseAudioBackend::Private> backend, const QString &name,
                      const AudioStreamFormat &format, AudioPullCallback callback, const QString &sinkName)
        : AudioOutputStream(name, format, std::move(callback)), stream_(std::move(backend)), sinkName_(sinkName)
    {
    }
    // After close() the main loop can no longer enter onWrite with this object.
    ~PulseOutputStream() override { stream_.close(); }

    bool start() override
    {
        const std::size_t frameBytes = format().bytesPerFrame();
        // A local copy, so that the bytes stay valid while open() runs the lambda below.
        const QByteArray sink = sinkName_.toUtf8();
        return stream_.open(name(), format(), this, onWrite, true, [&](pa_stream *s) {
            // uint32_t(-1) leaves a value to the server. With 8 bytes a frame, tlength is 4096 * 8
            // = 32768 bytes and minreq 1024 * 8 = 8192, so requests come in steps of about a
            // quarter of the buffer and not in many small pieces.
            pa_buffer_attr attr;
            attr.maxlength = uint32_t(-1);
            attr.tlength = uint32_t(kPlaybackLatencyFrames * frameBytes);
            attr.prebuf = uint32_t(-1);
            attr.minreq = uint32_t(kPlaybackRequestFrames * frameBytes);
            attr.fragsize = uint32_t(-1);
            // A null name selects the default sink. PA_STREAM_ADJUST_LATENCY makes tlength a
            // target for the whole delay, with the device's buffer included.
            return pa_stream_connect_playback(s, sink.isEmpty() ? nullptr : sink.constData(), &attr,
                                              PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
        });
    }
    void stop() override { stream_.close(); }
    bool isRunning() const override { return stream_.isRunning(); }

private:
    // Runs on the main loop thread, so a slow pull call-back holds up everything else on this
    // connection. The request is filled in as many pieces as the library's buffers make necessary.
    static void onWrite(pa_stream *s, size_t bytes, void *userdata)
    {
        auto *self = static_cast<PulseOutputStream *>(userdata);
        const std::size_t frameBytes = self->format().bytesPerFrame();
        while (bytes >= frameBytes) {
            void *data = nullptr;
            // Goes in as the size wanted and comes back as the size offered, which may differ; the
            // loop asks again for what is still missing.
            size_t n = bytes;
            if (pa_stream_begin_write(s, &data, &n) < 0 || !data)
                return;
            // Keeps to whole frames: with 8 bytes a frame, an offer of 1020 bytes becomes 1016, or
            // 127 frames.
            n -= n % frameBytes;
            if (n == 0) {
                // A buffer that was begun has to be either written or given back.
                pa_stream_cancel_write(s);
                return;
            }
            self->render(static_cast<float *>(data), n / frameBytes);
            if (pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            // More may have been written than was left to fill; without qMin the unsigned count
            // would wrap round and the loop would go on.
            bytes -= qMin(n, bytes);
        }
    }

    PulseStream stream_;
    QString sinkName_;
};

class PulseInputStream final : public AudioInputStream {
public:
    PulseInputStream(std::shared_ptr<PulseAudioBackend::Private> backend, const QString &name,
                     const QString &sourceName, const AudioStreamFormat &format, AudioPushCallback callback)
        : AudioInputStream(name, sourceName, format, std::move(callback)), stream_(std::move(backend))
    {
    }
    ~PulseInputStream() override { stream_.close(); }

    bool start() override
    {
        const std::size_t frameBytes = format().bytesPerFrame();
        const QByteArray source = sourceName().toUtf8();
        return stream_.open(name(), format(), this, onRead, false, [&](pa_stream *s) {
            pa_buffer_attr attr;
            attr.maxlength = uint32_t(-1);
            attr.tlength = uint32_t(-1);
            attr.prebuf = uint32_t(-1);
            attr.minreq = uint32_t(-1);
            // Sets how much arrives at once: 1024 frames of 8 bytes are 8192 bytes, about 23 ms at
            // 44100 Hz. A smaller value would mean less delay but more call-backs.
            attr.fragsize = uint32_t(kCaptureFragmentFrames * frameBytes);
            return pa_stream_connect_record(s, source.isEmpty() ? nullptr : source.constData(), &attr,
                                            PA_STREAM_ADJUST_LATENCY);
        });
    }
    void stop() override { stream_.close(); }
    bool isRunning() const override { return stream_.isRunning(); }

private:
    // The size argument is not needed, since the loop asks for the readable size until nothing is
    // left. Fragments that piled up are thus delivered in order in one call.
    static void onRead(pa_stream *s, size_t, void *userdata)
    {
        auto *self = static_cast<PulseInputStream *>(userdata);
        const std::size_t frameBytes = self->format().bytesPerFrame();
        while (pa_stream_readable_size(s) > 0) {
            const void *data = nullptr;
            size_t n = 0;
            if (pa_stream_peek(s, &data, &n) < 0 || n == 0)
                return;
            if (data) // a hole (no data) is skipped
                self->deliver(static_cast<const float *>(data), n / frameBytes);
            // Needed for a hole as well: pa_stream_peek returns the same fragment until it is
            // dropped, so the loop would not get past it.
            pa_stream_drop(s);
        }
    }

    PulseStream stream_;
};

// Filled on the main loop thread while the caller waits in deviceList(). The connection is
// borrowed, so that the call-back can wake the caller.
struct DeviceQuery {
    QList<AudioDeviceInfo> list;
    PulseConnection *connection = nullptr;
};

QString deviceBus(const pa_proplist *properties)
{
    // A missing property list or a device without this property gives an empty string.
    const char *bus = properties ? pa_proplist_gets(properties, PA_PROP_DEVICE_BUS) : nullptr;
    return QString::fromUtf8(bus ? bus : "");
}

void onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *query = static_cast<DeviceQuery *>(userdata);
    // The library calls this for each device with eol 0 and then once without a device, with eol
    // positive at the end and negative on an error. That last call is the one that wakes the
    // caller.
    if (eol || !info) {
        query->connection->signal();
        return;
    }
    AudioDeviceInfo d;
    d.name = QString::fromUtf8(info->name);
    d.description = QString::fromUtf8(info->description ? info->description : info->name);
    d.monitorSourceName = QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : "");
    d.bus = deviceBus(info->proplist);
    d.sampleRate = int(info->sample_spec.rate);
    d.channels = int(info->sample_spec.channels);
    // Averages the channels and turns PulseAudio's cubic scale into a linear factor: full volume
    // gives 1.0, half of it 0.125.
    d.volume = pa_sw_volume_to_linear(pa_cvolume_avg(&info->volume));
    d.muted = info->mute != 0;
    query->list.append(d);
}

void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *query = static_cast<DeviceQuery *>(userdata);
    if (eol || !info) {
        query->connection->signal();
        return;
    }
    AudioDeviceInfo d;
    d.name = QString::fromUtf8(info->name);
    d.description = QString::fromUtf8(info->description ? info->description : info->name);
    d.bus = deviceBus(info->proplist);
    // PA_INVALID_INDEX marks a source that is no monitor. A monitor whose sink has no name gets
    // "?", so that a non-empty monitorOfSink still tells the two apart.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        d.monitorOfSink = QString::fromUtf8(info->monitor_of_sink_name ? info->monitor_of_sink_name : "?");
    d.sampleRate = int(info->sample_spec.rate);
    d.channels = int(info->sample_spec.channels);
    d.volume = pa_sw_volume_to_linear(pa_cvolume_avg(&info->volume));
    d.muted = info->mute != 0;
    query->list.append(d);
}

struct ServerQuery {
    QString defaultSink;
    QString defaultSource;
    PulseConnection *connection = nullptr;
};

void onServerInfo(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *query = static_cast<ServerQuery *>(userdata);
    if (info) {
        query->defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        query->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
    // Signals without data too, or the caller would wait until the timeout. This answer comes in a
    // single call, so there is no end marker to look for.
    query->connection->signal();
}

ServerQuery serverInfo(PulseAudioBackend::Private &d)
{
    ServerQuery query;
    auto c = d.connection(nullptr);
    if (!c)
        return query;
    query.connection = c.get();
    // Declared after the connection reference, so it is released first and the main loop still
    // exists at that moment.
    PulseConnection::Lock lock(c->mainloop());
    if (!c->waitForOperation(pa_context_get_server_info(c->context(), onServerInfo, &query), d.timeoutMs))
        return ServerQuery();
    return query;
}

// One device-list query on the shared connection; empty when the server does not answer.
template <typename StartQuery>
QList<AudioDeviceInfo> deviceList(PulseAudioBackend::Private &d, StartQuery start)
{
    auto c = d.connection(nullptr);
    if (!c)
        return {};
    DeviceQuery query;
    query.connection = c.get();
    PulseConnection::Lock lock(c->mainloop());
    // The request is started under the lock, so its call-backs cannot run before the wait begins.
    // When the wait fails, devices gathered so far are dropped and not returned as a shorter list.
    if (!c->waitForOperation(start(c->context(), &query), d.timeoutMs))
        return {};
    return query.list;
}

} // namespace

PulseAudioBackend::PulseAudioBackend(const QString &applicationName, int timeoutMs)
    : d_(std::make_shared<Private>())
{
    d_->applicationName = applicationName;
    // Zero or a negative timeout becomes 1 ms.
    d_->timeoutMs = qMax(timeoutMs, 1);
}

PulseAudioBackend::~PulseAudioBackend() = default;

int PulseAudioBackend::timeoutMs() const
{
    return d_->timeoutMs;
}

bool PulseAudioBackend::isServerAvailable()
{
    // Tries to connect if there is no live connection, so it can block. A connection made for this
    // test is let go at once unless something else has picked it up.
    return d_->connection(nullptr) != nullptr;
}

std::unique_ptr<AudioOutputStream> PulseAudioBackend::createOutputStream(const QString &name,
                                                                         const AudioStreamFormat &format,
                                                                         AudioPullCallback callback,
                                                                         const QString &sinkName)
{
    // Nothing is checked at this point: an unusable format or a sink the server refuses shows up
    // when start() returns false.
    return std::make_unique<PulseOutputStream>(d_, name, format, std::move(callback), sinkName);
}

std::unique_ptr<AudioInputStream> PulseAudioBackend::createInputStream(const QString &name, const QString &sourceName,
                                                                       const AudioStreamFormat &format,
                                                                       AudioPushCallback callback)
{
    return std::make_unique<PulseInputStream>(d_, name, sourceName, format, std::move(callback));
}

QList<AudioDeviceInfo> PulseAudioBackend::sinks()
{
    return deviceList(*d_, [](pa_context *context, DeviceQuery *query) {
        return pa_context_get_sink_info_list(context, onSinkInfo, query);
    });
}

QList<AudioDeviceInfo> PulseAudioBackend::sources()
{
    // Monitors of sinks are part of this list; onSourceInfo marks them through monitorOfSink.
    return deviceList(*d_, [](pa_context *context, DeviceQuery *query) {
        return pa_context_get_source_info_list(context, onSourceInfo, query);
    });
}

QString PulseAudioBackend::defaultSinkName()
{
    // Asks the server on each call and keeps no copy, so a changed default is seen. The result is
    // empty when there is no answer.
    return serverInfo(*d_).defaultSink;
}

QString PulseAudioBackend::defaultSourceName()
{
    return serverInfo(*d_).defaultSource;
}

} // namespace kv
