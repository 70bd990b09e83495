#pragma once
// The pixel work of the composition renderer, on raw premultiplied RGBA rasters
// (bytes R, G, B, A; rows top row first, exactly 4 x width bytes apart).
//
// Geometry is y up with the origin at the bottom left: pixel (i, j) of raster row j covers
// x in [i, i+1] and y in [height-1-j, height-j]. Layers are drawn by inverse mapping: each
// destination pixel centre goes through the inverse of the layer's projective transform
// into the layer's local space (pixels of its box, y up), through an optional warp, and is
// sampled there. Everything is integer-exact or plain float arithmetic in a fixed order,
// so the same inputs give the same bytes on every run.

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

namespace kv {

struct CompositionRasterBuffer {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // premultiplied RGBA, rows top first
    bool opaque = false;          // set by whoever fills it when every alpha is 255

    CompositionRasterBuffer() = default;
    CompositionRasterBuffer(int w, int h, uint32_t fill = 0u)
        : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t *row(int j) { return pixels.data() + size_t(j) * size_t(width); }
    const uint32_t *row(int j) const { return pixels.data() + size_t(j) * size_t(width); }
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// A rectangle of raster pixels: columns [x0, x1), rows [y0, y1) counted from the top.
struct RasterBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    RasterBox intersected(const RasterBox &o) const;
    RasterBox united(const RasterBox &o) const;
};

// 3x3 projective matrix, row major, acting on column vectors (x, y, 1).
struct Homography {
    std::array<double, 9> m{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    static Homography translation(double dx, double dy);
    static Homography scaling(double sx, double sy);
    static Homography rotation(double radians);
    // The homography taking the unit square corners (0,0), (1,0), (1,1), (0,1) to q0..q3;
    // false when the quad is degenerate.
    static bool squareToQuad(const std::array<double, 8> &q, Homography *out);
    Homography operator*(const Homography &o) const; // this after o
    bool inverted(Homography *out) const;
    bool isAffine() const { return m[6] == 0 && m[7] == 0 && m[8] == 1; }
    // Maps a point; false when it lies behind the camera (w <= 0).
    bool map(double x, double y, double *ox, double *oy) const;
};

// Coverage shapes evaluated per pixel (masks), in the pixel units of their space.
struct RasterMask {
    enum class Shape { Rect, RoundedRect, Ellipse, Polygon, LinearWipe, RadialWipe, AngularWipe };
    enum class Mode { Intersect, Add, Subtract };
    Shape shape = Shape::Rect;
    Mode mode = Mode::Intersect;
    bool frameSpace = false;
    bool invert = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // rect, rounded rect; wipe bounds
    double radius = 0;                       // rounded rect corner
    double cx = 0, cy = 0, rx = 0, ry = 0;   // ellipse; wipe centre
    std::vector<double> points;              // polygon x0, y0, x1, y1, ...
    double dirX = 1, dirY = 0;               // linear wipe direction; angular start direction
    double progress = 1;
    double feather = 0;                      // pixels
    double coverage(double x, double y, double aa) const; // 0..1 before invert/mode
};

// The curl and fold warps, in local pixels.
struct RasterWarp {
    enum class Kind { None, Curl, Fold };
    Kind kind = Kind::None;
    // curl
    double dirX = 1, dirY = 0; // direction the roll travels
    double line = 0;           // position of the roll's edge along the direction
    double sMin = 0;           // where the page begins along the direction
    double radius = 1;
    double backWhite = 0.85;
    double shade = 0.45;
    // fold
    int strips = 1;
    bool vertical = false;
    double foldAngle = 0;      // radians
    double offset = 0;         // where the folded strips begin
    double stripLength = 1;    // unfolded length of one strip
    double camera = 1;         // perspective distance, pixels
    double centre = 0;         // across-axis centre, for the perspective scale
};

// A layer drawn later, opaque where its local point lies strictly inside `rect` (x0, y0, x1, y1):
// pixels there need not be drawn before it.
struct RasterOccluder {
    Homography inverse; // affine, frame pixels (y up) to local pixels
    double rect[4] = {0, 0, 0, 0};
    double shiftX = 0, shiftY = 0;
    double frameHeight = 0;
};

// One layer draw: where its content lies in local space and how it is coloured.
struct RasterDraw {
    enum class Content { Bitmap, Solid, Linear, Radial };
    Content content = Content::Solid;
    Homography inverse;                 // frame pixels (y up) to local pixels
    double boxW = 0, boxH = 0;          // local box
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0; // content rectangle in local pixels
    // bitmap: local (u, v) to bitmap pixel (bx = u * sx + ox, row-from-top by = by0 - v * sy)
    const CompositionRasterBuffer *bitmap = nullptr;
    double sx = 1, sy = 1, ox = 0, oy0 = 0;
    uint32_t solid = 0;                 // premultiplied
    // gradients: local coordinates; colours premultiplied
    double gx0 = 0, gy0 = 0, gx1 = 1, gy1 = 0; // linear: from, to; radial: centre, radii
    std::vector<double> stopPos;
    std::vector<std::array<float, 4>> stopColor;
    // decorations
    double borderWidth = 0;
    uint32_t borderColor = 0;
    RasterWarp warp;
    std::vector<RasterMask> masks;
    double opacity = 1;
    // shadow pass: colour replaced by `tint` (premultiplied), edges softened, moved in frame pixels
    bool tintOnly = false;
    bool bitmapOpaque = false;   // every bitmap pixel has alpha 255: no alpha to sample for a tint
    bool hideUnderLayer = false; // tint pass: skip pixels the unshifted, opaque layer will cover
    uint32_t tint = 0;
    double extraSoftness = 0;
    double shiftX = 0, shiftY = 0;
    double frameHeight = 0; // destination frame height, for the y-up conversion
    // Later opaque layers of the same picture (unwarped rows skip what they cover).
    const std::vector<RasterOccluder> *occluders = nullptr;
};

// Premultiplied colour from straight components 0..1.
uint32_t premultipliedColor(double r, double g, double b, double a);

// Where the draw certainly covers its pixels with opaque colour (an opaque picture at full
// opacity, unmasked and unwarped, affine); false when nowhere is certain.
bool occluderOf(const RasterDraw &d, RasterOccluder *out);

// Destination pixels the draw can touch (bounding box of the transformed box, grown by
// `grow` pixels), clipped to the raster.
RasterBox drawBounds(const RasterDraw &d, int width, int height, double grow);

// Draws the layer into dst inside `box`, compositing source-over.
void drawLayer(CompositionRasterBuffer &dst, const RasterDraw &d, const RasterBox &box);

// src composited source-over onto dst inside box, scaled by opacity (0..1).
void compositeOver(CompositionRasterBuffer &dst, const CompositionRasterBuffer &src, const RasterBox &box,
                   double opacity);

// src (premultiplied) composited source-over onto dst with its top left pixel at column x, row y.
void compositeOverAt(CompositionRasterBuffer &dst, const CompositionRasterBuffer &src, int x, int y);

// Three box blurs approximating a Gaussian of the given standard deviation, inside box
// (the box must already include the spread).
void blurRaster(CompositionRasterBuffer &buf, const RasterBox &box, double sigma);

// The alpha inside box blurred like blurRaster, then every pixel replaced by `tint`
// (premultiplied) at that alpha: a shadow from a shape, at a quarter of the work.
void blurTintedAlpha(CompositionRasterBuffer &buf, const RasterBox &box, double sigma, uint32_t tint);

// Clears box to transparent.
void clearBox(CompositionRasterBuffer &buf, const RasterBox &box);
void fillBox(CompositionRasterBuffer &buf, const RasterBox &box, uint32_t color);

// A copy at another size: repeated 2x box reductions, then bilinear, so large pictures
// shrink without aliasing.
CompositionRasterBuffer resampled(const CompositionRasterBuffer &src, int width, int height);
// The same into out at its own size (out.pixels holding width x height pixels): every pixel of
// out is written, whatever it held before, so out may be memory drawn into earlier.
void resampleInto(const CompositionRasterBuffer &src, CompositionRasterBuffer &out);

// Outlined letters: `glyphs` holds white text (alpha = coverage); the result, ceil(radius) + 1
// pixels larger on every side, is the text in `fill` over a stroke `radius` pixels wide around
// it in `outline` (both premultiplied).
CompositionRasterBuffer outlinedText(const CompositionRasterBuffer &glyphs, double radius, uint32_t fill,
                                     uint32_t outline);

} // namespace kv
