// Draws the pictures of the timeline editor's controls into a folder (resources/images): the
// clip logos, the zoom control, the audio editor's trim bar and its play/pause button.
#include "../PictureFile.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Adapts drawings that need no bounds: the rectangle writePicture hands over is dropped, since
// each picture below uses fixed coordinates matched to the size it asks for. Changing a size here
// therefore means changing the coordinates too.
bool save(const QString &folder, const QString &name, QSize size, const std::function<void(QPainter &)> &draw)
{
    // Borrowing draw by reference is enough because writePicture calls it before returning.
    return picturetools::writePicture(folder, name, size, [&](QPainter &p, const QRectF &) { draw(p); });
}

// Leaves its own pen and brush on the painter, so a logo must set both again before drawing its
// symbol.
void roundBadge(QPainter &p, const QColor &fill)
{
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(fill);
    // With a 1 px pen the half-pixel inset puts the outline on whole pixels: the stroke covers 0
    // to 1 and 26 to 27 of the 27 px picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, 26, 26), 6, 6);
}

} // namespace

// The folder must already exist, as nothing here creates it; without an argument the pictures go
// to the current directory.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Combined with &= rather than &&, so one failed write does not skip the pictures after it.
    bool ok = true;
    // A note on a light badge.
    ok &= save(folder, QStringLiteral("MusicLogo.png"), {27, 27}, [](QPainter &p) {
        roundBadge(p, QColor(245, 250, 225, 230));
        p.setPen(QPen(QColor(50, 80, 10), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 19), QPointF(11, 7));
        p.drawLine(QPointF(19, 17), QPointF(19, 5));
        p.drawLine(QPointF(11, 7), QPointF(19, 5));
        p.setBrush(QColor(50, 80, 10));
        p.setPen(Qt::NoPen);
        // The head reaches x = 11.8, inside the stem's stroke (9.9 to 12.1), so the two join
        // without a gap.
        p.drawEllipse(QPointF(8.8, 19.5), 3, 2.4);
        p.drawEllipse(QPointF(16.8, 17.5), 3, 2.4);
    });
    // A microphone.
    ok &= save(folder, QStringLiteral("RecordLogo.png"), {27, 27}, [](QPainter &p) {
        roundBadge(p, QColor(250, 240, 215, 230));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 70, 10));
        p.drawRoundedRect(QRectF(10.5, 5, 6, 11), 3, 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(110, 70, 10), 1.6));
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // starting at the left and sweeping 180 degrees passes through the bottom, giving a cradle
        // whose lowest point, y = 19, is where the stand begins.
        p.drawArc(QRectF(7.5, 8, 12, 11), 180 * 16, 180 * 16);
        p.drawLine(QPointF(13.5, 19), QPointF(13.5, 22.5));
        p.drawLine(QPointF(10, 22.5), QPointF(17, 22.5));
    });
    // A serif T.
    ok &= save(folder, QStringLiteral("TextLogo.png"), {27, 27}, [](QPainter &p) {
        roundBadge(p, QColor(230, 250, 235, 230));
        // Qt substitutes another family when this one is not installed, so the letter's shape
        // depends on the machine that draws it.
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(19);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(20, 90, 40));
        p.drawText(QRectF(0, 0, 27, 27), Qt::AlignCenter, QStringLiteral("T"));
    });
    // The zoom control's ground: minus at 7..23, the knob track 35..110, plus at 120..136.
    ok &= save(folder, QStringLiteral("ZoomBackImage.png"), {143, 20}, [](QPainter &p) {
        p.setPen(QPen(QColor(200, 200, 200), 2));
        p.drawLine(QPointF(10, 10), QPointF(20, 10));
        p.drawLine(QPointF(123, 10), QPointF(133, 10));
        p.drawLine(QPointF(128, 5), QPointF(128, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        // The groove runs from 31 to 114, 4 px past the knob track at both ends, and is centred on
        // y = 10 like the two signs.
        p.drawRoundedRect(QRectF(31, 8, 83, 4), 2, 2);
        p.setBrush(QColor(90, 90, 90));
        p.drawRoundedRect(QRectF(31, 8.5, 83, 1.5), 1, 1);
    });
    for (int pressed = 0; pressed < 2; ++pressed)
        ok &= save(folder, pressed ? QStringLiteral("ZoonProgressBtn2.png") : QStringLiteral("ZoonProgressBtn.png"), {12, 12},
                   [pressed](QPainter &p) {
                       // The centre lies up and left of the disc's own (6, 6), which makes the
                       // knob look lit from there; the pressed look keeps the shape and only
                       // darkens the colours.
                       QRadialGradient g(QPointF(5, 4), 7);
                       g.setColorAt(0, pressed ? QColor(200, 200, 200) : QColor(250, 250, 250));
                       g.setColorAt(1, pressed ? QColor(110, 110, 110) : QColor(160, 160, 160));
                       p.setPen(QPen(QColor(30, 30, 30), 1));
                       p.setBrush(g);
                       p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
                   });
    // The trim bar: handles 6 x 12 (half the play marker), the marker 12 x 12, the file's bar
    // 8 high and the trimmed part 6 high.
    ok &= save(folder, QStringLiteral("TrimPlaybtn.png"), {12, 12}, [](QPainter &p) {
        QPainterPath arrow;
        arrow.moveTo(1, 1);
        arrow.lineTo(11, 1);
        // The tip sits at x = 6, the middle of the picture, so the marker points from its centre
        // line.
        arrow.lineTo(6, 11);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(60, 40, 0), 1));
        p.setBrush(QColor(255, 196, 30));
        p.drawPath(arrow);
    });
    for (int right = 0; right < 2; ++right)
        ok &= save(folder, right ? QStringLiteral("TrimRight.png") : QStringLiteral("TrimLeft.png"), {6, 12},
                   [right](QPainter &p) {
                       QPainterPath handle;
                       // The two handles mirror each other (x becomes 6 - x): the full-height edge
                       // is at 5.5 on the left one and 0.5 on the right one, and the top slopes
                       // down to y = 5 on the opposite side.
                       handle.moveTo(right ? 0.5 : 5.5, 0.5);
                       handle.lineTo(right ? 0.5 : 5.5, 11.5);
                       handle.lineTo(right ? 5.5 : 0.5, 11.5);
                       handle.lineTo(right ? 5.5 : 0.5, 5);
                       handle.closeSubpath();
                       p.setPen(QPen(QColor(30, 30, 30), 1));
                       p.setBrush(QColor(235, 235, 235));
                       p.drawPath(handle);
                   });
    ok &= save(folder, QStringLiteral("ProcessBack.png"), {64, 8}, [](QPainter &p) {
        // The gradient is purely vertical, so every column is alike and widening the picture does
        // not change its look.
        QLinearGradient g(0, 0, 0, 8);
        g.setColorAt(0, QColor(15, 15, 15));
        g.setColorAt(1, QColor(55, 55, 55));
        p.fillRect(QRectF(0, 0, 64, 8), g);
    });
    ok &= save(folder, QStringLiteral("TrimArea.png"), {64, 6}, [](QPainter &p) {
        // The end point must equal the picture's height, 6, for the last colour to land on the
        // bottom edge.
        QLinearGradient g(0, 0, 0, 6);
        g.setColorAt(0, QColor(170, 215, 60));
        g.setColorAt(1, QColor(70, 120, 10));
        p.fillRect(QRectF(0, 0, 64, 6), g);
    });
    ok &= save(folder, QStringLiteral("Play.png"), {16, 16}, [](QPainter &p) {
        QPainterPath play;
        play.moveTo(4, 2);
        play.lineTo(14, 8);
        play.lineTo(4, 14);
        play.closeSubpath();
        p.fillPath(play, QColor(60, 60, 60));
    });
    ok &= save(folder, QStringLiteral("Pause.png"), {16, 16}, [](QPainter &p) {
        // Both bars are 3 px wide and lie evenly about x = 8; they span y = 2 to 14 like the play
        // triangle, so swapping the two pictures keeps the symbol's height.
        p.fillRect(QRectF(4, 2, 3, 12), QColor(60, 60, 60));
        p.fillRect(QRectF(9, 2, 3, 12), QColor(60, 60, 60));
    });
    // A single failed picture is enough for exit status 1; its path has already been printed.
    return ok ? 0 : 1;
}
