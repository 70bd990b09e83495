/*
 * Checks the conversion helpers through their results: time texts, digests, rectangle and
 * perspective arithmetic, drawing, threading, window handling, and the paths and clean-up of
 * temporary and output files. Mostly a test holds a table of inputs with hand-worked results and
 * loops over it; drawing tests render to an image and sample pixels instead. File tests share a
 * fixture that points the cache at a fresh temporary folder, so it must be in force before a path
 * is asked for. Widgets, the cursor and queued notifications need a QApplication to exist already.
 * One timing check also depends on process-wide state: no earlier profiled call may have been
 * made.
 */
#include "conversion/CommonFunction.h"
#include "conversion/FileManagerExtention.h"
#include "platform/foundation/FileOps.h"
#include "platform/picture/BitmapContext.h"
#include "platform/picture/RasterBoundary.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

namespace {

// The crop gives the colour a finite extent with its corner at the origin, so a test that wants
// the picture elsewhere has to move it with translated().
kv::Picture plain(double w, double h, const kv::Color &color)
{
    return kv::Picture::withColor(color).cropped(QRectF(0, 0, w, h));
}

// The colour at the y-up pixel (x, y) of the picture rendered over (0, 0, w, h).
QColor pixelAt(const kv::Picture &picture, int w, int h, int x, int y)
{
    // QImage counts rows from the top, so the y-up row is mirrored: with h = 100, y = 26 reads
    // image row 73.
    return kv::qimageFromPicture(picture, kv::PixelRect{0, 0, w, h}).pixelColor(x, h - 1 - y);
}

// Compares side by side with a tolerance, because some expected values are rounded fractions such
// as -44.4444. The text tells which table row failed.
void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3) << what;
}

} // namespace

TEST(CommonFunction, TimeTexts)
{
    // The long text is hours:minutes:seconds, the short one minutes:seconds with the hours folded
    // in: 3725 s is 1 h 2 min 5 s, or 62 min 5 s. Fractions are cut off, not rounded, so 59.99
    // stays at 59. For -65 the short text shows C++ division toward zero: -65 / 60 = -1 and -65 %
    // 60 = -5. The largest second, 2147483647, is 596523 h 14 min 7 s.
    struct Case { float seconds; const char *full; const char *shortText; };
    const Case cases[] = {
        {3725.9f, "01:02:05", "62:05"},
        {3725.0f, "01:02:05", "62:05"},
        {0.0f, "00:00:00", "00:00"},
        {59.99f, "00:00:59", "00:59"},
        {-3.0f, "00:00:00", "00:-3"},    // the long text has no negative times; the short one is not bounded
        {-65.0f, "00:00:00", "-1:-5"},
        {360000.0f, "100:00:00", "6000:00"}, // hours and minutes are not wrapped
        {std::numeric_limits<float>::quiet_NaN(), "00:00:00", "00:00"},
        {1e12f, "596523:14:07", "35791394:07"}, // held at the largest whole second
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CommonFunction::timeStrFromSecond(c.seconds), QLatin1String(c.full)) << c.seconds;
        EXPECT_EQ(CommonFunction::shortTimeStrFromSecond(c.seconds), QLatin1String(c.shortText)) << c.seconds;
    }
}

TEST(CommonFunction, ShaStringAndScaleRect)
{
    struct Sha { QString text; const char *hex; };
    // A digest is written as lowercase hex, two digits for each of its 32 bytes, so a change of
    // letter case would fail here too.
    const Sha shas[] = {
        {QString(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QStringLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const Sha &s : shas)
        EXPECT_EQ(CommonFunction::shaString(s.text), QLatin1String(s.hex));
    // The UTF-8 bytes are hashed as they are: another normal form is another digest.
    const QString composed = QString(QChar(0x00e9));
    // The composed letter is the two bytes C3 A9; form D splits it into "e" and a combining
    // accent, the three bytes 65 CC 81. Normalising before hashing would make both digests equal.
    EXPECT_NE(CommonFunction::shaString(composed), CommonFunction::shaString(composed.normalized(QString::NormalizationForm_D)));
    EXPECT_EQ(CommonFunction::shaString(composed).size(), 64);

    // Aspect fit, centred in t. For the first row the larger ratio of source to target decides:
    // 1920 / 480 = 4 beats 1080 / 320 = 3.375, so the size is 480 x 270 and y is (320 - 270) / 2 =
    // 25. The source's own origin plays no part, as the third row shows. A target without width
    // gives an empty rectangle at the target's centre.
    struct Fit { QRectF s, t, expected; };
    const Fit fits[] = {
        {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 480, 320), QRectF(0, 25, 480, 270)},
        {QRectF(0, 0, 100, 50), QRectF(0, 0, 400, 400), QRectF(0, 100, 400, 200)},
        {QRectF(5, 5, 720, 576), QRectF(10, 20, 720, 576), QRectF(10, 20, 720, 576)},
        {QRectF(0, 0, 100, 50), QRectF(0, 0, 0, 300), QRectF(0, 150, 0, 0)},
    };
    for (const Fit &f : fits)
        EXPECT_EQ(CommonFunction::scaleRectIn(f.s, f.t), f.expected) << f.s.width() << "x" << f.s.height();
    // The factor is source over target, here 1 / 1000 = 0.001. It is raised to 0.01, so the side
    // becomes 1 / 0.01 = 100 instead of 1000.
    const QRectF tiny = CommonFunction::scaleRectIn(QRectF(0, 0, 1, 1), QRectF(0, 0, 1000, 1000));
    EXPECT_NEAR(tiny.width(), 100, 1e-3); // the factor stops at 0.01
}

TEST(CommonFunction, FillContainAndMinimumLength)
{
    // Fill takes the larger scale: for the tall row 200 / 50 = 4 beats 100 / 100 = 1, giving 200 x
    // 400 about the centre (110, 60), hence y = 60 - 200 = -140. Contain grows 100 x 50 by 8 until
    // both sides reach 400, but leaves a large enough rectangle where it is, uncentred. Minimum
    // length scales 20 x 40 by 100 / 20 = 5.
    struct Case { const char *what; QRectF result, expected; };
    const Case cases[] = {
        // Aspect fill: covers the target, centred on it, overflowing on one axis.
        {"fill wide", CommonFunction::scaleRectFull(QRectF(0, 0, 1920, 1080), QRectF(0, 0, 480, 320)),
         QRectF(-44.4444, 0, 568.8889, 320)},
        {"fill tall", CommonFunction::scaleRectFull(QRectF(0, 0, 50, 100), QRectF(10, 10, 200, 100)),
         QRectF(10, -140, 200, 400)},
        {"fill empty target", CommonFunction::scaleRectFull(QRectF(0, 0, 100, 50), QRectF(0, 0, 0, 0)),
         QRectF(0, 0, 0, 0)},
        // Contain: only a rectangle smaller than the target on a side grows, about t's centre.
        {"contain grows", CommonFunction::scaleRectContain(QRectF(0, 0, 100, 50), QRectF(0, 0, 400, 400)),
         QRectF(-200, 0, 800, 400)},
        {"contain keeps", CommonFunction::scaleRectContain(QRectF(3, 4, 500, 500), QRectF(0, 0, 400, 400)),
         QRectF(3, 4, 500, 500)},
        {"contain empty", CommonFunction::scaleRectContain(QRectF(7, 8, 0, 50), QRectF(0, 0, 400, 400)),
         QRectF(7, 8, 0, 50)},
        // Minimum length: grows about its own centre (20, 30) until the short side is 100.
        {"min length grows", CommonFunction::scaleRectMinLength(QRectF(10, 10, 20, 40), 100),
         QRectF(-30, -70, 100, 200)},
        {"min length keeps", CommonFunction::scaleRectMinLength(QRectF(0, 0, 200, 300), 100), QRectF(0, 0, 200, 300)},
    };
    for (const Case &c : cases)
        expectRect(c.result, c.expected, c.what);
}

TEST(CommonFunction, PointsRectanglesAndAngles)
{
    // The origin is the centre less half the size: 10 - 3 = 7 and 20 - 4 = 16.
    expectRect(CommonFunction::rectForCenter(QPointF(10, 20), QSizeF(6, 8)), QRectF(7, 16, 6, 8), "centre");
    // The corners may come in either order; the smaller x and y become the origin, so the size is
    // not negative.
    expectRect(CommonFunction::rectForPointOther(QPointF(5, 1), QPointF(2, 7)), QRectF(2, 1, 3, 6), "corners");
    EXPECT_EQ(CommonFunction::centerForRect(QRectF(2, 1, 3, 6)), QPointF(3.5, 4));
    EXPECT_FLOAT_EQ(CommonFunction::convertLength(3, 1.5f), 4.5f);
    EXPECT_EQ(CommonFunction::convertSize(QSizeF(2, 4), 0.5f), QSizeF(1, 2));
    EXPECT_EQ(CommonFunction::convertPointScale(QPointF(2, -4), 2), QPointF(4, -8));
    // The origin is scaled along with the size, so the rectangle moves away from (0, 0) as it
    // grows.
    EXPECT_EQ(CommonFunction::convertRect(QRectF(1, 2, 3, 4), 2), QRectF(2, 4, 6, 8));
    EXPECT_FLOAT_EQ(CommonFunction::minOfOne(3, -1, 7, 2), -1);
    EXPECT_FLOAT_EQ(CommonFunction::maxOfOne(3, -1, 7, 2), 7);

    // Angles run counter-clockwise from the x axis over one positive turn: (0, -1) is 3 * pi / 2,
    // where a bare atan2 would give -pi / 2.
    struct Angle { QPointF p; double radians; };
    const Angle angles[] = {
        {{1, 0}, 0}, {{0, 1}, M_PI / 2}, {{-1, 0}, M_PI}, {{0, -1}, 3 * M_PI / 2},
        {{-1, 1}, 3 * M_PI / 4}, {{-2, -2}, 5 * M_PI / 4}, {{1, -1}, 7 * M_PI / 4},
        {{0, 0}, 0}, // no direction: 0, not NaN
    };
    for (const Angle &a : angles)
        EXPECT_NEAR(CommonFunction::angleForPoint(a.p), a.radians, 1e-6) << a.p.x() << "," << a.p.y();
    // The way back from an angle to a point: length 2 at a quarter turn is (0, 2). The float angle
    // is not exactly pi / 2, so x is only near zero.
    const QPointF up = CommonFunction::pointForLength(2, float(M_PI / 2));
    EXPECT_NEAR(up.x(), 0, 1e-6);
    EXPECT_NEAR(up.y(), 2, 1e-6);
    // The drag (3, 4) from the fixed point projected on the old drag's direction (the x axis).
    EXPECT_NEAR(CommonFunction::lengthForFixed(QPointF(1, 1), QPointF(5, 1), QPointF(4, 5)), 3, 1e-5);
    // The drag is now (-3, 4), whose projection is -3; the result is its absolute value, so
    // dragging past the fixed point gives a positive length again.
    EXPECT_NEAR(CommonFunction::lengthForFixed(QPointF(1, 1), QPointF(5, 1), QPointF(-2, 5)), 3, 1e-5);
    // A drag at right angles to the old direction has no part along it and gives 0.
    EXPECT_NEAR(CommonFunction::lengthForFixed(QPointF(0, 0), QPointF(0, 3), QPointF(4, 0)), 0, 1e-5);
}

TEST(CommonFunction, PerspectiveGeometry)
{
    Transform3D tilt; // scaled, moved and seen in perspective
    tilt.m11 = 2;
    tilt.m22 = 1.5;
    tilt.m12 = 0.1;
    tilt.m14 = 0.002;
    tilt.m24 = -0.001;
    tilt.m41 = 30;
    tilt.m42 = -20;
    // The inverse brings a projected point back.
    for (const QPointF p : {QPointF(0, 0), QPointF(100, 50), QPointF(-120, 80), QPointF(60, -90)}) {
        // The divisor is 1 + 0.002 x - 0.001 y. For these points it lies between 0.68 and 1.21,
        // clear of the lower limit of 0.01, so the projection can be undone.
        const QPointF projected = CommonFunction::convertPointFromTransform(p, tilt);
        const QPointF back = CommonFunction::convertPointToTransform(projected, tilt);
        EXPECT_NEAR(back.x(), p.x(), 1e-2) << p.x() << "," << p.y();
        EXPECT_NEAR(back.y(), p.y(), 1e-2) << p.x() << "," << p.y();
    }
    // Points behind the eye are divided by 0.01, not by zero or a negative number.
    Transform3D steep;
    steep.m14 = -0.01;
    // The divisor would be 1 - 0.01 * 200 = -1. Held at 0.01 it gives 200 / 0.01 = 20000 and 3 /
    // 0.01 = 300.
    const QPointF behind = CommonFunction::convertPointFromTransform(QPointF(200, 3), steep);
    EXPECT_NEAR(behind.x(), 20000, 1e-2);
    EXPECT_NEAR(behind.y(), 300, 1e-2);

    // The identity: the quadratic degenerates (A = 0) and lengths are kept.
    const Transform3D identity;
    // Without perspective the equation is linear, and the general quadratic formula would divide
    // by zero, so this case needs its own path.
    EXPECT_FLOAT_EQ(CommonFunction::widthForLength(300, identity), 300);
    EXPECT_FLOAT_EQ(CommonFunction::heightForLength(120, identity), 120);
    // The two points serve only as a diagonal: their distance, 40 by 20, sets the size, and the
    // rectangle is centred on the origin rather than lying between them.
    expectRect(CommonFunction::rectForPointOtherTransform(QPointF(30, 20), QPointF(-10, 0), identity),
               QRectF(-20, -10, 40, 20), "identity diagonal");
    // In perspective: a flat width centred at the origin projects back to the length asked for.
    Transform3D deep;
    deep.m14 = 0.002;
    deep.m24 = 0.003;
    // The ends at -w/2 and w/2 have different divisors, which gives w / (1 - (0.002 w / 2)^2) =
    // 300. Its positive root is about 277: the ends then land near -108.4 and 191.6, which are 300
    // apart.
    const float width = CommonFunction::widthForLength(300, deep);
    const float height = CommonFunction::heightForLength(120, deep);
    const double projectedWidth = CommonFunction::convertPointFromTransform(QPointF(width / 2, 0), deep).x()
        - CommonFunction::convertPointFromTransform(QPointF(-width / 2, 0), deep).x();
    const double projectedHeight = CommonFunction::convertPointFromTransform(QPointF(0, height / 2), deep).y()
        - CommonFunction::convertPointFromTransform(QPointF(0, -height / 2), deep).y();
    EXPECT_NEAR(projectedWidth, 300, 1e-2);
    EXPECT_NEAR(projectedHeight, 120, 1e-2);
    EXPECT_LT(width, 300); // the near side grows more than the far side shrinks
}

TEST(CommonFunction, DrawRotateAndTile)
{
    const kv::Color red = kv::Color::rgba(1, 0, 0), blue = kv::Color::rgba(0, 0, 1), green = kv::Color::rgba(0, 1, 0);
    // A 40 x 20 picture fitted into a 100 x 100 square: (0, 25, 100, 50), the rest untouched.
    auto context = kv::BitmapContext::create(100, 100, kv::BitmapContext::Format::RGBA);
    // The shift by (7, 9) must not show in the result, because the picture's extent, not the
    // origin, is fitted. The scale is 100 / 40 = 2.5, so the height is 50 and y starts at 25.
    CommonFunction::drawImage(*context, plain(40, 20, red).translated(7, 9), QRectF(0, 0, 100, 100));
    const kv::Picture drawn = context->makePicture();
    // The samples lie one pixel or more away from the edge rows 25 and 74, on both sides, so
    // smoothing at the edges cannot upset them.
    EXPECT_EQ(pixelAt(drawn, 100, 100, 50, 26), QColor(255, 0, 0));
    EXPECT_EQ(pixelAt(drawn, 100, 100, 99, 73), QColor(255, 0, 0));
    EXPECT_EQ(pixelAt(drawn, 100, 100, 50, 24).alpha(), 0);
    EXPECT_EQ(pixelAt(drawn, 100, 100, 50, 76).alpha(), 0);
    // The check is only that the call accepts a null picture and returns.
    CommonFunction::drawImage(*context, kv::Picture(), QRectF(0, 0, 100, 100)); // nothing to draw

    // Red left half, blue right half, turned a quarter counter-clockwise: blue on top.
    const kv::Picture halves = plain(20, 10, blue).translated(20, 0).sourceOver(plain(20, 10, red));
    const kv::Picture turned = CommonFunction::rotateImage(halves, QSizeF(40, 40), 90);
    ASSERT_FALSE(turned.isNull());
    EXPECT_EQ(turned.extent(), QRectF(0, 0, 40, 40));
    EXPECT_EQ(pixelAt(turned, 40, 40, 20, 35), QColor(0, 0, 255));
    EXPECT_EQ(pixelAt(turned, 40, 40, 20, 5), QColor(255, 0, 0));
    // No turn: stretched to the size.
    EXPECT_EQ(pixelAt(CommonFunction::rotateImage(halves, QSizeF(40, 40), 0), 40, 40, 5, 35), QColor(255, 0, 0));
    // A size without width leaves no picture to make, so the result is null.
    EXPECT_TRUE(CommonFunction::rotateImage(halves, QSizeF(0, 40), 90).isNull());

    // A 10 x 10 tile with a green bottom-left pixel, repeated unscaled from the bottom left;
    // the last column and row are cut at 25 x 15.
    const kv::Picture tile = plain(1, 1, green).sourceOver(plain(10, 10, red));
    const kv::Picture tiled = CommonFunction::getNoScaledImage(tile, QSizeF(25, 15));
    EXPECT_EQ(tiled.extent(), QRectF(0, 0, 25, 15));
    // These are the tile origins, where the green pixel must reappear at full size. Scaling or an
    // offset would move or blur it.
    for (const QPoint p : {QPoint(0, 0), QPoint(10, 0), QPoint(20, 0), QPoint(0, 10), QPoint(20, 10)})
        EXPECT_EQ(pixelAt(tiled, 25, 15, p.x(), p.y()), QColor(0, 255, 0)) << p.x() << "," << p.y();
    // (11, 3) is just right of a tile's first column, and (24, 14) is the last pixel of the cut
    // corner tile.
    for (const QPoint p : {QPoint(5, 5), QPoint(24, 14), QPoint(11, 3)})
        EXPECT_EQ(pixelAt(tiled, 25, 15, p.x(), p.y()), QColor(255, 0, 0)) << p.x() << "," << p.y();
    // 99 tiles a side at most: a 1-pixel picture cannot cover 150 pixels and leaves it clear.
    const kv::Picture none = CommonFunction::getNoScaledImage(plain(1, 1, green), QSizeF(150, 2));
    EXPECT_EQ(pixelAt(none, 150, 2, 0, 0).alpha(), 0);
    EXPECT_TRUE(CommonFunction::getNoScaledImage(tile, QSizeF(0, 0)).isNull());
}

TEST(CommonFunction, DrawTitleCentredInsideItsRectangle)
{
    auto context = kv::BitmapContext::create(200, 40, kv::BitmapContext::Format::RGBA);
    const QRectF box(20, 5, 160, 30);
    CommonFunction::drawTitleAtRect(*context, box, QStringLiteral("Korvane"), 14, Qt::white);
    // A text far too wide and too high for a strip that ends at y = 5, just below the box. Ink
    // that escapes the strip upwards would be caught by the scan below.
    CommonFunction::drawTitleAtRect(*context, QRectF(0, 0, 200, 5), QString(200, QLatin1Char('W')), 14, Qt::white);
    const QImage image = kv::qimageFromContext(*context);
    // The starting values are crossed, so if no ink is found right stays below left and the
    // assertion after the loop stops the test.
    int left = 200, right = -1, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            if (image.pixelColor(x, y).alpha() == 0)
                continue;
            const int upY = 39 - y;
            // The lowest five rows belong to the overlong text and are left out, so the bounds
            // describe the title alone.
            if (upY >= 5) {
                left = std::min(left, x);
                right = std::max(right, x);
                // The pixel's centre is tested, since its corner could lie on the box's edge.
                if (!box.contains(QPointF(x + 0.5, upY + 0.5)))
                    ++outside;
            }
        }
    ASSERT_GE(right, left) << "no text drawn";
    // The + 1 turns the last pixel's index into its right edge. The box's middle is 20 + 160 / 2 =
    // 100; the ink of the glyphs need not be quite symmetric, hence the tolerance of 2.
    EXPECT_NEAR((left + right + 1) / 2.0, 100, 2); // centred horizontally
    EXPECT_EQ(outside, 0);                           // nothing outside the rectangle
}

TEST(CommonFunction, RunsWorkOnANewThread)
{
    // Reports through a promise which thread ran start(), so the test can wait for it without
    // polling.
    struct Worker
    {
        std::promise<std::thread::id> ranOn;
        void start() { ranOn.set_value(std::this_thread::get_id()); }
    };
    auto worker = std::make_shared<Worker>();
    // The future has to be taken now: after the reset below the test has no pointer left to reach
    // the promise.
    auto ranOn = worker->ranOn.get_future();
    CommonFunction::object(worker, &Worker::start);
    worker.reset(); // the thread keeps it alive
    // The wait is bounded so that work that never starts fails the test instead of hanging it;
    // get() below would block without limit.
    ASSERT_EQ(ranOn.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(ranOn.get(), std::this_thread::get_id());

    std::promise<void> done;
    // An exception that leaves a std::thread's function ends the whole process, so it has to be
    // caught inside. The next call shows that later work still runs.
    CommonFunction::object([] { throw std::runtime_error("ignored"); });
    CommonFunction::object([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// Gives each test its own cache folder. GoogleTest builds a new fixture object per test, and
// QTemporaryDir deletes the folder with its contents when that object goes.
class FileManagerExtentionTest : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path())); }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }
    // The expected place of temporary files is spelled out here rather than asked of the tested
    // class, so a change of layout there shows up as a failure.
    QString appTemp() const { return cache.path() + QStringLiteral("/org.korvane.studio/tmp"); }
    QTemporaryDir cache;
};

TEST_F(FileManagerExtentionTest, TempFilesByPrefix)
{
    // The folder is named after the prefix, and the file name starts with it too.
    const QString path = FileManagerExtention::tempFilePath(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX), QStringLiteral("m4a"));
    ASSERT_FALSE(path.isEmpty());
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), appTemp() + QStringLiteral("/CONVERT_AUDIO_TEMP_PATH_PREFIX"));
    EXPECT_TRUE(info.fileName().startsWith(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX)));
    EXPECT_EQ(info.suffix(), QStringLiteral("m4a"));
    // The name is reserved by an empty file only this user can read.
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    // The mask covers Qt's read, write and execute bits for group and others; those for the owner
    // are higher up and stay out of the comparison.
    EXPECT_EQ(info.permissions() & 0x0077, 0);
    // The first file is still on disk, so the same request must yield a different name. Both files
    // go with the folder below.
    EXPECT_NE(FileManagerExtention::tempFilePath(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX), QStringLiteral("m4a")), path);
    EXPECT_EQ(FileManagerExtention::tempFileDirectory(QLatin1String(CONVERT_TEMP_PATH_PREFIX)),
              appTemp() + QStringLiteral("/CONVERT_TEMP_PATH_PREFIX"));

    FileManagerExtention::removeTempFile(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX));
    EXPECT_FALSE(QFileInfo::exists(info.absolutePath()));
    FileManagerExtention::removeTempFile(QStringLiteral("never-made")); // no folder: nothing to report
    EXPECT_FALSE(QFileInfo::exists(appTemp() + QStringLiteral("/never-made")));

    // A prefix that is not a plain name never reaches outside the temporary folder.
    for (const char *bad : {"../escape", "a/b", "", ".."}) {
        EXPECT_TRUE(FileManagerExtention::tempFilePath(QString::fromUtf8(bad)).isEmpty()) << bad;
        FileManagerExtention::removeTempFile(QString::fromUtf8(bad));
    }
    EXPECT_TRUE(QFileInfo::exists(cache.path()));
}

TEST_F(FileManagerExtentionTest, CreateDirectoryIfCan)
{
    const QString deep = cache.path() + QStringLiteral("/a/b/c");
    EXPECT_TRUE(FileManagerExtention::createDirectoryAtPathIfCan(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // A folder that already exists counts as success, so callers can ask again without checking
    // first.
    EXPECT_TRUE(FileManagerExtention::createDirectoryAtPathIfCan(deep));
    const QString file = cache.path() + QStringLiteral("/file");
    ASSERT_TRUE(kv::writeFileAtomically(file, "keep"));
    // A file in the way is reported as failure and left in place, not replaced by a folder.
    EXPECT_FALSE(FileManagerExtention::createDirectoryAtPathIfCan(file));
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST(CommonFunction, WindowHelpers)
{
    QWidget window;
    window.resize(200, 100);
    // The window has to be shown before the child is tested: a child widget is visible only while
    // its parent is.
    CommonFunction::showWindowNib(&window);
    EXPECT_TRUE(window.isVisible());
    CommonFunction::showWindowNib(nullptr);

    auto *child = new QWidget;
    // The child takes the window's full area and the window becomes its owner, so it is deleted
    // along with the window. Reparenting hides a widget in Qt, so it has to be shown again as
    // well.
    CommonFunction::setFullSubview(child, &window);
    EXPECT_EQ(child->parentWidget(), &window);
    EXPECT_EQ(child->geometry(), QRect(0, 0, 200, 100));
    EXPECT_TRUE(child->isVisible());

    // The mouse 10 px right of and 5 px below the view's top-left corner, in y-up view points.
    QCursor::setPos(window.mapToGlobal(QPoint(10, 5)));
    // Not every platform lets a program move the cursor, so the values are checked only if it
    // arrived. With a height of 100, 5 px below the top is y = 95.
    if (QCursor::pos() == window.mapToGlobal(QPoint(10, 5))) {
        const QPointF p = CommonFunction::eventMousePointInView(&window);
        EXPECT_DOUBLE_EQ(p.x(), 10);
        EXPECT_DOUBLE_EQ(p.y(), 95);
    }

    // The completed change reaches observers on the main thread, with the value as it is then.
    QObject observed;
    // Set before the connection is made, so this change itself is not recorded.
    observed.setObjectName(QStringLiteral("first"));
    QStringList names;
    QList<bool> onMain;
    // Without a context object the lambda runs in whichever thread emits the signal, so the
    // recorded thread is the emitting one.
    QObject::connect(&observed, &QObject::objectNameChanged, [&](const QString &name) {
        names.append(name);
        onMain.append(QThread::currentThread() == qApp->thread());
    });
    // Called from a second thread and joined at once, so the locals it refers to outlive it. The
    // unknown key and the null object must add nothing to the list.
    std::thread([&] {
        CommonFunction::flushObject(&observed, "objectName");
        CommonFunction::flushObject(&observed, "noSuchKey");
        CommonFunction::flushObject(nullptr, "objectName");
    }).join();
    // The notification is only queued: even with the thread finished, it waits until the main
    // thread handles its events.
    EXPECT_TRUE(names.isEmpty()); // not waited for
    QCoreApplication::processEvents();
    EXPECT_EQ(names, QStringList{QStringLiteral("first")});
    EXPECT_EQ(onMain, QList<bool>{true});

    // An object gone before the main thread gets to it is skipped.
    auto *gone = new QObject;
    CommonFunction::flushObject(gone, "objectName");
    // Deleted while its notification may still be pending; delivering it in the next line would
    // touch a destroyed object.
    delete gone;
    QCoreApplication::processEvents();
}

TEST(CommonFunction, SystemVersionAndTiming)
{
    unsigned major = 0, minor = 0, bugFix = 0;
    ASSERT_TRUE(CommonFunction::getSystemVersionMajor(&major, &minor, &bugFix));
    // The kernel's text may carry a suffix, as in "6.8.0-45-generic". Cutting at the first dash
    // and keeping three dotted fields leaves "6.8.0".
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bugFix),
              QSysInfo::kernelVersion().section(QLatin1Char('-'), 0, 0).section(QLatin1Char('.'), 0, 2));
    // Each output is optional: a null pointer means that the caller does not want that part.
    EXPECT_TRUE(CommonFunction::getSystemVersionMajor(nullptr, &minor, nullptr));
    EXPECT_EQ(CommonFunction::OSIsSnowLeopard(), major == 10 && minor == 6);

    // The profile counters: the first call reports at once, then at most once per 5 s, each
    // report covering the calls since the previous one.
    CommonFunction::TimeProfile profile;
    // The fourth row covers the three calls since 1000.0: the mean of 0.2, 0.4 and 0.3 is 0.3, the
    // rate is 3 / 5.5 = 0.545455 per second, and 5.5 s have passed. The first report counts from
    // time 0, hence 1000 s and a rate of 0.001.
    struct Call { double now, duration; const char *report; };
    const Call calls[] = {
        {1000.0, 0.1, "0.100000 0.001000 1000.000000 1"},
        {1002.0, 0.2, nullptr},
        {1005.0, 0.4, nullptr}, // exactly 5 s is not more than 5 s
        {1005.5, 0.3, "0.300000 0.545455 5.500000 3"},
        {1006.0, 0.5, nullptr},
    };
    for (const Call &c : calls) {
        const auto report = profile.add(c.now, c.duration);
        EXPECT_EQ(report.has_value(), c.report != nullptr) << c.now;
        if (report && c.report) {
            EXPECT_EQ(*report, QLatin1String(c.report));
        }
    }

    // Has to exist before the timed calls, since it collects what they log.
    kvtest::LogCapture log;
    int runs = 0;
    CommonFunction::timeBlock([&] { ++runs; });
    CommonFunction::timeProfileBlock([&] { ++runs; }); // the first call in the process reports
    // Falls within 5 s of the previous report, so it runs its block but logs nothing: three runs,
    // two lines.
    CommonFunction::timeProfileBlock([&] { ++runs; });
    EXPECT_EQ(runs, 3);
    const QStringList lines = log.lines();
    // Stops the test on a wrong count, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 2);
    bool ok = false;
    EXPECT_GE(lines[0].toDouble(&ok), 0);
    EXPECT_TRUE(ok) << lines[0].toStdString();
    EXPECT_EQ(lines[1].split(QLatin1Char(' ')).size(), 4);
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(" 1"))) << lines[1].toStdString();
}

TEST_F(FileManagerExtentionTest, KindsOfItems)
{
    const QString folder = cache.path() + QStringLiteral("/folder");
    const QString file = cache.path() + QStringLiteral("/file");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(kv::writeFileAtomically(file, "x"));
    ASSERT_TRUE(QFile::link(folder, cache.path() + QStringLiteral("/to-folder")));
    ASSERT_TRUE(QFile::link(cache.path() + QStringLiteral("/missing"), cache.path() + QStringLiteral("/dangling")));
    struct Case { const char *name; bool directory, link; };
    // The directory test follows links, while the link test looks at the entry itself: a link to a
    // folder is both, and a dangling link is a link only.
    const Case cases[] = {
        {"folder", true, false}, {"file", false, false}, {"to-folder", true, true},
        {"dangling", false, true}, {"missing", false, false},
    };
    for (const Case &c : cases) {
        const QString path = cache.path() + QLatin1Char('/') + QLatin1String(c.name);
        EXPECT_EQ(FileManagerExtention::isDirectoryAtPath(path), c.directory) << c.name;
        EXPECT_EQ(FileManagerExtention::isSymbolicLinkFileAtPath(path), c.link) << c.name;
    }
    EXPECT_FALSE(FileManagerExtention::isDirectoryAtPath(QString()));
}

// Emptying the temporary folder keeps the folder private, keeps the instance lock and never
// follows a link out of it.
TEST_F(FileManagerExtentionTest, RemovesOnlyWhatIsInsideTheTemporaryFolder)
{
    QTemporaryDir outside;
    const QString precious = outside.filePath(QStringLiteral("precious"));
    ASSERT_TRUE(kv::writeFileAtomically(precious, "keep"));
    // The folder must exist after this call, as the link below is created directly inside it.
    const QString recordings = FileManagerExtention::tempFileDirectory(QStringLiteral("defaultRecordPath"));
    ASSERT_FALSE(recordings.isEmpty());
    ASSERT_FALSE(FileManagerExtention::tempFilePath(QStringLiteral("defaultRecordPath"), QStringLiteral("wav")).isEmpty());
    // If clean-up walked through this link, it would delete the file kept outside. Only the link
    // itself may go.
    ASSERT_TRUE(QFile::link(outside.path(), recordings + QStringLiteral("/link-out")));
    FileManagerExtention::removeAllRecordFiles();
    EXPECT_FALSE(QFileInfo::exists(recordings));
    EXPECT_TRUE(QFileInfo::exists(precious));

    ASSERT_FALSE(FileManagerExtention::tempFilePath(QLatin1String(CONVERT_TEMP_PATH_PREFIX), QStringLiteral("mov")).isEmpty());
    ASSERT_TRUE(kv::writeFileAtomically(appTemp() + QStringLiteral("/instance.lock"), ""));
    // Here the links lie directly in the temporary folder, one to a folder and one to a file, so
    // both kinds are tried at the top level too.
    ASSERT_TRUE(QFile::link(outside.path(), appTemp() + QStringLiteral("/link-out")));
    ASSERT_TRUE(QFile::link(precious, appTemp() + QStringLiteral("/file-link")));
    EXPECT_TRUE(FileManagerExtention::removeTempFiles());
    // Hidden and system entries are listed as well, so a leftover dot file or broken link would
    // not go unnoticed.
    EXPECT_EQ(QDir(appTemp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("instance.lock")});
    EXPECT_EQ(QFileInfo(appTemp()).permissions() & 0x0077, 0);
    EXPECT_TRUE(QFileInfo::exists(precious));
}

TEST_F(FileManagerExtentionTest, PrepareForCreateFilePath)
{
    QTemporaryDir outside;
    const QString precious = outside.filePath(QStringLiteral("precious"));
    ASSERT_TRUE(kv::writeFileAtomically(precious, "keep"));
    const QString file = cache.path() + QStringLiteral("/old.mov");
    const QString link = cache.path() + QStringLiteral("/link.mov");
    const QString folder = cache.path() + QStringLiteral("/folder.mov");
    const QString deep = cache.path() + QStringLiteral("/new/parents/out.mov");
    ASSERT_TRUE(kv::writeFileAtomically(file, "old"));
    ASSERT_TRUE(QFile::link(precious, link));
    // The subfolder makes the folder non-empty, so its survival can be checked afterwards.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));

    struct Case { QString path; bool prepared; };
    // Preparing clears the way for a new file: an old file or link is removed and missing parents
    // are made, but the file itself is not created. A folder at the path or an empty path is
    // refused.
    const Case cases[] = {{file, true}, {link, true}, {deep, true}, {folder, false}, {QString(), false}};
    for (const Case &c : cases)
        EXPECT_EQ(FileManagerExtention::prepareForCreateFilePath(c.path), c.prepared) << c.path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(FileManagerExtention::isSymbolicLinkFileAtPath(link));
    EXPECT_TRUE(QFileInfo::exists(precious)); // the link went, not what it pointed to
    EXPECT_TRUE(QFileInfo(QFileInfo(deep).absolutePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(deep));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir()); // a folder is never removed
}

TEST_F(FileManagerExtentionTest, OutputFolders)
{
    // A home of our own whose Videos folder is a link: the folders come back resolved.
    QTemporaryDir home;
    // Saved before anything is changed: the variables belong to the whole process and would affect
    // later tests.
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME"),
                     savedData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Points at a folder without settings, so the user's own choice of media folders cannot
    // replace the defaults under the new home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("real-videos"))));
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("real-videos")), home.filePath(QStringLiteral("Videos"))));
    // The temporary folder's own path may contain links, so the expected paths are built on its
    // resolved form.
    const QString root = QFileInfo(home.path()).canonicalFilePath();

    struct Case { QString path, expected; };
    // The paths are asked for while this table is filled, so the environment and the Videos link
    // must be ready by now. Each folder must exist afterwards, though Music and Pictures were not
    // there before.
    const Case cases[] = {
        {FileManagerExtention::defaultOutputPath(), root + QStringLiteral("/real-videos/org.korvane.studio")},
        {FileManagerExtention::defaultOutputVideoPath(), root + QStringLiteral("/real-videos/org.korvane.studio")},
        {FileManagerExtention::defaultSaveDocumentPath(), root + QStringLiteral("/real-videos/org.korvane.studio")},
        {FileManagerExtention::projectPath(), root + QStringLiteral("/real-videos/org.korvane.studio/project")},
        {FileManagerExtention::libraryPath(), root + QStringLiteral("/real-videos/org.korvane.studio/library")},
        {FileManagerExtention::defaultOutputMusicPath(), root + QStringLiteral("/Music/org.korvane.studio")},
        {FileManagerExtention::defaultOutputScreenshotPath(), root + QStringLiteral("/Pictures/org.korvane.studio")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.path, c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir()) << c.expected.toStdString();
    }
    // Only the path is returned, and no file stands there yet.
    const QString record = FileManagerExtention::defaultRecordPath();
    EXPECT_EQ(record, root + QStringLiteral("/real-videos/org.korvane.studio/RecordWavePath.mov"));
    EXPECT_FALSE(QFileInfo::exists(record));
    const QString support = FileManagerExtention::applicationSupportPath();
    // Compared with the plain home path, not the resolved one, and unlike the output folders it is
    // not created by the asking.
    EXPECT_EQ(support, home.filePath(QStringLiteral(".local/share/org.korvane.studio")));
    EXPECT_FALSE(QFileInfo::exists(support));

    qputenv("HOME", savedHome);
    // A null value means that the variable was not set, so it is removed again; putting it back as
    // an empty string would leave it set.
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    savedData.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", savedData);
}

TEST_F(FileManagerExtentionTest, FreeOutputNames)
{
    const QString base = cache.path() + QLatin1Char('/');
    // A failed assertion leaves only the lambda, not the test around it, and it requires the
    // lambda to return nothing.
    auto take = [&](const char *name) { ASSERT_TRUE(kv::writeFileAtomically(base + QLatin1String(name), "x")); };
    take("taken.mov");
    // With taken1.mov also in use the search has to count on to 2, so stopping after one try would
    // show.
    take("taken1.mov");
    take("a.b.mp4");
    take("plain");
    ASSERT_TRUE(QFile::link(base + QStringLiteral("nowhere"), base + QStringLiteral("link.mov")));
    struct Case { const char *path, *expected; };
    const Case cases[] = {
        {"free.mov", "free.mov"},
        {"name", "name.mov"},           // no extension: "mov"
        {"taken.mov", "taken2.mov"},    // no separator before the number
        {"taken", "taken2.mov"},
        {"a.b.mp4", "a.b1.mp4"},        // only the last extension is kept apart
        {"plain", "plain.mov"},         // the file "plain" is not "plain.mov"
        {"link.mov", "link1.mov"},      // a dangling link is taken: writing there would follow it
    };
    // For "taken" the default extension comes first, giving taken.mov; that and taken1.mov exist,
    // so taken2.mov is proposed.
    for (const Case &c : cases)
        EXPECT_EQ(FileManagerExtention::fullPathWithNumberIncreaseIfExist(base + QLatin1String(c.path)),
                  base + QLatin1String(c.expected))
            << c.path;
    EXPECT_TRUE(FileManagerExtention::fullPathWithNumberIncreaseIfExist(QString()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("free.mov"))); // only proposed
}
