// Value types shared by the picture layer: colours, vectors, integer pixel rectangles, raster
// layouts, the infinite extent, and the one mapping between y-up coordinates and raster rows.
//
// Geometry convention of the whole layer: y up, origin at the bottom left, as the system's
// geometry is written. Rectangles are QRectF read as (x = left, y = bottom, width, height);
// QRectF::top()/bottom() are therefore NOT the visual top/bottom and should not be used.
// Rasters (pixel buffers, bitmap contexts, QImage) keep their rows top row first; the only
// conversion between the two is rasterRow()/yOfRasterRow() below.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QRectF>

#include <cstdint>

namespace kv {

// A colour with double components in [0, 1], not premultiplied (red, green, blue, alpha).
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color rgba(double r, double g, double b, double a = 1) { return Color{r, g, b, a}; }
    static Color black() { return Color{0, 0, 0, 1}; }
    static Color white() { return Color{1, 1, 1, 1}; }
    static Color clear() { return Color{0, 0, 0, 0}; }
    // An application colour in calibrated RGB; an invalid QColor gives transparent black.
    static Color fromQColor(const QColor &color);
    QColor toQColor() const;

    friend bool operator==(const Color &a, const Color &b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    }
};

// A filter parameter vector of one to four doubles (positions, centres, light points).
struct Vector {
    double x = 0, y = 0, z = 0, w = 0;
    int count = 0;

    static Vector xy(double x, double y) { return Vector{x, y, 0, 0, 2}; }
    static Vector xyz(double x, double y, double z) { return Vector{x, y, z, 0, 3}; }

    friend bool operator==(const Vector &a, const Vector &b)
    {
        return a.count == b.count && a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

// An integer rectangle of pixels in y-up coordinates: (x, y) is the bottom-left pixel.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }   // one past the last column
    int top() const { return y + height; }    // one past the last row (y up)
    QRectF toRectF() const { return QRectF(x, y, width, height); }
    PixelRect intersected(const PixelRect &o) const;
    PixelRect united(const PixelRect &o) const;
    // The smallest pixel rectangle containing r (outward to whole numbers); an infinite or
    // huge rectangle is clamped to +-2^29.
    static PixelRect enclosing(const QRectF &r);

    friend bool operator==(const PixelRect &a, const PixelRect &b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

// Byte order of one 32-bit pixel in a raster.
enum class PixelLayout {
    RGBA,  // bytes R, G, B, A (FFmpeg RGBA, Core Graphics "alpha last")
    ARGB,  // bytes A, R, G, B (Core Graphics "alpha first")
    BGRA,  // bytes B, G, R, A (QImage ARGB32 on little-endian machines)
};

// How the alpha byte of a raster is read.
enum class AlphaMode {
    Premultiplied,  // colour already multiplied by alpha
    Straight,       // colour not premultiplied (FFmpeg frames, "alpha last, not premultiplied")
    Ignored,        // the alpha byte is padding: every pixel is opaque (RGBX / XRGB)
};

// The infinite extent (of constant colours and of pictures built on them).
QRectF infiniteRect();
bool isInfiniteRect(const QRectF &r);

// a * b / 255 for bytes, rounded exactly.
inline int mul255(int a, int b)
{
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The one place where y-up pixel rows meet raster rows (top row first) of a raster `height`
// rows high: pixel row y (covering y..y+1) is raster row height-1-y, and back.
inline int rasterRow(int y, int height) { return height - 1 - y; }
inline int yOfRasterRow(int row, int height) { return height - 1 - row; }

} // namespace kv

Q_DECLARE_METATYPE(kv::Color)
Q_DECLARE_METATYPE(kv::Vector)
