// Draws the pictures of the windows' controls into an image folder: the play-head line, the
// time display's background, digits and separators, the track icons, the voice-over record
// button's two states, the button background and
// the HUD controls' caps and fills, and (ExportPictures.cpp) the export and sharing windows' icons
// and backgrounds. Every picture is drawn here; run by tools/make-shell-pictures.
//
// Usage: shell-pictures <image-folder>
#include "../PictureFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

// Each group of pictures has its own function, which hands names, sizes and painting callbacks to
// save. That writes into the shared folder and adds to the shared failures count, so main must set
// the folder before the first group runs. The separately built export set keeps its own count,
// which main adds at the end to choose the exit code. Larger controls are cut into end caps and
// one-pixel fills, whose edges and colours must agree for the pieces to join without a seam.
int drawExportPictures(const QString &folder); // ExportPictures.cpp

namespace {

QString folder;
int failures = 0;

// Many callbacks capture their caller's locals by reference, so the painting has to be finished
// before this returns.
void save(const QString &name, const QSize &size, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    if (!picturetools::writePicture(folder, name, size, draw))
        ++failures;
}

// Level and opacity run from 0 to 1: grey(0.72) is about 184 of 255, fully opaque.
QColor grey(double g, double a = 1) { return QColor::fromRgbF(float(g), float(g), float(g), float(a)); }

// --- the play-head line -------------------------------------------------------------------

void playLine()
{
    save(QStringLiteral("PlayLine.png"), QSize(3, 64), [](QPainter &p, const QRectF &) {
        // The line is three one-pixel columns, a bright one between two translucent dark ones, and
        // smoothing is off to keep their borders hard. The sizes are written out, so they must
        // follow the picture's size by hand.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(0, 0, 1, 64), QColor(120, 20, 10, 150));
        p.fillRect(QRectF(1, 0, 1, 64), QColor(250, 70, 40));
        p.fillRect(QRectF(2, 0, 1, 64), QColor(120, 20, 10, 150));
    });
}

// --- the time display ---------------------------------------------------------------------

constexpr int kDigitW = 16, kDigitH = 22;
const QColor kLit(130, 225, 255);
// The lit colour at about 11 percent opacity, so unlit segments show as a faint ghost.
const QColor kUnlit(130, 225, 255, 28);

// Seven segments: a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle.
QPainterPath segment(char which)
{
    // With these values the centre lines of the outer bars lie at x 3.8 and 12.2 and at y 2.8 and
    // 19.2, and the middle bar at y 11.
    const qreal w = kDigitW, h = kDigitH, t = 2.6, m = 2.5, gap = 0.6;
    const qreal left = m, right = w - m, top = 1.5, bottom = h - 1.5, mid = h / 2;
    // A bar with pointed ends around the centre line y. For the top bar the tips are at x 3.1 and
    // 12.9 and the body covers y 1.5 to 4.1. The gap keeps the tips of neighbouring segments
    // apart.
    auto horizontal = [&](qreal y) {
        QPainterPath path;
        path.moveTo(left + gap, y);
        path.lineTo(left + t / 2 + gap, y - t / 2);
        path.lineTo(right - t / 2 - gap, y - t / 2);
        path.lineTo(right - gap, y);
        path.lineTo(right - t / 2 - gap, y + t / 2);
        path.lineTo(left + t / 2 + gap, y + t / 2);
        path.closeSubpath();
        return path;
    };
    // The same shape upright around x, between two centre lines. Segment b runs from 2.8 to 11,
    // and the gap trims it to 3.4 and 10.4.
    auto vertical = [&](qreal x, qreal y0, qreal y1) {
        QPainterPath path;
        path.moveTo(x, y0 + gap);
        path.lineTo(x + t / 2, y0 + t / 2 + gap);
        path.lineTo(x + t / 2, y1 - t / 2 - gap);
        path.lineTo(x, y1 - gap);
        path.lineTo(x - t / 2, y1 - t / 2 - gap);
        path.lineTo(x - t / 2, y0 + t / 2 + gap);
        path.closeSubpath();
        return path;
    };
    switch (which) {
    case 'a': return horizontal(top + t / 2);
    case 'b': return vertical(right - t / 2, top + t / 2, mid);
    case 'c': return vertical(right - t / 2, mid, bottom - t / 2);
    case 'd': return horizontal(bottom - t / 2);
    case 'e': return vertical(left + t / 2, mid, bottom - t / 2);
    case 'f': return vertical(left + t / 2, top + t / 2, mid);
    // The middle bar is also the answer for any letter outside a to f.
    default: return horizontal(mid);
    }
}

void digits()
{
    // Indexed by the digit, each entry names the segments that glow: 1 is "bc", and the other five
    // are drawn faint.
    static const char *lit[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    for (int digit = 0; digit < 10; ++digit) {
        save(QStringLiteral("Time_%1.png").arg(digit), QSize(kDigitW, kDigitH), [digit](QPainter &p, const QRectF &) {
            // The letters go through a QByteArray because a loop over the bare literal would
            // include its closing zero byte. segment would take that for the middle bar and tint
            // it a second time.
            for (char s : QByteArray("abcdefg"))
                p.fillPath(segment(s), QByteArray(lit[digit]).contains(s) ? kLit : kUnlit);
        });
    }
    save(QStringLiteral("Time_Sep.png"), QSize(8, kDigitH), [](QPainter &p, const QRectF &) {
        p.setBrush(kLit);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(4, 7.5), 1.5, 1.5);
        p.drawEllipse(QPointF(4, 15), 1.5, 1.5);
    });
    save(QStringLiteral("Time_Dot.png"), QSize(6, kDigitH), [](QPainter &p, const QRectF &) {
        p.setBrush(kLit);
        p.setPen(Qt::NoPen);
        // The dot ends at y 21, close to the foot of the digits at 20.5, so it reads as a decimal
        // point.
        p.drawEllipse(QPointF(3, kDigitH - 2.5), 1.5, 1.5);
    });
    save(QStringLiteral("TimeBack.png"), QSize(200, 40), [](QPainter &p, const QRectF &r) {
        QPainterPath path;
        // The half-pixel inset puts the one-pixel outline exactly on the outermost pixels, since a
        // pen spreads to both sides of its path. The inner line sits one pixel further in, with a
        // radius one smaller so the corners stay parallel.
        path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(14, 20, 26));
        g.setColorAt(1, QColor(26, 34, 42));
        p.fillPath(path, g);
        p.strokePath(path, QPen(grey(0.05), 1));
        QPainterPath inner;
        inner.addRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        p.strokePath(inner, QPen(QColor(255, 255, 255, 18), 1));
    });
}

// --- track icons (light grey on transparent, 64 x 64) -------------------------------------

void trackIcons()
{
    const QColor ink = grey(0.72);
    const QSize size(64, 64);
    save(QStringLiteral("RecordAudioTrack.png"), size, [&](QPainter &p, const QRectF &) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The radius is half the width, which makes both ends of the microphone full half circles.
        p.drawRoundedRect(QRectF(24, 6, 16, 32), 8, 8);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Going
        // from 200 through 270 to 340 degrees gives a cradle open at the top, whose lowest point,
        // y 46, is where the stand begins.
        p.drawArc(QRectF(16, 14, 32, 32), 200 * 16, 140 * 16);
        p.drawLine(QPointF(32, 46), QPointF(32, 56));
        p.drawLine(QPointF(22, 57), QPointF(42, 57));
    });
    save(QStringLiteral("ImportAudioTrack.png"), size, [&](QPainter &p, const QRectF &) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QRectF(12, 42, 14, 11));
        p.drawEllipse(QRectF(36, 36, 14, 11));
        // The stems end flush with the right side of their heads, at x 26 and 50, and the beam
        // spans the same outer edges.
        p.drawRect(QRectF(22, 14, 4, 34));
        p.drawRect(QRectF(46, 8, 4, 34));
        QPainterPath beam;
        beam.moveTo(22, 14);
        beam.lineTo(50, 8);
        beam.lineTo(50, 16);
        beam.lineTo(22, 22);
        beam.closeSubpath();
        p.drawPath(beam);
    });
    save(QStringLiteral("TextTrack.png"), size, [&](QPainter &p, const QRectF &) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(12, 10, 40, 8));
        p.drawRect(QRectF(28, 10, 8, 44));
        p.drawRect(QRectF(22, 50, 20, 4));
    });
    save(QStringLiteral("VideoTrack.png"), size, [&](QPainter &p, const QRectF &) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath strip;
        strip.addRoundedRect(QRectF(6, 14, 52, 36), 4, 4);
        for (int i = 0; i < 6; ++i) {
            strip.addRect(QRectF(10 + i * 8, 17, 4, 4));
            strip.addRect(QRectF(10 + i * 8, 43, 4, 4));
        }
        strip.addRect(QRectF(11, 24, 18, 16));
        strip.addRect(QRectF(35, 24, 18, 16));
        // The holes and frames lie inside the strip, so odd-even filling counts them twice and
        // leaves them transparent. The rule applies when the path is painted, so it may be set
        // after the shapes are added.
        strip.setFillRule(Qt::OddEvenFill);
        p.drawPath(strip);
    });
}

// The voice-over record button: a dot to start recording, a square to stop (drawn as
// templates, tinted by the button).
void recordButton()
{
    const QColor ink = grey(0.9);
    save(QStringLiteral("VoiceoverRecord.png"), QSize(16, 16), [&](QPainter &p, const QRectF &) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The dot and the stop square are both centred on (8, 8), so the picture does not jump
        // when the state changes.
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    });
    save(QStringLiteral("VoiceoverStop.png"), QSize(16, 16), [&](QPainter &p, const QRectF &) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
    });
}

// The edit button: a pencil to start editing; the same pencil on a lit disc while editing
// (drawn as templates, tinted by the button).
void editButton()
{
    const QColor ink = grey(0.9);
    // Drawn along the x axis around the origin, then moved to the centre and turned so the point
    // faces up and right. The parts are 0.6 apart. The painter keeps the changed transform, so
    // anything drawn afterwards would be moved and turned too.
    auto pencil = [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(8, 8);
        p.rotate(-45);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(-5, -1.6, 8, 3.2));              // body
        QPolygonF tip;
        tip << QPointF(3.6, -1.6) << QPointF(6.4, 0) << QPointF(3.6, 1.6);
        p.drawPolygon(tip);                                // point
        p.drawRect(QRectF(-7, -1.6, 1.4, 3.2));            // eraser
    };
    save(QStringLiteral("EditImage.png"), QSize(16, 16), [&](QPainter &p, const QRectF &) { pencil(p); });
    save(QStringLiteral("EditImageDown.png"), QSize(16, 16), [&](QPainter &p, const QRectF &) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        // The 1.2 pen around this circle just reaches the picture's edges at 0 and 16. It is drawn
        // before the scaling, which would shrink it.
        p.drawEllipse(QRectF(0.6, 0.6, 14.8, 14.8));
        p.scale(0.8, 0.8);
        // Measured in scaled units, this keeps the smaller pencil centred: (2 + 8) * 0.8 is 8
        // again. Translating before scaling would put it at 8.4.
        p.translate(2, 2);
        pencil(p);
    });
}

// --- button background and HUD parts -----------------------------------------------------

void roundedCap(QPainter &p, const QRectF &r, bool leftSide, bool pressed, qreal radius)
{
    // A cap is half of a rounded rectangle twice its width.
    QRectF body = leftSide ? QRectF(r.left() + 0.5, r.top() + 0.5, r.width() * 2, r.height() - 1)
                           : QRectF(r.right() - 0.5 - r.width() * 2, r.top() + 0.5, r.width() * 2, r.height() - 1);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    // Clipping cuts off the far half and its closing edge, so the side facing the fill stays open.
    // A left cap 9 wide has a body from 0.5 to 18.5 and is cut at 9. The clip remains on the
    // painter afterwards.
    p.setClipRect(r);
    p.fillPath(path, pressed ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 140));
    p.strokePath(path, QPen(QColor(255, 255, 255, pressed ? 200 : 150), 1));
}

// The stretch between two caps. It repeats roundedCap's colours and puts its lines on the first
// and last pixel rows, where the caps have theirs, so a change to one belongs in the other too.
void fillPart(QPainter &p, const QRectF &r, bool pressed)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(r, pressed ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 140));
    const QColor edge(255, 255, 255, pressed ? 200 : 150);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), edge);
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), edge);
}

void arrows(QPainter &p, const QRectF &r, bool up, bool down)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The arrows sit three pixels left of centre, away from the rounded end. In a 20 by 22 part
    // that is x 7, y 11.
    const qreal cx = r.center().x() - 3, cy = r.center().y();
    if (up)
        p.drawPolygon(QPolygonF{QPointF(cx - 3, cy - 2), QPointF(cx + 3, cy - 2), QPointF(cx, cy - 6)});
    // Below an up arrow this one runs from y 13 to 17, mirroring the other's 9 to 5. Alone it
    // moves up to 9.5 to 13.5, near the middle.
    if (down)
        p.drawPolygon(QPolygonF{QPointF(cx - 3, cy + (up ? 2 : -1.5)), QPointF(cx + 3, cy + (up ? 2 : -1.5)),
                                QPointF(cx, cy + (up ? 6 : 2.5))});
}

void hudParts()
{
    save(QStringLiteral("BtnBack.png"), QSize(40, 24), [](QPainter &p, const QRectF &r) {
        QPainterPath path;
        path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, grey(0.38));
        g.setColorAt(1, grey(0.22));
        p.fillPath(path, g);
        p.strokePath(path, QPen(grey(0.1), 1));
    });
    const int h = 22;
    for (const char *state : {"N", "P"}) {
        // Compared as a QByteArray because == between two char pointers would compare addresses,
        // not text.
        const bool pressed = QByteArray(state) == "P";
        const QString s = QString::fromLatin1(state);
        save(QStringLiteral("TransparentButtonLeft%1.png").arg(s), QSize(9, h),
             [&](QPainter &p, const QRectF &r) { roundedCap(p, r, true, pressed, 9); });
        save(QStringLiteral("TransparentButtonFill%1.png").arg(s), QSize(1, h),
             [&](QPainter &p, const QRectF &r) { fillPart(p, r, pressed); });
        save(QStringLiteral("TransparentButtonRight%1.png").arg(s), QSize(9, h),
             [&](QPainter &p, const QRectF &r) { roundedCap(p, r, false, pressed, 9); });
        save(QStringLiteral("TransparentPopUpLeft%1.png").arg(s), QSize(6, h),
             [&](QPainter &p, const QRectF &r) { roundedCap(p, r, true, pressed, 4); });
        save(QStringLiteral("TransparentPopUpFill%1.png").arg(s), QSize(1, h),
             [&](QPainter &p, const QRectF &r) { fillPart(p, r, pressed); });
        save(QStringLiteral("TransparentPopUpRight%1.png").arg(s), QSize(20, h), [&](QPainter &p, const QRectF &r) {
            roundedCap(p, r, false, pressed, 4);
            // Lifts the clip that roundedCap left behind before the arrows are added.
            p.setClipping(false);
            arrows(p, r, true, true);
        });
        // The pull-down end has a single down arrow, while the pop-up end above has one each way.
        save(QStringLiteral("TransparentPopUpPullDownRight%1.png").arg(s), QSize(20, h), [&](QPainter &p, const QRectF &r) {
            roundedCap(p, r, false, pressed, 4);
            p.setClipping(false);
            arrows(p, r, false, true);
        });
    }
    // Scroller: slot and knob, 12 points across, vertical and horizontal.
    const int t = 12;
    // Returns a painter that holds its flags by value, since these parameters are gone by the time
    // it runs. A top cap, 12 by 7, has a body 9 wide and a radius of 4.5, so its end is a half
    // circle. The curve ends at y 6, which leaves the last row straight to meet the fill.
    auto capV = [](bool top, bool knob) {
        return [top, knob](QPainter &p, const QRectF &r) {
            const QRectF body = top ? QRectF(r.left() + 1.5, r.top() + 1.5, r.width() - 3, r.height() * 2)
                                    : QRectF(r.left() + 1.5, r.bottom() - 1.5 - r.height() * 2, r.width() - 3, r.height() * 2);
            QPainterPath path;
            path.addRoundedRect(body, 4.5, 4.5);
            p.setClipRect(r);
            p.fillPath(path, knob ? QColor(235, 235, 235, 200) : QColor(0, 0, 0, 90));
        };
    };
    // The same cap turned on its side: the body is doubled in width and the clip cuts it on the
    // left or right.
    auto capH = [](bool left, bool knob) {
        return [left, knob](QPainter &p, const QRectF &r) {
            const QRectF body = left ? QRectF(r.left() + 1.5, r.top() + 1.5, r.width() * 2, r.height() - 3)
                                     : QRectF(r.right() - 1.5 - r.width() * 2, r.top() + 1.5, r.width() * 2, r.height() - 3);
            QPainterPath path;
            path.addRoundedRect(body, 4.5, 4.5);
            p.setClipRect(r);
            p.fillPath(path, knob ? QColor(235, 235, 235, 200) : QColor(0, 0, 0, 90));
        };
    };
    // The 1.5 inset on both sides matches the caps, so the bar stays 9 wide along its whole
    // length.
    auto fillV = [](bool knob) {
        return [knob](QPainter &p, const QRectF &r) { p.fillRect(r.adjusted(1.5, 0, -1.5, 0), knob ? QColor(235, 235, 235, 200) : QColor(0, 0, 0, 90)); };
    };
    auto fillH = [](bool knob) {
        return [knob](QPainter &p, const QRectF &r) { p.fillRect(r.adjusted(0, 1.5, 0, -1.5), knob ? QColor(235, 235, 235, 200) : QColor(0, 0, 0, 90)); };
    };
    // Knob and slot share their shapes and differ only in colour and in the name part.
    for (bool knob : {true, false}) {
        const QString part = knob ? QStringLiteral("Knob") : QStringLiteral("Slot");
        save(QStringLiteral("TransparentScroller%1Top.png").arg(part), QSize(t, 7), capV(true, knob));
        save(QStringLiteral("TransparentScroller%1VerticalFill.png").arg(part), QSize(t, 1), fillV(knob));
        save(QStringLiteral("TransparentScroller%1Bottom.png").arg(part), QSize(t, 7), capV(false, knob));
        save(QStringLiteral("TransparentScroller%1Left.png").arg(part), QSize(7, t), capH(true, knob));
        save(QStringLiteral("TransparentScroller%1HorizontalFill.png").arg(part), QSize(1, t), fillH(knob));
        save(QStringLiteral("TransparentScroller%1Right.png").arg(part), QSize(7, t), capH(false, knob));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // QGuiApplication removes the options it recognises from argc, so counting after it is built
    // sees only the program's own arguments.
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell-pictures <image-folder>\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders as well, and an existing folder is fine.
    QDir().mkpath(folder);
    playLine();
    digits();
    trackIcons();
    recordButton();
    editButton();
    hudParts();
    failures += drawExportPictures(folder);
    // 2 means wrong usage and 1 at least one failed picture. The count itself is not returned,
    // because systems that keep only eight bits of the exit code would turn 256 into success.
    return failures == 0 ? 0 : 1;
}
