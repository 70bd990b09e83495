// Procedural landscapes for the template browser's sample pictures. Everything is drawn in a
// 640 x 480 design space (y down) with QPainter and scaled to the requested size, so the pictures
// are the same at every size and on every run.
#include "SampleScenes.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>

namespace gallery {
namespace {

// Paints small landscapes by layering flat shapes and gradients from back to front, then hands
// them out as images or saves them to disk. A public call picks a scene function and passes it to
// draw(), which sets up a painter scaled from the design space below and runs the scene on it. The
// scenes share helpers for skies, hills, trees, clouds and birds, and the painter is their common
// state: draw() starts it without a pen, and code that strokes lines puts that back before filling
// shapes. Irregular detail comes from fixed seeds or from remainders of loop counters.
constexpr double kW = 640, kH = 480;

// Small deterministic random numbers (stars, flowers, windows).
struct Lcg {
    // The whole state of the generator. Unsigned arithmetic wraps modulo 2^32, which the
    // recurrence in next() relies on. One extra or missing call shifts every later value taken
    // from the same object.
    uint32_t s;
    explicit Lcg(uint32_t seed) : s(seed) {}
    // Drops the low 8 bits, which are the least random in this kind of generator, and divides the
    // remaining 24-bit number by 2^24. The result lies in [0, 1), so next() * kW stays below kW.
    double next() { s = s * 1664525u + 1013904223u; return (s >> 8) / double(1u << 24); }
};

QColor hex(const char *h) { return QColor(QString::fromLatin1(h)); }

// Stop positions are fractions of the way from y0 to y1: 0.45 between 0 and 300 is y = 135.
// Nothing is painted outside that span, so a scene whose sky ends early has to cover the rest
// itself or the black from draw() shows.
void sky(QPainter &p, double y0, double y1, std::initializer_list<std::pair<double, const char *>> stops)
{
    QLinearGradient g(0, y0, 0, y1);
    for (const auto &s : stops) g.setColorAt(s.first, hex(s.second));
    p.fillRect(QRectF(0, y0, kW, y1 - y0), g);
}

// The glow goes down first and the solid core on top of it. Both gradient ends have the same RGB
// and differ in alpha, so the halo fades out instead of changing colour. The painter is left
// without a pen and with the core colour as its brush.
void glowDisc(QPainter &p, QPointF c, double r, const QColor &core, const QColor &glow, double glowR)
{
    QRadialGradient g(c, glowR);
    QColor g0 = glow, g1 = glow;
    g1.setAlpha(0);
    g.setColorAt(0, g0);
    g.setColorAt(1, g1);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, glowR, glowR);
    p.setBrush(core);
    p.drawEllipse(c, r, r);
}

// A ridge line y(x) filled down to the bottom of the picture.
void ridge(QPainter &p, const std::function<double(double)> &y, const QBrush &brush, double bottom = kH)
{
    QPainterPath path;
    path.moveTo(0, bottom);
    // Samples the curve every 4 units. The width of 640 is a multiple of 4, so the last sample
    // falls exactly on the right edge. Because y grows downwards, the callers subtract from a base
    // height to raise a hill.
    for (int x = 0; x <= int(kW); x += 4) path.lineTo(x, y(x));
    path.lineTo(kW, bottom);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(path, brush);
}

void cloud(QPainter &p, double x, double y, double s, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Four overlapping ellipses in one colour. With a translucent colour the overlaps come out
    // denser: at alpha 230 one layer covers about 90% and two layers about 99%, which gives the
    // cloud a fuller middle.
    p.drawEllipse(QPointF(x, y), 34 * s, 16 * s);
    p.drawEllipse(QPointF(x - 26 * s, y + 4 * s), 22 * s, 12 * s);
    p.drawEllipse(QPointF(x + 28 * s, y + 3 * s), 24 * s, 13 * s);
    p.drawEllipse(QPointF(x + 4 * s, y - 10 * s), 22 * s, 14 * s);
}

void pine(QPainter &p, double x, double base, double h, const QColor &c)
{
    QPainterPath path;
    for (int k = 0; k < 3; ++k) {
        // Each tier starts 0.22 h lower than the one before and is wider, with a half width of
        // 0.22 h, 0.32 h and 0.42 h. The lowest one ends at 0.14 h above the base (1 - 0.44 -
        // 0.42), just below the top of the 0.15 h trunk, so no gap opens between them.
        const double top = base - h + k * h * 0.22, w = h * (0.22 + 0.1 * k);
        path.moveTo(x, top);
        path.lineTo(x + w, top + h * 0.42);
        path.lineTo(x - w, top + h * 0.42);
        path.closeSubpath();
    }
    p.fillRect(QRectF(x - h * 0.04, base - h * 0.15, h * 0.08, h * 0.15), hex("#3B2A1E"));
    p.fillPath(path, c);
}

void roundTree(QPainter &p, double x, double base, double h, const QColor &crown)
{
    p.setPen(Qt::NoPen);
    // The trunk reaches 0.5 h up while the crown's lower edge is at 0.4 h (0.72 - 0.32), so the
    // crown, painted later, hides the trunk's upper end. The crown's top is at 1.04 h, slightly
    // above the nominal height.
    p.fillRect(QRectF(x - h * 0.06, base - h * 0.5, h * 0.12, h * 0.5), hex("#5A3B22"));
    p.setBrush(crown);
    p.drawEllipse(QPointF(x, base - h * 0.72), h * 0.36, h * 0.32);
    // A smaller, brighter ellipse up and to the left of the centre suggests light from that side.
    p.setBrush(crown.lighter(118));
    p.drawEllipse(QPointF(x - h * 0.12, base - h * 0.82), h * 0.18, h * 0.15);
}

void bird(QPainter &p, double x, double y, double s, const QColor &c)
{
    QPainterPath path;
    path.moveTo(x - 8 * s, y - 3 * s);
    path.quadTo(x - 3 * s, y - 5 * s, x, y);
    path.quadTo(x + 3 * s, y - 5 * s, x + 8 * s, y - 3 * s);
    p.setPen(QPen(c, 1.6 * s, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Callers go on to fill shapes without an outline, so the pen used for the wings must not stay
    // set.
    p.setPen(Qt::NoPen);
}

// --- the scenes (design space 640 x 480, y down) ------------------------------------------

void sunsetSea(QPainter &p)
{
    sky(p, 0, 300, {{0, "#2B1B4F"}, {0.45, "#C2456B"}, {0.8, "#F59A4A"}, {1, "#FFD58A"}});
    glowDisc(p, {430, 262}, 38, hex("#FFF1C1"), QColor(255, 200, 120, 170), 140);
    // Two bell-shaped bumps: the first lifts the coast by 14 units at x = 120, the second by 8 at
    // x = 200. The fill ends at 301, one unit below the start of the sea, so that antialiasing
    // leaves no seam at the horizon.
    ridge(p, [](double x) { return 292 - 14 * std::exp(-std::pow((x - 120) / 70, 2)) - 8 * std::exp(-std::pow((x - 200) / 40, 2)); },
          hex("#3A1F3D"), 301);
    QLinearGradient sea(0, 300, 0, kH);
    sea.setColorAt(0, hex("#E07A5A"));
    sea.setColorAt(0.3, hex("#7A3A6A"));
    sea.setColorAt(1, hex("#1E1436"));
    p.fillRect(QRectF(0, 300, kW, kH - 300), sea);
    for (int k = 0; k < 12; ++k) {
        // Sun glitter below the disc at x = 430. The squared term spreads the strips out towards
        // the viewer, with y at 306, 307.3, 311.2 and so on up to 463.3, while they get narrower
        // and fainter (alpha 200 down to 68). The k % 3 term shifts them sideways by -6, 0 or 6.
        const double y = 306 + k * k * 1.3, w = 70 - k * 3.5;
        p.fillRect(QRectF(430 - w / 2 + (k % 3 - 1) * 6, y, w, 2.2 + k * 0.2), QColor(255, 214, 150, 200 - k * 12));
    }
    // The remainder scatters the heights without a random generator: k * 37 % 23 gives 0, 14, 5,
    // 19, 10.
    for (int k = 0; k < 5; ++k) bird(p, 150 + k * 34 + (k % 2) * 10, 110 + (k * 37 % 23), 1.3 - k * 0.08, hex("#2A1530"));
}

void mountainsLake(QPainter &p)
{
    sky(p, 0, 300, {{0, "#2F6FB5"}, {0.7, "#8EC1E8"}, {1, "#D8ECF7"}});
    cloud(p, 140, 80, 1.2, QColor(255, 255, 255, 230));
    cloud(p, 470, 120, 0.9, QColor(255, 255, 255, 210));
    // Kept in a variable because the snow below has to follow exactly the same outline as the
    // mountain.
    auto far = [](double x) { return 200 - 70 * std::exp(-std::pow((x - 330) / 110, 2)) - 40 * std::exp(-std::pow((x - 110) / 80, 2)) + 6 * std::sin(x / 13); };
    ridge(p, far, hex("#6E86A8"), 330);
    // Snow on the highest peak.
    QPainterPath snow;
    snow.moveTo(250, 330);
    for (int x = 250; x <= 410; x += 4) snow.lineTo(x, far(x));
    snow.lineTo(410, 330);
    snow.closeSubpath();
    p.save();
    // The clip is the snow line: the snow shape runs down to 330, but what lies below y = 175 is
    // cut off. Without the save and restore around it, the clip would also cut the lake and the
    // trees painted later.
    p.setClipRect(QRectF(0, 0, kW, 175));
    p.fillPath(snow, hex("#F4F7FB"));
    p.restore();
    ridge(p, [](double x) { return 255 - 40 * std::exp(-std::pow((x - 520) / 120, 2)) + 8 * std::sin(x / 21); }, hex("#3F5E7E"), 330);
    for (int k = 0; k < 26; ++k) pine(p, 8 + k * 25 + (k * 7 % 9), 318 - (k * 13 % 11), 44 + (k * 17 % 19), hex("#1E4A36"));
    QLinearGradient lake(0, 316, 0, kH);
    lake.setColorAt(0, hex("#5D8FBF"));
    lake.setColorAt(1, hex("#17385E"));
    // Painted after the pines, so the water covers the feet of those whose base lies below 316;
    // the bases range from 308 to 318.
    p.fillRect(QRectF(0, 316, kW, kH - 316), lake);
    for (int k = 0; k < 9; ++k) p.fillRect(QRectF(60 + k * 61 % 500, 340 + k * 14, 60, 1.6), QColor(255, 255, 255, 70));
}

void meadow(QPainter &p)
{
    sky(p, 0, 300, {{0, "#5FB3F0"}, {1, "#CFEBFF"}});
    glowDisc(p, {90, 80}, 30, hex("#FFF6B0"), QColor(255, 245, 170, 140), 90);
    cloud(p, 400, 70, 1.0, QColor(255, 255, 255, 235));
    // The three hills go from back to front, each one filled to the bottom of the picture and
    // partly covered by the next.
    ridge(p, [](double x) { return 250 - 30 * std::sin(x / 110 + 1); }, hex("#7FBF5A"));
    ridge(p, [](double x) { return 300 - 26 * std::sin(x / 80 + 3); }, hex("#5EA845"));
    ridge(p, [](double x) { return 360 - 20 * std::sin(x / 140); }, hex("#4A9338"));
    // A small red house.
    p.fillRect(QRectF(380, 232, 70, 46), hex("#C8413B"));
    QPainterPath roof;
    roof.moveTo(372, 234);
    roof.lineTo(415, 204);
    roof.lineTo(458, 234);
    roof.closeSubpath();
    p.fillPath(roof, hex("#5B3A2E"));
    p.fillRect(QRectF(408, 252, 14, 26), hex("#5B3A2E"));
    p.fillRect(QRectF(390, 244, 12, 10), hex("#FFE9A8"));
    p.fillRect(QRectF(430, 244, 12, 10), hex("#FFE9A8"));
    roundTree(p, 180, 330, 150, hex("#2F7D32"));
    roundTree(p, 520, 300, 90, hex("#3C8C3A"));
    Lcg r(7);
    for (int k = 0; k < 140; ++k) {
        // Initialisers in one declaration run from left to right, so x takes its random number
        // before y and the seed gives the same flowers again. The y range of 372 to 480 keeps them
        // in the foreground.
        const double x = r.next() * kW, y = 372 + r.next() * 108;
        static const char *petals[] = {"#FFFFFF", "#FFD23F", "#FF6FA5", "#B38CFF"};
        p.setBrush(hex(petals[k % 4]));
        p.drawEllipse(QPointF(x, y), 2.6, 2.6);
    }
}

void nightCity(QPainter &p)
{
    sky(p, 0, kH, {{0, "#060B1E"}, {0.6, "#18244D"}, {1, "#3B3462"}});
    Lcg r(11);
    for (int k = 0; k < 120; ++k) {
        // A star uses four random numbers: x, y, radius and then alpha. Changing that number or
        // its order moves the stars that follow.
        const double x = r.next() * kW, y = r.next() * 300, s = 0.6 + r.next() * 1.2;
        p.setBrush(QColor(255, 255, 240, 120 + int(r.next() * 135)));
        p.drawEllipse(QPointF(x, y), s, s);
    }
    glowDisc(p, {500, 90}, 34, hex("#F4F1D8"), QColor(200, 210, 255, 90), 110);
    // A dark disc of radius 30, centred about 19 units up and to the right of the moon's centre,
    // covers part of the moon. It reaches past the moon's edge there (19 + 30 > 34) and leaves a
    // crescent at the lower left.
    p.setBrush(hex("#0B1229"));
    p.drawEllipse(QPointF(516, 80), 30, 30); // crescent
    // A generator of its own, so changes to the stars do not alter the skyline.
    Lcg w(5);
    double x = 0;
    while (x < kW) {
        // Widths run from 34 to just under 80 and heights from 90 to just under 280. As a building
        // is at least 34 wide, the loop ends after 19 of them at the latest. The drawn width is 3
        // less, which leaves a gap to the next one.
        const double bw = 34 + w.next() * 46, bh = 90 + w.next() * 190;
        const QColor c = QColor::fromHsvF(0.65, 0.35, 0.16 + w.next() * 0.1);
        p.fillRect(QRectF(x, kH - bh, bw - 3, bh), c);
        // The window grid takes one random number per window, lit or dark, and about 42% are lit.
        // The size of a building therefore decides how many numbers it uses up, and with that the
        // look of the buildings to its right.
        for (double wy = kH - bh + 10; wy < kH - 12; wy += 14)
            for (double wx = x + 6; wx < x + bw - 12; wx += 10)
                if (w.next() < 0.42) p.fillRect(QRectF(wx, wy, 5, 7), QColor(255, 214, 120, 220));
        x += bw;
    }
}

void desert(QPainter &p)
{
    sky(p, 0, 280, {{0, "#3A7BD5"}, {0.7, "#F2C57C"}, {1, "#F6DDAE"}});
    glowDisc(p, {150, 200}, 44, hex("#FFF4D6"), QColor(255, 220, 150, 150), 150);
    ridge(p, [](double x) { return 270 - 40 * std::exp(-std::pow((x - 470) / 130, 2)); }, hex("#D99A5B"));
    ridge(p, [](double x) { return 330 - 50 * std::exp(-std::pow((x - 200) / 150, 2)) + 10 * std::sin(x / 50); }, hex("#E8B26C"));
    ridge(p, [](double x) { return 410 - 30 * std::sin(x / 120 + 2); }, hex("#C98646"));
    // All measures are fractions of h, so one shape serves for both sizes. An arm is an upright
    // piece and a crossbar that runs into the trunk; with one opaque colour the overlaps do not
    // show.
    auto cactus = [&](double cx, double base, double h) {
        const QColor c = hex("#2E6B3F");
        p.setBrush(c);
        p.drawRoundedRect(QRectF(cx - h * 0.08, base - h, h * 0.16, h), h * 0.08, h * 0.08);
        p.drawRoundedRect(QRectF(cx - h * 0.32, base - h * 0.72, h * 0.12, h * 0.34), h * 0.06, h * 0.06);
        p.drawRoundedRect(QRectF(cx - h * 0.32, base - h * 0.44, h * 0.3, h * 0.1), h * 0.05, h * 0.05);
        p.drawRoundedRect(QRectF(cx + h * 0.2, base - h * 0.8, h * 0.12, h * 0.36), h * 0.06, h * 0.06);
        p.drawRoundedRect(QRectF(cx + h * 0.02, base - h * 0.54, h * 0.3, h * 0.1), h * 0.05, h * 0.05);
    };
    cactus(520, 420, 120);
    cactus(90, 372, 70);
}

void autumnForest(QPainter &p)
{
    sky(p, 0, 260, {{0, "#F3C98B"}, {1, "#F7E3C0"}});
    ridge(p, [](double x) { return 230 - 20 * std::sin(x / 60); }, hex("#C9A37A"));
    static const char *crowns[] = {"#D9481C", "#F08A24", "#E8B62C", "#B8321E", "#F2A33A"};
    Lcg r(3);
    // Rows go from back to front, with bases at 270, 330 and 390 and heights starting at 120, 160
    // and 200, so nearer trees are larger and overlap those behind. Adding the row to the colour
    // index keeps the columns from repeating one colour.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 9; ++k) {
            const double x = k * 78 + row * 26 + r.next() * 20, base = 270 + row * 60, h = 120 + row * 40 + r.next() * 30;
            roundTree(p, x, base, h, hex(crowns[(k + row) % 5]));
        }
    QPainterPath path;
    // A path that narrows with distance: 180 units wide at the bottom edge (250 to 430) and 20
    // wide at y = 330. It is painted over the trees.
    path.moveTo(250, kH);
    path.cubicTo(300, 420, 360, 380, 330, 330);
    path.lineTo(350, 330);
    path.cubicTo(400, 380, 420, 430, 430, kH);
    path.closeSubpath();
    p.fillPath(path, hex("#8A5A33"));
    for (int k = 0; k < 60; ++k) {
        p.setBrush(hex(crowns[k % 5]));
        p.drawEllipse(QPointF(r.next() * kW, 400 + r.next() * 80), 4, 2.5);
    }
}

void beach(QPainter &p)
{
    sky(p, 0, 250, {{0, "#1A8FE3"}, {1, "#BFE9FF"}});
    cloud(p, 120, 60, 0.8, QColor(255, 255, 255, 230));
    QLinearGradient sea(0, 250, 0, 350);
    sea.setColorAt(0, hex("#0E6FA8"));
    sea.setColorAt(1, hex("#3CD0C8"));
    p.fillRect(QRectF(0, 250, kW, 100), sea);
    // Foam and sand follow the same wave 8 units apart, so once the sand is painted over the foam,
    // a strip 8 units high remains along the shore.
    ridge(p, [](double x) { return 340 + 10 * std::sin(x / 40); }, QColor(255, 255, 255, 200));
    ridge(p, [](double x) { return 348 + 10 * std::sin(x / 40); }, hex("#F1D9A6"));
    // Palm.
    QPainterPath trunk;
    trunk.moveTo(470, 440);
    trunk.cubicTo(480, 350, 470, 260, 430, 190);
    trunk.lineTo(442, 186);
    trunk.cubicTo(488, 260, 496, 350, 490, 440);
    trunk.closeSubpath();
    p.fillPath(trunk, hex("#8A6A45"));
    p.setPen(QPen(hex("#2F8A3A"), 9, Qt::SolidLine, Qt::RoundCap));
    for (int k = 0; k < 7; ++k) {
        // Angles in radians from -2.9 to 0.1; negative values point upwards because y grows
        // downwards. The control point is raised by 30 and the tip lowered by 40, which makes the
        // leaf arch and droop: for k = 3 (a = -1.4) the tip lies near (455, 139).
        const double a = -2.9 + k * 0.5;
        QPainterPath leaf;
        leaf.moveTo(436, 188);
        leaf.quadTo(436 + 60 * std::cos(a), 188 + 60 * std::sin(a) - 30, 436 + 110 * std::cos(a), 188 + 90 * std::sin(a) + 40);
        p.drawPath(leaf);
    }
    p.setPen(Qt::NoPen);
    // Umbrella and towel.
    p.setBrush(hex("#E84855"));
    // Qt counts pie angles in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the
    // ellipse. Its flat side is at y = 370, where the pole begins.
    p.drawPie(QRectF(120, 330, 140, 80), 0, 180 * 16);
    p.fillRect(QRectF(188, 370, 4, 80), hex("#F5F5F5"));
    p.fillRect(QRectF(220, 430, 90, 26), hex("#F4D35E"));
}

void aurora(QPainter &p)
{
    sky(p, 0, kH, {{0, "#04101F"}, {1, "#10334A"}});
    Lcg r(19);
    for (int k = 0; k < 90; ++k) {
        p.setBrush(QColor(255, 255, 255, 90 + int(r.next() * 140)));
        p.drawEllipse(QPointF(r.next() * kW, r.next() * 280), 1.1, 1.1);
    }
    for (int band = 0; band < 3; ++band) {
        QPainterPath path;
        const double base = 150 + band * 40;
        path.moveTo(0, base);
        // The lower edge runs left to right and the upper edge back again, which closes the band
        // into a ribbon. Dividing by 90.0 matters: x is an int, and a whole-number division would
        // turn the wave into steps.
        for (int x = 0; x <= int(kW); x += 8) path.lineTo(x, base + 30 * std::sin(x / 90.0 + band));
        for (int x = int(kW); x >= 0; x -= 8) path.lineTo(x, base - 70 + 30 * std::sin(x / 90.0 + band) - 20 * std::sin(x / 37.0));
        path.closeSubpath();
        // Transparent at both ends and strongest in the middle, at base - 30, so the ribbon has no
        // hard edge above or below. Parts beyond the gradient take its end colours, which are
        // transparent too.
        QLinearGradient g(0, base - 90, 0, base + 30);
        g.setColorAt(0, QColor(120, 80, 220, 0));
        g.setColorAt(0.5, QColor(80, 240, 170, 90 - band * 15));
        g.setColorAt(1, QColor(60, 255, 160, 0));
        p.fillPath(path, g);
    }
    ridge(p, [](double x) { return 360 - 40 * std::exp(-std::pow((x - 200) / 160, 2)); }, hex("#C9D8E8"));
    ridge(p, [](double x) { return 410 - 25 * std::sin(x / 100 + 1); }, hex("#E6EEF6"));
    for (int k = 0; k < 9; ++k) pine(p, 380 + k * 28, 395 + (k % 3) * 4, 50 + (k * 7 % 13), hex("#0E2A22"));
}

// Lighthouse on the cliffs: lots of detail to follow a pan or zoom.
void lighthouse(QPainter &p)
{
    sky(p, 0, 300, {{0, "#24406E"}, {0.6, "#7F8FC0"}, {1, "#F2B48A"}});
    cloud(p, 110, 90, 1.1, QColor(255, 230, 220, 200));
    cloud(p, 560, 60, 0.8, QColor(255, 230, 220, 180));
    QLinearGradient sea(0, 300, 0, kH);
    sea.setColorAt(0, hex("#4F6EA0"));
    sea.setColorAt(1, hex("#18294A"));
    p.fillRect(QRectF(0, 300, kW, kH - 300), sea);
    // The remainder stays below 600, so a strip 40 wide fits inside the picture; k = 7 wraps from
    // 679 to 79.
    for (int k = 0; k < 14; ++k) p.fillRect(QRectF((k * 97) % 600, 320 + k * 11, 40, 1.5), QColor(255, 255, 255, 60));
    QPainterPath cliff;
    cliff.moveTo(300, kH);
    cliff.lineTo(330, 330);
    cliff.lineTo(380, 290);
    cliff.lineTo(470, 270);
    cliff.lineTo(560, 265);
    cliff.lineTo(640, 250);
    cliff.lineTo(640, kH);
    cliff.closeSubpath();
    p.fillPath(cliff, hex("#4A3B34"));
    // Grass along the top of the cliff.
    QPainterPath grass;
    grass.moveTo(330, 334);
    grass.lineTo(380, 294);
    grass.lineTo(470, 274);
    grass.lineTo(560, 269);
    // Ends beyond the right edge at 640 so that the rounded end of the stroke falls outside the
    // picture.
    grass.lineTo(644, 254);
    p.setPen(QPen(hex("#4E7D3A"), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath() also fills with the current brush, and an open line would be filled as if it were
    // closed.
    p.setBrush(Qt::NoBrush);
    p.drawPath(grass);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 6; ++k) p.fillRect(QRectF(335 + k * 9, 340 + k * 18, 60 - k * 6, 3), hex("#3A2E29"));
    // Tower: white and red bands narrowing upwards.
    const double bx = 500, base = 268, top = 120;
    for (int k = 0; k < 6; ++k) {
        // A band's upper edge has the height and width of the next band's lower edge, so they
        // join. For k = 0 it runs from y = 268 up to 243.3 and the half width shrinks from 24 to
        // 22.7; at the top it is 16.
        const double y0 = base - (base - top) * k / 6.0, y1 = base - (base - top) * (k + 1) / 6.0;
        const double w0 = 24 - 8 * k / 6.0, w1 = 24 - 8 * (k + 1) / 6.0;
        QPainterPath band;
        band.moveTo(bx - w0, y0);
        band.lineTo(bx + w0, y0);
        band.lineTo(bx + w1, y1);
        band.lineTo(bx - w1, y1);
        band.closeSubpath();
        p.fillPath(band, hex(k % 2 ? "#D8352F" : "#F5F2EA"));
    }
    p.fillRect(QRectF(bx - 20, top - 6, 40, 6), hex("#2A2A2A"));
    // The lamp, from y = 95 to 113, sits between the platform below (114) and the plate under the
    // roof above (92 to 96), which is painted over its upper edge.
    glowDisc(p, {bx, top - 16}, 9, hex("#FFF6C8"), QColor(255, 240, 170, 170), 46);
    p.fillRect(QRectF(bx - 12, top - 28, 24, 4), hex("#2A2A2A"));
    QPainterPath roof;
    roof.moveTo(bx - 14, top - 28);
    roof.lineTo(bx, top - 44);
    roof.lineTo(bx + 14, top - 28);
    roof.closeSubpath();
    p.fillPath(roof, hex("#2A2A2A"));
    // Beam of light.
    QPainterPath beam;
    // A triangle with its tip at the lamp. The gradient runs along x and reaches zero alpha at
    // 120, exactly where the triangle ends, so the far side has no visible edge.
    beam.moveTo(bx, top - 16);
    beam.lineTo(120, top - 70);
    beam.lineTo(120, top + 30);
    beam.closeSubpath();
    QLinearGradient bg(bx, 0, 120, 0);
    bg.setColorAt(0, QColor(255, 245, 190, 120));
    bg.setColorAt(1, QColor(255, 245, 190, 0));
    p.fillPath(beam, bg);
    p.fillRect(QRectF(540, 246, 40, 22), hex("#EDE6D8"));
    p.fillRect(QRectF(552, 254, 8, 14), hex("#5B3A2E"));
    for (int k = 0; k < 3; ++k) bird(p, 230 + k * 30, 180 + k * 12, 1.2, hex("#1C2440"));
}

// Hot-air balloons over warm hills (transition picture A).
void balloons(QPainter &p)
{
    sky(p, 0, kH, {{0, "#F7A35C"}, {0.55, "#FBD38D"}, {1, "#FDE8C4"}});
    ridge(p, [](double x) { return 380 - 30 * std::sin(x / 90); }, hex("#C7753B"));
    ridge(p, [](double x) { return 430 - 20 * std::sin(x / 60 + 2); }, hex("#9C4F22"));
    auto balloon = [&](double x, double y, double r, const char *a, const char *b) {
        for (int k = 0; k < 6; ++k) {
            p.setBrush(hex(k % 2 ? a : b));
            p.drawChord(QRectF(x - r + k * r / 3, y - r, 2 * r - k * 2 * r / 3, 2.2 * r), 0, 16 * 360);
        }
        p.setBrush(hex(a));
        p.drawEllipse(QRectF(x - r * 0.18, y - r, r * 0.36, 2.2 * r));
        // The ropes scale with the balloon but stay at least 1 unit wide: radius 70 gives 2.8,
        // radius 20 would give 0.8 and is raised to 1.
        p.setPen(QPen(hex("#5B3A2E"), std::max(1.0, r * 0.04)));
        p.drawLine(QPointF(x - r * 0.5, y + r * 1.05), QPointF(x - r * 0.2, y + r * 1.5));
        p.drawLine(QPointF(x + r * 0.5, y + r * 1.05), QPointF(x + r * 0.2, y + r * 1.5));
        // The basket needs no outline, and neither does the envelope of the next balloon.
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(x - r * 0.22, y + r * 1.5, r * 0.44, r * 0.3), hex("#7A4A25"));
    };
    balloon(190, 170, 70, "#D7263D", "#F4D35E");
    balloon(460, 110, 44, "#1B998B", "#F46036");
    balloon(560, 260, 26, "#2E294E", "#E2C044");
    balloon(80, 320, 20, "#C5283D", "#FFFFFF");
}

// Snowy peaks over a blue lake at dawn (transition picture B).
void coldLake(QPainter &p)
{
    sky(p, 0, 300, {{0, "#1B3B6F"}, {0.6, "#5C8DC9"}, {1, "#B9D4F0"}});
    auto peaks = [](double x) { return 230 - 110 * std::exp(-std::pow((x - 240) / 90, 2)) - 80 * std::exp(-std::pow((x - 470) / 70, 2)); };
    ridge(p, peaks, hex("#E9F0F8"), 300);
    // The bare rock in front of the snow. The larger y is the lower point, so the rock starts at
    // least 55 units below the ridge. At the left summit (y = 120) the choice is between 175 and
    // 195; 195 wins and leaves 75 units of snow.
    ridge(p, [&](double x) { return std::max(peaks(x) + 55, 185 + 10 * std::sin(x / 17)); }, hex("#5E7898"), 300);
    for (int k = 0; k < 30; ++k) pine(p, k * 22 + (k * 5 % 7), 300, 30 + (k * 11 % 14), hex("#14324A"));
    QLinearGradient lake(0, 300, 0, kH);
    lake.setColorAt(0, hex("#9FC3E8"));
    lake.setColorAt(1, hex("#0F2747"));
    p.fillRect(QRectF(0, 300, kW, kH - 300), lake);
    // Reflection of the peaks.
    p.save();
    p.setOpacity(0.35);
    // Together with the flip below, this maps y to 600 - y, a mirror at the waterline y = 300. The
    // summit at 120 lands at 480, while the lower edge of the fill at 300 stays where it is. The
    // restore undoes both the flip and the opacity.
    p.translate(0, 600);
    p.scale(1, -1);
    ridge(p, peaks, hex("#E9F0F8"), 300);
    p.restore();
    p.fillRect(QRectF(0, 300, kW, 3), QColor(255, 255, 255, 90));
}

// Scenes count on this setup: design units, antialiasing and no pen. The image is filled first
// because a new QImage holds undefined pixels. The axes are scaled separately, so a size that is
// not 4:3 stretches the scene; 1280 x 720 scales by 2 and 1.5.
QImage draw(int width, int height, void (*scene)(QPainter &))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.scale(width / kW, height / kH);
    scene(p);
    p.end();
    return image;
}

} // namespace

QImage previewScene(int index, int width, int height)
{
    // The order fixes which scene goes into which Preview file. The list must have as many entries
    // as kPreviewSceneCount says: too many do not compile, and too few leave null pointers that
    // draw() would call.
    static void (*const scenes[kPreviewSceneCount])(QPainter &) = {
        sunsetSea, mountainsLake, meadow, nightCity, desert, autumnForest, beach, aurora};
    // Wraps an index from outside the range in both directions. The remainder of a negative number
    // is negative in C++, hence the added count: -1 becomes 7 and 8 becomes 0.
    return draw(width, height, scenes[((index % kPreviewSceneCount) + kPreviewSceneCount) % kPreviewSceneCount]);
}

QImage motionScene(int width, int height) { return draw(width, height, lighthouse); }
QImage transitionSceneA(int width, int height) { return draw(width, height, balloons); }
QImage transitionSceneB(int width, int height) { return draw(width, height, coldLake); }

bool writeSamplePictures(const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return false;
    }
    auto save = [&](const QImage &image, const QString &name, const char *format, int quality) {
        const QString path = QDir(folder).filePath(name);
        if (!image.save(path, format, quality)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("wrote %s\n", qPrintable(path));
        return true;
    };
    bool ok = true;
    // save() stands before "&& ok" so that it runs even after an earlier failure; the remaining
    // pictures are still written and the result stays false.
    for (int i = 0; i < kPreviewSceneCount; ++i)
        ok = save(previewScene(i, 640, 480), QStringLiteral("Preview%1.jpg").arg(i), "JPEG", 86) && ok;
    ok = save(motionScene(480, 360), QStringLiteral("MotionImage.png"), "PNG", -1) && ok;
    ok = save(transitionSceneA(400, 300), QStringLiteral("TransitionImageA.png"), "PNG", -1) && ok;
    ok = save(transitionSceneB(400, 300), QStringLiteral("TransitionImageB.png"), "PNG", -1) && ok;
    return ok;
}

} // namespace gallery
