// The sound server backend: timeouts without a server, and real playback and recording when
// one answers (CI starts a private server with a null sink; elsewhere the tests skip).
#include "platform/audio/PulseAudioBackend.h"

#include "support/AudioSignals.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "support/SoundServerLock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Points the library at another server for one test.
class ScopedPulseServer {
public:
    // Whether the variable was set is kept apart from its value, since qgetenv gives an empty
    // array both for an unset variable and for an empty one. Both are read before the new value is
    // written.
    explicit ScopedPulseServer(const QByteArray &server)
        : had_(qEnvironmentVariableIsSet("PULSE_SERVER")), old_(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", server);
    }
    ~ScopedPulseServer()
    {
        if (had_)
            qputenv("PULSE_SERVER", old_);
        else
            qunsetenv("PULSE_SERVER");
    }

private:
    bool had_;
    QByteArray old_;
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(5);
    // Asks once more after the loop, so a condition that came true during the last sleep still
    // counts.
    return done();
}

} // namespace

TEST(PulseAudioBackend, NoServerFailsAtOnce)
{
    QTemporaryDir dir;
    // The folder is new and empty, so no socket has this name and connecting fails straight away.
    ScopedPulseServer server("unix:" + dir.filePath("none").toUtf8());
    kv::PulseAudioBackend backend(QStringLiteral("test"), 2000);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(backend.isServerAvailable());
    auto stream = backend.createOutputStream("s", {}, [](float *, std::size_t) { return false; });
    // A stream can be created without a server; the failure is reported by start.
    EXPECT_FALSE(stream->start());
    EXPECT_FALSE(stream->isRunning());
    EXPECT_TRUE(backend.sinks().isEmpty());
    EXPECT_TRUE(backend.defaultSinkName().isEmpty());
    // Below the backend's limit of 2000 ms, so none of the calls above can have sat out a full
    // timeout.
    EXPECT_LT(t.elapsed(), 1500);
}

TEST(PulseAudioBackend, SilentServerTimesOut)
{
    // A socket that accepts connections into its backlog but never answers.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("native").toUtf8();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly smaller, so at least one zero byte of the cleared address remains after the path
    // and ends it.
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    // The system completes connections into the backlog although accept is never called. The
    // client therefore connects and then waits for a reply, which is the case the timeout is for.
    ASSERT_EQ(listen(fd, 4), 0);
    ScopedPulseServer server("unix:" + path);
    kv::PulseAudioBackend backend(QStringLiteral("test"), 300);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(backend.isServerAvailable());
    EXPECT_TRUE(backend.sources().isEmpty());
    // Two calls may each wait out the 300 ms; the rest is room for a slow machine.
    EXPECT_LT(t.elapsed(), 3000);
    close(fd);
}

class PulseServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_unique<kv::PulseAudioBackend>(QStringLiteral("Korvane tests"), 3000);
        // Skipping in SetUp keeps the test body from running, so the tests can use the backend
        // without asking again.
        if (!backend->isServerAvailable())
            GTEST_SKIP() << "no sound server answers";
    }
    // Declared before the backend, so it is destroyed after it: the lock is held until the backend
    // is gone.
    kvtest::SoundServerLock soundServer; // held from before SetUp to after the test
    std::unique_ptr<kv::PulseAudioBackend> backend;
};

TEST_F(PulseServerTest, ListsDevicesAndTheSystemAudioSource)
{
    const QString sink = backend->defaultSinkName();
    ASSERT_FALSE(sink.isEmpty());
    bool found = false;
    for (const kv::AudioDeviceInfo &d : backend->sinks())
        found |= d.name == sink && !d.monitorSourceName.isEmpty();
    EXPECT_TRUE(found);
    const QString system = backend->systemAudioSourceName();
    ASSERT_FALSE(system.isEmpty());
    bool monitor = false;
    // Checks the link in the other direction: the source must name the default sink as the one it
    // listens to.
    for (const kv::AudioDeviceInfo &d : backend->sources())
        monitor |= d.name == system && d.monitorOfSink == sink;
    EXPECT_TRUE(monitor);
}

TEST_F(PulseServerTest, PlaysSeveralStreamsAtOnce)
{
    std::vector<std::unique_ptr<kv::AudioOutputStream>> streams;
    for (const char *name : {"music", "voice-over", "clip"}) {
        streams.push_back(backend->createOutputStream(name, {}, [](float *p, std::size_t n) {
            // Silence, so the test is not heard on a machine with real speakers.
            std::fill(p, p + 2 * n, 0.0f);
            return true;
        }));
        ASSERT_TRUE(streams.back()->start()) << name;
    }
    // Every stream must pass 8192 frames, about 0.19 s at 44100 Hz, while the others are still
    // running; a server that played them one after another would not get there.
    EXPECT_TRUE(waitFor(
        [&] {
            for (auto &s : streams) {
                if (s->framesRendered() < 8192)
                    return false;
            }
            return true;
        },
        5000));
    for (auto &s : streams) {
        EXPECT_TRUE(s->isRunning());
        s->stop();
        EXPECT_FALSE(s->isRunning());
    }
    // Stopped streams can start again (each play builds the device set-up anew).
    ASSERT_TRUE(streams[0]->start());
    streams[0]->stop();
}

TEST_F(PulseServerTest, ToneRecordedFromTheSinkMonitor)
{
    const QString sink = backend->defaultSinkName();
    kv::AudioDeviceInfo sinkInfo;
    for (const kv::AudioDeviceInfo &d : backend->sinks()) {
        if (d.name == sink)
            sinkInfo = d;
    }
    ASSERT_FALSE(sinkInfo.monitorSourceName.isEmpty());

    // Guards recorded, which the input's call-back extends while the test is waiting and reading
    // its size.
    std::mutex mutex;
    std::vector<float> recorded;
    auto input = backend->createInputStream("monitor", sinkInfo.monitorSourceName, {},
                                            [&](const float *p, std::size_t n) {
                                                std::lock_guard<std::mutex> lock(mutex);
                                                recorded.insert(recorded.end(), p, p + 2 * n);
                                            });
    // Recording starts before the tone, so the beginning of the recording may be silence.
    ASSERT_TRUE(input->start());

    constexpr double kFrequency = 1000.0;
    constexpr double kAmplitude = 0.8;
    // Kept outside the call-back so that each block can go on where the last one ended; a jump
    // between blocks would disturb the measured frequency.
    double phase = 0;
    auto output = backend->createOutputStream("tone", {}, [&](float *p, std::size_t n) {
        kvtest::fillSine(p, n, kFrequency, kAmplitude, 44100, phase);
        return true;
    }, sink);
    output->setGain(0.5f);
    ASSERT_TRUE(output->start());
    const bool enough = waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            // 2 * 44100 floats are one second of stereo.
            return recorded.size() >= 2 * 44100;
        },
        8000);
    // The code below reads recorded without the lock, so the input has to be stopped first.
    output->stop();
    input->stop();
    ASSERT_TRUE(enough) << "the monitor delivered too little";

    // Measure the last half second (past the start-up latency).
    std::vector<float> mono = kvtest::leftChannel(recorded, recorded.size() / 2 - 22050, 22050);
    // recorded.size() / 2 is the number of frames, at least 44100 here, so the start of the
    // measured part is 22050 or later and the subtraction cannot wrap below zero.
    ASSERT_EQ(mono.size(), 22050u);
    EXPECT_NEAR(kvtest::zeroCrossingFrequency(mono, 44100), kFrequency, 10.0);
    // 1500 Hz holds none of the tone and serves as the measure of noise; comparing the two works
    // at any volume that lets the tone through.
    EXPECT_GT(kvtest::goertzelPower(mono, kFrequency, 44100), 20 * kvtest::goertzelPower(mono, 1500.0, 44100));
    // The level expected below holds only at full volume. The frequency checks have already run by
    // now, and a failure there still counts.
    if (sinkInfo.muted || std::abs(sinkInfo.volume - 1.0) > 0.01)
        GTEST_SKIP() << "the sink's volume is not at 100 %: level not checked";
    // 0.8 peak times gain 0.5 = 0.4 peak: RMS 0.4 / sqrt(2) (16-bit sink: small rounding).
    EXPECT_NEAR(kvtest::rms(mono), 0.4 / std::sqrt(2.0), 0.01);
}
