// Draws the pictures of the template category toolbar (a released and a pressed icon per
// category) and of the project cards (folder icon, delete badge in its dark and highlighted
// looks) into an image folder. Every picture is drawn here; run by tools/make-browser-pictures.
//
// Usage: browser-pictures <image-folder>
#include "../PictureFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

QString folder;
int failures = 0;

void save(const QString &name, const QSize &size, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    if (!picturetools::writePicture(folder, name, size, draw))
        ++failures;
}

// --- toolbar icons (24 x 24): light grey when released, a warm highlight when pressed --------

using Glyph = std::function<void(QPainter &, const QColor &)>;

void slideGlyph(QPainter &p, const QColor &c)
{
    // Three stacked photo frames.
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8.5, 3.5, 12, 9), 1.5, 1.5);
    p.drawRoundedRect(QRectF(5.5, 7.5, 12, 9), 1.5, 1.5);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2.5, 11.5, 12, 9), 1.5, 1.5);
}

void motionGlyph(QPainter &p, const QColor &c)
{
    // A frame with a zoom arrow from its corner.
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3.5, 5.5, 17, 13));
    p.drawRect(QRectF(8.5, 9.5, 7, 5));
    p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 9.5));
    p.drawLine(QPointF(19.5, 17.5), QPointF(15.5, 14.5));
}

void transGlyph(QPainter &p, const QColor &c)
{
    // Two overlapping frames, the front one half filled: one picture into the next.
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 4.5, 12, 10));
    QPainterPath half;
    half.addRect(QRectF(9.5, 9.5, 12, 10));
    p.drawPath(half);
    p.fillRect(QRectF(15.5, 9.5, 6, 10), c);
}

void textGlyph(QPainter &p, const QColor &c)
{
    QFont font;
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(c);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
    p.setPen(QPen(c, 1.4));
    p.drawLine(QPointF(4, 21.5), QPointF(20, 21.5));
}

void toolbarIcons()
{
    const struct
    {
        const char *name;
        Glyph glyph;
    } icons[] = {{"Slide", slideGlyph}, {"Motion", motionGlyph}, {"Trans", transGlyph}, {"Text", textGlyph}};
    const QColor released(190, 190, 190), pressed(255, 190, 80);
    for (const auto &icon : icons) {
        save(QStringLiteral("%1Image1.png").arg(QLatin1String(icon.name)), QSize(24, 24),
             [&](QPainter &p, const QRectF &) { icon.glyph(p, released); });
        save(QStringLiteral("%1Image2.png").arg(QLatin1String(icon.name)), QSize(24, 24),
             [&](QPainter &p, const QRectF &) { icon.glyph(p, pressed); });
    }
}

// --- project card pictures ----------------------------------------------------------------

void cardPictures()
{
    save(QStringLiteral("PIVC_ProjectFolder.png"), QSize(32, 32), [](QPainter &p, const QRectF &) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(2, 5, 12, 6), 2, 2);
        p.fillPath(tab, QColor(96, 150, 210));
        QLinearGradient body(0, 8, 0, 28);
        body.setColorAt(0, QColor(140, 190, 240));
        body.setColorAt(1, QColor(80, 135, 200));
        QPainterPath front;
        front.addRoundedRect(QRectF(2, 8, 28, 20), 2.5, 2.5);
        p.fillPath(front, body);
        p.setPen(QPen(QColor(50, 90, 150), 1));
        p.drawPath(front);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        p.drawLine(QPointF(4, 11.5), QPointF(28, 11.5));
    });
    for (bool highlight : {false, true}) {
        save(highlight ? QStringLiteral("PIVC_DeleteHighlight.png") : QStringLiteral("PIVC_DeleteDarkness.png"), QSize(16, 16),
             [highlight](QPainter &p, const QRectF &r) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(highlight ? QColor(220, 60, 50) : QColor(70, 70, 70));
                 p.drawEllipse(r.adjusted(1, 1, -1, -1));
                 p.setPen(QPen(highlight ? Qt::white : QColor(170, 170, 170), 1.8, Qt::SolidLine, Qt::RoundCap));
                 p.drawLine(QPointF(5, 5), QPointF(11, 11));
                 p.drawLine(QPointF(11, 5), QPointF(5, 11));
             });
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: browser-pictures <image-folder>\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    toolbarIcons();
    cardPictures();
    return failures == 0 ? 0 : 1;
}
