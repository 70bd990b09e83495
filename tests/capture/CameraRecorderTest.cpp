// The camera helper against a test source (a lavfi pattern it offers when the environment
// names one): the application's side drives it, the movie is read back with ffprobe, and the
// connection's checks are tried with raw bytes.
#include "capture/CameraChannel.h"
#include "capture/VideoRecorderTask.h"

#include "platform/foundation/AppPaths.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kTestSource = "testsrc2=size=640x480:rate=30,realtime";

class CameraRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kv::helperPath(QStringLiteral("CameraRecorderTask")).isEmpty())
            GTEST_SKIP() << "the camera helper is not built";
        qputenv(camerachannel::kTestSourceVariable, kTestSource);
    }
    void TearDown() override { qunsetenv(camerachannel::kTestSourceVariable); }

    static QVariantMap testEntry(VideoRecorder *recorder)
    {
        for (const QVariantMap &entry : recorder->videoInputDevices()) {
            if (entry.value(QStringLiteral("uniqueID")) == QStringLiteral("test-source"))
                return entry;
        }
        return {};
    }
    static void waitSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    static bool processGone(qint64 pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }
};

TEST_F(CameraRecorderTest, ListConfigureStartOutputStopGivesAMovie)
{
    kvtest::FixtureDir dir;
    VideoRecorderTask task;
    VideoRecorder *recorder = task.getCameraRecorder();
    ASSERT_TRUE(recorder);
    const QVariantMap entry = testEntry(recorder);
    ASSERT_EQ(entry.value(QStringLiteral("localizedName")).toString(), QStringLiteral("Test Source"));
    // A camera that is not in the list changes nothing.
    EXPECT_FALSE(recorder->configVideoDevice({{QStringLiteral("uniqueID"), QStringLiteral("/dev/null")}}));
    ASSERT_TRUE(recorder->configVideoDevice(entry));

    struct Case {
        const char *name;
        bool pathFirst; // the output path given before start
    };
    for (const Case c : {Case{"started-first.mov", false}, Case{"path-first.mov", true}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name));
        if (c.pathFirst) {
            ASSERT_TRUE(recorder->setOutputPath(path));
        }
        ASSERT_TRUE(recorder->start());
        EXPECT_TRUE(recorder->isStart());
        if (!c.pathFirst) {
            ASSERT_TRUE(recorder->setOutputPath(path));
        }
        EXPECT_EQ(recorder->outputPath(), path);
        waitSeconds(1.0);
        ASSERT_TRUE(recorder->pause());
        EXPECT_TRUE(recorder->isPause());
        waitSeconds(0.5); // left out of the movie
        ASSERT_TRUE(recorder->start());
        waitSeconds(0.5);
        ASSERT_TRUE(recorder->stop());
        EXPECT_FALSE(recorder->isStart());

        const encodetest::Probe probe = encodetest::probe(path);
        const QJsonObject video = probe.stream(QStringLiteral("video"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 640);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 480);
        EXPECT_NEAR(encodetest::number(probe.format, QStringLiteral("duration")), 1.5, 0.3);
    }
    // Stop while only previewing stops at once.
    ASSERT_TRUE(recorder->start());
    EXPECT_TRUE(recorder->stop());
    EXPECT_FALSE(recorder->isStart());
}

TEST_F(CameraRecorderTest, AKilledHelperIsReapedAndItsRecorderAnswersNothing)
{
    VideoRecorderTask task;
    VideoRecorder *recorder = task.getCameraRecorder();
    ASSERT_TRUE(recorder);
    const qint64 pid = task.helperProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    EXPECT_FALSE(recorder->isStart());
    EXPECT_TRUE(recorder->videoInputDevices().isEmpty());
    EXPECT_EQ(task.helperProcessId(), 0);
    EXPECT_TRUE(processGone(pid)) << "the helper is left as a zombie";

    // A second helper starts on the next request and ends at the connection's end of file.
    ASSERT_TRUE(task.getCameraRecorder());
    const qint64 second = task.helperProcessId();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, pid);
    task.stopTask();
    EXPECT_TRUE(processGone(second));
}

TEST_F(CameraRecorderTest, RequestsOutsideTheClosedSetAreRefused)
{
    VideoRecorderTask task;
    ASSERT_TRUE(task.getCameraRecorder());
    const QJsonObject refused[] = {
        {{QStringLiteral("op"), QStringLiteral("erase")}},
        {{QStringLiteral("op"), 7}},
        {{QStringLiteral("op"), QStringLiteral("configure")}},
        {{QStringLiteral("op"), QStringLiteral("configure")}, {QStringLiteral("uniqueID"), 3}},
        {{QStringLiteral("op"), QStringLiteral("setOutputPath")}, {QStringLiteral("path"), QStringLiteral("relative.mov")}},
        {{QStringLiteral("op"), QStringLiteral("start")}, {QStringLiteral("extra"), true}},
        {{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("pid"), 1}},
    };
    for (const QJsonObject &request : refused) {
        const QJsonObject answer = task.call(request);
        EXPECT_EQ(answer.value(QStringLiteral("ok")), QJsonValue(false)) << QJsonDocument(request).toJson().constData();
        EXPECT_FALSE(answer.value(QStringLiteral("error")).toString().isEmpty());
    }
    // The helper still answers well-formed requests.
    EXPECT_EQ(task.call({{QStringLiteral("op"), QStringLiteral("isStart")}}).value(QStringLiteral("ok")), QJsonValue(true));
}

// The helper started by hand, so that raw bytes can be sent to it.
TEST_F(CameraRecorderTest, BrokenFramingEndsTheHelperAndBadBytesAreRefused)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ::fcntl(ends[1], F_SETFD, 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(camerachannel::kSocketVariable), QString::number(ends[1]));
    environment.insert(QString::fromLatin1(camerachannel::kParentVariable), QString::number(::getpid()));
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(kv::helperPath(QStringLiteral("CameraRecorderTask")), {QStringLiteral("cameraRecorderClient:"), QStringLiteral("/")});
    ASSERT_TRUE(helper.waitForStarted());
    ::close(ends[1]);
    QJsonObject message;
    ASSERT_EQ(camerachannel::readMessage(ends[0], 5000, &message), camerachannel::ReadResult::Message);
    EXPECT_EQ(message.value(QStringLiteral("op")).toString(), QStringLiteral("hello"));

    // Well framed but not JSON: refused, and the helper goes on.
    const char garbage[] = "\0\0\0\x05{{{{{";
    ASSERT_EQ(::write(ends[0], garbage, 9), 9);
    ASSERT_EQ(camerachannel::readMessage(ends[0], 5000, &message), camerachannel::ReadResult::Message);
    EXPECT_EQ(message.value(QStringLiteral("ok")), QJsonValue(false));

    // A length past the limit: the framing is lost and the helper ends.
    const char huge[] = "\x7f\xff\xff\xff";
    ASSERT_EQ(::write(ends[0], huge, 4), 4);
    ASSERT_TRUE(helper.waitForFinished(5000));
    EXPECT_EQ(helper.exitCode(), 3);
    ::close(ends[0]);

    // Started without the application's connection it refuses to run.
    QProcess bare;
    bare.start(kv::helperPath(QStringLiteral("CameraRecorderTask")), {QStringLiteral("cameraRecorderClient:"), QStringLiteral("/")});
    ASSERT_TRUE(bare.waitForFinished(5000));
    EXPECT_EQ(bare.exitCode(), 2);
}

} // namespace
