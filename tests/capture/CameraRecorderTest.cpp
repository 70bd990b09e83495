// The camera helper against a test source (a lavfi pattern it offers when the environment
// names one): the application's side drives it, the movie is read back with ffprobe, the
// connection's checks are tried with raw bytes, and the live preview is read from the test X
// server as a viewer sees it.
#include "XTestScreen.h"

#include "capture/CameraChannel.h"
#include "capture/VideoCaptureView.h"
#include "capture/VideoRecorderTask.h"

#include "platform/foundation/AppPaths.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"
#include "support/WidgetTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The movie test expects this 640 x 480 size back from ffprobe. The realtime filter paces the
// frames to the wall clock, so the seconds a test sleeps match the seconds recorded.
const QByteArray kTestSource = "testsrc2=size=640x480:rate=30,realtime";
// Blue with a red box in the top-left sixteenth: a stretched, fitted or cropped picture puts the
// box's edges in different places.
const QByteArray kBoxSource =
    "color=c=blue:size=640x480:rate=30,drawbox=x=0:y=0:w=160:h=120:color=red:t=fill,realtime";
// Twice as wide as high, while the source is 4:3, so a stretch differs from a fit or a crop.
// Across, 240/640 turns the box's 160 pixels into 60; down, 120/480 turns its 120 into 30.
const QRect kPreviewFrame(200, 150, 240, 120);
// The preview's veil (black at alpha 0.1) over full red and blue.
constexpr QRgb kVeiledRed = 0xe60000, kVeiledBlue = 0x0000e6, kGreen = 0x00ff00;

// Compares channel by channel and ignores alpha. The tolerance is the largest difference allowed
// in one channel, not a sum over the three.
bool near(QRgb actual, QRgb expected, int tolerance = 40)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
           && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The box source's picture stretched to a 240 x 120 view (y down): the box covers x < 60, y < 30.
void expectStretchedBox(const QImage &shot)
{
    // The size is settled first because the probes below read fixed positions. A failed ASSERT
    // leaves this helper, not the test that called it.
    ASSERT_EQ(shot.size(), kPreviewFrame.size());
    // The first three probes straddle the box's edges: x 50 and 70 lie either side of 60, y 20 and
    // 40 either side of 30. A picture fitted with side bars would put the box at x 40 to 80 and
    // turn the second probe red. The rest look for bars or stray colour near the bottom corners
    // and in the middle.
    const struct {
        QPoint at;
        QRgb rgb;
    } probes[] = {{{50, 20}, kVeiledRed}, {{70, 20}, kVeiledBlue}, {{50, 40}, kVeiledBlue},
                  {{10, 110}, kVeiledBlue}, {{230, 110}, kVeiledBlue}, {{120, 60}, kVeiledBlue}};
    // EXPECT rather than ASSERT in the loop, so one run reports each wrong probe, which shows how
    // the picture was misplaced.
    for (const auto &probe : probes)
        EXPECT_TRUE(near(shot.pixel(probe.at) & 0xffffff, probe.rgb))
            << probe.at.x() << "," << probe.at.y() << ": " << std::hex << shot.pixel(probe.at);
}

// A band of `width` pixels of green along every edge, or none.
void expectBorder(const QImage &shot, int width)
{
    const int w = shot.width(), h = shot.height();
    // Samples the outermost pixel, the last pixel of the band and one just past it. For width 3
    // the depths are 0, 2 and 5: green, green, not green.
    for (int depth : {0, width - 1, width + 2}) {
        // Width 0 gives the depths 0, -1 and 2, and -1 would lie outside the image.
        if (depth < 0)
            continue;
        // With width 0 no depth is in the band, so the same comparison then demands that no probed
        // pixel is green.
        const bool inBand = depth < width;
        // The middle of each side at the same depth, so a border missing or too thick on a single
        // side is caught.
        for (const QPoint at : {QPoint(depth, h / 2), QPoint(w - 1 - depth, h / 2), QPoint(w / 2, depth), QPoint(w / 2, h - 1 - depth)})
            EXPECT_EQ(near(shot.pixel(at) & 0xffffff, kGreen, 10), inBand) << "depth " << depth << " at " << at.x() << "," << at.y();
    }
}

// The same picture as kBoxSource, drawn without the helper, so expectStretchedBox can judge both
// the view alone and the view on the X server.
QImage boxPicture()
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the picture is returned.
    QPainter(&picture).fillRect(0, 0, 160, 120, Qt::red);
    return picture;
}

// Waits for a condition while the Qt event loop keeps running, which waitSeconds does not do.
// Returns false on timeout.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it is tried at least once, and a result that
    // arrives during the last sleep still counts.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // The 20 is an upper limit in milliseconds. With nothing pending the call returns at once,
        // and the sleep below keeps the loop from spinning at full speed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Counts the move notices and keeps the recorder that sent the latest, so a test can check both
// that a notice came and whom it named.
struct MoveDelegate : VideoRecorderDelegate {
    void recorderCaptureWindowDidMove(VideoRecorder *recorder) override
    {
        ++moves;
        last = recorder;
    }
    int moves = 0;
    VideoRecorder *last = nullptr;
};

// Sets (or, for a null value, unsets) an environment variable for one scope.
class ScopedVariable {
public:
    // The members are initialised in the order they are declared, before the body runs, so both
    // the old value and whether there was one are read before the variable changes.
    ScopedVariable(const char *name, const QByteArray &value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        // Null and empty differ here: QByteArray() unsets the variable, while an empty but
        // non-null value would set it to nothing.
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // had_ decides, because an unset variable and one set to an empty value both give an empty
    // old_.
    ~ScopedVariable() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    // The pointer is kept, not a copy, so the name must outlive the object. The tests pass string
    // literals.
    const char *name_;
    QByteArray old_;
    bool had_;
};

// Names the test source in the environment before each test body, as a helper picks up its
// environment when it is started. A test wanting another source must set the variable before its
// first getCameraRecorder.
class CameraRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so a build without the helper
        // reports skips instead of failures.
        if (kv::helperPath(QStringLiteral("CameraRecorderTask")).isEmpty())
            GTEST_SKIP() << "the camera helper is not built";
        qputenv(camerachannel::kTestSourceVariable, kTestSource);
    }
    // Also clears the box source that the X server test puts in place of the usual one.
    void TearDown() override { qunsetenv(camerachannel::kTestSourceVariable); }

    // Gives an empty map when the test source is not offered; callers then fail on the name or on
    // configVideoDevice.
    static QVariantMap testEntry(VideoRecorder *recorder)
    {
        for (const QVariantMap &entry : recorder->videoInputDevices()) {
            if (entry.value(QStringLiteral("uniqueID")) == QStringLiteral("test-source"))
                return entry;
        }
        return {};
    }
    static void waitSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    // Signal 0 delivers nothing and just looks the process up. A zombie is still found, so this is
    // true only once the process has also been reaped. ESRCH is checked because a refusal for lack
    // of permission would mean the process exists.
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
    // Both cases use the same recorder, so the second also shows that a stopped recorder can start
    // again with a new path.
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
        // Both start and the path have been given by now, so the first second of the movie is
        // timed alike in either order.
        waitSeconds(1.0);
        ASSERT_TRUE(recorder->pause());
        EXPECT_TRUE(recorder->isPause());
        waitSeconds(0.5); // left out of the movie
        ASSERT_TRUE(recorder->start());
        waitSeconds(0.5);
        // The file is probed right after this call, so stop may not return before the movie is
        // complete on disk.
        ASSERT_TRUE(recorder->stop());
        EXPECT_FALSE(recorder->isStart());

        const encodetest::Probe probe = encodetest::probe(path);
        const QJsonObject video = probe.stream(QStringLiteral("video"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 640);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 480);
        // 1.0 s before the pause and 0.5 s after it. Had the 0.5 s pause been recorded, the movie
        // would last about 2.0 s and miss the 0.3 s tolerance.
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
    // SIGKILL cannot be caught, so the helper has no chance to say goodbye and the application's
    // side has to find the loss by itself.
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
    // Nothing waits between this call and the check below, so stopTask must both end the helper
    // and reap it before returning.
    task.stopTask();
    EXPECT_TRUE(processGone(second));
}

TEST_F(CameraRecorderTest, RequestsOutsideTheClosedSetAreRefused)
{
    VideoRecorderTask task;
    ASSERT_TRUE(task.getCameraRecorder());
    // Each row is refused for its shape, its values or its timing: an unknown op, a wrong type, a
    // missing or surplus key, a fraction, a zero or oversized number, a malformed colour. A known
    // op is not enough, as start with an extra key shows.
    const QJsonObject refused[] = {
        {{QStringLiteral("op"), QStringLiteral("erase")}},
        {{QStringLiteral("op"), 7}},
        {{QStringLiteral("op"), QStringLiteral("configure")}},
        {{QStringLiteral("op"), QStringLiteral("configure")}, {QStringLiteral("uniqueID"), 3}},
        {{QStringLiteral("op"), QStringLiteral("setOutputPath")}, {QStringLiteral("path"), QStringLiteral("relative.mov")}},
        {{QStringLiteral("op"), QStringLiteral("start")}, {QStringLiteral("extra"), true}},
        {{QStringLiteral("op"), QStringLiteral("hello")}, {QStringLiteral("pid"), 1}},
        // The preview's requests.
        {{QStringLiteral("op"), QStringLiteral("captureView")}, {QStringLiteral("x"), 1}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureFrame")}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 0},
         {QStringLiteral("width"), 10}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureFrame")}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), 0},
         {QStringLiteral("width"), 0}, {QStringLiteral("height"), 10}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureFrame")}, {QStringLiteral("x"), 0.5}, {QStringLiteral("y"), 0},
         {QStringLiteral("width"), 10}, {QStringLiteral("height"), 10}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureFrame")}, {QStringLiteral("x"), 40000}, {QStringLiteral("y"), 0},
         {QStringLiteral("width"), 10}, {QStringLiteral("height"), 10}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureFrame")}, {QStringLiteral("x"), 0}, {QStringLiteral("y"), "0"},
         {QStringLiteral("width"), 9000}, {QStringLiteral("height"), 10}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureVisible")}, {QStringLiteral("visible"), 1}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureBorder")}, {QStringLiteral("width"), -1}, {QStringLiteral("color"), ""}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureBorder")}, {QStringLiteral("width"), 2}, {QStringLiteral("color"), "red"}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureBorder")}, {QStringLiteral("width"), 2}, {QStringLiteral("color"), "#12345"}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureBorder")}, {QStringLiteral("width"), 2}},
        // A notice is not a request, and a valid preview request before the view is made is refused.
        {{QStringLiteral("op"), QStringLiteral("windowDidMove")}, {QStringLiteral("x"), 1}, {QStringLiteral("y"), 1}},
        {{QStringLiteral("op"), QStringLiteral("setCaptureVisible")}, {QStringLiteral("visible"), true}},
    };
    // All requests go over one connection, so a refusal that disturbed the message stream would
    // spoil the answers after it.
    for (const QJsonObject &request : refused) {
        const QJsonObject answer = task.call(request);
        // Compared with a JSON false, so an answer that lacks "ok" altogether fails too.
        EXPECT_EQ(answer.value(QStringLiteral("ok")), QJsonValue(false)) << QJsonDocument(request).toJson().constData();
        EXPECT_FALSE(answer.value(QStringLiteral("error")).toString().isEmpty());
    }
    // The helper still answers well-formed requests.
    EXPECT_EQ(task.call({{QStringLiteral("op"), QStringLiteral("isStart")}}).value(QStringLiteral("ok")), QJsonValue(true));
}

// The helper started by hand, so that raw bytes can be sent to it.
TEST_F(CameraRecorderTest, BrokenFramingEndsTheHelperAndBadBytesAreRefused)
{
    // ends[0] stays here and ends[1] goes to the helper. Both are created close-on-exec and the
    // flag is then cleared on ends[1] alone. If the helper inherited ends[0] as well, it would
    // hold its own peer open and never see the end of file.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ::fcntl(ends[1], F_SETFD, 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A descriptor keeps its number across exec, so the number is all the helper needs to find its
    // end.
    environment.insert(QString::fromLatin1(camerachannel::kSocketVariable), QString::number(ends[1]));
    environment.insert(QString::fromLatin1(camerachannel::kParentVariable), QString::number(::getpid()));
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(kv::helperPath(QStringLiteral("CameraRecorderTask")), {QStringLiteral("cameraRecorderClient:"), QStringLiteral("/")});
    ASSERT_TRUE(helper.waitForStarted());
    ::close(ends[1]);
    QJsonObject message;
    // The hello comes unasked and must be read first, or the next read would take it for the
    // answer to the garbage.
    ASSERT_EQ(camerachannel::readMessage(ends[0], 5000, &message), camerachannel::ReadResult::Message);
    EXPECT_EQ(message.value(QStringLiteral("op")).toString(), QStringLiteral("hello"));

    // Well framed but not JSON: refused, and the helper goes on.
    const char garbage[] = "\0\0\0\x05{{{{{";
    // Four length bytes, highest first, saying 5, then five bytes of body: 9 in all. The count is
    // explicit because the text contains zeros and the array ends in one more.
    ASSERT_EQ(::write(ends[0], garbage, 9), 9);
    ASSERT_EQ(camerachannel::readMessage(ends[0], 5000, &message), camerachannel::ReadResult::Message);
    EXPECT_EQ(message.value(QStringLiteral("ok")), QJsonValue(false));

    // A length past the limit: the framing is lost and the helper ends.
    const char huge[] = "\x7f\xff\xff\xff";
    // The header alone announces 2147483647 bytes. No body follows, so the helper has to judge by
    // the length and not wait for the rest.
    ASSERT_EQ(::write(ends[0], huge, 4), 4);
    ASSERT_TRUE(helper.waitForFinished(5000));
    // Lost framing ends with 3 and a missing connection, below, with 2, so the two endings can be
    // told apart.
    EXPECT_EQ(helper.exitCode(), 3);
    ::close(ends[0]);

    // Started without the application's connection it refuses to run.
    QProcess bare;
    // The socket and parent variables were put only into the first helper's environment, so this
    // one starts without them.
    bare.start(kv::helperPath(QStringLiteral("CameraRecorderTask")), {QStringLiteral("cameraRecorderClient:"), QStringLiteral("/")});
    ASSERT_TRUE(bare.waitForFinished(5000));
    EXPECT_EQ(bare.exitCode(), 2);
}

TEST(CameraChannel, OnlyWellFormedNoticesPass)
{
    struct Case {
        QJsonObject notice;
        bool valid;
    };
    // A negative x is valid, since a window may lie partly off the left of the screen. A missing,
    // mistyped or surplus key fails, and so does an op that belongs to requests.
    const Case cases[] = {
        {{{QStringLiteral("op"), QStringLiteral("windowDidMove")}, {QStringLiteral("x"), -20}, {QStringLiteral("y"), 300}}, true},
        {{{QStringLiteral("op"), QStringLiteral("windowDidMove")}, {QStringLiteral("x"), 1}}, false},
        {{{QStringLiteral("op"), QStringLiteral("windowDidMove")}, {QStringLiteral("x"), "1"}, {QStringLiteral("y"), 1}}, false},
        {{{QStringLiteral("op"), QStringLiteral("windowDidMove")}, {QStringLiteral("x"), 1}, {QStringLiteral("y"), 1},
          {QStringLiteral("ok"), true}},
         false},
        {{{QStringLiteral("op"), QStringLiteral("start")}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(camerachannel::validateNotice(c.notice).isEmpty(), c.valid) << QJsonDocument(c.notice).toJson().constData();
}

TEST(VideoCaptureView, StretchesThePictureUnderAVeilAndDrawsTheBorderWhenItHasWidthAndColour)
{
    struct Case {
        float width;
        QColor colour;
        int band; // the border's visible width
    };
    // A width without a colour and a colour without a width must both draw nothing, hence band 0
    // for the first two cases.
    for (const Case c : {Case{0, QColor(kGreen), 0}, Case{3, QColor(), 0}, Case{3, QColor(kGreen), 3}, Case{1, QColor(kGreen), 1}}) {
        SCOPED_TRACE(c.width);
        VideoCaptureView view;
        EXPECT_EQ(view.size(), QSize(100, 100));
        view.resize(kPreviewFrame.size());
        view.setBorderWidth(c.width);
        view.setBorderColor(c.colour);
        // Handed over from another thread, as the capture thread does.
        std::thread([&view] { view.presentFrame(boxPicture()); }).join();
        // The thread has been joined, so the frame is already with the view and no waiting is
        // needed before rendering.
        const QImage shot = shelltest::render(view);
        if (c.band == 0)
            expectStretchedBox(shot);
        expectBorder(shot, c.band);
    }
}

TEST(ScreenshotTest, CameraPreview)
{
    QImage bars(640, 480, QImage::Format_RGB32);
    QPainter painter(&bars);
    const QRgb colours[] = {0xc0c0c0, 0xc0c000, 0x00c0c0, 0x00c000, 0xc000c0, 0xc00000, 0x0000c0};
    // Each bar is 640/7, about 91.4 pixels, plus one more. The next bar paints over the surplus,
    // so rounding leaves no gap between them.
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRectF(i * 640.0 / 7, 0, 640.0 / 7 + 1, 360), QColor(colours[i]));
    painter.fillRect(0, 360, 640, 120, QColor(0x202020));
    // Painting must be ended before the image is handed on, as the painter would otherwise still
    // be active on it.
    painter.end();
    VideoCaptureView view;
    // The same 4:3 shape as the bars, so this picture is scaled without distortion.
    view.resize(160, 120);
    view.setBorderWidth(2);
    view.setBorderColor(QColor(0xff9900));
    view.presentFrame(bars);
    shelltest::checkScreenshot(view, QStringLiteral("camera-preview.png"));
}

TEST_F(CameraRecorderTest, ThePreviewWindowIsMadeOnceAndItsMovesReachTheDelegate)
{
    VideoRecorderTask task;
    VideoRecorder *recorder = task.getCameraRecorder();
    ASSERT_TRUE(recorder);
    MoveDelegate delegate;
    recorder->setDelegate(&delegate);
    EXPECT_FALSE(recorder->setCaptureViewFrame(kPreviewFrame)) << "no preview before captureView";
    const quint64 window = recorder->captureView();
    ASSERT_NE(window, 0u);
    // Asking again gives the same window, so callers need not remember whether the view was
    // already made.
    EXPECT_EQ(recorder->captureView(), window);
    ASSERT_TRUE(recorder->setCaptureViewFrame(kPreviewFrame));
    EXPECT_TRUE(recorder->setCaptureViewBorder(2, QColor(kGreen)));
    // Showing the placed window moves it before the reply is sent: the notice is read on the
    // way to the reply and delivered once the reply is in.
    ASSERT_TRUE(recorder->setCaptureViewVisible(true));
    EXPECT_GE(delegate.moves, 1);
    EXPECT_EQ(delegate.last, recorder);
    EXPECT_EQ(recorder->captureWindowPosition(), kPreviewFrame.topLeft());
    // A move of the shown window comes later, while nothing waits: the event loop delivers it.
    ASSERT_TRUE(recorder->setCaptureViewFrame(kPreviewFrame.translated(100, 50)));
    // The frame was moved by (100, 50), so the position to wait for is (300, 200).
    EXPECT_TRUE(spinUntil([&] { return recorder->captureWindowPosition() == kPreviewFrame.topLeft() + QPoint(100, 50); }));
    EXPECT_TRUE(recorder->isStart() == false) << "the helper still answers";
}

TEST_F(CameraRecorderTest, OnTheXServerThePreviewShowsTheCameraStretchedAndHearsOutsideMoves)
{
    auto screen = capturetest::XTestScreen::open();
    if (!screen)
        GTEST_SKIP() << "no test X server (KORVANE_TEST_DISPLAY)";
    // A black root cannot pass for the veiled red awaited below, so a match means the preview
    // itself is on screen.
    screen->setRootColour(0x000000);
    // This and the source must be set before getCameraRecorder starts the helper; later changes
    // would not reach its environment.
    const ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
    qputenv(camerachannel::kTestSourceVariable, kBoxSource);
    VideoRecorderTask task;
    VideoRecorder *recorder = task.getCameraRecorder();
    ASSERT_TRUE(recorder);
    MoveDelegate delegate;
    recorder->setDelegate(&delegate);
    ASSERT_TRUE(recorder->configVideoDevice(testEntry(recorder)));
    const xcb_window_t window = xcb_window_t(recorder->captureView());
    ASSERT_NE(window, 0u);
    EXPECT_EQ(screen->frameOf(window).size(), QSize(100, 100));

    ASSERT_TRUE(recorder->setCaptureViewFrame(kPreviewFrame));
    ASSERT_TRUE(recorder->setCaptureViewVisible(true));
    ASSERT_TRUE(recorder->start());
    // The first pictures take a moment to come through.
    QImage shot;
    // Polls one point inside the red box. The last grab stays in shot, so the full check below
    // judges the very picture that ended the wait.
    EXPECT_TRUE(spinUntil([&] {
        shot = screen->grab(kPreviewFrame);
        return !shot.isNull() && near(shot.pixel(50, 20) & 0xffffff, kVeiledRed);
    })) << "the preview does not show the camera";
    EXPECT_EQ(screen->frameOf(window), kPreviewFrame);
    expectStretchedBox(shot);

    ASSERT_TRUE(recorder->setCaptureViewBorder(3, QColor(kGreen)));
    // (1, 60) lies within the 3 pixel band on the left side, halfway down.
    EXPECT_TRUE(spinUntil([&] {
        shot = screen->grab(kPreviewFrame);
        return near(shot.pixel(1, 60) & 0xffffff, kGreen, 10);
    }));
    expectBorder(shot, 3);

    // Moved from outside (no window manager runs on the test server).
    spinUntil([] { return false; }, 200);
    // Assigning resets the counters in place; the address given to setDelegate stays the same.
    delegate = MoveDelegate();
    screen->moveWindow(window, 400, 300);
    EXPECT_TRUE(spinUntil([&] { return delegate.moves > 0; }));
    EXPECT_EQ(delegate.last, recorder);
    EXPECT_EQ(recorder->captureWindowPosition(), QPoint(400, 300));
    EXPECT_EQ(screen->frameOf(window).topLeft(), QPoint(400, 300));
    EXPECT_TRUE(recorder->stop());
}

TEST_F(CameraRecorderTest, WithoutAReachableDisplayTheHelperStillRecords)
{
    struct Case {
        const char *name;
        QByteArray display;
    };
    // A null value removes DISPLAY altogether, while ":1997" names a display where connecting
    // fails. The two reach the helper as different situations.
    for (const Case &c : {Case{"no display", QByteArray()}, Case{"a display nobody serves", ":1997"}}) {
        SCOPED_TRACE(c.name);
        const ScopedVariable platform("QT_QPA_PLATFORM", QByteArray());
        const ScopedVariable display("DISPLAY", c.display);
        const ScopedVariable wayland("WAYLAND_DISPLAY", QByteArray());
        VideoRecorderTask task;
        VideoRecorder *recorder = task.getCameraRecorder();
        ASSERT_TRUE(recorder);
        // The view still gets a non-zero id with no display to show it on, so a caller cannot tell
        // the two cases apart by this value.
        EXPECT_NE(recorder->captureView(), 0u);
        ASSERT_TRUE(recorder->configVideoDevice(testEntry(recorder)));
        EXPECT_TRUE(recorder->start());
        EXPECT_TRUE(recorder->stop());
    }
}

// Run by TheHelperEndsWithItsParent in a process of its own: starts a helper, says its process
// id, then waits to be killed.
TEST_F(CameraRecorderTest, DISABLED_ParentOfAHelper)
{
    VideoRecorderTask task;
    ASSERT_TRUE(task.getCameraRecorder());
    std::printf("helper-pid=%lld\n", static_cast<long long>(task.helperProcessId()));
    // Standard output is a pipe here and thus fully buffered; without the flush the reader would
    // not see the line during the sleep.
    std::fflush(stdout);
    // The sleep has an end, so the process does not linger for good if nobody kills it.
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST_F(CameraRecorderTest, TheHelperEndsWithItsParent)
{
    // The orphaned helper is handed to this process, which can then see it end and reap it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QProcess parent;
    parent.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=CameraRecorderTest.DISABLED_ParentOfAHelper"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    qint64 helper = 0;
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // A loaded machine may take seconds to start the child: wait for its line, not for a quiet second.
    while (helper == 0 && timer.elapsed() < 30000 && parent.state() != QProcess::NotRunning) {
        // A timeout here is not a failure: the loop goes on until the line arrives, 30 s pass or
        // the child exits.
        parent.waitForReadyRead(500);
        output += parent.readAllStandardOutput();
        const int at = output.indexOf("helper-pid=");
        // The number is taken only once its newline is in. Output may arrive in pieces, and
        // "helper-pid=12" could be the start of 1234. The 11 below is the length of "helper-pid=".
        const int end = output.indexOf('\n', at);
        if (at >= 0 && end > at)
            helper = output.mid(at + 11, end - at - 11).toLongLong();
    }
    if (helper <= 0) {
        parent.kill();
        parent.waitForFinished();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        FAIL() << "no helper was started: " << output.constData();
    }
    // QProcess sends SIGKILL here, so the parent runs no destructors and cannot stop its helper
    // itself.
    parent.kill();
    ASSERT_TRUE(parent.waitForFinished(5000));
    int status = 0;
    pid_t reaped = 0;
    timer.restart();
    // waitpid gives 0 while the helper runs, its id once reaped, and -1 if it is not a child of
    // this process. The last also ends the loop and fails the check below.
    while ((reaped = ::waitpid(pid_t(helper), &status, WNOHANG)) == 0 && timer.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A helper still running after 5 s is killed before the assertion, so a failing test leaves
    // none behind.
    if (reaped == 0)
        ::kill(pid_t(helper), SIGKILL);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(reaped, pid_t(helper)) << "the helper outlived its parent";
    // The helper must die by SIGTERM; an ordinary exit, whatever its code, does not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(processGone(helper));
}

} // namespace
