// The pictures of the export and sharing windows: the destination icons of the export popover
// and window ("Youtube.png", "Facebook.png", "Local.png", "iTunes.png", "DVD.png"), the row
// highlight "MenuBack.png", the export window's backgrounds "ExportMiddle.png" and
// "ExportBottom.png", and the sharing window's logos "mail.png" and "twitter.png" (its
// "facebook.png" is the Facebook icon). Simple shapes of our own.
#include "../PictureFile.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// Each picture is a callback that paints into a rectangle, and drawExportPictures pairs it with a
// file name and a size. The pair goes through save to picturetools::writePicture, whose false
// result is counted, and the count goes back to the caller. The icon painters place their shapes
// by fractions of the rectangle's width, counted from the origin, so they need a square area
// starting at (0, 0). All but the disc lay down badge first, since its fill would cover anything
// painted earlier.
bool save(const QString &folder, const QString &name, const QSize &size,
          const std::function<void(QPainter &, const QRectF &)> &draw)
{
    return picturetools::writePicture(folder, name, size, draw);
}

// A rounded square of two tones, the base of every icon.
void badge(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    QPainterPath path;
    // The two-pixel inset leaves a clear margin: a 64-pixel icon gets a 60-pixel square with
    // corners of about 14.
    path.addRoundedRect(r.adjusted(2, 2, -2, -2), r.width() * 0.22, r.width() * 0.22);
    p.fillPath(path, gradient);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
    // drawPath also fills with the current brush, so the outline stays a plain line only while the
    // painter has none. The pen stays set afterwards, so an icon that draws lines must set its
    // own.
    p.drawPath(path);
}

void youtube(QPainter &p, const QRectF &r)
{
    badge(p, r, QColor(240, 60, 50), QColor(170, 20, 20));
    const qreal s = r.width();
    QPainterPath play;
    play.moveTo(s * 0.40, s * 0.30);
    play.lineTo(s * 0.72, s * 0.50);
    play.lineTo(s * 0.40, s * 0.70);
    play.closeSubpath();
    p.fillPath(play, Qt::white);
}

void facebook(QPainter &p, const QRectF &r)
{
    badge(p, r, QColor(80, 120, 200), QColor(40, 70, 150));
    const qreal s = r.width();
    // Flat caps end the strokes exactly at their coordinates. At 64 pixels the pen is about 7
    // wide, and square caps would push the stem some 3.5 pixels further down.
    QPen pen(Qt::white, s * 0.11, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    QPainterPath f;
    f.moveTo(s * 0.52, s * 0.88);
    f.lineTo(s * 0.52, s * 0.40);
    f.cubicTo(s * 0.52, s * 0.26, s * 0.58, s * 0.22, s * 0.70, s * 0.22);
    p.drawPath(f);
    p.drawLine(QPointF(s * 0.36, s * 0.50), QPointF(s * 0.68, s * 0.50));
}

void local(QPainter &p, const QRectF &r)
{
    badge(p, r, QColor(90, 95, 105), QColor(45, 48, 55));
    const qreal s = r.width();
    const QRectF film(s * 0.2, s * 0.3, s * 0.6, s * 0.4);
    p.fillRect(film, QColor(230, 230, 235));
    for (int i = 0; i < 4; ++i) {
        // Four holes in each row, from 0.24 to 0.73 of the width. They take the badge's lower
        // tone, so they look cut through the film.
        p.fillRect(QRectF(s * (0.24 + 0.14 * i), s * 0.33, s * 0.07, s * 0.05), QColor(45, 48, 55));
        p.fillRect(QRectF(s * (0.24 + 0.14 * i), s * 0.62, s * 0.07, s * 0.05), QColor(45, 48, 55));
    }
    p.fillRect(QRectF(s * 0.3, s * 0.41, s * 0.4, s * 0.18), QColor(80, 150, 220));
}

void music(QPainter &p, const QRectF &r)
{
    badge(p, r, QColor(200, 110, 230), QColor(110, 60, 200));
    const qreal s = r.width();
    p.setPen(QPen(Qt::white, s * 0.06));
    p.drawLine(QPointF(s * 0.42, s * 0.68), QPointF(s * 0.42, s * 0.26));
    p.drawLine(QPointF(s * 0.70, s * 0.60), QPointF(s * 0.70, s * 0.20));
    p.drawLine(QPointF(s * 0.42, s * 0.26), QPointF(s * 0.70, s * 0.20));
    p.setBrush(Qt::white);
    // The pen goes off only after the stems and beam are drawn. Left on, it would widen each note
    // head by half its width, 0.03 of the icon.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(s * 0.35, s * 0.70), s * 0.09, s * 0.07);
    p.drawEllipse(QPointF(s * 0.63, s * 0.62), s * 0.09, s * 0.07);
}

void dvd(QPainter &p, const QRectF &r)
{
    const qreal s = r.width();
    // The highlight sits up and left of the disc's centre. At 64 pixels the gradient reaches 32
    // from (25.6, 25.6), and the lower right rim beyond that keeps the last colour.
    QRadialGradient disc(QPointF(s * 0.4, s * 0.4), s * 0.5);
    disc.setColorAt(0, QColor(240, 240, 250));
    disc.setColorAt(0.5, QColor(170, 200, 230));
    disc.setColorAt(1, QColor(200, 170, 220));
    p.setBrush(disc);
    p.setPen(QPen(QColor(120, 120, 140), 1));
    p.drawEllipse(r.adjusted(3, 3, -3, -3));
    p.setBrush(QColor(60, 60, 70));
    p.drawEllipse(QPointF(s / 2, s / 2), s * 0.12, s * 0.12);
    // A transparent brush replaces the dark one, so the next ellipse adds only a thin ring on the
    // hub. The hub is painted over, not cut out.
    p.setBrush(Qt::transparent);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.drawEllipse(QPointF(s / 2, s / 2), s * 0.05, s * 0.05);
}

void mail(QPainter &p, const QRectF &r)
{
    badge(p, r, QColor(90, 170, 240), QColor(40, 110, 200));
    const qreal s = r.width();
    const QRectF envelope(s * 0.2, s * 0.3, s * 0.6, s * 0.4);
    p.fillRect(envelope, Qt::white);
    p.setPen(QPen(QColor(40, 110, 200), s * 0.04));
    // Both folds end at the same point, a little below the envelope's middle (0.52 against 0.50),
    // and form the flap.
    p.drawLine(envelope.topLeft(), QPointF(s * 0.5, s * 0.52));
    p.drawLine(envelope.topRight(), QPointF(s * 0.5, s * 0.52));
}

void twitter(QPainter &p, const QRectF &r)
{
    badge(p, r, QColor(100, 190, 245), QColor(40, 140, 220));
    const qreal s = r.width();
    // One closed outline: each curve starts where the last one ended, so moving an end point also
    // bends its neighbour.
    QPainterPath bird;
    bird.moveTo(s * 0.22, s * 0.62);
    bird.cubicTo(s * 0.40, s * 0.72, s * 0.70, s * 0.62, s * 0.74, s * 0.34);
    bird.lineTo(s * 0.80, s * 0.28);
    bird.lineTo(s * 0.70, s * 0.30);
    bird.cubicTo(s * 0.62, s * 0.22, s * 0.50, s * 0.26, s * 0.50, s * 0.38);
    bird.cubicTo(s * 0.40, s * 0.38, s * 0.30, s * 0.32, s * 0.24, s * 0.26);
    bird.cubicTo(s * 0.22, s * 0.36, s * 0.26, s * 0.42, s * 0.30, s * 0.46);
    bird.cubicTo(s * 0.26, s * 0.56, s * 0.30, s * 0.58, s * 0.36, s * 0.60);
    bird.closeSubpath();
    p.fillPath(bird, Qt::white);
}

} // namespace

int drawExportPictures(const QString &folder)
{
    int failures = 0;
    const QSize icon(64, 64);
    // A failed picture is counted and the rest are still drawn, so the result is the number of
    // failures and zero means success.
    const auto add = [&](const QString &name, const QSize &size, const std::function<void(QPainter &, const QRectF &)> &draw) {
        if (!save(folder, name, size, draw))
            ++failures;
    };
    add(QStringLiteral("Youtube.png"), icon, youtube);
    add(QStringLiteral("Facebook.png"), icon, facebook);
    add(QStringLiteral("Local.png"), icon, local);
    add(QStringLiteral("iTunes.png"), icon, music);
    add(QStringLiteral("DVD.png"), icon, dvd);
    add(QStringLiteral("mail.png"), icon, mail);
    add(QStringLiteral("twitter.png"), icon, twitter);
    // The colour changes only from top to bottom here and in the two backgrounds below, so
    // stretching them sideways does not alter their look.
    add(QStringLiteral("MenuBack.png"), QSize(180, 40), [](QPainter &p, const QRectF &r) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, QColor(70, 110, 190));
        gradient.setColorAt(1, QColor(40, 75, 150));
        p.fillRect(r, gradient);
    });
    add(QStringLiteral("ExportMiddle.png"), QSize(32, 64), [](QPainter &p, const QRectF &r) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, QColor(58, 58, 60));
        gradient.setColorAt(1, QColor(44, 44, 46));
        p.fillRect(r, gradient);
    });
    add(QStringLiteral("ExportBottom.png"), QSize(32, 50), [](QPainter &p, const QRectF &r) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, QColor(34, 34, 36));
        gradient.setColorAt(1, QColor(22, 22, 24));
        p.fillRect(r, gradient);
        // The light line goes on after the gradient, which would otherwise cover it. It marks the
        // top edge of this part.
        p.fillRect(QRectF(0, 0, r.width(), 1), QColor(80, 80, 84));
    });
    return failures;
}
