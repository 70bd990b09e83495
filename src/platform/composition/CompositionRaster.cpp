#include "platform/composition/CompositionRaster.h"

#include "platform/picture/PictureThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

// ---------------------------------------------------------------------------------------------
// Boxes and matrices

RasterBox RasterBox::intersected(const RasterBox &o) const
{
    RasterBox r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.isEmpty()) return RasterBox{};
    return r;
}

RasterBox RasterBox::united(const RasterBox &o) const
{
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return RasterBox{std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

Homography Homography::translation(double dx, double dy)
{
    Homography h;
    h.m = {1, 0, dx, 0, 1, dy, 0, 0, 1};
    return h;
}

Homography Homography::scaling(double sx, double sy)
{
    Homography h;
    h.m = {sx, 0, 0, 0, sy, 0, 0, 0, 1};
    return h;
}

Homography Homography::rotation(double r)
{
    const double c = std::cos(r), s = std::sin(r);
    Homography h;
    h.m = {c, -s, 0, s, c, 0, 0, 0, 1};
    return h;
}

Homography Homography::operator*(const Homography &o) const
{
    Homography r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[size_t(i * 3 + j)] = m[size_t(i * 3)] * o.m[size_t(j)] + m[size_t(i * 3 + 1)] * o.m[size_t(3 + j)]
                                     + m[size_t(i * 3 + 2)] * o.m[size_t(6 + j)];
    return r;
}

bool Homography::inverted(Homography *out) const
{
    const auto &a = m;
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det))
        return false;
    const double id = 1.0 / det;
    out->m = {c00 * id, (a[2] * a[7] - a[1] * a[8]) * id, (a[1] * a[5] - a[2] * a[4]) * id,
              c01 * id, (a[0] * a[8] - a[2] * a[6]) * id, (a[2] * a[3] - a[0] * a[5]) * id,
              c02 * id, (a[1] * a[6] - a[0] * a[7]) * id, (a[0] * a[4] - a[1] * a[3]) * id};
    // Keep affine matrices exactly affine, so the fast paths see them as such.
    if (isAffine()) { out->m[6] = 0; out->m[7] = 0; out->m[8] = 1; }
    return true;
}

bool Homography::map(double x, double y, double *ox, double *oy) const
{
    const double w = m[6] * x + m[7] * y + m[8];
    if (!(w > 1e-9))
        return false;
    *ox = (m[0] * x + m[1] * y + m[2]) / w;
    *oy = (m[3] * x + m[4] * y + m[5]) / w;
    return true;
}

bool Homography::squareToQuad(const std::array<double, 8> &q, Homography *out)
{
    const double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], x2 = q[4], y2 = q[5], x3 = q[6], y3 = q[7];
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double g = 0, h = 0;
    if (std::fabs(sx) > 1e-12 || std::fabs(sy) > 1e-12) {
        const double den = dx1 * dy2 - dx2 * dy1;
        if (std::fabs(den) < 1e-12)
            return false;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    out->m = {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1};
    Homography inv;
    return out->inverted(&inv);
}

// ---------------------------------------------------------------------------------------------
// Pixel arithmetic (lanes: R | G << 8 | B << 16 | A << 24)

namespace {

inline uint32_t scalePixel(uint32_t c, uint32_t a /*0..256*/)
{
    const uint32_t rb = ((c & 0x00FF00FFu) * a >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((c >> 8) & 0x00FF00FFu) * a) & 0xFF00FF00u;
    return rb | ag;
}

inline uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t f /*0..256*/)
{
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f)) & 0xFF00FF00u;
    return rb | ag;
}

inline uint32_t over(uint32_t src, uint32_t dst)
{
    const uint32_t sa = src >> 24;
    if (sa == 255) return src;
    if (sa == 0 && src == 0) return dst;
    const uint32_t inv = 255 - sa;
    return src + scalePixel(dst, inv + (inv >> 7));
}

#if defined(__SSE2__)
// Four pixels at once, 16-bit lanes: the same arithmetic as scalePixel and over.
inline __m128i scale4(__m128i c, __m128i a16 /*0..256 in every 16-bit lane*/)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), a16), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), a16), 8);
    return _mm_packus_epi16(lo, hi);
}

inline __m128i over4(__m128i src, __m128i dst)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i inv = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(src, 24));
    __m128i k = _mm_add_epi32(inv, _mm_srli_epi32(inv, 7));
    k = _mm_or_si128(k, _mm_slli_epi32(k, 16));
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(k, k)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(k, k)), 8);
    return _mm_add_epi8(src, _mm_packus_epi16(lo, hi));
}
#endif

// out[k] = src[k] scaled by a (0..256) over out[k], for n pixels.
inline void overRow(uint32_t *out, const uint32_t *src, int n, uint32_t a = 256)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128i a16 = _mm_set1_epi16(short(a));
    for (; k + 4 <= n; k += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k));
        if (a != 256) s = scale4(s, a16);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), over4(s, d));
    }
#endif
    for (; k < n; ++k) out[k] = over(a == 256 ? src[k] : scalePixel(src[k], a), out[k]);
}

// One colour (premultiplied) over n pixels.
inline void overFill(uint32_t *out, uint32_t c, int n)
{
    if ((c >> 24) == 255) { std::fill(out, out + n, c); return; }
    if (c == 0) return;
    int k = 0;
#if defined(__SSE2__)
    const __m128i s = _mm_set1_epi32(int(c));
    for (; k + 4 <= n; k += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), over4(s, d));
    }
#endif
    for (; k < n; ++k) out[k] = over(c, out[k]);
}

inline uint32_t coverage256(double c)
{
    if (!(c > 0)) return 0;
    if (c >= 1) return 256;
    return uint32_t(c * 256.0 + 0.5);
}

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

inline uint32_t bilinear(const CompositionRasterBuffer &b, double x, double y)
{
    // x, y in pixel-centre coordinates (0 = centre of the first pixel), clamped to the edges.
    const double mx = b.width - 1, my = b.height - 1;
    x = x < 0 ? 0 : (x > mx ? mx : x);
    y = y < 0 ? 0 : (y > my ? my : y);
    const int xi = int(x), yi = int(y);
    const uint32_t fx = uint32_t((x - xi) * 256.0), fy = uint32_t((y - yi) * 256.0);
    const int xn = xi + 1 < b.width ? xi + 1 : xi;
    const int yn = yi + 1 < b.height ? yi + 1 : yi;
    const uint32_t *r0 = b.row(yi), *r1 = b.row(yn);
    const uint32_t top = lerpPixel(r0[xi], r0[xn], fx);
    const uint32_t bot = lerpPixel(r1[xi], r1[xn], fx);
    return lerpPixel(top, bot, fy);
}

inline double edgeCover(double dist, double soft) { return clamp01(dist / soft + 0.5); }

} // namespace

#if defined(__SSE2__)
// Four pixels and their right neighbours, one 64-bit load each: lefts in *l, rights in *r.
inline void pairs4(const uint32_t *const p[4], __m128i *l, __m128i *r)
{
    const __m128i a = _mm_shuffle_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p[0])),
                                                           _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p[1]))),
                                        _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i b = _mm_shuffle_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p[2])),
                                                           _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p[3]))),
                                        _MM_SHUFFLE(3, 1, 2, 0));
    *l = _mm_unpacklo_epi64(a, b);
    *r = _mm_unpackhi_epi64(a, b);
}

// Four bilinear samples (top left neighbours and the weights of the right and lower ones), with
// the arithmetic of bilinear(): each row blended across first, then the two rows.
inline __m128i bilinear4(const CompositionRasterBuffer &b, const int xi[4], const int yi[4], const short wx[4],
                         const short wy[4])
{
    const size_t stride = size_t(b.width);
    const uint32_t *p0[4], *p1[4];
    int dx[4];
    for (int q = 0; q < 4; ++q) {
        p0[q] = b.pixels.data() + size_t(yi[q]) * stride + size_t(xi[q]);
        p1[q] = yi[q] + 1 < b.height ? p0[q] + stride : p0[q];
        dx[q] = xi[q] + 1 < b.width ? 1 : 0;
    }
    // Gathered in registers (not through memory, which would stall the loads).
    __m128i vtl, vtr, vbl, vbr;
    if (dx[0] & dx[1] & dx[2] & dx[3]) {
        pairs4(p0, &vtl, &vtr);
        pairs4(p1, &vbl, &vbr);
    } else {
        auto gather = [&](const uint32_t *const *rows, bool right) {
            return _mm_set_epi32(int(rows[3][right ? dx[3] : 0]), int(rows[2][right ? dx[2] : 0]),
                                 int(rows[1][right ? dx[1] : 0]), int(rows[0][right ? dx[0] : 0]));
        };
        vtl = gather(p0, false); vtr = gather(p0, true); vbl = gather(p1, false); vbr = gather(p1, true);
    }
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    auto lerp = [&](__m128i p, __m128i q, __m128i w) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p, _mm_sub_epi16(full, w)), _mm_mullo_epi16(q, w)), 8);
    };
    const __m128i wxl = _mm_set_epi16(wx[1], wx[1], wx[1], wx[1], wx[0], wx[0], wx[0], wx[0]);
    const __m128i wxh = _mm_set_epi16(wx[3], wx[3], wx[3], wx[3], wx[2], wx[2], wx[2], wx[2]);
    const __m128i wyl = _mm_set_epi16(wy[1], wy[1], wy[1], wy[1], wy[0], wy[0], wy[0], wy[0]);
    const __m128i wyh = _mm_set_epi16(wy[3], wy[3], wy[3], wy[3], wy[2], wy[2], wy[2], wy[2]);
    const __m128i topL = lerp(_mm_unpacklo_epi8(vtl, zero), _mm_unpacklo_epi8(vtr, zero), wxl);
    const __m128i topH = lerp(_mm_unpackhi_epi8(vtl, zero), _mm_unpackhi_epi8(vtr, zero), wxh);
    const __m128i botL = lerp(_mm_unpacklo_epi8(vbl, zero), _mm_unpacklo_epi8(vbr, zero), wxl);
    const __m128i botH = lerp(_mm_unpackhi_epi8(vbl, zero), _mm_unpackhi_epi8(vbr, zero), wxh);
    return _mm_packus_epi16(lerp(topL, botL, wyl), lerp(topH, botH, wyh));
}

// Colour channels of four pixels scaled by their own shade (0..256), alpha kept.
inline __m128i shade4(__m128i c, const uint16_t sh[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wl = _mm_set_epi16(256, short(sh[1]), short(sh[1]), short(sh[1]), 256, short(sh[0]), short(sh[0]), short(sh[0]));
    const __m128i wh = _mm_set_epi16(256, short(sh[3]), short(sh[3]), short(sh[3]), 256, short(sh[2]), short(sh[2]), short(sh[2]));
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), wl), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), wh), 8);
    return _mm_packus_epi16(lo, hi);
}
#endif

// Bilinear samples along a straight line of the bitmap, in 16.16 fixed point. The four
// neighbours are weighted at once, two colour lanes per multiply.
inline void bilinearRow(const CompositionRasterBuffer &b, double x, double y, double dx, double dy, int n,
                        uint32_t *out, uint32_t opacity256, bool tint, uint32_t tintColor)
{
    const int32_t maxX = (b.width - 1) << 16, maxY = (b.height - 1) << 16;
    int64_t fx = int64_t(std::llround(x * 65536.0)), fy = int64_t(std::llround(y * 65536.0));
    const int64_t sx = int64_t(std::llround(dx * 65536.0)), sy = int64_t(std::llround(dy * 65536.0));
    const uint32_t *base = b.pixels.data();
    const size_t stride = size_t(b.width);
    const uint32_t M = 0x00FF00FFu;
    int k = 0;
#if defined(__SSE2__)
    // Four pixels at a time while their right and lower neighbours are inside the bitmap.
    const __m128i a16 = _mm_set1_epi16(short(opacity256));
    const bool replace = !tint && opacity256 == 256 && b.opaque;
    for (; k + 4 <= n; k += 4) {
        int xi[4], yi[4];
        short wx[4], wy[4];
        for (int q = 0; q < 4; ++q, fx += sx, fy += sy) {
            const int32_t cx = fx < 0 ? 0 : (fx > maxX ? maxX : int32_t(fx));
            const int32_t cy = fy < 0 ? 0 : (fy > maxY ? maxY : int32_t(fy));
            xi[q] = cx >> 16; yi[q] = cy >> 16;
            wx[q] = short((cx >> 8) & 0xFF); wy[q] = short((cy >> 8) & 0xFF);
        }
        __m128i px = bilinear4(b, xi, yi, wx, wy);
        __m128i *o = reinterpret_cast<__m128i *>(out + k);
        if (replace) {
            _mm_storeu_si128(o, px); // opaque samples: over() keeps them as they are
            continue;
        }
        if (tint) {
            uint32_t c[4];
            _mm_storeu_si128(reinterpret_cast<__m128i *>(c), px);
            for (uint32_t &v : c) v = scalePixel(tintColor, (v >> 24) + 1);
            px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
        }
        if (opacity256 != 256) px = scale4(px, a16);
        _mm_storeu_si128(o, over4(px, _mm_loadu_si128(o)));
    }
#endif
    for (; k < n; ++k, fx += sx, fy += sy) {
        const int32_t cx = fx < 0 ? 0 : (fx > maxX ? maxX : int32_t(fx));
        const int32_t cy = fy < 0 ? 0 : (fy > maxY ? maxY : int32_t(fy));
        const int xi = cx >> 16, yi = cy >> 16;
        const uint32_t wx = uint32_t(cx >> 8) & 0xFF, wy = uint32_t(cy >> 8) & 0xFF;
        const uint32_t *p0 = base + size_t(yi) * stride + xi;
        const uint32_t *p1 = yi + 1 < b.height ? p0 + stride : p0;
        uint32_t px;
#if defined(__SSE2__)
        if (xi + 1 < b.width) {
            // Two neighbours per load, 16-bit lanes: horizontal then vertical weighting.
            const __m128i zero = _mm_setzero_si128();
            const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p0)), zero);
            const __m128i bot = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p1)), zero);
            const __m128i wxv = _mm_set_epi16(short(wx), short(wx), short(wx), short(wx),
                                              short(256 - wx), short(256 - wx), short(256 - wx), short(256 - wx));
            __m128i t = _mm_mullo_epi16(top, wxv), u = _mm_mullo_epi16(bot, wxv);
            t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 8)), 8);
            u = _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_si128(u, 8)), 8);
            const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, _mm_set1_epi16(short(256 - wy))),
                                                           _mm_mullo_epi16(u, _mm_set1_epi16(short(wy)))), 8);
            px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, zero)));
        } else
#endif
        {
            const int dn = xi + 1 < b.width ? 1 : 0;
            const uint32_t w11 = (wx * wy) >> 8, w10 = wy - w11, w01 = wx - w11, w00 = 256 - wx - wy + w11;
            const uint32_t a = p0[0], bb = p0[dn], c = p1[0], d = p1[dn];
            const uint32_t rb = (((a & M) * w00 + (bb & M) * w01 + (c & M) * w10 + (d & M) * w11) >> 8) & M;
            const uint32_t ag = (((a >> 8) & M) * w00 + ((bb >> 8) & M) * w01 + ((c >> 8) & M) * w10 + ((d >> 8) & M) * w11) & ~M;
            px = rb | ag;
        }
        if (tint) px = scalePixel(tintColor, (px >> 24) + 1);
        if (opacity256 != 256) px = scalePixel(px, opacity256);
        const uint32_t sa = px >> 24;
        if (sa == 255) out[k] = px;
        else if (px) out[k] = over(px, out[k]);
    }
}

// Bilinear samples along a row of constant bitmap y (an unturned layer), at the same 16.16
// positions as bilinearRow: the two bitmap rows are blended once over the columns the row
// reads, then each pixel blends its two neighbours of that blend.
void bilinearLevelRow(const CompositionRasterBuffer &b, double x, double y, double dx, int n, uint32_t *out,
                      uint32_t opacity256, uint32_t shade256 = 256)
{
    if (n <= 0)
        return;
    const int64_t maxX = int64_t(b.width - 1) << 16, maxY = int64_t(b.height - 1) << 16;
    const int64_t fx0 = int64_t(std::llround(x * 65536.0)), sx = int64_t(std::llround(dx * 65536.0));
    const int64_t cy = std::clamp(int64_t(std::llround(y * 65536.0)), int64_t(0), maxY);
    const int yi = int(cy >> 16);
    const uint32_t wy = uint32_t(cy >> 8) & 0xFF;
    const int64_t fx1 = fx0 + sx * (n - 1);
    const int c0 = int(std::clamp(std::min(fx0, fx1), int64_t(0), maxX) >> 16);
    const int c1 = std::min(b.width - 1, int(std::clamp(std::max(fx0, fx1), int64_t(0), maxX) >> 16) + 1);
    thread_local std::vector<uint32_t> level, samples;
    level.resize(size_t(c1 - c0 + 2));
    samples.resize(size_t(n));
    const uint32_t *r0 = b.row(yi) + c0;
    const uint32_t *r1 = (yi + 1 < b.height ? b.row(yi + 1) : b.row(yi)) + c0;
    const int cols = c1 - c0 + 1;
    if (wy == 0) {
        std::copy(r0, r0 + cols, level.begin());
    } else {
        int k = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i w0 = _mm_set1_epi16(short(256 - wy)), w1 = _mm_set1_epi16(short(wy));
        for (; k + 4 <= cols; k += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + k));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + k));
            const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                                            _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), w1)), 8);
            const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w0),
                                                            _mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), w1)), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(level.data() + k), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; k < cols; ++k) level[size_t(k)] = lerpPixel(r0[k], r1[k], wy);
    }
    level[size_t(cols)] = level[size_t(cols - 1)]; // the right neighbour of the last column
    const uint32_t *lv = level.data();
    uint32_t *smp = samples.data();
    int64_t fx = fx0;
    int k = 0;
#if defined(__SSE2__)
    // Four pixels at a time: their left and right neighbours gathered, weighted in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), a16 = _mm_set1_epi16(short(opacity256));
    const short s16 = short(shade256);
    const __m128i sh16 = _mm_set_epi16(256, s16, s16, s16, 256, s16, s16, s16); // colour shaded, alpha kept
    // Every row of an unturned layer reads the same columns: their neighbours and weights are
    // kept from the row before.
    struct Quad {
        __m128i wlo, whi;
        int xi[4];
    };
    thread_local std::vector<Quad> quads;
    thread_local int64_t keyFx = -1, keySx = 0, keyMaxX = -1;
    thread_local int keyN = -1, keyC0 = -1;
    const int nq = n / 4;
    if (keyFx != fx0 || keySx != sx || keyMaxX != maxX || keyN != n || keyC0 != c0) {
        quads.resize(size_t(nq));
        for (int g = 0; g < nq; ++g) {
            short w[4];
            Quad &qd = quads[size_t(g)];
            for (int q = 0; q < 4; ++q, fx += sx) {
                const int64_t cx = fx < 0 ? 0 : (fx > maxX ? maxX : fx);
                qd.xi[q] = int(cx >> 16) - c0;
                w[q] = short((cx >> 8) & 0xFF);
            }
            qd.wlo = _mm_set_epi16(w[1], w[1], w[1], w[1], w[0], w[0], w[0], w[0]);
            qd.whi = _mm_set_epi16(w[3], w[3], w[3], w[3], w[2], w[2], w[2], w[2]);
        }
        keyFx = fx0; keySx = sx; keyMaxX = maxX; keyN = n; keyC0 = c0;
    }
    fx = fx0 + sx * 4 * nq;
    // Opaque samples at full opacity replace what is under them (over() returns them as they are).
    const bool replace = b.opaque && opacity256 == 256 && shade256 == 256;
    for (const Quad &qd : quads) {
        const uint32_t *at[4] = {lv + qd.xi[0], lv + qd.xi[1], lv + qd.xi[2], lv + qd.xi[3]};
        __m128i l, r;
        pairs4(at, &l, &r);
        const __m128i wlo = qd.wlo, whi = qd.whi;
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(l, zero), _mm_sub_epi16(full, wlo)),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(r, zero), wlo)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(l, zero), _mm_sub_epi16(full, whi)),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(r, zero), whi)), 8);
        __m128i px = _mm_packus_epi16(lo, hi);
        __m128i *o = reinterpret_cast<__m128i *>(out + k);
        k += 4;
        if (replace) {
            _mm_storeu_si128(o, px);
            continue;
        }
        if (shade256 != 256) px = scale4(px, sh16);
        if (opacity256 != 256) px = scale4(px, a16);
        _mm_storeu_si128(o, over4(px, _mm_loadu_si128(o)));
    }
#endif
    const int done = k;
    for (; k < n; ++k, fx += sx) {
        const int64_t cx = fx < 0 ? 0 : (fx > maxX ? maxX : fx);
        const int xi = int(cx >> 16) - c0;
        smp[k] = lerpPixel(lv[xi], lv[xi + 1], uint32_t(cx >> 8) & 0xFF);
        if (shade256 != 256) smp[k] = (scalePixel(smp[k], shade256) & 0x00FFFFFFu) | (smp[k] & 0xFF000000u);
    }
    overRow(out + done, smp + done, n - done, opacity256);
}

namespace {

// What becomes of a pixel's colour once it is known: border, back-of-page white and shade
// blended in (in that order), then scaled by its coverage and composited.
struct PixelFinish {
    uint16_t a = 256;     // coverage times opacity
    uint16_t border = 0;  // towards the border colour
    uint16_t white = 0;   // towards white
    uint16_t shade = 256; // 256 = unshaded
};

inline uint32_t finishPixel(uint32_t c, const PixelFinish &f, uint32_t borderColor, uint32_t dst)
{
    if (f.border) c = lerpPixel(c, borderColor, f.border);
    if (f.white) {
        const uint32_t a = c >> 24;
        c = lerpPixel(c, a | (a << 8) | (a << 16) | (a << 24), f.white);
    }
    if (f.shade != 256) c = (scalePixel(c, f.shade) & 0x00FFFFFFu) | (c & 0xFF000000u);
    return over(f.a == 256 ? c : scalePixel(c, f.a), dst);
}

// A destination pixel waiting for its bilinear sample: the bitmap's top left neighbour and the
// weights of the right and lower ones, as bilinear() works them out.
struct PendingSample {
    int i = 0;
    int xi = 0, yi = 0;
    uint16_t wx = 0, wy = 0;
    PixelFinish finish;

    static PendingSample at(const CompositionRasterBuffer &b, double x, double y, int i, const PixelFinish &f)
    {
        const double mx = b.width - 1, my = b.height - 1;
        x = x < 0 ? 0 : (x > mx ? mx : x);
        y = y < 0 ? 0 : (y > my ? my : y);
        return fixed(int32_t(x * 65536.0), int32_t(y * 65536.0), i, f);
    }

    // The same from 16.16 positions (x * 65536 truncated: the integer part and the first eight
    // bits of the fraction are those bilinear() takes).
    static PendingSample fixed(int32_t x, int32_t y, int i, const PixelFinish &f)
    {
        PendingSample p;
        p.i = i;
        p.xi = x >> 16;
        p.yi = y >> 16;
        p.wx = uint16_t((x >> 8) & 0xFF);
        p.wy = uint16_t((y >> 8) & 0xFF);
        p.finish = f;
        return p;
    }
};

std::vector<PendingSample> &pendingSamples()
{
    thread_local std::vector<PendingSample> pending;
    return pending;
}


// Samples the pending pixels (four at a time, the arithmetic of bilinear()) and finishes them
// into the row `out`.
void flushSamples(const CompositionRasterBuffer &b, uint32_t borderColor, uint32_t *out)
{
    std::vector<PendingSample> &pend = pendingSamples();
    const size_t n = pend.size();
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) {
        const PendingSample *p = &pend[k];
        const int xi[4] = {p[0].xi, p[1].xi, p[2].xi, p[3].xi}, yi[4] = {p[0].yi, p[1].yi, p[2].yi, p[3].yi};
        const short wx[4] = {short(p[0].wx), short(p[1].wx), short(p[2].wx), short(p[3].wx)};
        const short wy[4] = {short(p[0].wy), short(p[1].wy), short(p[2].wy), short(p[3].wy)};
        uint32_t c[4];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c), bilinear4(b, xi, yi, wx, wy));
        for (int q = 0; q < 4; ++q)
            out[p[q].i] = finishPixel(c[q], p[q].finish, borderColor, out[p[q].i]);
    }
#endif
    for (; k < n; ++k) {
        const PendingSample &p = pend[k];
        const uint32_t *r0 = b.row(p.yi), *r1 = b.row(p.yi + 1 < b.height ? p.yi + 1 : p.yi);
        const int xn = p.xi + 1 < b.width ? p.xi + 1 : p.xi;
        const uint32_t top = lerpPixel(r0[p.xi], r0[xn], p.wx), bot = lerpPixel(r1[p.xi], r1[xn], p.wx);
        out[p.i] = finishPixel(lerpPixel(top, bot, p.wy), p.finish, borderColor, out[p.i]);
    }
    pend.clear();
}

// Draws what a row left pending when the row is done.
struct RowFlush {
    const CompositionRasterBuffer *bitmap;
    uint32_t borderColor;
    uint32_t *out;
    ~RowFlush()
    {
        if (bitmap && !pendingSamples().empty()) flushSamples(*bitmap, borderColor, out);
    }
};

} // namespace

uint32_t premultipliedColor(double r, double g, double b, double a)
{
    a = clamp01(a);
    auto ch = [&](double v) { return uint32_t(std::lround(clamp01(v) * a * 255.0)); };
    return ch(r) | (ch(g) << 8) | (ch(b) << 16) | (uint32_t(std::lround(a * 255.0)) << 24);
}

// ---------------------------------------------------------------------------------------------
// Masks

namespace {

// The mask shapes as a signed distance (positive inside, local pixels) and the softness of
// their edge; the coverage is edgeCover(distance, soft). Kept here (not behind the exported
// member) so the per-pixel loops inline it.
inline double maskDistance(const RasterMask &k, double x, double y, double aa, double *softOut)
{
    const auto &x0 = k.x0; const auto &y0 = k.y0; const auto &x1 = k.x1; const auto &y1 = k.y1;
    const auto &radius = k.radius; const auto &cx = k.cx; const auto &cy = k.cy;
    const auto &rx = k.rx; const auto &ry = k.ry; const auto &points = k.points;
    const auto &dirX = k.dirX; const auto &dirY = k.dirY; const auto &progress = k.progress;
    using Shape = RasterMask::Shape;
    const auto shape = k.shape;
    const double soft = std::max(aa, k.feather);
    *softOut = soft;
    switch (shape) {
    case Shape::Rect:
        return std::min(std::min(x - x0, x1 - x), std::min(y - y0, y1 - y));
    case Shape::RoundedRect: {
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const double r = std::clamp(radius, 0.0, std::min(hx, hy));
        const double qx = std::fabs(x - (x0 + x1) / 2) - hx + r;
        const double qy = std::fabs(y - (y0 + y1) / 2) - hy + r;
        if (qx <= 0 && qy <= 0) // away from the corners: a plain rectangle
            return r - std::max(qx, qy);
        const double outside = std::sqrt(std::max(qx, 0.0) * std::max(qx, 0.0) + std::max(qy, 0.0) * std::max(qy, 0.0));
        const double sd = outside + std::min(std::max(qx, qy), 0.0) - r; // negative inside
        return -sd;
    }
    case Shape::Ellipse: {
        if (!(rx > 0) || !(ry > 0)) return -INFINITY;
        const double px = (x - cx) / rx, py = (y - cy) / ry;
        const double k0 = std::sqrt(px * px + py * py);
        const double k1 = std::sqrt(px * px / (rx * rx) + py * py / (ry * ry));
        const double sd = k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(rx, ry);
        return -sd;
    }
    case Shape::Polygon: {
        const size_t n = points.size() / 2;
        bool inside = false;
        double best = INFINITY;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const double xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
            const double ex = xj - xi, ey = yj - yi;
            const double len2 = ex * ex + ey * ey;
            const double t = len2 > 0 ? std::clamp(((x - xi) * ex + (y - yi) * ey) / len2, 0.0, 1.0) : 0.0;
            const double dx = x - (xi + t * ex), dy = y - (yi + t * ey);
            best = std::min(best, dx * dx + dy * dy);
        }
        const double d = std::sqrt(best);
        return inside ? d : -d;
    }
    case Shape::LinearWipe: {
        const double ccx = (x0 + x1) / 2, ccy = (y0 + y1) / 2;
        const double ext = (std::fabs(dirX) * (x1 - x0) + std::fabs(dirY) * (y1 - y0)) / 2;
        const double s = (x - ccx) * dirX + (y - ccy) * dirY;
        const double edge = -ext - soft / 2 + progress * (2 * ext + soft);
        return edge - s;
    }
    case Shape::RadialWipe: {
        double far = 0;
        for (double px : {x0, x1})
            for (double py : {y0, y1}) far = std::max(far, std::hypot(px - cx, py - cy));
        const double r = -soft / 2 + progress * (far + soft);
        return r - std::hypot(x - cx, y - cy);
    }
    case Shape::AngularWipe: {
        if (progress >= 1) return INFINITY;
        if (progress <= 0) return -INFINITY;
        const double dx = x - cx, dy = y - cy;
        const double dist = std::hypot(dx, dy);
        // Angle from the start direction, counter-clockwise, 0..2pi.
        double a = std::atan2(dx * dirY * -1 + dy * dirX, dx * dirX + dy * dirY);
        if (a < 0) a += 2 * M_PI;
        const double sweep = progress * 2 * M_PI;
        const double arc = std::min(a, sweep - a) * std::max(dist, 1.0);
        return a <= sweep ? arc : -std::min(a - sweep, 2 * M_PI - a) * std::max(dist, 1.0);
    }
    }
    return INFINITY;
}

inline double maskCoverage(const RasterMask &k, double x, double y, double aa)
{
    double soft;
    const double d = maskDistance(k, x, y, aa, &soft);
    return edgeCover(d, soft);
}

// How many pixels after (x, y), stepping `step` mask pixels at a time in a straight line, keep
// the mask's coverage saturated (0 or 1) as it is at (x, y); 0 when it is not saturated. The
// distances change by at most their Lipschitz bound times the step: 1 for the exact distances,
// sqrt(1 + pi^2) for the angular wipe's arc (away from its centre); no bound is known for a
// non-circular ellipse.
inline double maskSaturatedRun(const RasterMask &k, double x, double y, double aa, double step)
{
    double soft;
    const double d = maskDistance(k, x, y, aa, &soft);
    const double margin = std::fabs(d) - soft / 2;
    if (!(margin > 0))
        return 0;
    if (std::isinf(d))
        return INFINITY;
    if (!(step > 0))
        return INFINITY;
    switch (k.shape) {
    case RasterMask::Shape::Ellipse:
        if (k.rx != k.ry) return 0;
        return 0.999 * margin / step;
    case RasterMask::Shape::AngularWipe: {
        const double reach = std::hypot(x - k.cx, y - k.cy) - 1.5; // stay where the arc uses the radius
        if (!(reach > 0)) return 0;
        return 0.999 * std::min(margin / 3.3, reach) / step;
    }
    default:
        return 0.999 * margin / step;
    }
}

// Narrows [lo, hi] to the t where A t + B lies strictly between mn and mx; a constant A t + B
// outside makes it empty (lo 1, hi 0).
void clipToSlab(double A, double B, double mn, double mx, double &lo, double &hi)
{
    if (std::fabs(A) < 1e-12) {
        if (!(B > mn && B < mx)) { lo = 1; hi = 0; }
        return;
    }
    double p = (mn - B) / A, q = (mx - B) / A;
    if (p > q) std::swap(p, q);
    lo = std::max(lo, p);
    hi = std::min(hi, q);
}

// The continuous stretch [t0, t1] of the line (uA t + uB, vA t + vB) inside the rectangle;
// false when it misses it.
bool lineInRect(double uA, double uB, double vA, double vB, double x0, double y0, double x1, double y1, double *t0,
                double *t1)
{
    if (!(x0 < x1 && y0 < y1))
        return false;
    double lo = -INFINITY, hi = INFINITY;
    clipToSlab(uA, uB, x0, x1, lo, hi);
    clipToSlab(vA, vB, y0, y1, lo, hi);
    *t0 = lo;
    *t1 = hi;
    return lo < hi;
}

// For a rectangle mask whose coverage at column i of a row (mask point uA i + uB, vA i + vB) is
// `cov`: the first column after i where it may differ. Fully covered inside the rectangle inset
// by half the softness, uncovered outside it grown by as much; a hundredth of a pixel is kept
// clear of both edges against rounding.
int64_t rectMaskRunEnd(const RasterMask &k, double uA, double uB, double vA, double vB, double soft, int i,
                       double cov, int end)
{
    const double eps = 0.01, h = soft / 2;
    double t0, t1;
    const int64_t next = int64_t(i) + 1;
    auto firstFrom = [&](double t) { return std::max(next, int64_t(std::min(double(end), std::ceil(t)))); };
    if (cov >= 1) {
        if (lineInRect(uA, uB, vA, vB, k.x0 + h, k.y0 + h, k.x1 - h, k.y1 - h, &t0, &t1) && i > t0 + eps && i < t1 - eps)
            return firstFrom(t1 - eps);
        return next;
    }
    if (cov <= 0) {
        if (!lineInRect(uA, uB, vA, vB, k.x0 - h, k.y0 - h, k.x1 + h, k.y1 + h, &t0, &t1))
            return end;
        if (i < t0 - eps) return firstFrom(t0 - eps);
        if (i > t1 + eps) return end;
    }
    return next;
}

} // namespace

double RasterMask::coverage(double x, double y, double aa) const
{
    return maskCoverage(*this, x, y, aa);
}

namespace {

inline double maskValue(const std::vector<RasterMask> &masks, double lx, double ly, double laa, double fx, double fy)
{
    double m = masks.front().mode == RasterMask::Mode::Add ? 0.0 : 1.0;
    for (const RasterMask &k : masks) {
        double c = k.frameSpace ? maskCoverage(k, fx, fy, 1.0) : maskCoverage(k, lx, ly, laa);
        if (k.invert) c = 1 - c;
        switch (k.mode) {
        case RasterMask::Mode::Intersect: m *= c; break;
        case RasterMask::Mode::Add: m = m + c - m * c; break;
        case RasterMask::Mode::Subtract: m *= 1 - c; break;
        }
        if (m <= 0 && k.mode != RasterMask::Mode::Add) {
            // Nothing later can bring it back except an "add" mask.
            bool anyAdd = false;
            for (const RasterMask &r : masks) anyAdd = anyAdd || r.mode == RasterMask::Mode::Add;
            if (!anyAdd) return 0;
        }
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Warps: local point to material point, with a shade and whether the back of the page shows.

// asin by table with linear interpolation; exact near 1, where the curve turns steep.
double fastAsin(double x)
{
    static const std::array<double, 1025> table = [] {
        std::array<double, 1025> t{};
        for (size_t k = 0; k < t.size(); ++k) t[k] = std::asin(double(k) / 1024.0);
        return t;
    }();
    if (x >= 0.97) return std::asin(std::min(x, 1.0));
    const double f = x * 1024.0;
    const int k = int(f);
    return table[size_t(k)] + (table[size_t(k) + 1] - table[size_t(k)]) * (f - k);
}

struct WarpResult {
    double u, v;
    double shade; // 1 = unchanged
    double white; // 0..1 towards white (back of the page)
    bool hit;
};

// The fold angle's cosine and sine, worked out once per draw.
struct FoldTrig {
    double c = 1, s = 0;
};

// What a fold does at one position along its strips (the same for every point across them).
struct FoldStep {
    bool hit = false;
    double material = 0; // unfolded position along the strips
    double k = 1;        // perspective scale across the strips
    double shade = 1;
};

inline FoldStep foldAlong(const RasterWarp &w, const FoldTrig &trig, double along)
{
    FoldStep s;
    const double c = trig.c, sn = trig.s;
    const double proj = w.stripLength * c;
    const double x = along - w.offset;
    if (proj <= 1e-6 || x < 0 || x >= proj * w.strips)
        return s;
    const int i = std::min(w.strips - 1, int(x / proj));
    const double f = (x - i * proj) / proj;
    s.hit = true;
    s.material = (i + f) * w.stripLength;
    // Depth of the point: ridges between strips stand out towards the camera.
    const double z = ((i % 2 == 0) ? f : 1 - f) * w.stripLength * sn;
    s.k = w.camera / std::max(1.0, w.camera - z);
    s.shade = 1 - w.shade * sn * ((i % 2 == 0) ? 0.25 : 1.0);
    return s;
}

inline WarpResult foldApply(const RasterWarp &w, const FoldStep &s, double u, double v)
{
    WarpResult r{u, v, 1, 0, true};
    if (!s.hit) { r.hit = false; return r; }
    const double across = w.vertical ? u : v;
    const double a2 = w.centre + (across - w.centre) / s.k;
    r.shade = s.shade;
    if (w.vertical) { r.v = s.material; r.u = a2; } else { r.u = s.material; r.v = a2; }
    return r;
}

inline WarpResult applyWarp(const RasterWarp &w, const FoldTrig &trig, double u, double v)
{
    WarpResult r{u, v, 1, 0, true};
    if (w.kind == RasterWarp::Kind::Curl) {
        const double s = u * w.dirX + v * w.dirY;
        const double e = s - w.line;
        if (e > 0)
            return r;
        if (e < -w.radius) { r.hit = false; return r; }
        const double amax = w.line - w.sMin; // page already wound onto the roll
        const double p1 = fastAsin(std::clamp(-e / w.radius, 0.0, 1.0));
        const double p2 = M_PI - p1;
        double a, phi;
        if (w.radius * p2 <= amax) { a = w.radius * p2; phi = p2; r.white = w.backWhite; }
        else if (w.radius * p1 <= amax) { a = w.radius * p1; phi = p1; }
        else { r.hit = false; return r; }
        const double sm = w.line - a;
        r.u = u + (sm - s) * w.dirX;
        r.v = v + (sm - s) * w.dirY;
        // Light from above: the surface darkens as it turns away (|cos phi| = sqrt(1 - (e/r)^2)).
        const double x = -e / w.radius;
        r.shade = 1 - w.shade * (1 - std::sqrt(std::max(0.0, 1 - x * x))) * (phi > M_PI / 2 ? 0.5 : 1.0);
        return r;
    }
    if (w.kind == RasterWarp::Kind::Fold)
        return foldApply(w, foldAlong(w, trig, w.vertical ? v : u), u, v);
    return r;
}

struct GradientLut {
    std::array<uint32_t, 1024> c;
};

void buildLut(const RasterDraw &d, GradientLut &lut)
{
    const size_t n = d.stopPos.size();
    for (int i = 0; i < 1024; ++i) {
        const double t = i / 1023.0;
        std::array<float, 4> col = d.stopColor.front();
        if (t >= d.stopPos.back()) {
            col = d.stopColor.back();
        } else if (t > d.stopPos.front()) {
            for (size_t k = 0; k + 1 < n; ++k) {
                if (t <= d.stopPos[k + 1]) {
                    const double span = d.stopPos[k + 1] - d.stopPos[k];
                    const double f = span > 0 ? (t - d.stopPos[k]) / span : 1.0;
                    for (size_t ch = 0; ch < 4; ++ch)
                        col[ch] = float(d.stopColor[k][ch] + (d.stopColor[k + 1][ch] - d.stopColor[k][ch]) * f);
                    break;
                }
            }
        }
        // Stop colours are premultiplied floats 0..255.
        auto b = [](float v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
        lut.c[size_t(i)] = b(col[0]) | (b(col[1]) << 8) | (b(col[2]) << 16) | (b(col[3]) << 24);
    }
}

} // namespace

namespace {

// A rectangle of local space where the layer is certainly fully covered: inside the content
// by more than the edge softness (and the border), and inside every mask. False when the masks
// allow no such rectangle (holes, inverted or frame-space masks, wipes, polygons).
bool interiorRect(const RasterDraw &d, double soft, double lpp, double r[4])
{
    const double inset = soft / 2 + (d.borderWidth > 0 ? d.borderWidth + soft / 2 : 0) + 1e-6;
    r[0] = d.cx0 + inset; r[1] = d.cy0 + inset; r[2] = d.cx1 - inset; r[3] = d.cy1 - inset;
    for (const RasterMask &m : d.masks) {
        if (m.invert || m.frameSpace || m.mode != RasterMask::Mode::Intersect)
            return false;
        const double ms = std::max(lpp, m.feather);
        double q[4];
        switch (m.shape) {
        case RasterMask::Shape::Rect:
            q[0] = m.x0 + ms / 2; q[1] = m.y0 + ms / 2; q[2] = m.x1 - ms / 2; q[3] = m.y1 - ms / 2;
            break;
        case RasterMask::Shape::RoundedRect: {
            const double rr = std::clamp(m.radius, 0.0, std::min(m.x1 - m.x0, m.y1 - m.y0) / 2);
            const double k = 0.3 * rr + ms;
            q[0] = m.x0 + k; q[1] = m.y0 + k; q[2] = m.x1 - k; q[3] = m.y1 - k;
            break;
        }
        case RasterMask::Shape::Ellipse:
            q[0] = m.cx - m.rx * M_SQRT1_2 + ms; q[2] = m.cx + m.rx * M_SQRT1_2 - ms;
            q[1] = m.cy - m.ry * M_SQRT1_2 + ms; q[3] = m.cy + m.ry * M_SQRT1_2 - ms;
            break;
        default:
            return false;
        }
        r[0] = std::max(r[0], q[0]); r[1] = std::max(r[1], q[1]);
        r[2] = std::min(r[2], q[2]); r[3] = std::min(r[3], q[3]);
    }
    return r[0] < r[2] && r[1] < r[3];
}

// The columns [a, b) of a row where u = uA i + uB and v = vA i + vB both lie strictly inside r.
void spanInside(const double r[4], double uA, double uB, double vA, double vB, int lo, int hi, int *a, int *b)
{
    double t0 = lo, t1 = hi; // continuous range of i
    clipToSlab(uA, uB, r[0], r[2], t0, t1);
    clipToSlab(vA, vB, r[1], r[3], t0, t1);
    // Whole pixels strictly within, with a pixel's margin for rounding.
    *a = std::clamp(int(std::ceil(t0)) + 1, lo, hi);
    *b = std::clamp(int(std::floor(t1)) - 1, lo, hi);
    if (*b < *a) *b = *a;
}

} // namespace

bool occluderOf(const RasterDraw &d, RasterOccluder *out)
{
    if (d.content != RasterDraw::Content::Bitmap || !d.bitmap || !d.bitmap->opaque || d.tintOnly || d.opacity < 1
        || !d.masks.empty() || d.warp.kind != RasterWarp::Kind::None || !d.inverse.isAffine()
        || (d.borderWidth > 0 && (d.borderColor >> 24) != 255))
        return false;
    const auto &m = d.inverse.m;
    const double lpp = std::sqrt(std::fabs(m[0] * m[4] - m[1] * m[3]));
    if (!interiorRect(d, lpp * std::max(1.0, d.extraSoftness), lpp, out->rect))
        return false;
    out->inverse = d.inverse;
    out->shiftX = d.shiftX;
    out->shiftY = d.shiftY;
    out->frameHeight = d.frameHeight;
    return true;
}

RasterBox drawBounds(const RasterDraw &d, int width, int height, double grow)
{
    Homography fwd;
    if (!d.inverse.inverted(&fwd))
        return RasterBox{};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    const double bx0 = std::min(0.0, d.cx0), by0 = std::min(0.0, d.cy0);
    const double bx1 = std::max(d.boxW, d.cx1), by1 = std::max(d.boxH, d.cy1);
    double extra = 0;
    if (d.warp.kind == RasterWarp::Kind::Curl) extra = d.warp.radius;
    bool all = false;
    for (double px : {bx0 - extra, bx1 + extra}) {
        for (double py : {by0 - extra, by1 + extra}) {
            double x, y;
            if (!fwd.map(px, py, &x, &y)) { all = true; continue; }
            minX = std::min(minX, x); maxX = std::max(maxX, x);
            minY = std::min(minY, y); maxY = std::max(maxY, y);
        }
    }
    const RasterBox frame{0, 0, width, height};
    if (all)
        return frame;
    minX += d.shiftX - grow; maxX += d.shiftX + grow;
    minY += d.shiftY - grow; maxY += d.shiftY + grow;
    // y up to rows from the top
    const double big = 1e7;
    RasterBox b{int(std::floor(std::max(-big, minX))), int(std::floor(std::max(-big, d.frameHeight - maxY))),
                int(std::ceil(std::min(big, maxX))), int(std::ceil(std::min(big, d.frameHeight - minY)))};
    return b.intersected(frame);
}

void drawLayer(CompositionRasterBuffer &dst, const RasterDraw &d, const RasterBox &boxIn)
{
    const RasterBox box = boxIn.intersected(RasterBox{0, 0, dst.width, dst.height});
    if (box.isEmpty() || d.opacity <= 0)
        return;
    if (d.content == RasterDraw::Content::Bitmap && (!d.bitmap || d.bitmap->isEmpty()))
        return;
    const auto &m = d.inverse.m;
    const bool affine = d.inverse.isAffine();
    const uint32_t opacity256 = coverage256(d.opacity);

    // Fast path: an untransformed bitmap whose pixels land exactly on destination pixels.
    if (affine && d.content == RasterDraw::Content::Bitmap && m[0] == 1 && m[1] == 0 && m[3] == 0 && m[4] == 1
        && d.sx == 1 && d.sy == 1 && d.warp.kind == RasterWarp::Kind::None && d.masks.empty()
        && d.borderWidth <= 0 && !d.tintOnly && d.extraSoftness <= 0) {
        const double offX = m[2] + d.shiftX * -1 + d.ox;           // bitmap column = i + offX
        const double offY = d.oy0 - d.frameHeight - m[5] + d.shiftY; // bitmap row = j + offY
        // Content edges in destination columns/rows.
        const double ex0 = d.cx0 - m[2] + d.shiftX, ex1 = d.cx1 - m[2] + d.shiftX;
        const double ey0 = d.frameHeight - (d.cy1 - m[5] + d.shiftY), ey1 = d.frameHeight - (d.cy0 - m[5] + d.shiftY);
        auto integral = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
        if (integral(offX) && integral(offY) && integral(ex0) && integral(ex1) && integral(ey0) && integral(ey1)) {
            const int kx = int(std::lround(offX)), ky = int(std::lround(offY));
            const RasterBox area = box.intersected(RasterBox{int(std::lround(ex0)), int(std::lround(ey0)),
                                                             int(std::lround(ex1)), int(std::lround(ey1))})
                                       .intersected(RasterBox{-kx, -ky, d.bitmap->width - kx, d.bitmap->height - ky});
            if (area.isEmpty())
                return;
            parallelFor(area.y1 - area.y0, 16, [&](int b, int e) {
                for (int j = area.y0 + b; j < area.y0 + e; ++j) {
                    uint32_t *out = dst.row(j);
                    const uint32_t *src = d.bitmap->row(j + ky) + kx;
                    if (opacity256 == 256 && d.bitmap->opaque) {
                        std::copy(src + area.x0, src + area.x1, out + area.x0);
                    } else {
                        overRow(out + area.x0, src + area.x0, area.x1 - area.x0, opacity256);
                    }
                }
            });
            return;
        }
    }

    GradientLut lut;
    if (d.content == RasterDraw::Content::Linear || d.content == RasterDraw::Content::Radial)
        buildLut(d, lut);
    const double lgx = d.gx1 - d.gx0, lgy = d.gy1 - d.gy0;
    const double lgLen2 = lgx * lgx + lgy * lgy;
    const double affineLpp = std::sqrt(std::fabs(m[0] * m[4] - m[1] * m[3]));
    const bool hasMasks = !d.masks.empty();
    const bool hasWarp = d.warp.kind != RasterWarp::Kind::None;
    const double softPx = std::max(1.0, d.extraSoftness);
    const bool isBitmap = d.content == RasterDraw::Content::Bitmap;

    // Pixel-aligned sampling: bitmap pixel centres fall on destination pixel centres.
    bool aligned = false;
    int kx = 0, ky = 0;
    if (affine && isBitmap && m[0] == 1 && m[1] == 0 && m[3] == 0 && m[4] == 1 && d.sx == 1 && d.sy == 1) {
        const double ox = m[2] + d.ox - d.shiftX, oy = d.oy0 - d.frameHeight - m[5] + d.shiftY;
        if (std::fabs(ox - std::round(ox)) < 1e-3 && std::fabs(oy - std::round(oy)) < 1e-3) {
            aligned = true;
            kx = int(std::lround(ox));
            ky = int(std::lround(oy));
        }
    }
    // Content edges in destination pixels, when the mapping is a plain whole-pixel move.
    bool blitEdges = false;
    int ex0 = 0, ex1 = 0, ey0 = 0, ey1 = 0;
    if (aligned && !hasMasks && d.borderWidth <= 0 && !d.tintOnly && d.extraSoftness <= 0) {
        const double a0 = d.cx0 - m[2] + d.shiftX, a1 = d.cx1 - m[2] + d.shiftX;
        const double b0 = d.frameHeight - (d.cy1 - m[5] + d.shiftY), b1 = d.frameHeight - (d.cy0 - m[5] + d.shiftY);
        auto integral = [](double v) { return std::fabs(v - std::round(v)) < 1e-3; };
        if (integral(a0) && integral(a1) && integral(b0) && integral(b1)) {
            blitEdges = true;
            ex0 = int(std::lround(a0)); ex1 = int(std::lround(a1));
            ey0 = int(std::lround(b0)); ey1 = int(std::lround(b1));
        }
    }
    // The tint pass of a shadow skips what the opaque layer itself will cover.
    const double hideDu = m[0] * d.shiftX + m[1] * d.shiftY, hideDv = m[3] * d.shiftX + m[4] * d.shiftY;
    const bool hide = d.hideUnderLayer && d.tintOnly && affine
                      && (d.warp.kind == RasterWarp::Kind::None || d.warp.kind == RasterWarp::Kind::Curl);
    const bool curlRows = affine && d.warp.kind == RasterWarp::Kind::Curl;
    const double eA = (m[0] * d.warp.dirX + m[3] * d.warp.dirY);
    const CompositionRasterBuffer *bm = d.bitmap;
    FoldTrig foldTrig;
    if (d.warp.kind == RasterWarp::Kind::Fold) {
        foldTrig.c = std::cos(d.warp.foldAngle);
        foldTrig.s = std::sin(d.warp.foldAngle);
    }

    // An unturned fold: what it does along its strips is worked out once per column (strips
    // side by side) or once per row (strips stacked).
    std::vector<FoldStep> foldColumns;
    bool foldRows = false;
    static std::atomic<uint64_t> drawCount{0};
    const uint64_t drawId = ++drawCount;
    if (d.warp.kind == RasterWarp::Kind::Fold && affine && m[1] == 0 && m[3] == 0) {
        if (d.warp.vertical) {
            foldRows = true;
        } else {
            foldColumns.resize(size_t(box.x1 - box.x0));
            for (int i = box.x0; i < box.x1; ++i) {
                const double X = i + 0.5 - d.shiftX;
                foldColumns[size_t(i - box.x0)] = foldAlong(d.warp, foldTrig, m[0] * X + m[2]);
            }
        }
    }

    // The gradient's colour at a local point (t rounded to the nearest table entry).
    auto gradientAt = [&](double u, double v) -> uint32_t {
        if (d.content == RasterDraw::Content::Linear) {
            const double t = lgLen2 > 0 ? ((u - d.gx0) * lgx + (v - d.gy0) * lgy) / lgLen2 : 0;
            return lut.c[size_t(clamp01(t) * 1023 + 0.5)];
        }
        const double px = d.gx1 > 0 ? (u - d.gx0) / d.gx1 : 0, py = d.gy1 > 0 ? (v - d.gy0) / d.gy1 : 0;
        return lut.c[size_t(clamp01(std::sqrt(px * px + py * py)) * 1023 + 0.5)];
    };

    // One destination pixel; `warp` false for pixels known to be on the flat page.
    auto pixel = [&](uint32_t *out, int i, int j, double Y, bool warp, bool useMasks = true, double knownMask = -1) {
        const double X = i + 0.5 - d.shiftX;
        double u, v, lpp;
        if (affine) {
            u = m[0] * X + m[1] * Y + m[2];
            v = m[3] * X + m[4] * Y + m[5];
            lpp = affineLpp;
        } else {
            const double w = m[6] * X + m[7] * Y + m[8];
            if (!(w > 1e-9)) return;
            u = (m[0] * X + m[1] * Y + m[2]) / w;
            v = (m[3] * X + m[4] * Y + m[5]) / w;
            const double j00 = m[0] - u * m[6], j01 = m[1] - u * m[7];
            const double j10 = m[3] - v * m[6], j11 = m[4] - v * m[7];
            lpp = std::sqrt(std::fabs(j00 * j11 - j01 * j10)) / w;
        }
        if (hide) {
            const double u0 = u + hideDu, v0 = v + hideDv;
            bool covered = u0 > d.cx0 + lpp && u0 < d.cx1 - lpp && v0 > d.cy0 + lpp && v0 < d.cy1 - lpp;
            if (covered && d.warp.kind == RasterWarp::Kind::Curl)
                covered = (u0 * d.warp.dirX + v0 * d.warp.dirY) - d.warp.line > lpp;
            if (covered && hasMasks)
                covered = maskValue(d.masks, u0, v0, lpp, X + d.shiftX, Y + d.shiftY) >= 1.0;
            if (covered) return;
        }
        double shade = 1, white = 0;
        bool displaced = false;
        if (warp) {
            WarpResult wr;
            if (!foldColumns.empty()) {
                wr = foldApply(d.warp, foldColumns[size_t(i - box.x0)], u, v);
            } else if (foldRows) {
                thread_local uint64_t rowDraw = 0;
                thread_local int rowJ = 0;
                thread_local FoldStep rowStep;
                if (rowDraw != drawId || rowJ != j) {
                    rowStep = foldAlong(d.warp, foldTrig, v);
                    rowDraw = drawId;
                    rowJ = j;
                }
                wr = foldApply(d.warp, rowStep, u, v);
            } else {
                wr = applyWarp(d.warp, foldTrig, u, v);
            }
            if (!wr.hit) return;
            displaced = wr.u != u || wr.v != v;
            u = wr.u; v = wr.v; shade = wr.shade; white = wr.white;
        }
        const double soft = lpp * softPx;
        const double dx = std::min(u - d.cx0, d.cx1 - u);
        const double dy = std::min(v - d.cy0, d.cy1 - v);
        if (dx <= -soft / 2 || dy <= -soft / 2) return;
        double cov = 1;
        if (dx < soft / 2) cov *= edgeCover(dx, soft);
        if (dy < soft / 2) cov *= edgeCover(dy, soft);
        if (hasMasks && useMasks) {
            cov *= knownMask >= 0 ? knownMask : maskValue(d.masks, u, v, lpp, X, Y);
            if (cov <= 0) return;
        }
        const uint32_t a = opacity256 == 256 ? coverage256(cov) : ((coverage256(cov) * opacity256) >> 8);
        if (a == 0) return;
        PixelFinish fin;
        fin.a = uint16_t(a);
        if (!d.tintOnly) {
            if (d.borderWidth > 0) {
                const double bd = std::min(dx, dy);
                if (bd < d.borderWidth + soft / 2)
                    fin.border = uint16_t(coverage256(edgeCover(d.borderWidth - bd, soft)));
            }
            if (white > 0) fin.white = uint16_t(coverage256(white));
            if (shade < 1) fin.shade = uint16_t(coverage256(shade));
        }
        const bool direct = aligned && !displaced;
        if (isBitmap && !d.tintOnly && !direct && fin.border < 256) {
            // Sampled with the rest of the row, four at a time.
            pendingSamples().push_back(PendingSample::at(*bm, u * d.sx + d.ox - 0.5, d.oy0 - v * d.sy - 0.5, i, fin));
            return;
        }
        auto sample = [&]() -> uint32_t {
            if (direct) {
                const int bx = std::clamp(i + kx, 0, bm->width - 1), by = std::clamp(j + ky, 0, bm->height - 1);
                return bm->row(by)[bx];
            }
            return bilinear(*bm, u * d.sx + d.ox - 0.5, d.oy0 - v * d.sy - 0.5);
        };
        uint32_t c = 0;
        if (d.tintOnly) {
            c = d.tint;
            if (isBitmap && !d.bitmapOpaque)
                c = scalePixel(c, (sample() >> 24) + 1);
        } else {
            switch (d.content) {
            case RasterDraw::Content::Bitmap:
                c = fin.border < 256 ? sample() : 0;
                break;
            case RasterDraw::Content::Solid:
                c = d.solid;
                break;
            case RasterDraw::Content::Linear:
            case RasterDraw::Content::Radial:
                c = gradientAt(u, v);
                break;
            }
        }
        out[i] = finishPixel(c, fin, d.borderColor, out[i]);
    };

    // Rows of an affine, unwarped layer: a fully covered stretch needs no coverage or masks.
    double interior[4] = {0, 0, 0, 0}, hideRect[4] = {0, 0, 0, 0};
    const bool simpleContent = !d.tintOnly
                               || (d.tintOnly && isBitmap && !d.bitmapOpaque && !d.hideUnderLayer);
    const bool fastRows = affine && !hasWarp && (simpleContent || hide);
    const bool curlHide = curlRows && hide;
    // Masks whose saturated stretches can be found by stepping along the row (all but
    // non-circular ellipses) are drawn by runs; otherwise a rectangle inside them all serves.
    bool runnableMasks = hasMasks;
    for (const RasterMask &k : d.masks)
        runnableMasks = runnableMasks && !(k.shape == RasterMask::Shape::Ellipse && k.rx != k.ry);
    const bool hasInterior = fastRows && simpleContent && !(runnableMasks && !hide)
                             && interiorRect(d, affineLpp * softPx, affineLpp, interior);
    bool hideRows = false;
    if ((fastRows || curlHide) && hide) {
        RasterDraw plain = d;
        plain.extraSoftness = 0;
        plain.borderWidth = 0;
        hideRows = interiorRect(plain, affineLpp, affineLpp, hideRect);
        if (!hideRows) { hideRect[0] = 1; hideRect[2] = 0; }
    }

    // Masks evaluated by runs; the content's own interior for the stretches the masks leave whole.
    double unmaskedInterior[4] = {1, 0, 0, 0};
    bool maskRuns = false;
    if (fastRows && simpleContent && runnableMasks && !hasInterior && !hide) {
        maskRuns = true;
        RasterDraw plain;
        plain.cx0 = d.cx0; plain.cy0 = d.cy0; plain.cx1 = d.cx1; plain.cy1 = d.cy1;
        plain.borderWidth = d.borderWidth;
        if (!interiorRect(plain, affineLpp * softPx, affineLpp, unmaskedInterior)) {
            unmaskedInterior[0] = 1; unmaskedInterior[2] = 0;
        }
    }

    // Columns [lo, hi) of a row of an affine, unwarped layer: where the local point lies inside
    // `inner` the content is sampled without coverage; elsewhere pixel by pixel (with the masks
    // when `useMasks`).
    // The border's fully covered band: inside the content by half the edge softness, and not
    // inside `borderRect` (the content inset by the border less half the softness).
    const double edgeSoft = affineLpp * softPx;
    const double fullRect[4] = {d.cx0 + edgeSoft / 2, d.cy0 + edgeSoft / 2, d.cx1 - edgeSoft / 2, d.cy1 - edgeSoft / 2};
    const bool solidBorder = !d.tintOnly && d.borderWidth > 0 && d.warp.kind == RasterWarp::Kind::None && affine
                             && fullRect[0] < fullRect[2] && fullRect[1] < fullRect[3];
    const double borderInset = d.borderWidth - edgeSoft / 2;
    const double borderRect[4] = {d.cx0 + borderInset, d.cy0 + borderInset, d.cx1 - borderInset, d.cy1 - borderInset};
    const uint32_t borderFill = opacity256 == 256 ? d.borderColor : scalePixel(d.borderColor, opacity256);
    auto plainSpan = [&](uint32_t *out, int j, double Y, double uB, double vB, int lo, int hi, const double inner[4],
                         bool useMasks) {
        int a = lo, b = lo;
        if (inner[0] < inner[2])
            spanInside(inner, m[0], uB, m[3], vB, lo, hi, &a, &b);
        // A border that certainly covers its pixels fully: a fill where the row crosses it.
        int bl0 = lo, bl1 = lo, br0 = hi, br1 = hi;
        if (solidBorder && (!useMasks || d.masks.empty())) {
            int fa = lo, fb = lo;
            spanInside(fullRect, m[0], uB, m[3], vB, lo, hi, &fa, &fb);
            double t0 = 0, t1 = 0;
            if (fb > fa) {
                if (!lineInRect(m[0], uB, m[3], vB, borderRect[0], borderRect[1], borderRect[2], borderRect[3], &t0, &t1)) {
                    bl0 = fa; bl1 = fb; br0 = br1 = fb; // the whole stretch is border
                } else {
                    const double eps = 0.01;
                    bl0 = fa;
                    bl1 = int(std::clamp(std::ceil(t0 - eps), double(fa), double(fb)));
                    br0 = int(std::clamp(std::floor(t1 + eps) + 1, double(bl1), double(fb)));
                    br1 = fb;
                }
            }
        }
        auto edge = [&](int p, int q) {
            for (int i = p; i < q; ++i) {
                if ((i >= bl0 && i < bl1) || (i >= br0 && i < br1)) {
                    const int e = i < bl1 ? std::min(q, bl1) : std::min(q, br1);
                    overFill(out + i, borderFill, e - i);
                    i = e - 1;
                    continue;
                }
                pixel(out, i, j, Y, false, useMasks);
            }
        };
        edge(lo, a);
        if (d.content == RasterDraw::Content::Solid) {
            if (b > a) overFill(out + a, opacity256 == 256 ? d.solid : scalePixel(d.solid, opacity256), b - a);
        } else if (aligned && j + ky >= 0 && j + ky < bm->height && a + kx >= 0 && b + kx <= bm->width) {
            const uint32_t *src = bm->row(j + ky) + kx;
            if (d.tintOnly) {
                for (int i = a; i < b; ++i) {
                    const uint32_t c = scalePixel(d.tint, (src[i] >> 24) + 1);
                    out[i] = over(opacity256 == 256 ? c : scalePixel(c, opacity256), out[i]);
                }
            } else if (b > a) {
                overRow(out + a, src + a, b - a, opacity256);
            }
        } else if (!isBitmap) {
            for (int i = a; i < b; ++i) {
                const double X = i + 0.5 - d.shiftX;
                const uint32_t c = gradientAt(m[0] * X + m[1] * Y + m[2], m[3] * X + m[4] * Y + m[5]);
                out[i] = over(opacity256 == 256 ? c : scalePixel(c, opacity256), out[i]);
            }
        } else if (b > a && m[1] == 0 && m[3] == 0 && !d.tintOnly) {
            const double u = m[0] * a + uB, v = m[3] * a + vB;
            bilinearLevelRow(*bm, u * d.sx + d.ox - 0.5, d.oy0 - v * d.sy - 0.5, m[0] * d.sx, b - a, out + a, opacity256);
        } else if (b > a) {
            const double u = m[0] * a + uB, v = m[3] * a + vB;
            bilinearRow(*bm, u * d.sx + d.ox - 0.5, d.oy0 - v * d.sy - 0.5, m[0] * d.sx, -m[3] * d.sy,
                        b - a, out + a, opacity256, d.tintOnly, d.tint);
        }
        edge(b, hi);
    };

    // A run of flat, unwarped pixels: copied straight from the bitmap when possible.
    auto flatRun = [&](uint32_t *out, int j, double Y, int a, int b) {
        if (a >= b) return;
        if (blitEdges) {
            if (j < ey0 || j >= ey1) return;
            a = std::max({a, ex0, -kx});
            b = std::min({b, ex1, bm->width - kx});
            if (j + ky < 0 || j + ky >= bm->height) return;
            const uint32_t *src = bm->row(j + ky) + kx;
            if (opacity256 == 256 && bm->opaque) {
                if (b > a) std::copy(src + a, src + b, out + a);
            } else if (b > a) {
                overRow(out + a, src + a, b - a, opacity256);
            }
            return;
        }
        for (int i = a; i < b; ++i) pixel(out, i, j, Y, false);
    };

    // Bitmaps whose local u depends on the destination column alone: an unturned fold with its
    // strips side by side, or a perspective turn about the vertical axis. What depends on the
    // column (u, the pixel size, the fold's step) is worked out once; per pixel only v (with the
    // column's reciprocal in place of a division). Otherwise the arithmetic is that of pixel(),
    // which still draws what this does not.
    struct Column {
        bool hit = false;
        double u = 0, dx = 0, soft = 1; // local u after the warp; distance to the content's side
        double w = 1, vX = 0;           // perspective: v = (vX + m4 Y + m5) / w
        double invW = 1;
        double invK = 1, rawU = 0;      // fold: 1 / perspective scale across the strips; u before it
        int32_t x = 0;                  // bitmap column, 16.16, clamped
        bool full = false;              // hit and away from the content's sides
        uint16_t shade = 256;
    };
    std::vector<Column> columns;
    const bool columnFold = !foldColumns.empty();
    const bool columnTurn = !affine && !hasWarp && m[1] == 0 && m[7] == 0;
    if (isBitmap && !d.tintOnly && !hasMasks && d.borderWidth <= 0 && (columnFold || columnTurn)) {
        columns.resize(size_t(box.x1 - box.x0));
        for (int i = box.x0; i < box.x1; ++i) {
            Column &c = columns[size_t(i - box.x0)];
            const double X = i + 0.5 - d.shiftX;
            double lpp = affineLpp;
            if (columnFold) {
                const FoldStep &f = foldColumns[size_t(i - box.x0)];
                c.hit = f.hit;
                c.u = f.material;
                c.rawU = m[0] * X + m[2];
                c.invK = 1 / f.k;
                if (f.shade < 1) c.shade = uint16_t(coverage256(f.shade));
            } else {
                c.w = m[6] * X + m[8];
                c.hit = c.w > 1e-9;
                c.u = (m[0] * X + m[2]) / c.w;
                c.invW = 1 / c.w;
                c.vX = m[3] * X;
                lpp = std::sqrt(std::fabs((m[0] - c.u * m[6]) * m[4])) / c.w;
            }
            c.soft = lpp * softPx;
            c.dx = std::min(c.u - d.cx0, d.cx1 - c.u);
            c.x = int32_t(std::clamp(c.u * d.sx + d.ox - 0.5, 0.0, double(bm->width - 1)) * 65536.0);
            c.full = c.hit && c.dx >= c.soft / 2 && !(columnFold && aligned && c.u == c.rawU);
            if (c.dx <= -c.soft / 2) c.hit = false;
        }
    }
    const double maxY = isBitmap ? bm->height - 1 : 0;
    auto columnRow = [&](uint32_t *out, int j, double Y, int lo, int hi) {
        std::vector<PendingSample> &pending = pendingSamples();
        const double rowV = m[4] * Y + m[5];
        const double foldCentre = d.warp.centre;
        const double m4 = m[4], m5 = m[5], cy0 = d.cy0, cy1 = d.cy1, oy0 = d.oy0, sy = d.sy;
        auto vAt = [&](const Column &c) {
            return columnFold ? foldCentre + (rowV - foldCentre) * c.invK : (c.vX + m4 * Y + m5) * c.invW;
        };
        for (int i = lo; i < hi; ++i) {
#if defined(__SSE2__)
            // Four fully covered pixels at once.
            const Column *c4 = &columns[size_t(i - box.x0)];
            if (i + 4 <= hi && (c4[0].full & c4[1].full & c4[2].full & c4[3].full)) {
                int xi[4], yi[4];
                short wx[4], wy[4];
                uint16_t sh[4];
                double v[4];
                // The four rows worked out together (no early exit), then checked.
                for (int q = 0; q < 4; ++q) v[q] = vAt(c4[q]);
                bool whole = true, shaded = false;
                for (int q = 0; q < 4; ++q) whole &= !(std::min(v[q] - cy0, cy1 - v[q]) < c4[q].soft / 2);
                if (whole) {
                    for (int q = 0; q < 4; ++q) {
                        const Column &c = c4[q];
                        const int32_t fy = int32_t(std::clamp(oy0 - v[q] * sy - 0.5, 0.0, maxY) * 65536.0);
                        xi[q] = c.x >> 16; wx[q] = short((c.x >> 8) & 0xFF);
                        yi[q] = fy >> 16; wy[q] = short((fy >> 8) & 0xFF);
                        sh[q] = c.shade;
                        shaded = shaded || c.shade != 256;
                    }
                    __m128i px = bilinear4(*bm, xi, yi, wx, wy);
                    __m128i *o = reinterpret_cast<__m128i *>(out + i);
                    i += 3;
                    if (!shaded && opacity256 == 256 && bm->opaque) {
                        _mm_storeu_si128(o, px); // opaque samples: over() keeps them as they are
                        continue;
                    }
                    if (shaded) px = shade4(px, sh);
                    if (opacity256 != 256) px = scale4(px, _mm_set1_epi16(short(opacity256)));
                    _mm_storeu_si128(o, over4(px, _mm_loadu_si128(o)));
                    continue;
                }
            }
#endif
            const Column &c = columns[size_t(i - box.x0)];
            if (!c.hit) continue;
            double v;
            if (columnFold) {
                v = foldCentre + (rowV - foldCentre) * c.invK;
                if (aligned && c.u == c.rawU && v == rowV) { pixel(out, i, j, Y, true); continue; }
            } else {
                v = (c.vX + m[4] * Y + m[5]) * c.invW;
            }
            const double dy = std::min(v - d.cy0, d.cy1 - v);
            if (dy <= -c.soft / 2) continue;
            double cov = 1;
            if (c.dx < c.soft / 2) cov *= edgeCover(c.dx, c.soft);
            if (dy < c.soft / 2) cov *= edgeCover(dy, c.soft);
            const uint32_t a = opacity256 == 256 ? coverage256(cov) : ((coverage256(cov) * opacity256) >> 8);
            if (a == 0) continue;
            PixelFinish fin;
            fin.a = uint16_t(a);
            fin.shade = c.shade;
            const double y = std::clamp(d.oy0 - v * d.sy - 0.5, 0.0, maxY);
            pending.push_back(PendingSample::fixed(c.x, int32_t(y * 65536.0), i, fin));
        }
    };

    // An unturned fold with its strips stacked: a row is one line of the bitmap, stretched across
    // about the centre. Its fully covered stretch is sampled as a level row; the rest (the
    // sides, rows at the strips' ends) pixel by pixel.
    const bool stackedFold = foldRows && isBitmap && !d.tintOnly && !hasMasks && d.borderWidth <= 0;
    auto stackedFoldRow = [&](uint32_t *out, int j, double Y) {
        const double v = m[4] * Y + m[5];
        const FoldStep step = foldAlong(d.warp, foldTrig, v);
        if (!step.hit) return;
        const double soft = affineLpp * softPx;
        const double dy = std::min(step.material - d.cy0, d.cy1 - step.material);
        if (dy <= -soft / 2) return;
        if (dy < soft / 2 || (aligned && step.k == 1)) {
            for (int i = box.x0; i < box.x1; ++i) pixel(out, i, j, Y, true);
            return;
        }
        const double invK = 1 / step.k, centre = d.warp.centre;
        auto uAt = [&](int i) { return centre + (m[0] * (i + 0.5 - d.shiftX) + m[2] - centre) * invK; };
        auto inside = [&](int i) { const double u = uAt(i); return std::min(u - d.cx0, d.cx1 - u) >= soft / 2; };
        int a = box.x0, b = box.x1;
        while (a < b && !inside(a)) ++a;
        while (b > a && !inside(b - 1)) --b;
        for (int i = box.x0; i < a; ++i) pixel(out, i, j, Y, true);
        if (b > a) {
            const uint32_t shade256 = step.shade < 1 ? coverage256(step.shade) : 256;
            bilinearLevelRow(*bm, uAt(a) * d.sx + d.ox - 0.5, d.oy0 - step.material * d.sy - 0.5, m[0] * invK * d.sx,
                             b - a, out + a, opacity256, shade256);
        }
        for (int i = b; i < box.x1; ++i) pixel(out, i, j, Y, true);
    };

    // Columns [lo, hi) of a row of an unwarped layer.
    auto unwarpedRow = [&](uint32_t *out, int j, double Y, int lo, int hi) {
        if (blitEdges) {
            flatRun(out, j, Y, lo, hi);
        } else if (fastRows) {
            // u and v move linearly along the row: find where the layer is certainly
            // fully covered and do only the sampling there.
            const double X0 = 0.5 - d.shiftX;
            const double uB = m[0] * X0 + m[1] * Y + m[2], vB = m[3] * X0 + m[4] * Y + m[5];
            int a = lo, b = lo;
            if (hide) {
                spanInside(hideRect, m[0], uB + hideDu, m[3], vB + hideDv, lo, hi, &a, &b);
                for (int i = lo; i < a; ++i) pixel(out, i, j, Y, false);
                for (int i = b; i < hi; ++i) pixel(out, i, j, Y, false);
                return;
            }
            if (hasInterior) {
                plainSpan(out, j, Y, uB, vB, lo, hi, interior, true);
            } else if (maskRuns) {
                // Masks no rectangle describes (wipes, polygons, added shapes): find
                // the stretches where they are certainly all in or all out, and draw
                // those as unmasked or not at all.
                // Each mask keeps its coverage while it is certainly saturated.
                const size_t nm = d.masks.size();
                std::vector<double> cov(nm, 0.0);
                std::vector<int64_t> until(nm, int64_t(lo));
                const double localStep = std::sqrt(m[0] * m[0] + m[3] * m[3]);
                int i = lo;
                while (i < hi) {
                    const double X = i + 0.5 - d.shiftX;
                    const double u = m[0] * X + m[1] * Y + m[2], v = m[3] * X + m[4] * Y + m[5];
                    int64_t next = hi;
                    double mv = d.masks.front().mode == RasterMask::Mode::Add ? 0.0 : 1.0;
                    for (size_t k = 0; k < nm; ++k) {
                        const RasterMask &mk = d.masks[k];
                        if (i >= until[k]) {
                            const double px = mk.frameSpace ? X : u, py = mk.frameSpace ? Y : v;
                            const double aa = mk.frameSpace ? 1.0 : affineLpp;
                            cov[k] = maskCoverage(mk, px, py, aa);
                            if (mk.shape == RasterMask::Shape::Rect) {
                                // Exactly where along the row the rectangle stays in or out.
                                until[k] = rectMaskRunEnd(mk, mk.frameSpace ? 1.0 : m[0], mk.frameSpace ? X0 : uB,
                                                          mk.frameSpace ? 0.0 : m[3], mk.frameSpace ? Y : vB,
                                                          std::max(aa, mk.feather), i, cov[k], hi);
                            } else {
                                const double r = maskSaturatedRun(mk, px, py, aa, mk.frameSpace ? 1.0 : localStep);
                                until[k] = int64_t(i) + 1 + (r >= 1 ? int64_t(std::min(r, 1e7)) : 0);
                            }
                        }
                        next = std::min(next, until[k]);
                        double c = cov[k];
                        if (mk.invert) c = 1 - c;
                        switch (mk.mode) {
                        case RasterMask::Mode::Intersect: mv *= c; break;
                        case RasterMask::Mode::Add: mv = mv + c - mv * c; break;
                        case RasterMask::Mode::Subtract: mv *= 1 - c; break;
                        }
                    }
                    const int end = int(next);
                    if (end > i + 1 && mv <= 0) { i = end; continue; }
                    if (end > i + 1 && mv >= 1) { plainSpan(out, j, Y, uB, vB, i, end, unmaskedInterior, false); i = end; continue; }
                    pixel(out, i, j, Y, false, true, std::max(0.0, mv));
                    ++i;
                }
            } else {
                for (int i = lo; i < hi; ++i) pixel(out, i, j, Y, false);
            }
        } else {
            for (int i = lo; i < hi; ++i) pixel(out, i, j, Y, false);
        }
    };

    // Stretches of row j that later opaque layers cover, in order (they may overlap).
    static const std::vector<RasterOccluder> noOccluders;
    const std::vector<RasterOccluder> &occluders = d.occluders ? *d.occluders : noOccluders;
    auto occludedSpans = [&](int j) {
        std::vector<std::pair<int, int>> spans;
        for (const RasterOccluder &o : occluders) {
            const auto &q = o.inverse.m;
            const double Yo = o.frameHeight - j - 0.5 - o.shiftY, X0 = 0.5 - o.shiftX;
            int a = box.x0, b2 = box.x0;
            spanInside(o.rect, q[0], q[0] * X0 + q[1] * Yo + q[2], q[3], q[3] * X0 + q[4] * Yo + q[5], box.x0, box.x1, &a, &b2);
            if (b2 > a) spans.emplace_back(a, b2);
        }
        std::sort(spans.begin(), spans.end());
        return spans;
    };

    parallelFor(box.y1 - box.y0, 8, [&](int b, int e) {
        if (!curlRows && !columns.empty()) {
            // Column by column, a block of columns at a time down the rows: each column reads
            // one column of the bitmap (turned), so a block's bitmap lines stay cached from row
            // to row however the rows' samples spread over the bitmap.
            constexpr int kBlock = 64;
            for (int x0 = box.x0; x0 < box.x1; x0 += kBlock) {
                const int x1 = std::min(box.x1, x0 + kBlock);
                for (int j = box.y0 + b; j < box.y0 + e; ++j) {
                    uint32_t *out = dst.row(j);
                    const RowFlush flush{bm, d.borderColor, out};
                    columnRow(out, j, d.frameHeight - j - 0.5 - d.shiftY, x0, x1);
                }
            }
            return;
        }
        for (int j = box.y0 + b; j < box.y0 + e; ++j) {
            uint32_t *out = dst.row(j);
            const RowFlush flush{isBitmap ? bm : nullptr, d.borderColor, out};
            const double Y = d.frameHeight - j - 0.5 - d.shiftY;
            if (!curlRows) {
                if (stackedFold) {
                    stackedFoldRow(out, j, Y);
                } else if (hasWarp) {
                    for (int i = box.x0; i < box.x1; ++i) pixel(out, i, j, Y, true);
                } else if (occluders.empty()) {
                    unwarpedRow(out, j, Y, box.x0, box.x1);
                } else {
                    // Skip what a later opaque layer covers.
                    int lo = box.x0;
                    for (const auto &[a, b2] : occludedSpans(j)) {
                        if (a > lo) unwarpedRow(out, j, Y, lo, a);
                        lo = std::max(lo, b2);
                    }
                    if (lo < box.x1) unwarpedRow(out, j, Y, lo, box.x1);
                }
                continue;
            }
            // Along a row the distance to the roll's edge changes linearly: split the row into
            // the flat page (e > 0), the roll (-r <= e <= 0) and the uncovered part (e < -r).
            const double X0 = 0.5 - d.shiftX;
            const double eB = (m[0] * X0 + m[1] * Y + m[2]) * d.warp.dirX + (m[3] * X0 + m[4] * Y + m[5]) * d.warp.dirY
                              - d.warp.line;
            int flat0 = box.x0, flat1 = box.x0, band0 = box.x0, band1 = box.x1;
            if (std::fabs(eA) < 1e-12) {
                if (eB > 0) { flat0 = box.x0; flat1 = box.x1; band0 = band1 = box.x1; }
                else if (eB < -d.warp.radius - 1) { band0 = band1 = box.x1; }
            } else {
                // Pixels whose e is safely positive, and those within reach of the roll.
                const double tFlat = (1e-9 - eB) / eA;
                const double tBandA = (-d.warp.radius - 2 - eB) / eA, tBandB = (2 - eB) / eA;
                const double lo = std::min(tBandA, tBandB), hi = std::max(tBandA, tBandB);
                band0 = std::clamp(int(std::floor(lo)), box.x0, box.x1);
                band1 = std::clamp(int(std::ceil(hi)) + 1, box.x0, box.x1);
                if (eA > 0) { flat0 = std::clamp(int(std::floor(tFlat)) + 1, band1, box.x1); flat1 = box.x1; }
                else { flat0 = box.x0; flat1 = std::clamp(int(std::ceil(tFlat)) - 1, box.x0, band0); }
            }
            if (hide && hideRows && flat1 > flat0) {
                // The shadow under the flat, opaque page is hidden: skip where the page itself
                // lies (inside it and away from the roll).
                const double uB = m[0] * X0 + m[1] * Y + m[2] + hideDu, vB = m[3] * X0 + m[4] * Y + m[5] + hideDv;
                int a = flat0, b2 = flat0;
                spanInside(hideRect, m[0], uB, m[3], vB, flat0, flat1, &a, &b2);
                const double e0B = eB + hideDu * d.warp.dirX + hideDv * d.warp.dirY;
                if (std::fabs(eA) > 1e-12 && b2 > a) {
                    const double t = (2 - e0B) / eA; // e0 > 2 beyond t
                    if (eA > 0) a = std::max(a, int(std::ceil(t)) + 1);
                    else b2 = std::min(b2, int(std::floor(t)) - 1);
                } else if (e0B <= 2) {
                    b2 = a;
                }
                if (b2 < a) b2 = a;
                flatRun(out, j, Y, flat0, a);
                flatRun(out, j, Y, b2, flat1);
            } else {
                flatRun(out, j, Y, flat0, flat1);
            }
            for (int i = band0; i < band1; ++i) pixel(out, i, j, Y, true);
        }
    });
}

void compositeOver(CompositionRasterBuffer &dst, const CompositionRasterBuffer &src, const RasterBox &boxIn, double opacity)
{
    const RasterBox box = boxIn.intersected(RasterBox{0, 0, std::min(dst.width, src.width), std::min(dst.height, src.height)});
    const uint32_t a = coverage256(opacity);
    if (box.isEmpty() || a == 0)
        return;
    parallelFor(box.y1 - box.y0, 16, [&](int b, int e) {
        for (int j = box.y0 + b; j < box.y0 + e; ++j) {
            uint32_t *out = dst.row(j);
            const uint32_t *in = src.row(j);
            overRow(out + box.x0, in + box.x0, box.x1 - box.x0, a);
        }
    });
}

void compositeOverAt(CompositionRasterBuffer &dst, const CompositionRasterBuffer &src, int x, int y)
{
    const RasterBox box = RasterBox{x, y, x + src.width, y + src.height}.intersected(RasterBox{0, 0, dst.width, dst.height});
    if (box.isEmpty())
        return;
    parallelFor(box.y1 - box.y0, 16, [&](int b, int e) {
        for (int j = box.y0 + b; j < box.y0 + e; ++j)
            overRow(dst.row(j) + box.x0, src.row(j - y) + (box.x0 - x), box.x1 - box.x0);
    });
}

void clearBox(CompositionRasterBuffer &buf, const RasterBox &boxIn)
{
    fillBox(buf, boxIn, 0);
}

void fillBox(CompositionRasterBuffer &buf, const RasterBox &boxIn, uint32_t color)
{
    const RasterBox box = boxIn.intersected(RasterBox{0, 0, buf.width, buf.height});
    for (int j = box.y0; j < box.y1; ++j)
        std::fill(buf.row(j) + box.x0, buf.row(j) + box.x1, color);
}

namespace {

// One box blur of the given radius along rows (horizontal) or columns, inside box. Outside the
// box counts as transparent. Columns are done a block at a time with running sums per
// column, so memory is read row by row.
void boxPass(CompositionRasterBuffer &buf, const RasterBox &box, int radius, bool horizontal)
{
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    if (radius <= 0 || w <= 0 || h <= 0)
        return;
    const uint32_t win = uint32_t(2 * radius + 1);
    const uint32_t mul = (1u << 24) / win;
    auto pack = [mul](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return ((r * mul + (1u << 23)) >> 24) | (((g * mul + (1u << 23)) >> 24) << 8)
               | (((b * mul + (1u << 23)) >> 24) << 16) | (((a * mul + (1u << 23)) >> 24) << 24);
    };
    if (horizontal) {
        parallelFor(h, 8, [&](int b, int e) {
            std::vector<uint32_t> line(static_cast<size_t>(w));
            for (int l = b; l < e; ++l) {
                uint32_t *row = buf.row(box.y0 + l) + box.x0;
                std::copy(row, row + w, line.begin());
                uint32_t sr = 0, sg = 0, sb = 0, sa = 0;
                for (int k = 0; k <= radius && k < w; ++k) {
                    const uint32_t p = line[size_t(k)];
                    sr += p & 0xFF; sg += (p >> 8) & 0xFF; sb += (p >> 16) & 0xFF; sa += p >> 24;
                }
                for (int k = 0; k < w; ++k) {
                    row[k] = pack(sr, sg, sb, sa);
                    const int in = k + radius + 1, out = k - radius;
                    if (in < w) {
                        const uint32_t p = line[size_t(in)];
                        sr += p & 0xFF; sg += (p >> 8) & 0xFF; sb += (p >> 16) & 0xFF; sa += p >> 24;
                    }
                    if (out >= 0) {
                        const uint32_t p = line[size_t(out)];
                        sr -= p & 0xFF; sg -= (p >> 8) & 0xFF; sb -= (p >> 16) & 0xFF; sa -= p >> 24;
                    }
                }
            }
        });
        return;
    }
    const int block = 64;
    parallelFor((w + block - 1) / block, 1, [&](int b, int e) {
        std::vector<uint32_t> sums(static_cast<size_t>(block) * 4);
        std::vector<uint32_t> copy(static_cast<size_t>(block) * size_t(h));
        for (int blk = b; blk < e; ++blk) {
            const int c0 = box.x0 + blk * block, n = std::min(block, box.x1 - c0);
            for (int r = 0; r < h; ++r)
                std::copy(buf.row(box.y0 + r) + c0, buf.row(box.y0 + r) + c0 + n, copy.begin() + ptrdiff_t(r) * block);
            std::fill(sums.begin(), sums.end(), 0u);
            auto add = [&](int r, bool sub) {
                const uint32_t *p = copy.data() + size_t(r) * size_t(block);
                uint32_t *s = sums.data();
                if (!sub) {
                    for (int c = 0; c < n; ++c, s += 4) {
                        s[0] += p[c] & 0xFF; s[1] += (p[c] >> 8) & 0xFF; s[2] += (p[c] >> 16) & 0xFF; s[3] += p[c] >> 24;
                    }
                } else {
                    for (int c = 0; c < n; ++c, s += 4) {
                        s[0] -= p[c] & 0xFF; s[1] -= (p[c] >> 8) & 0xFF; s[2] -= (p[c] >> 16) & 0xFF; s[3] -= p[c] >> 24;
                    }
                }
            };
            for (int r = 0; r <= radius && r < h; ++r) add(r, false);
            for (int r = 0; r < h; ++r) {
                uint32_t *out = buf.row(box.y0 + r) + c0;
                const uint32_t *s = sums.data();
                for (int c = 0; c < n; ++c, s += 4) out[c] = pack(s[0], s[1], s[2], s[3]);
                if (r + radius + 1 < h) add(r + radius + 1, false);
                if (r - radius >= 0) add(r - radius, true);
            }
        }
    });
}

} // namespace

void blurTintedAlpha(CompositionRasterBuffer &buf, const RasterBox &boxIn, double sigma, uint32_t tint)
{
    const RasterBox box = boxIn.intersected(RasterBox{0, 0, buf.width, buf.height});
    if (box.isEmpty())
        return;
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    // The alpha, and a second plane for the vertical passes, which read rows they overwrite.
    std::vector<uint16_t> a(size_t(w) * size_t(h)), b(size_t(w) * size_t(h));
    parallelFor(h, 16, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const uint32_t *row = buf.row(box.y0 + j) + box.x0;
            uint16_t *out = a.data() + size_t(j) * size_t(w);
            for (int i = 0; i < w; ++i) out[i] = uint16_t(row[i] >> 24);
        }
    });
    if (sigma > 0.3) {
        const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
        const uint32_t win = uint32_t(2 * radius + 1);
        const uint32_t mul = (1u << 24) / win;
        auto mean = [mul](uint32_t sum) { return uint16_t((sum * mul + (1u << 23)) >> 24); };
        // Window sums of 8-bit values fit easily; outside the box is 0.
        auto rows = [&](int j0, int j1) {
            std::vector<uint16_t> line(static_cast<size_t>(w));
            for (int j = j0; j < j1; ++j) {
                uint16_t *base = a.data() + size_t(j) * size_t(w);
                std::copy(base, base + w, line.begin());
                uint32_t sum = 0;
                for (int k = 0; k <= radius && k < w; ++k) sum += line[size_t(k)];
                for (int k = 0; k < w; ++k) {
                    base[k] = mean(sum);
                    if (k + radius + 1 < w) sum += line[size_t(k + radius + 1)];
                    if (k - radius >= 0) sum -= line[size_t(k - radius)];
                }
            }
        };
        // Columns in strips, row by row with a running sum per column: a to b.
        auto columns = [&](int i0, int i1) {
            const int n = i1 - i0;
            std::vector<uint32_t> sums(static_cast<size_t>(n), 0u);
            uint32_t *sum = sums.data();
            auto in = [&](int r) { return a.data() + size_t(r) * size_t(w) + size_t(i0); };
            // Plain loops over the strip, which the compiler vectorises.
            for (int r = 0; r <= radius && r < h; ++r) {
                const uint16_t *p = in(r);
                for (int c = 0; c < n; ++c) sum[c] += p[c];
            }
            for (int r = 0; r < h; ++r) {
                uint16_t *out = b.data() + size_t(r) * size_t(w) + size_t(i0);
                for (int c = 0; c < n; ++c) out[c] = mean(sum[c]);
                if (r + radius + 1 < h) {
                    const uint16_t *p = in(r + radius + 1);
                    for (int c = 0; c < n; ++c) sum[c] += p[c];
                }
                if (r - radius >= 0) {
                    const uint16_t *p = in(r - radius);
                    for (int c = 0; c < n; ++c) sum[c] -= p[c];
                }
            }
        };
        constexpr int kStrip = 64;
        const int strips = (w + kStrip - 1) / kStrip;
        for (int p = 0; p < 3; ++p) {
            parallelFor(h, 16, rows);
            parallelFor(strips, 1, [&](int s0, int s1) { columns(s0 * kStrip, std::min(w, s1 * kStrip)); });
            a.swap(b);
        }
    }
    parallelFor(h, 16, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            uint32_t *row = buf.row(box.y0 + j) + box.x0;
            const uint16_t *in = a.data() + size_t(j) * size_t(w);
            for (int i = 0; i < w; ++i) {
                const uint32_t al = in[i];
                row[i] = al ? scalePixel(tint, al + 1) : 0u;
            }
        }
    });
}

void blurRaster(CompositionRasterBuffer &buf, const RasterBox &boxIn, double sigma)
{
    const RasterBox box = boxIn.intersected(RasterBox{0, 0, buf.width, buf.height});
    if (box.isEmpty() || !(sigma > 0.3))
        return;
    // Three box passes of width w have variance 3 (w^2 - 1) / 12 = sigma^2.
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(buf, box, radius, true);
        boxPass(buf, box, radius, false);
    }
}

namespace {

// dst (already half of src's size, rounded down) written with 2x2 box averages of src.
void halveInto(const CompositionRasterBuffer &src, CompositionRasterBuffer &h)
{
    parallelFor(h.height, 16, [&](int b, int e) {
        for (int j = b; j < e; ++j) {
            const uint32_t *r0 = src.row(2 * j), *r1 = src.row(2 * j + 1);
            uint32_t *o = h.row(j);
            int i = 0;
#if defined(__SSE2__)
            // Two output pixels at a time: the four inputs of each summed in 16-bit lanes.
            const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
            for (; i + 2 <= h.width; i += 2) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + 2 * i));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + 2 * i));
                const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero));
                const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero));
                // lo holds the left pair's two pixels, hi the right pair's: add each pair's halves.
                const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
                const __m128i avg = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(o + i), _mm_packus_epi16(avg, zero));
            }
#endif
            for (; i < h.width; ++i) {
                const uint32_t p[4] = {r0[2 * i], r0[2 * i + 1], r1[2 * i], r1[2 * i + 1]};
                uint32_t res = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    uint32_t s = 2;
                    for (uint32_t q : p) s += (q >> (8 * ch)) & 0xFF;
                    res |= (s >> 2) << (8 * ch);
                }
                o[i] = res;
            }
        }
    });
}

// out written with bilinear samples of src, whose size differs from out's.
void bilinearInto(const CompositionRasterBuffer &src, CompositionRasterBuffer &out)
{
    const int width = out.width, height = out.height;
    const double fx = double(src.width) / width, fy = double(src.height) / height;
    // What bilinear() works out along x is the same on every row: once per column.
    std::vector<int> colX(static_cast<size_t>(width));
    std::vector<short> colW(static_cast<size_t>(width));
    const double mx = src.width - 1, my = src.height - 1;
    for (int i = 0; i < width; ++i) {
        const double x = std::clamp((i + 0.5) * fx - 0.5, 0.0, mx);
        colX[size_t(i)] = int(x);
        colW[size_t(i)] = short((x - colX[size_t(i)]) * 256.0);
    }
    parallelFor(height, 16, [&](int b, int e) {
        for (int j = b; j < e; ++j) {
            uint32_t *o = out.row(j);
            const double y = std::clamp((j + 0.5) * fy - 0.5, 0.0, my);
            const int yi = int(y);
            const short wy = short((y - yi) * 256.0);
            int i = 0;
#if defined(__SSE2__)
            const int yi4[4] = {yi, yi, yi, yi};
            const short wy4[4] = {wy, wy, wy, wy};
            for (; i + 4 <= width; i += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i),
                                 bilinear4(src, colX.data() + i, yi4, colW.data() + i, wy4));
#endif
            const uint32_t *r0 = src.row(yi), *r1 = src.row(yi + 1 < src.height ? yi + 1 : yi);
            for (; i < width; ++i) {
                const int xi = colX[size_t(i)], xn = xi + 1 < src.width ? xi + 1 : xi;
                const uint32_t w = uint32_t(colW[size_t(i)]);
                o[i] = lerpPixel(lerpPixel(r0[xi], r0[xn], w), lerpPixel(r1[xi], r1[xn], w), uint32_t(wy));
            }
        }
    });
}

} // namespace

void resampleInto(const CompositionRasterBuffer &srcIn, CompositionRasterBuffer &out)
{
    if (srcIn.isEmpty() || out.isEmpty())
        return;
    if (srcIn.width == out.width && srcIn.height == out.height) {
        std::copy(srcIn.pixels.begin(), srcIn.pixels.end(), out.pixels.begin());
        return;
    }
    const CompositionRasterBuffer *src = &srcIn;
    CompositionRasterBuffer half;
    // Halve while the picture is more than twice the target in both directions; a last halving
    // that lands on the target's size writes out itself.
    while (src->width >= 2 * out.width && src->height >= 2 * out.height && src->width >= 2 && src->height >= 2) {
        if (src->width / 2 == out.width && src->height / 2 == out.height) {
            halveInto(*src, out);
            return;
        }
        CompositionRasterBuffer h(src->width / 2, src->height / 2);
        halveInto(*src, h);
        half = std::move(h);
        src = &half;
    }
    bilinearInto(*src, out);
}

CompositionRasterBuffer resampled(const CompositionRasterBuffer &src, int width, int height)
{
    if (src.isEmpty() || width <= 0 || height <= 0)
        return CompositionRasterBuffer();
    if (src.width == width && src.height == height)
        return src;
    CompositionRasterBuffer out(width, height);
    resampleInto(src, out);
    return out;
}

CompositionRasterBuffer outlinedText(const CompositionRasterBuffer &glyphs, double radius, uint32_t fill,
                                     uint32_t outline)
{
    const int pad = int(std::ceil(radius)) + 1;
    CompositionRasterBuffer out(glyphs.width + 2 * pad, glyphs.height + 2 * pad);
    if (glyphs.isEmpty())
        return out;
    // The stroke's coverage at a pixel: the strongest letter coverage within the radius, the
    // last pixel's worth faded for a smooth edge (a dilation of the letters by a disc).
    struct Tap { int dx, dy; int weight; };
    std::vector<Tap> taps;
    for (int dy = -pad; dy <= pad; ++dy)
        for (int dx = -pad; dx <= pad; ++dx) {
            const double w = std::clamp(radius + 0.5 - std::hypot(double(dx), double(dy)), 0.0, 1.0);
            if (w > 0)
                taps.push_back({dx, dy, int(std::lround(w * 256))});
        }
    const auto alphaAt = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= glyphs.width || y >= glyphs.height) return 0;
        return int(glyphs.row(y)[x] >> 24);
    };
    const auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    parallelFor(out.height, 8, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            uint32_t *row = out.row(j);
            const int gy = j - pad;
            for (int i = 0; i < out.width; ++i) {
                const int gx = i - pad;
                const int a = alphaAt(gx, gy);
                int stroke = 0;
                for (const Tap &t : taps) {
                    if (a == 255) break; // covered by the letter itself
                    const int near = alphaAt(gx + t.dx, gy + t.dy) * t.weight >> 8;
                    if (near > stroke && (stroke = near) == 255) break;
                }
                if (stroke == 0 && a == 0) continue;
                // fill x a over outline x stroke, premultiplied.
                uint32_t p = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const int v = (channel(fill, shift) * a * 255 + channel(outline, shift) * stroke * (255 - a)) / (255 * 255);
                    p |= uint32_t(std::min(v, 255)) << shift;
                }
                row[i] = p;
            }
        }
    });
    return out;
}

} // namespace kv
