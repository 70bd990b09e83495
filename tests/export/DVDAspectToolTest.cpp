// DVD pixels are not square: a DVD made from a photo of a circle must show a circle on a
// television. For each TV standard and aspect the slideshow-export driver makes a DVD folder
// with a menu; the title, the menu's title thumbnail and the menu's play button are decoded
// from the VOBs, scaled to the display aspect the streams announce, and measured.
#include "export/BurnWorkflowFixtures.h"
#include "export/ExportDriver.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using exporttest::driverPath;

// A 4:3 photo of a blue disc on white.
QString makeCirclePhoto(const kvtest::FixtureDir &dir)
{
    // The canvas is exactly 4:3 and both radii are 200, so the disc's own box is square. A ratio
    // away from 1.0 further on therefore comes from the export or the scaling.
    QImage photo(1280, 960, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 200));
    painter.drawEllipse(QPointF(640, 480), 200, 200);
    painter.end();
    const QString path = dir.file(QStringLiteral("circle.png"));
    // An empty path reports a failed save; the test asserts on it before starting the driver.
    return photo.save(path) ? path : QString();
}

// One frame of a VOB at a time, scaled to the given display size.
QImage frameAt(const QString &vob, double seconds, QSize display)
{
    QProcess ffmpeg;
    // Scaling to the display size does what a television does with the stored pixels: a 720x576
    // PAL frame becomes 1024x576 for 16:9. The frame arrives on standard output as bare RGB bytes
    // with no header.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds),
                                            QStringLiteral("-i"), vob, QStringLiteral("-frames:v"), QStringLiteral("1"),
                                            QStringLiteral("-vf"), QStringLiteral("scale=%1:%2").arg(display.width()).arg(display.height()),
                                            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                            QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // With no header, the byte count is the one sign of a whole frame: 1024x576 needs 1,769,472
    // bytes. A seek past the end yields no frame and so a null image. The qsizetype cast widens
    // the product before it is multiplied out.
    if (bytes.size() != qsizetype(display.width()) * display.height() * 3)
        return {};
    // The constructor only wraps the buffer, so copy() must take the pixels before the byte array
    // goes out of scope. The row length is passed because QImage otherwise assumes rows aligned to
    // four bytes, and 854 * 3 = 2562 is not a multiple of four.
    return QImage(reinterpret_cast<const uchar *>(bytes.constData()), display.width(), display.height(), display.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The display aspect ffprobe reads from a VOB's video stream ("16:9", "4:3").
QString displayAspect(const QString &vob)
{
    // Output that is not JSON gives an empty object, so the loop does not run and the empty result
    // fails the caller's comparison.
    const QJsonObject root = QJsonDocument::fromJson(kvtest::ffprobeJson(vob)).object();
    for (const auto &stream : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
            return s.value(QStringLiteral("display_aspect_ratio")).toString();
    }
    return {};
}

using PixelTest = std::function<bool(QRgb)>;

// The bounding box of the pixels that pass, inside an area.
QRect boxOf(const QImage &image, const PixelTest &test, QRect area = QRect())
{
    // A null area stands for the whole picture. An area that is given must lie inside the image,
    // because the loops do not clip it.
    if (area.isNull())
        area = image.rect();
    // The limits start inside out so that the first passing pixel sets all four. If none passes,
    // right stays -1 and the result is a null box.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!test(image.pixel(x, y)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool isBlue(QRgb p)
{
    // The margin of 80 rejects white and greys but keeps softened edges: halfway between the
    // disc's (20, 20, 200) and white is about (137, 137, 227), where blue still leads by 90.
    return qBlue(p) > qRed(p) + 80 && qBlue(p) > qGreen(p) + 80;
}

bool isOrange(QRgb p)
{
    // Alpha matters for the template picture, which may have transparent pixels; decoded frames
    // are RGB888 and read as opaque.
    return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 100 && qGreen(p) < 190 && qBlue(p) < 90;
}

double ratio(QRect box)
{
    // A null box has height 0 and gives 0.0, which the ratio checks reject without a division by
    // zero.
    return box.height() > 0 ? double(box.width()) / double(box.height()) : 0.0;
}

} // namespace

TEST(DVDAspectTool, ShapesKeepTheirProportionsInEveryMode)
{
    if (driverPath().isEmpty())
        GTEST_SKIP() << "slideshow-export is not built";
    kvtest::FixtureDir dir;
    const QString photo = makeCirclePhoto(dir);
    ASSERT_FALSE(photo.isEmpty());
    // The play button's own proportion, from the template's picture.
    const QImage button(qEnvironmentVariable("KORVANE_RESOURCE_DIR") + QStringLiteral("/menu_template/Button/Bubble/playBtn.png"));
    ASSERT_FALSE(button.isNull());
    // The orange part is measured rather than the picture's size, because the same colour test
    // finds the button on the menu page later.
    const double buttonRatio = ratio(boxOf(button.convertToFormat(QImage::Format_ARGB32), isOrange));
    ASSERT_GT(buttonRatio, 0.0);

    // The display size is the frame in square pixels: 576 * 16 / 9 = 1024, and 480 * 16 / 9 =
    // 853.3, taken as 854. That rounding is far below the 3 percent tolerance.
    struct Mode {
        const char *standard;
        const char *aspect;
        QSize display;
    };
    const Mode modes[] = {{"pal", "16:9", {1024, 576}}, {"ntsc", "16:9", {854, 480}}, {"pal", "4:3", {768, 576}}, {"ntsc", "4:3", {640, 480}}};
    for (const Mode &mode : modes) {
        SCOPED_TRACE(std::string(mode.standard) + " " + mode.aspect);
        const QString out = dir.file(QStringLiteral("%1-%2").arg(QLatin1String(mode.standard), QString(QLatin1String(mode.aspect)).remove(u':')));
        const auto run = exporttest::runDriver({QStringLiteral("--dvd"), QLatin1String(mode.standard), QStringLiteral("--aspect"),
                                                QLatin1String(mode.aspect), QStringLiteral("--menu"), QStringLiteral("Cartoon"),
                                                QStringLiteral("--menu-duration"), QStringLiteral("2"), QStringLiteral("--dvd-output"),
                                                QStringLiteral("folder"), QStringLiteral("--dvd-name"), QStringLiteral("Circle"),
                                                QStringLiteral("--motion"), QStringLiteral("Pan Left"), QStringLiteral("--out"), out, photo},
                                               400000);
        ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        // In a DVD's first title set, VTS_01_1.VOB holds the title and VTS_01_0.VOB holds the
        // menu.
        const QString title = out + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB");
        const QString menu = out + QStringLiteral("/VIDEO_TS/VTS_01_0.VOB");
        // frameAt takes its size from the mode, not from the stream, so the measurements mean
        // something only if the announced aspect agrees.
        EXPECT_EQ(displayAspect(title), QLatin1String(mode.aspect));
        EXPECT_EQ(displayAspect(menu), QLatin1String(mode.aspect));

        for (double seconds : {1.0, 4.0}) {
            const QImage frame = frameAt(title, seconds, mode.display);
            ASSERT_FALSE(frame.isNull());
            const QRect disc = boxOf(frame, isBlue);
            ASSERT_GT(disc.height(), 50) << "title at " << seconds << " s";
            // A disc left round in stored pixels would fail in all four modes: the widths would be
            // off by 1024/720 = 1.42, 854/720 = 1.19, 768/720 = 1.07 and 640/720 = 0.89.
            EXPECT_NEAR(ratio(disc), 1.0, 0.03) << "title at " << seconds << " s: " << disc.width() << "x" << disc.height();
        }

        const QImage page = frameAt(menu, 1.0, mode.display);
        ASSERT_FALSE(page.isNull());
        const QRect thumbnail = boxOf(page, isBlue);
        ASSERT_GT(thumbnail.height(), 20) << "no title thumbnail on the menu";
        EXPECT_NEAR(ratio(thumbnail), 1.0, 0.03) << "thumbnail " << thumbnail.width() << "x" << thumbnail.height();
        // The play button sits in the middle of the page's lower area, above the flowers.
        const QSize d = mode.display;
        // For 1024x576 this is x 256 to 767 and y 403 to 511. Orange artwork outside it cannot
        // widen the button's box.
        const QRect lower(d.width() / 4, d.height() * 70 / 100, d.width() / 2, d.height() * 19 / 100);
        const QRect play = boxOf(page, isOrange, lower);
        ASSERT_GT(play.height(), 10) << "no play button on the menu";
        // The button need not be square, so its ratio is divided by the template's own before the
        // comparison with 1.
        EXPECT_NEAR(ratio(play) / buttonRatio, 1.0, 0.03) << "button " << play.width() << "x" << play.height();
    }
}
