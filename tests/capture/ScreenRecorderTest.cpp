// Screen and window recording on the test X server: the movies are read back with ffprobe and
// ffmpeg, and their pictures probed where the viewer would look.
#include "capture/SingleWindowRecorder.h"

#include "XTestScreen.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using capturetest::XTestScreen;
using encodetest::PackedFrame;

constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kBlue = 0x0000ff;

void waitSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Movie {
    int frames = 0;
    int width = 0;
    int height = 0;
    double duration = 0;
    QByteArray rgb;

    PackedFrame frame(int index) const
    {
        const qsizetype bytes = qsizetype(width) * height * 3;
        return PackedFrame::rgb(rgb.mid(bytes * index, bytes), width, height);
    }
};

Movie readMovie(const QString &path)
{
    Movie movie;
    const encodetest::Probe probe = encodetest::probe(path);
    const QJsonObject video = probe.stream(QStringLiteral("video"));
    movie.width = video.value(QStringLiteral("width")).toInt();
    movie.height = video.value(QStringLiteral("height")).toInt();
    movie.duration = encodetest::number(probe.format, QStringLiteral("duration"));
    movie.rgb = encodetest::decodeRgb(path, 100000);
    const qsizetype bytes = qsizetype(movie.width) * movie.height * 3;
    movie.frames = bytes > 0 ? int(movie.rgb.size() / bytes) : 0;
    return movie;
}

bool near(const uchar *pixel, uint32_t rgb, int tolerance = 40)
{
    return std::abs(int(pixel[0]) - int((rgb >> 16) & 0xff)) <= tolerance
           && std::abs(int(pixel[1]) - int((rgb >> 8) & 0xff)) <= tolerance
           && std::abs(int(pixel[2]) - int(rgb & 0xff)) <= tolerance;
}

// Pixels of the frame (y down) within `radius` of (x, y) that are not `rgb`.
int pixelsOtherThan(const PackedFrame &frame, int x, int y, int radius, uint32_t rgb)
{
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= frame.width || py >= frame.height)
                continue;
            if (!near(reinterpret_cast<const uchar *>(frame.bytes.constData()) + py * frame.stride + px * 3, rgb, 60))
                ++count;
        }
    }
    return count;
}

#define SKIP_WITHOUT_X(screen)                                                                                         \
    auto screen = XTestScreen::open();                                                                                 \
    if (!screen)                                                                                                       \
    GTEST_SKIP() << "no test X server (KORVANE_TEST_DISPLAY)"

TEST(ScreenRecorder, RecordsTheScreenAtItsFrameRateWithEvenSides)
{
    SKIP_WITHOUT_X(screen);
    screen->setRootColour(kRed);
    screen->movePointer(5, 5); // away from the recorded area
    kvtest::FixtureDir dir;
    ScreenRecorder recorder;
    // 641 x 481 is made 640 x 480 for the encoder.
    ASSERT_TRUE(recorder.startWithOutputPath(dir.file(QStringLiteral("screen.mov.h264")), QRectF(200, 150, 641, 481), 1.0f));
    EXPECT_TRUE(recorder.isStart());
    waitSeconds(2.0);
    ASSERT_TRUE(recorder.stop());
    EXPECT_FALSE(recorder.isStart());

    const Movie movie = readMovie(dir.file(QStringLiteral("screen.mov")));
    EXPECT_EQ(movie.width, 640);
    EXPECT_EQ(movie.height, 480);
    EXPECT_NEAR(movie.frames, 60, 6);
    EXPECT_NEAR(movie.duration, 2.0, 0.2);
    ASSERT_GT(movie.frames, 0);
    EXPECT_TRUE(near(movie.frame(movie.frames / 2).at(0.5, 0.5), kRed));
}

TEST(ScreenRecorder, APauseIsLeftOutAndStartDoesNotBeginARecording)
{
    SKIP_WITHOUT_X(screen);
    screen->setRootColour(kBlue);
    kvtest::FixtureDir dir;
    ScreenRecorder recorder;
    recorder.start(); // a stopped recorder stays stopped
    EXPECT_FALSE(recorder.isStart());
    ASSERT_TRUE(recorder.startWithOutputPath(dir.file(QStringLiteral("paused.mov.h264")), QRectF(0, 0, 320, 240), 1.0f));
    waitSeconds(1.0);
    recorder.pause();
    EXPECT_TRUE(recorder.isPause());
    waitSeconds(1.0);
    recorder.start();
    EXPECT_FALSE(recorder.isPause());
    waitSeconds(1.0);
    ASSERT_TRUE(recorder.stop());
    const Movie movie = readMovie(dir.file(QStringLiteral("paused.mov")));
    EXPECT_NEAR(movie.duration, 2.0, 0.25);
    EXPECT_NEAR(movie.frames, 60, 8);
}

class SquareCursor : public ScreenRecorderDelegate {
public:
    bool drawCursorInContext(kv::BitmapContext *context) override
    {
        context->setFillColor(kv::Color::rgba(0, 0, 1));
        // Screen y-up: the frame's pixels (150..170, 150..170), clear of the pointer.
        context->fillRect(QRectF(350, 710, 20, 20));
        return true;
    }
};

TEST(ScreenRecorder, DrawsTheCursorUnlessToldNotToOrADelegateDrawsIt)
{
    SKIP_WITHOUT_X(screen);
    ASSERT_EQ(screen->height(), 1080) << "the delegate's square assumes a 1080-line screen";
    screen->setRootColour(kRed);
    screen->setRootCursor();
    screen->movePointer(300, 300);
    kvtest::FixtureDir dir;
    struct Case {
        const char *name;
        bool cursor;
        bool delegate;
        bool cursorSeen;
    };
    const Case cases[] = {{"on", true, false, true}, {"off", false, false, false}, {"delegate", true, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenRecorder recorder;
        SquareCursor square;
        recorder.setRecrodCursor(c.cursor);
        if (c.delegate)
            recorder.setDelegate(&square);
        const QString path = dir.file(QString::fromLatin1(c.name) + QStringLiteral(".mov"));
        // The area (200, 200)-(400, 400) of the server, y up: 1080 - 400.
        ASSERT_TRUE(recorder.startWithOutputPath(path + QStringLiteral(".h264"), QRectF(200, 680, 200, 200), 1.0f));
        waitSeconds(0.5);
        ASSERT_TRUE(recorder.stop());
        const Movie movie = readMovie(path);
        ASSERT_GT(movie.frames, 2);
        const PackedFrame frame = movie.frame(movie.frames - 1);
        // The pointer is at (100, 100) of the frame.
        EXPECT_EQ(pixelsOtherThan(frame, 100, 100, 8, kRed) > 10, c.cursorSeen);
        EXPECT_EQ(near(frame.at(160.0 / 200, 160.0 / 200), kBlue), c.delegate);
    }
}

// Draws a blue square (screen coordinates, y up) into the first frame only.
class FirstFrameSquare : public ScreenRecorderDelegate {
public:
    explicit FirstFrameSquare(QRectF square) : square_(square) {}
    bool drawCursorInContext(kv::BitmapContext *context) override
    {
        if (!drawn.exchange(true)) {
            context->setFillColor(kv::Color::rgba(0, 0, 1));
            context->fillRect(square_);
        }
        return true;
    }
    std::atomic<bool> drawn{false};

private:
    const QRectF square_;
};

// The recorder's pictures come from a pool, so each one still holds an earlier frame: where the
// crop reaches past the screen every frame must be black, never the square drawn into the first.
TEST(ScreenRecorder, WhatTheScreenDoesNotCoverIsBlackInEveryFrame)
{
    SKIP_WITHOUT_X(screen);
    ASSERT_TRUE(screen->width() == 1920 && screen->height() == 1080) << "the crops assume a 1920 x 1080 screen";
    screen->setRootColour(kGreen);
    screen->movePointer(900, 500); // away from every crop
    struct Case {
        const char *name;
        QRectF crop; // screen coordinates, y up
        float scaling;
        QPointF covered, uncovered; // fractions of the frame (y down)
    };
    const Case cases[] = {
        // Half of the area right of the screen: copied row by row.
        {"right, copied", QRectF(1800, 0, 240, 120), 1.0f, {0.25, 0.5}, {0.75, 0.5}},
        // The same scaled to half: scaled into the part the screen covers.
        {"right, scaled", QRectF(1800, 0, 240, 120), 0.5f, {0.25, 0.5}, {0.75, 0.5}},
        // Past the left and the bottom: the screen covers the top right quarter.
        {"left and below", QRectF(-120, -60, 240, 120), 1.0f, {0.75, 0.25}, {0.25, 0.75}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::FixtureDir dir;
        ScreenRecorder recorder;
        // The square around the uncovered point, 40 screen pixels on a side.
        const QPointF centre(c.crop.x() + c.uncovered.x() * c.crop.width(),
                             c.crop.y() + (1 - c.uncovered.y()) * c.crop.height());
        FirstFrameSquare square(QRectF(centre - QPointF(20, 20), QSizeF(40, 40)));
        recorder.setDelegate(&square);
        ASSERT_TRUE(recorder.startWithOutputPath(dir.file(QStringLiteral("edge.mov.h264")), c.crop, c.scaling));
        waitSeconds(0.7);
        ASSERT_TRUE(recorder.stop());
        const Movie movie = readMovie(dir.file(QStringLiteral("edge.mov")));
        ASSERT_GT(movie.frames, 4);
        EXPECT_TRUE(near(movie.frame(0).at(c.uncovered.x(), c.uncovered.y()), kBlue));
        for (int i = 1; i < movie.frames; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(near(movie.frame(i).at(c.covered.x(), c.covered.y()), kGreen));
            EXPECT_TRUE(near(movie.frame(i).at(c.uncovered.x(), c.uncovered.y()), 0x000000));
        }
    }
}

TEST(SingleWindowRecorder, FollowsAMovedWindowAndFitsItIntoThePicture)
{
    SKIP_WITHOUT_X(screen);
    screen->setRootColour(kRed);
    screen->movePointer(5, 5);
    const xcb_window_t window = screen->addWindow(QRect(100, 100, 400, 300), kGreen);
    kvtest::FixtureDir dir;
    SingleWindowRecorder recorder;
    recorder.chooseFrontWindow();
    ASSERT_EQ(recorder.recordWindowID(), window);
    EXPECT_TRUE(recorder.isWindowValid());
    EXPECT_EQ(recorder.windowRect(), QRectF(100, 1080 - 400, 400, 300));
    ASSERT_TRUE(recorder.startWithOutputPath(dir.file(QStringLiteral("window.mov.h264")), QRectF(), 0.5f));
    waitSeconds(0.7);
    screen->moveWindow(window, 900, 600);
    waitSeconds(0.7);
    ASSERT_TRUE(recorder.stop());

    const Movie movie = readMovie(dir.file(QStringLiteral("window.mov")));
    EXPECT_EQ(movie.width, 200);
    EXPECT_EQ(movie.height, 150);
    ASSERT_GT(movie.frames, 10);
    for (int index : {2, movie.frames - 2}) {
        SCOPED_TRACE(index);
        const PackedFrame frame = movie.frame(index);
        for (double f : {0.1, 0.5, 0.9})
            EXPECT_TRUE(near(frame.at(f, f), kGreen)) << f;
    }
    // Closed: no longer valid, and a cancelled choice clears the window.
    screen->closeWindow(window);
    EXPECT_FALSE(recorder.isWindowValid());
    recorder.setRecordWindowID(window);
    recorder.chooseWindowComplete(false);
    EXPECT_EQ(recorder.recordWindowID(), 0u);
}

TEST(SingleWindowRecorder, FitKeepsProportionsAndCentres)
{
    // 400 x 300 into 1000 x 500: scaled by 5/3 to about 667 x 500, bars left and right.
    const QTransform fit = SingleWindowRecorderInternal::transform(QSizeF(400, 300), QSizeF(1000, 500));
    const QRectF placed = fit.mapRect(QRectF(0, 0, 400, 300));
    EXPECT_NEAR(placed.width(), 666.67, 0.1);
    EXPECT_NEAR(placed.height(), 500, 0.01);
    EXPECT_NEAR(placed.left(), 1000 - placed.right(), 0.01);
    EXPECT_NEAR(placed.top(), 0, 0.01);
    EXPECT_TRUE(SingleWindowRecorderInternal::transform(QSizeF(0, 0), QSizeF(100, 100)).isIdentity());
}

TEST(SingleWindowRecorder, OnlyOrdinaryWindowsAreCandidates)
{
    SKIP_WITHOUT_X(screen);
    SingleWindowRecorder recorder;
    const xcb_window_t plain = screen->addWindow(QRect(50, 50, 100, 100), kGreen);
    const xcb_window_t overlay = screen->addWindow(QRect(40, 40, 60, 60), kBlue, true); // on top
    recorder.chooseFrontWindow();
    EXPECT_EQ(recorder.recordWindowID(), plain);
    bool listed = false;
    for (const XcbDisplay::WindowInfo &info : recorder.windowList())
        listed = listed || (info.number == plain && info.bounds == QRect(50, 50, 100, 100));
    EXPECT_TRUE(listed);
    EXPECT_EQ(recorder.windowList().first().number, overlay);
    screen->closeWindow(plain);
    recorder.chooseFrontWindow();
    EXPECT_EQ(recorder.recordWindowID(), 0u);
    EXPECT_TRUE(recorder.screenRecorder()->cropRect().isEmpty());
}

} // namespace
