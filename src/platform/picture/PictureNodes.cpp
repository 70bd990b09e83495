// Core recipe nodes: raster sources, constant colours, transforms, crops, compositing and
// colour matrices, with the band evaluation they share.
#include "platform/picture/PictureNodes.h"

#include "platform/picture/PictureThreads.h"
#include "platform/picture/SampleRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv::picture_detail {

typedef int v4si __attribute__((vector_size(16)));

// ---------------------------------------------------------------------------------------
// Buffers and evaluation plumbing

void View::fill(v4f value) const
{
    for (int y = rect.y; y < rect.top(); ++y) {
        v4f *p = row(y);
        for (int x = 0; x < rect.width; ++x)
            p[x] = value;
    }
}

namespace {

// Per-thread pool of float blocks: a few recently freed blocks are kept for reuse.
struct BlockPool {
    static constexpr std::size_t kMaxBlocks = 8;
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    static constexpr std::size_t kMaxBlockBytes = std::size_t(40) << 20;

    struct Block {
        v4f *px;
        std::size_t capacity;
    };
    std::vector<Block> blocks;
    std::size_t bytes = 0;
    bool alive = true;

    ~BlockPool()
    {
        for (const Block &b : blocks)
            ::operator delete[](b.px, std::align_val_t(64));
        blocks.clear();
        alive = false;
    }

    v4f *take(std::size_t n, std::size_t &capacity)
    {
        std::size_t best = blocks.size();
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].capacity >= n && (best == blocks.size() || blocks[i].capacity < blocks[best].capacity))
                best = i;
        }
        if (best < blocks.size()) {
            const Block b = blocks[best];
            blocks.erase(blocks.begin() + std::ptrdiff_t(best));
            bytes -= b.capacity * sizeof(v4f);
            capacity = b.capacity;
            return b.px;
        }
        capacity = n;
        return static_cast<v4f *>(::operator new[](n * sizeof(v4f), std::align_val_t(64)));
    }

    void give(v4f *px, std::size_t capacity)
    {
        const std::size_t size = capacity * sizeof(v4f);
        if (alive && size <= kMaxBlockBytes && bytes + size <= kMaxBytes && blocks.size() < kMaxBlocks) {
            blocks.push_back(Block{px, capacity});
            bytes += size;
            return;
        }
        ::operator delete[](px, std::align_val_t(64));
    }
};

thread_local BlockPool t_pool;

} // namespace

Buffer::Buffer(const PixelRect &r) : rect(r)
{
    const std::size_t n = size();
    if (n > 0)
        px_ = t_pool.take(n, capacity_);
}

Buffer::~Buffer()
{
    if (px_)
        t_pool.give(px_, capacity_);
}

Buffer::Buffer(Buffer &&other) noexcept : rect(other.rect), px_(other.px_), capacity_(other.capacity_)
{
    other.px_ = nullptr;
    other.capacity_ = 0;
    other.rect = PixelRect();
}

Buffer &Buffer::operator=(Buffer &&other) noexcept
{
    if (this != &other) {
        if (px_)
            t_pool.give(px_, capacity_);
        rect = other.rect;
        px_ = other.px_;
        capacity_ = other.capacity_;
        other.px_ = nullptr;
        other.capacity_ = 0;
        other.rect = PixelRect();
    }
    return *this;
}

Node::~Node() = default;

void Node::prepare(const PixelRect &r, EvalContext &ctx) const
{
    for (const auto &child : children())
        prepareNode(child, r, ctx);
}

void prepareNode(const NodePtr &node, const PixelRect &r, EvalContext &ctx)
{
    const PixelRect inner = r.intersected(node->pixelBounds());
    if (!inner.isEmpty())
        node->prepare(inner, ctx);
}

void renderInto(const NodePtr &node, const View &out, EvalContext &ctx)
{
    const PixelRect inner = out.rect.intersected(node->pixelBounds());
    if (inner.isEmpty()) {
        out.clear();
        return;
    }
    if (!(inner == out.rect)) {
        // Clear what lies outside the node's bounds: whole rows below and above, then the
        // left and right parts of the rows in between.
        const v4f zero = splat(0);
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            v4f *p = out.row(y);
            if (y < inner.y || y >= inner.top()) {
                for (int x = 0; x < out.rect.width; ++x)
                    p[x] = zero;
                continue;
            }
            for (int x = out.rect.x; x < inner.x; ++x)
                p[x - out.rect.x] = zero;
            for (int x = inner.right(); x < out.rect.right(); ++x)
                p[x - out.rect.x] = zero;
        }
    }
    node->render(out.sub(inner), ctx);
}

void ByteView::fill(const uchar rgba[4]) const
{
    std::uint32_t word;
    std::memcpy(&word, rgba, 4);
    for (int y = rect.y; y < rect.top(); ++y) {
        uchar *p = row(y);
        if (word == 0) {
            std::memset(p, 0, std::size_t(rect.width) * 4);
            continue;
        }
        for (int x = 0; x < rect.width; ++x)
            std::memcpy(p + 4 * x, &word, 4);
    }
}

void ByteView::clear() const
{
    const uchar zero[4] = {0, 0, 0, 0};
    fill(zero);
}

void Node::renderBytes(const ByteView &out, EvalContext &) const
{
    out.clear();  // never called for nodes without a byte path
}

void renderBytesInto(const NodePtr &node, const ByteView &out, EvalContext &ctx)
{
    const PixelRect inner = out.rect.intersected(node->pixelBounds());
    if (inner.isEmpty()) {
        out.clear();
        return;
    }
    if (!(inner == out.rect)) {
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            uchar *p = out.row(y);
            if (y < inner.y || y >= inner.top()) {
                std::memset(p, 0, std::size_t(out.rect.width) * 4);
                continue;
            }
            std::memset(p, 0, std::size_t(inner.x - out.rect.x) * 4);
            std::memset(p + 4 * std::ptrdiff_t(inner.right() - out.rect.x), 0,
                        std::size_t(out.rect.right() - inner.right()) * 4);
        }
    }
    node->renderBytes(out.sub(inner), ctx);
}

void clampColorToAlpha(const ByteView &view)
{
    for (int y = view.rect.y; y < view.rect.top(); ++y) {
        uchar *p = view.row(y);
        int x = 0;
#ifdef __SSE2__
        const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
        for (; x + 4 <= view.rect.width; x += 4) {
            __m128i *q = reinterpret_cast<__m128i *>(p + 4 * x);
            const __m128i v = _mm_loadu_si128(q);
            __m128i a = _mm_and_si128(v, alphaBytes);
            a = _mm_or_si128(a, _mm_srli_epi32(a, 8));
            a = _mm_or_si128(a, _mm_srli_epi32(a, 16));
            _mm_storeu_si128(q, _mm_min_epu8(v, a));
        }
#endif
        for (; x < view.rect.width; ++x)
            for (int c = 0; c < 3; ++c)
                p[4 * x + c] = std::min(p[4 * x + c], p[4 * x + 3]);
    }
}

std::shared_ptr<CachedResult> EvalContext::find(const Node *node)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(node);
    return it == cache.end() ? nullptr : it->second;
}

void EvalContext::store(const Node *node, std::shared_ptr<CachedResult> result)
{
    std::lock_guard<std::mutex> lock(mutex);
    cache[node] = std::move(result);
}

namespace {
constexpr int kBandRows = 32;
}

void renderParallel(const NodePtr &node, const View &out, EvalContext &ctx)
{
    const int bands = (out.rect.height + kBandRows - 1) / kBandRows;
    parallelFor(bands, 1, [&](int begin, int end) {
        for (int b = begin; b < end; ++b) {
            const int y0 = out.rect.y + b * kBandRows;
            const int h = std::min(kBandRows, out.rect.top() - y0);
            renderInto(node, out.sub(PixelRect{out.rect.x, y0, out.rect.width, h}), ctx);
        }
    });
}

// ---------------------------------------------------------------------------------------
// Pixel loads and stores

namespace {

inline v4f bytesToFloat(const uchar *p)
{
#ifdef __SSE2__
    int word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(word);
    v = _mm_unpacklo_epi8(v, zero);
    v = _mm_unpacklo_epi16(v, zero);
    return (v4f)_mm_cvtepi32_ps(v);
#else
    return v4f{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}

// One source pixel as premultiplied float RGBA in [0, 1].
template <PixelLayout L, AlphaMode A>
inline v4f loadPixel(const uchar *p)
{
    v4f v = bytesToFloat(p) * splat(1.0f / 255.0f);
    if constexpr (L == PixelLayout::ARGB)
        v = __builtin_shuffle(v, v4si{1, 2, 3, 0});
    else if constexpr (L == PixelLayout::BGRA)
        v = __builtin_shuffle(v, v4si{2, 1, 0, 3});
    if constexpr (A == AlphaMode::Straight) {
        v = v * v4f{v[3], v[3], v[3], 1.0f};
    } else if constexpr (A == AlphaMode::Ignored) {
        v[3] = 1.0f;
    }
    return v;
}

} // namespace

void storeRGBA8(const View &src, uchar *dst, std::ptrdiff_t bytesPerRow)
{
    for (int y = src.rect.y; y < src.rect.top(); ++y) {
        const v4f *p = src.row(y);
        uchar *d = dst + std::ptrdiff_t(rasterRow(y - src.rect.y, src.rect.height)) * bytesPerRow;
        int x = 0;
#ifdef __SSE2__
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
        // Clamp alpha to [0, 1] and colour to [0, alpha], then round to bytes, four at a time.
        auto prep = [&](v4f v) {
            __m128 m = _mm_max_ps((__m128)v, zero);
            __m128 a = _mm_min_ps(_mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 3, 3, 3)), one);
            m = _mm_min_ps(m, a);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(m, scale), half));
        };
        for (; x + 4 <= src.rect.width; x += 4) {
            const __m128i a = _mm_packs_epi32(prep(p[x]), prep(p[x + 1]));
            const __m128i b = _mm_packs_epi32(prep(p[x + 2]), prep(p[x + 3]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * x), _mm_packus_epi16(a, b));
        }
        for (; x < src.rect.width; ++x) {
            const __m128i a = prep(p[x]);
            const __m128i b = _mm_packus_epi16(_mm_packs_epi32(a, a), _mm_setzero_si128());
            const int word = _mm_cvtsi128_si32(b);
            std::memcpy(d + 4 * x, &word, 4);
        }
#else
        for (; x < src.rect.width; ++x) {
            const v4f v = p[x];
            const float a = std::clamp(v[3], 0.0f, 1.0f);
            for (int c = 0; c < 3; ++c)
                d[4 * x + c] = uchar(std::clamp(v[c], 0.0f, a) * 255.0f + 0.5f);
            d[4 * x + 3] = uchar(a * 255.0f + 0.5f);
        }
#endif
    }
}

// ---------------------------------------------------------------------------------------
// Affine sampling (bilinear, transparent outside the source)

namespace {

bool nearZero(double v, double scale) { return std::fabs(v) <= 1e-9 * scale; }

double transformScale(const QTransform &t)
{
    return std::max({std::fabs(t.m11()), std::fabs(t.m12()), std::fabs(t.m21()),
                     std::fabs(t.m22()), 1e-300});
}

// Maps rectangles to rectangles (no rotation other than quarter turns, no shear).
bool isAxisAligned(const QTransform &t)
{
    const double s = transformScale(t) * 1000.0;  // tolerance 1e-6 relative
    return (nearZero(t.m12(), s) && nearZero(t.m21(), s))
        || (nearZero(t.m11(), s) && nearZero(t.m22(), s));
}

struct Taps {
    int i0, i1;
    float w0, w1;
};

// Bilinear taps of continuous pixel coordinate u (pixel centres at k + 0.5) in [0, n); taps
// outside are transparent, or repeat the edge pixel when clamping.
inline Taps tapsFor(double u, int n, bool clamp = false)
{
    const double c = std::clamp(u - 0.5, -2.0, double(n) + 1.0);
    int i0 = int(c);
    i0 -= c < double(i0) ? 1 : 0;  // floor without a library call
    const double f = i0;
    float w1 = float(c - f);
    float w0 = 1.0f - w1;
    Taps t{i0, i0 + 1, w0, w1};
    if (clamp) {
        t.i0 = std::clamp(t.i0, 0, n - 1);
        t.i1 = std::clamp(t.i1, 0, n - 1);
        return t;
    }
    // Taps outside weigh nothing; their index is kept in range (next to the used ones).
    if (t.i0 < 0 || t.i0 >= n) {
        t.w0 = 0;
        t.i0 = std::clamp(t.i0, 0, n - 1);
    }
    if (t.i1 < 0 || t.i1 >= n) {
        t.w1 = 0;
        t.i1 = std::clamp(t.i1, 0, n - 1);
    }
    return t;
}

// A raster source: y-up row j lives at raster row rasterRow(j, height).
template <PixelLayout L, AlphaMode A>
struct RasterAccess {
    const uchar *pixels;
    std::ptrdiff_t bytesPerRow;
    int width, height;

    const uchar *rowPtr(int j) const { return pixels + std::ptrdiff_t(rasterRow(j, height)) * bytesPerRow; }
    static v4f load(const uchar *row, int i) { return loadPixel<L, A>(row + 4 * i); }

    // dst[k] = w0 * pixel(row0, i0 + k) + w1 * pixel(row1, i0 + k) for k < n (w1 may be 0).
    static void blendRows(const uchar *row0, const uchar *row1, int i0, int n, float w0, float w1, v4f *dst)
    {
        int k = 0;
#ifdef __SSE2__
        // Four pixels at a time: bytes widened to floats once per source pixel and row.
        const __m128i zero = _mm_setzero_si128();
        const __m128 s0 = _mm_set1_ps(w0 / 255.0f), s1 = _mm_set1_ps(w1 / 255.0f);
        auto widen = [&](const uchar *p, __m128 out[4]) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
            out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
            out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
            out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
            out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
        };
        const __m128 rgbMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128 alphaOne = _mm_set_ps(1.0f, 0, 0, 0);
        const __m128 inv255 = _mm_set1_ps(1.0f / 255.0f);
        const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
        // Swizzle to R, G, B, A; premultiply straight colour unless all four are opaque.
        auto fix = [&](__m128 v, bool opaque) {
            if constexpr (L == PixelLayout::ARGB)
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
            else if constexpr (L == PixelLayout::BGRA)
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            if constexpr (A == AlphaMode::Straight) {
                if (!opaque) {
                    __m128 a = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), inv255);
                    a = _mm_or_ps(_mm_and_ps(a, rgbMask), alphaOne);
                    v = _mm_mul_ps(v, a);
                }
            } else if constexpr (A == AlphaMode::Ignored) {
                v = _mm_or_ps(_mm_and_ps(v, rgbMask), _mm_set_ps(255.0f, 0, 0, 0));
            }
            return (v4f)v;
        };
        // True when the four pixels' alpha bytes are all 255 (for RGBA and BGRA layouts).
        auto allOpaque = [&](const uchar *p) {
            if constexpr (A != AlphaMode::Straight || L == PixelLayout::ARGB) {
                return false;
            } else {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alphaBytes), alphaBytes)) == 0xFFFF;
            }
        };
        for (; k + 4 <= n; k += 4) {
            __m128 a[4], b[4];
            const uchar *p0 = row0 + 4 * (i0 + k);
            widen(p0, a);
            const bool o0 = allOpaque(p0);
            if (w1 != 0.0f) {
                const uchar *p1 = row1 + 4 * (i0 + k);
                widen(p1, b);
                const bool o1 = allOpaque(p1);
                for (int q = 0; q < 4; ++q)
                    dst[k + q] = fix(a[q], o0) * (v4f)s0 + fix(b[q], o1) * (v4f)s1;
            } else {
                for (int q = 0; q < 4; ++q)
                    dst[k + q] = fix(a[q], o0) * (v4f)s0;
            }
        }
#endif
        for (; k < n; ++k) {
            v4f v = load(row0, i0 + k) * splat(w0);
            if (w1 != 0.0f)
                v += load(row1, i0 + k) * splat(w1);
            dst[k] = v;
        }
    }
};

// A float buffer source.
struct FloatAccess {
    const Buffer *buffer;
    int width, height;  // buffer size; coordinates relative to the buffer's origin

    const v4f *rowPtr(int j) const { return buffer->data() + std::ptrdiff_t(j) * width; }
    static v4f load(const v4f *row, int i) { return row[i]; }

    static void blendRows(const v4f *row0, const v4f *row1, int i0, int n, float w0, float w1, v4f *dst)
    {
        const v4f a = splat(w0), b = splat(w1);
        for (int k = 0; k < n; ++k)
            dst[k] = row0[i0 + k] * a + row1[i0 + k] * b;
    }
};

// Samples `src` (coordinates relative to its origin) through inverse transform `inv`
// (output point -> source point), for output pixels of `out`.
template <class Access>
void sampleAffine(const Access &src, const QTransform &inv, const View &out, bool clamp = false)
{
    const int W = src.width, H = src.height;
    if (isAxisAligned(inv) && nearZero(inv.m12(), transformScale(inv) * 1000.0)) {
        // Separable: column taps shared by all rows.
        std::vector<Taps> cols(std::size_t(out.rect.width));
        for (int x = 0; x < out.rect.width; ++x)
            cols[std::size_t(x)] = tapsFor(inv.m11() * (out.rect.x + x + 0.5) + inv.dx(), W, clamp);
        // Rows first: the two source rows are blended once per source pixel over the span the
        // columns use, then each output pixel mixes two neighbours of that blended row.
        int cmin = W, cmax = -1;
        for (const Taps &c : cols) {
            cmin = std::min({cmin, c.i0, c.i1});
            cmax = std::max({cmax, c.i0, c.i1});
        }
        const int span = cmax - cmin + 1;
        thread_local std::vector<v4f> blended;
        if (blended.size() < std::size_t(span) + 4)
            blended.resize(std::size_t(span) + 4);
        v4f *tmp = blended.data() - cmin;
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            v4f *o = out.row(y);
            const Taps r = tapsFor(inv.m22() * (y + 0.5) + inv.dy(), H, clamp);
            if (r.w0 == 0 && r.w1 == 0) {
                for (int x = 0; x < out.rect.width; ++x)
                    o[x] = splat(0);
                continue;
            }
            Access::blendRows(src.rowPtr(r.i0), src.rowPtr(r.i1), cmin, span, r.w0, r.w1, blended.data());
            for (int x = 0; x < out.rect.width; ++x) {
                const Taps &c = cols[std::size_t(x)];
                o[x] = tmp[c.i0] * splat(c.w0) + tmp[c.i1] * splat(c.w1);
            }
        }
        return;
    }
    // General affine map: per-pixel taps.
    for (int y = out.rect.y; y < out.rect.top(); ++y) {
        v4f *o = out.row(y);
        const double py = y + 0.5;
        double sx = inv.m11() * (out.rect.x + 0.5) + inv.m21() * py + inv.dx();
        double sy = inv.m12() * (out.rect.x + 0.5) + inv.m22() * py + inv.dy();
        for (int x = 0; x < out.rect.width; ++x, sx += inv.m11(), sy += inv.m12()) {
            const double cx = sx - 0.5, cy = sy - 0.5;
            if (!clamp && (cx <= -1.0 || cy <= -1.0 || cx >= W || cy >= H)) {
                o[x] = splat(0);
                continue;
            }
            const Taps c = tapsFor(sx, W, clamp);
            const Taps r = tapsFor(sy, H, clamp);
            v4f acc = splat(0);
            if (r.w0 != 0) {
                const auto row = src.rowPtr(r.i0);
                acc += (Access::load(row, c.i0) * splat(c.w0) + Access::load(row, c.i1) * splat(c.w1)) * splat(r.w0);
            }
            if (r.w1 != 0) {
                const auto row = src.rowPtr(r.i1);
                acc += (Access::load(row, c.i0) * splat(c.w0) + Access::load(row, c.i1) * splat(c.w1)) * splat(r.w1);
            }
            o[x] = acc;
        }
    }
}

// True when sampleAffine takes its separable path for `inv` (no rotation, no shear).
bool isSeparable(const QTransform &inv)
{
    return isAxisAligned(inv) && nearZero(inv.m12(), transformScale(inv) * 1000.0);
}

// ---------------------------------------------------------------------------------------
// Separable sampling on bytes (fixed point)
//
// Source pixels are read as premultiplied values in 1/128 units (15 bits), mixed between the
// two source rows with 14-bit weights, then between two columns with 14-bit weights, and
// rounded to bytes once. That is within 1/50 of a unit of the float sampler, so the bytes are
// the same but at rounding ties and for translucent straight-alpha pixels, whose premultiplied
// value is itself rounded to 1/128 (one unit at most).

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// Taps with weights as two 16-bit numbers in one word: w0 low, w1 high (the order
// _mm_madd_epi16 pairs with interleaved pixels of the two taps).
struct FixedTaps {
    int i0, i1;
    std::int32_t weights;
};

inline FixedTaps fixedTaps(const Taps &t)
{
    const int w1 = int(t.w1 * float(kWeightOne) + 0.5f);  // weights are in [0, 1]
    int w0 = int(t.w0 * float(kWeightOne) + 0.5f);
    if (w0 != 0 && w1 != 0)
        w0 = kWeightOne - w1;  // the weights of two inside taps add up exactly
    return FixedTaps{t.i0, t.i1, std::int32_t(std::uint32_t(w0) | (std::uint32_t(w1) << 16))};
}

// One source pixel as premultiplied R, G, B, A in 1/128 units.
template <PixelLayout L, AlphaMode A>
inline void pixel15(const uchar *p, std::int16_t *o)
{
    int r, g, b, a;
    if constexpr (L == PixelLayout::RGBA) {
        r = p[0], g = p[1], b = p[2], a = p[3];
    } else if constexpr (L == PixelLayout::ARGB) {
        a = p[0], r = p[1], g = p[2], b = p[3];
    } else {
        b = p[0], g = p[1], r = p[2], a = p[3];
    }
    if constexpr (A == AlphaMode::Ignored)
        a = 255;
    if constexpr (A == AlphaMode::Straight) {
        if (a != 255) {
            // c * a * 128/255, as the SIMD path computes it.
            o[0] = std::int16_t((r * a * 32897) >> 16);
            o[1] = std::int16_t((g * a * 32897) >> 16);
            o[2] = std::int16_t((b * a * 32897) >> 16);
            o[3] = std::int16_t(a * 128);
            return;
        }
    }
    o[0] = std::int16_t(r * 128);
    o[1] = std::int16_t(g * 128);
    o[2] = std::int16_t(b * 128);
    o[3] = std::int16_t(a * 128);
}

// One pixel of the two source rows mixed: (a * w0 + b * w1) / 2^14 in 1/128 units, rounded
// down (the column pass adds half a step back; see blendColumns15).
template <PixelLayout L, AlphaMode A>
inline void mixPixel15(const uchar *p0, const uchar *p1, int w0, int w1, std::int16_t *dst)
{
    std::int16_t a[4], b[4];
    pixel15<L, A>(p0, a);
    pixel15<L, A>(p1, b);
    for (int c = 0; c < 4; ++c)
        dst[c] = std::int16_t((a[c] * w0 + b[c] * w1) >> kWeightBits);
}

#ifdef __SSE2__
// Four pixels of the two rows, some translucent, straight alpha (kept out of the main loop):
// colour times alpha * 128/255 (as 32897/65536, within 1/256 of a unit of 1/128), alpha times
// 128, then mixed and put in R, G, B, A order like the main loop.
template <PixelLayout L>
__attribute__((noinline)) __m128i *mixGroupTranslucent(const __m128i a, const __m128i b, __m128i w, __m128i *out)
{
    constexpr int kA = L == PixelLayout::ARGB ? 0 : 3;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaLanes = L == PixelLayout::ARGB ? _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1)
                                                      : _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i scale = _mm_set1_epi16(short(32897));
    auto premultiply = [&](__m128i v) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(kA, kA, kA, kA)), _MM_SHUFFLE(kA, kA, kA, kA));
        const __m128i c = _mm_mulhi_epu16(_mm_mullo_epi16(v, alpha), scale);
        return _mm_or_si128(_mm_andnot_si128(alphaLanes, c), _mm_and_si128(alphaLanes, _mm_slli_epi16(v, 7)));
    };
    const __m128i a0 = premultiply(_mm_unpacklo_epi8(a, zero)), a1 = premultiply(_mm_unpackhi_epi8(a, zero));
    const __m128i b0 = premultiply(_mm_unpacklo_epi8(b, zero)), b1 = premultiply(_mm_unpackhi_epi8(b, zero));
    auto mix = [&](__m128i pairs) { return _mm_srai_epi32(_mm_madd_epi16(pairs, w), kWeightBits); };
    out[0] = _mm_packs_epi32(mix(_mm_unpacklo_epi16(a0, b0)), mix(_mm_unpackhi_epi16(a0, b0)));
    out[1] = _mm_packs_epi32(mix(_mm_unpacklo_epi16(a1, b1)), mix(_mm_unpackhi_epi16(a1, b1)));
    return out;
}
#endif

// dst[k] = the two source rows mixed at pixel i0 + k, for k < n, in 1/128 units (rounded down).
template <PixelLayout L, AlphaMode A>
void blendRows15(const uchar *row0, const uchar *row1, int i0, int n, std::int32_t weights, std::int16_t *dst)
{
    const int w0 = std::int16_t(weights & 0xFFFF), w1 = weights >> 16;
    int k = 0;
#ifdef __SSE2__
    // Bytes of the two rows interleaved and widened give (row0, row1) pairs per channel;
    // _mm_madd_epi16 mixes each pair with 14-bit weights: byte * 2^14, shifted down to 1/128.
    const __m128i w = _mm_set1_epi32(weights);
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = L == PixelLayout::ARGB ? _mm_set1_epi32(0xFF) : _mm_set1_epi32(int(0xFF000000u));
    auto mix = [&](__m128i pairs) { return _mm_srai_epi32(_mm_madd_epi16(pairs, w), kWeightBits - 7); };
    auto order = [&](__m128i v) {
        // Two pixels of 4 x 16 bits to R, G, B, A.
        if constexpr (L == PixelLayout::BGRA)
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        else if constexpr (L == PixelLayout::ARGB)
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 3, 2, 1)), _MM_SHUFFLE(0, 3, 2, 1));
        if constexpr (A == AlphaMode::Ignored) {
            const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
            const __m128i opaque = _mm_set_epi16(255 * 128, 0, 0, 0, 255 * 128, 0, 0, 0);
            v = _mm_or_si128(_mm_and_si128(v, rgb), opaque);
        }
        return v;
    };
    for (; k + 4 <= n; k += 4) {
        const uchar *p0 = row0 + 4 * (i0 + k), *p1 = row1 + 4 * (i0 + k);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p0));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1));
        if constexpr (A == AlphaMode::Straight) {
            const __m128i both = _mm_and_si128(_mm_and_si128(a, b), alpha);
            if (__builtin_expect(_mm_movemask_epi8(_mm_cmpeq_epi32(both, alpha)) != 0xFFFF, 0)) {
                __m128i mixed[2];
                mixGroupTranslucent<L>(a, b, w, mixed);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * k), order(mixed[0]));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * k + 8), order(mixed[1]));
                continue;
            }
        }
        const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
        const __m128i p01 = _mm_packs_epi32(mix(_mm_unpacklo_epi8(lo, zero)), mix(_mm_unpackhi_epi8(lo, zero)));
        const __m128i p23 = _mm_packs_epi32(mix(_mm_unpacklo_epi8(hi, zero)), mix(_mm_unpackhi_epi8(hi, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * k), order(p01));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * k + 8), order(p23));
    }
#endif
    for (; k < n; ++k)
        mixPixel15<L, A>(row0 + 4 * (i0 + k), row1 + 4 * (i0 + k), w0, w1, dst + 4 * k);
}

// A column's taps as one index i (the taps are i and i + 1) and the weights repeated for the
// four channels, ready for _mm_madd_epi16.
struct ColumnTap {
    std::int32_t weights[4];
    std::ptrdiff_t i;
};

inline ColumnTap columnTap(const FixedTaps &t)
{
    std::int32_t w = t.weights;
    if (t.i1 != t.i0 + 1) {
        // tapsFor gives neighbours, or at the edges one pixel twice: all the weight on it.
        w = std::int16_t(w & 0xFFFF) + (w >> 16);
    }
    return ColumnTap{{w, w, w, w}, t.i0};
}

// out pixel x = bytes of the mix of v's pixels cols[x].i and cols[x].i + 1 (4 values each, in
// 1/128 units; v has one readable pixel past the last index).
inline void blendColumns15(const std::int16_t *v, const ColumnTap *cols, int n, uchar *out)
{
    constexpr int kShift = kWeightBits + 7;
    // Half a unit, plus the half step of 1/128 that the row pass rounds down on average.
    constexpr int kRound = (1 << (kShift - 1)) + (1 << (kWeightBits - 1));
    int x = 0;
#ifdef __SSE2__
    const __m128i round = _mm_set1_epi32(kRound);
    auto one = [&](const ColumnTap &c) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + 4 * c.i));
        const __m128i pairs = _mm_unpacklo_epi16(p, _mm_srli_si128(p, 8));
        const __m128i m = _mm_madd_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.weights)));
        return _mm_srai_epi32(_mm_add_epi32(m, round), kShift);
    };
    for (; x + 4 <= n; x += 4) {
        const __m128i a = _mm_packs_epi32(one(cols[x]), one(cols[x + 1]));
        const __m128i b = _mm_packs_epi32(one(cols[x + 2]), one(cols[x + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packus_epi16(a, b));
    }
#endif
    for (; x < n; ++x) {
        const ColumnTap &c = cols[x];
        const int w0 = std::int16_t(c.weights[0] & 0xFFFF), w1 = c.weights[0] >> 16;
        for (int q = 0; q < 4; ++q)
            out[4 * x + q] = uchar(std::clamp((v[4 * c.i + q] * w0 + v[4 * c.i + 4 + q] * w1 + kRound) >> kShift, 0, 255));
    }
}

// What the per-column set-up of a scale-and-translate sampling depends on: bands of one render
// share it, so each thread keeps the last one with its key.
struct ColumnKey {
    double m11 = 0, dx = 0;
    int x = 0, n = -1, width = 0;
    bool clamp = false;

    static ColumnKey of(const QTransform &inv, const ByteView &out, int width, bool clamp)
    {
        return ColumnKey{inv.m11(), inv.dx(), out.rect.x, out.rect.width, width, clamp};
    }
    bool operator==(const ColumnKey &) const = default;
};

// A thread's last per-column set-up: its key, the source columns it reads and one entry per
// output column (or pair of columns).
template <class Entry>
struct ColumnCache {
    ColumnKey key;
    int cmin = 0, span = 0;
    std::vector<Entry> entries;
};

#ifdef __SSE2__
// ---------------------------------------------------------------------------------------
// Separable sampling of premultiplied RGBA bytes (the common case: decoded and reduced photos)
//
// Values are kept as 16-bit numbers in 1/256 units and mixed by 16-bit weights (the row
// kernels in SampleRows, 8 or 4 pixels per SIMD operation). Each mix truncates by at most 1/256
// of a unit; the rounding adds back their mean, so a result is within 1/100 of a unit of the
// float sampler's before rounding.

using sample_rows::ColumnPair;
using sample_rows::v8u16;

// A weight in [0, 1] in 1/65536 (one itself just below).
inline std::uint16_t weight16(float w) { return std::uint16_t(std::clamp(int(w * 65536.0f + 0.5f), 0, 65535)); }

void sampleBytesPremultipliedRGBA(const RasterAccess<PixelLayout::RGBA, AlphaMode::Premultiplied> &src,
                                  const QTransform &inv, const ByteView &out, bool clamp)
{
    const int W = src.width, H = src.height, n = out.rect.width;
    thread_local ColumnCache<ColumnPair> cached;
    const ColumnKey key = ColumnKey::of(inv, out, W, clamp);
    if (!(cached.key == key)) {
        cached.key = ColumnKey{};
        const int groups = (n + 3) / 4;
        std::vector<Taps> taps(std::size_t(groups) * 4);
        int cmin = W, cmax = -1;
        for (int x = 0; x < n; ++x) {
            Taps t = tapsFor(inv.m11() * (out.rect.x + x + 0.5) + inv.dx(), W, clamp);
            if (t.i1 != t.i0 + 1) {
                // At the edges tapsFor gives one pixel twice, or a tap of weight 0: all on i0.
                t = Taps{t.i0, t.i0 + 1, t.w0 + t.w1, 0.0f};
            }
            cmin = std::min(cmin, t.i0);
            cmax = std::max(cmax, t.i0);
            taps[std::size_t(x)] = t;
        }
        for (int x = n; x < groups * 4; ++x)
            taps[std::size_t(x)] = Taps{cmin, cmin + 1, 0.0f, 0.0f};  // padding, not stored
        cached.entries.resize(std::size_t(groups) * 2);
        for (std::size_t p = 0; p < cached.entries.size(); ++p) {
            ColumnPair &c = cached.entries[p];
            for (int h = 0; h < 2; ++h) {
                const Taps &t = taps[2 * p + std::size_t(h)];
                std::uint16_t w1 = weight16(t.w1), w0 = weight16(t.w0);
                if (t.w0 != 0.0f && t.w1 != 0.0f)
                    w0 = std::uint16_t(std::min(65535, 65536 - w1));  // the two weights add up to one
                c.i[h] = t.i0 - cmin;
                for (int q = 0; q < 4; ++q) {
                    c.w0[4 * h + q] = w0;
                    c.w1[4 * h + q] = w1;
                }
            }
        }
        cached.key = key;
        cached.cmin = cmin;
        cached.span = cmax - cmin + 1;  // pixels cmin .. cmax are read, and the one after (weight 0)
    }
    const int cmin = cached.cmin, span = std::min(cached.span + 1, W - cmin);
    thread_local std::vector<v8u16> mixed;
    const std::size_t need = std::size_t(cached.span + 1) / 2 + 2;
    if (mixed.size() < need)
        mixed.resize(need);
    // Pixels past the row's end are read with weight 0 and must be plain numbers.
    std::fill(mixed.begin() + span / 2, mixed.begin() + std::ptrdiff_t(need), v8u16{});
    const std::uint16_t *v = reinterpret_cast<const std::uint16_t *>(mixed.data());
    for (int y = out.rect.y; y < out.rect.top(); ++y) {
        uchar *o = out.row(y);
        const Taps r = tapsFor(inv.m22() * (y + 0.5) + inv.dy(), H, clamp);
        if (r.w0 == 0 && r.w1 == 0) {
            std::memset(o, 0, std::size_t(n) * 4);
            continue;
        }
        std::uint16_t w1 = weight16(r.w1), w0 = weight16(r.w0);
        if (r.w0 != 0.0f && r.w1 != 0.0f)
            w0 = std::uint16_t(std::min(65535, 65536 - w1));
        // A second row of weight 0 is read from the first (already in cache).
        const uchar *row0 = src.rowPtr(r.i0) + 4 * std::ptrdiff_t(cmin);
        const uchar *row1 = w1 == 0 ? row0 : src.rowPtr(r.i1) + 4 * std::ptrdiff_t(cmin);
        sample_rows::mixRows(row0, row1, span, w0, w1, mixed.data(), true);
        sample_rows::mixColumns(v, cached.entries.data(), n, o, true);
    }
}
#endif

// The separable path of sampleAffine on bytes, for a raster source.
template <PixelLayout L, AlphaMode A>
void sampleBytes(const RasterAccess<L, A> &src, const QTransform &inv, const ByteView &out, bool clamp)
{
#ifdef __SSE2__
    if constexpr (L == PixelLayout::RGBA && A == AlphaMode::Premultiplied) {
        sampleBytesPremultipliedRGBA(src, inv, out, clamp);
        return;
    }
#endif
    const int W = src.width, H = src.height, n = out.rect.width;
    thread_local ColumnCache<ColumnTap> cached;
    const ColumnKey key = ColumnKey::of(inv, out, W, clamp);
    if (!(cached.key == key)) {
        cached.key = ColumnKey{};
        cached.entries.resize(std::size_t(n));
        int cmin = W, cmax = -1;
        for (int x = 0; x < n; ++x) {
            const Taps t = tapsFor(inv.m11() * (out.rect.x + x + 0.5) + inv.dx(), W, clamp);
            cmin = std::min({cmin, t.i0, t.i1});
            cmax = std::max({cmax, t.i0, t.i1});
            cached.entries[std::size_t(x)] = columnTap(fixedTaps(t));
        }
        for (ColumnTap &c : cached.entries)
            c.i -= cmin;
        cached.key = key;
        cached.cmin = cmin;
        cached.span = cmax - cmin + 1;
    }
    const std::vector<ColumnTap> &cols = cached.entries;
    const int cmin = cached.cmin, span = cached.span;
    thread_local std::vector<std::int16_t> blended;
    if (blended.size() < 4 * (std::size_t(span) + 4))
        blended.resize(4 * (std::size_t(span) + 4));
    // The pixel past the last is read with weight 0 (by the last column's tap pair).
    std::fill(blended.begin() + 4 * std::ptrdiff_t(span), blended.begin() + 4 * std::ptrdiff_t(span) + 8, std::int16_t(0));
    for (int y = out.rect.y; y < out.rect.top(); ++y) {
        uchar *o = out.row(y);
        const Taps r = tapsFor(inv.m22() * (y + 0.5) + inv.dy(), H, clamp);
        if (r.w0 == 0 && r.w1 == 0) {
            std::memset(o, 0, std::size_t(n) * 4);
            continue;
        }
        const FixedTaps fr = fixedTaps(r);
        // A second row of weight 0 is read from the first (already in cache).
        const uchar *row1 = (fr.weights >> 16) == 0 ? src.rowPtr(r.i0) : src.rowPtr(r.i1);
        blendRows15<L, A>(src.rowPtr(r.i0), row1, cmin, span, fr.weights, blended.data());
        blendColumns15(blended.data(), cols.data(), n, o);
    }
}

// A float colour (premultiplied, [0, 1]) as the bytes storeRGBA8 gives for it.
inline void colorBytes(v4f v, uchar *o)
{
    const float a = std::clamp(v[3], 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c)
        o[c] = uchar(int(std::min(std::max(v[c], 0.0f), a) * 255.0f + 0.5f));
    o[3] = uchar(int(a * 255.0f + 0.5f));
}

} // namespace

void sampleFloat(const Buffer &src, const QTransform &inv, const View &out)
{
    sampleAffine(FloatAccess{&src, src.rect.width, src.rect.height}, inv, out, true);
}

namespace {

// ---------------------------------------------------------------------------------------
// Raster

class RasterNode final : public Node {
public:
    RasterNode(const RasterSource &src, const QTransform &t, bool clampEdges)
        : Node(NodeKind::Raster, clampEdges ? infiniteRect() : t.mapRect(QRectF(0, 0, src.width, src.height))),
          source(src), transform(t), inverse(t.inverted()), clamp(clampEdges), separable(isSeparable(inverse))
    {
    }

    void render(const View &out, EvalContext &) const override
    {
        dispatch([&]<PixelLayout L, AlphaMode A>() { run<L, A>(out); });
    }

    // Scales and moves (no rotation, no shear) are sampled on bytes.
    bool rendersBytes() const override { return separable; }

    void renderBytes(const ByteView &out, EvalContext &) const override
    {
        dispatch([&]<PixelLayout L, AlphaMode A>() {
            const RasterAccess<L, A> access{source.pixels, source.bytesPerRow, source.width, source.height};
            sampleBytes(access, inverse, out, clamp);
        });
    }

    bool bytesMayExceedAlpha() const override { return source.alpha == AlphaMode::Premultiplied; }

    const RasterSource source;
    const QTransform transform;  // source pixel space (y up) -> picture space
    const QTransform inverse;
    const bool clamp;  // edge pixels repeat endlessly
    const bool separable;

private:
    // Calls f.template operator()<L, A>() for the source's layout and alpha mode.
    template <class F>
    void dispatch(F &&f) const
    {
        switch (source.layout) {
        case PixelLayout::RGBA: dispatchAlpha<PixelLayout::RGBA>(f); break;
        case PixelLayout::ARGB: dispatchAlpha<PixelLayout::ARGB>(f); break;
        case PixelLayout::BGRA: dispatchAlpha<PixelLayout::BGRA>(f); break;
        }
    }

    template <PixelLayout L, class F>
    void dispatchAlpha(F &f) const
    {
        switch (source.alpha) {
        case AlphaMode::Premultiplied: f.template operator()<L, AlphaMode::Premultiplied>(); break;
        case AlphaMode::Straight: f.template operator()<L, AlphaMode::Straight>(); break;
        case AlphaMode::Ignored: f.template operator()<L, AlphaMode::Ignored>(); break;
        }
    }

    template <PixelLayout L, AlphaMode A>
    void run(const View &out) const
    {
        const RasterAccess<L, A> access{source.pixels, source.bytesPerRow, source.width, source.height};
        // Whole-pixel moves copy pixels without resampling.
        if (transform.m11() == 1 && transform.m22() == 1 && transform.m12() == 0
            && transform.m21() == 0 && transform.dx() == std::floor(transform.dx())
            && transform.dy() == std::floor(transform.dy())) {
            const int ox = int(transform.dx()), oy = int(transform.dy());
            for (int y = out.rect.y; y < out.rect.top(); ++y) {
                v4f *o = out.row(y);
                int j = y - oy;
                if (clamp)
                    j = std::clamp(j, 0, source.height - 1);
                if (j < 0 || j >= source.height) {
                    for (int x = 0; x < out.rect.width; ++x)
                        o[x] = splat(0);
                    continue;
                }
                const uchar *row = access.rowPtr(j);
                for (int x = 0; x < out.rect.width; ++x) {
                    int i = out.rect.x + x - ox;
                    if (clamp)
                        i = std::clamp(i, 0, source.width - 1);
                    o[x] = (i >= 0 && i < source.width) ? loadPixel<L, A>(row + 4 * i) : splat(0);
                }
            }
            return;
        }
        sampleAffine(access, inverse, out, clamp);
    }
};

// ---------------------------------------------------------------------------------------
// Constant colour and empty pictures

class ConstantNode final : public Node {
public:
    explicit ConstantNode(const Color &c)
        : Node(NodeKind::Constant, infiniteRect()), color(c),
          premultiplied{float(c.red * c.alpha), float(c.green * c.alpha), float(c.blue * c.alpha), float(c.alpha)}
    {
    }
    void render(const View &out, EvalContext &) const override { out.fill(premultiplied); }
    bool rendersBytes() const override { return true; }
    void renderBytes(const ByteView &out, EvalContext &) const override
    {
        uchar bytes[4];
        colorBytes(premultiplied, bytes);
        out.fill(bytes);
    }

    const Color color;
    const v4f premultiplied;
};

class EmptyNode final : public Node {
public:
    explicit EmptyNode(const QRectF &extent) : Node(NodeKind::Empty, extent) {}
    void render(const View &out, EvalContext &) const override { out.clear(); }
    bool rendersBytes() const override { return true; }
    void renderBytes(const ByteView &out, EvalContext &) const override { out.clear(); }
};

// ---------------------------------------------------------------------------------------
// Crop

// Fraction of pixel [p, p+1] inside [lo, hi].
inline float coverage(int p, double lo, double hi)
{
    const double a = std::max<double>(p, lo), b = std::min<double>(p + 1, hi);
    return b > a ? float(b - a) : 0.0f;
}

class CropNode final : public Node {
public:
    CropNode(const NodePtr &c, const QRectF &r)
        : Node(NodeKind::Crop, isInfiniteRect(c->extent) ? r : c->extent.intersected(r)),
          child(c), rect(r),
          whole(r.x() == std::floor(r.x()) && r.y() == std::floor(r.y())
                && r.x() + r.width() == std::floor(r.x() + r.width())
                && r.y() + r.height() == std::floor(r.y() + r.height()))
    {
    }

    std::vector<NodePtr> children() const override { return {child}; }

    // A crop on pixel edges only limits the bounds, which renderBytesInto applies.
    bool rendersBytes() const override { return whole && child->rendersBytes(); }
    void renderBytes(const ByteView &out, EvalContext &ctx) const override { renderBytesInto(child, out, ctx); }
    bool bytesMayExceedAlpha() const override { return child->bytesMayExceedAlpha(); }

    void render(const View &out, EvalContext &ctx) const override
    {
        renderInto(child, out, ctx);
        // Partly covered edge pixels keep the covered fraction.
        const double x0 = rect.x(), x1 = rect.x() + rect.width();
        const double y0 = rect.y(), y1 = rect.y() + rect.height();
        const bool wholeX = x0 == std::floor(x0) && x1 == std::floor(x1);
        const bool wholeY = y0 == std::floor(y0) && y1 == std::floor(y1);
        if (wholeX && wholeY)
            return;
        std::vector<float> cx(std::size_t(out.rect.width));
        for (int x = 0; x < out.rect.width; ++x)
            cx[std::size_t(x)] = coverage(out.rect.x + x, x0, x1);
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            const float cy = coverage(y, y0, y1);
            v4f *p = out.row(y);
            for (int x = 0; x < out.rect.width; ++x) {
                const float c = cy * cx[std::size_t(x)];
                if (c < 1.0f)
                    p[x] *= splat(c);
            }
        }
    }

    const NodePtr child;
    const QRectF rect;
    const bool whole;  // all four edges on whole pixels
};

// ---------------------------------------------------------------------------------------
// Edge clamping of any finite picture

class ClampNode final : public Node {
public:
    explicit ClampNode(const NodePtr &c) : Node(NodeKind::Clamp, infiniteRect()), child(c) {}

    std::vector<NodePtr> children() const override { return {child}; }

    // The part of the child's pixels that out.rect reads.
    PixelRect sourceRect(const PixelRect &r) const
    {
        const PixelRect b = child->pixelBounds();
        if (b.isEmpty())
            return b;
        const int x0 = std::clamp(r.x, b.x, b.right() - 1), x1 = std::clamp(r.right() - 1, b.x, b.right() - 1);
        const int y0 = std::clamp(r.y, b.y, b.top() - 1), y1 = std::clamp(r.top() - 1, b.y, b.top() - 1);
        return PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    void prepare(const PixelRect &r, EvalContext &ctx) const override
    {
        prepareNode(child, sourceRect(r), ctx);
    }

    void render(const View &out, EvalContext &ctx) const override
    {
        const PixelRect s = sourceRect(out.rect);
        if (s.isEmpty()) {
            out.clear();
            return;
        }
        Buffer tmp(s);
        const View v = tmp.view();
        renderInto(child, v, ctx);
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            const v4f *src = v.row(std::clamp(y, s.y, s.top() - 1));
            v4f *d = out.row(y);
            for (int x = 0; x < out.rect.width; ++x)
                d[x] = src[std::clamp(out.rect.x + x, s.x, s.right() - 1) - s.x];
        }
    }

    // On bytes when the child is: its pixels rendered once, then rows and edge pixels repeated.
    bool rendersBytes() const override { return child->rendersBytes(); }
    bool bytesMayExceedAlpha() const override { return child->bytesMayExceedAlpha(); }

    void renderBytes(const ByteView &out, EvalContext &ctx) const override
    {
        const PixelRect s = sourceRect(out.rect);
        if (s.isEmpty()) {
            out.clear();
            return;
        }
        if (s.intersected(out.rect) == s) {
            // The child's pixels lie within out (a frame with a margin around it, as sharpening
            // asks): drawn in place, then its edges repeated outwards, with no copy between.
            renderBytesInto(child, out.sub(s), ctx);
            repeatEdges(out, s);
            return;
        }
        // The thread's scratch, unless a clamp further down is using it.
        thread_local std::vector<uchar> scratch;
        thread_local bool scratchBusy = false;
        std::vector<uchar> own;
        const bool nested = scratchBusy;
        std::vector<uchar> &pixels = nested ? own : scratch;
        const std::size_t bytes = std::size_t(s.width) * std::size_t(s.height) * 4;
        if (pixels.size() < bytes)
            pixels.resize(bytes);
        const ByteView v{s, pixels.data(), std::ptrdiff_t(s.width) * 4};
        scratchBusy = true;
        renderBytesInto(child, v, ctx);
        scratchBusy = nested;
        const int inside0 = std::clamp(s.x, out.rect.x, out.rect.right());
        const int inside1 = std::clamp(s.right(), out.rect.x, out.rect.right());
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            const uchar *src = v.row(std::clamp(y, s.y, s.top() - 1));
            uchar *d = out.row(y);
            for (int x = out.rect.x; x < inside0; ++x)
                std::memcpy(d + 4 * std::ptrdiff_t(x - out.rect.x), src, 4);
            if (inside1 > inside0)
                std::memcpy(d + 4 * std::ptrdiff_t(inside0 - out.rect.x), src + 4 * std::ptrdiff_t(inside0 - s.x),
                            std::size_t(inside1 - inside0) * 4);
            const uchar *last = src + 4 * std::ptrdiff_t(s.width - 1);
            for (int x = std::max(inside1, out.rect.x); x < out.rect.right(); ++x)
                std::memcpy(d + 4 * std::ptrdiff_t(x - out.rect.x), last, 4);
        }
    }

    // Fills out around `inside` (a rectangle within it, already drawn) with the nearest of
    // inside's pixels: its edge columns first, then its first and last rows whole.
    static void repeatEdges(const ByteView &out, const PixelRect &inside)
    {
        const std::size_t rowBytes = std::size_t(out.rect.width) * 4;
        for (int y = inside.y; y < inside.top(); ++y) {
            const uchar *first = out.at(inside.x, y), *last = out.at(inside.right() - 1, y);
            for (int x = out.rect.x; x < inside.x; ++x)
                std::memcpy(out.at(x, y), first, 4);
            for (int x = inside.right(); x < out.rect.right(); ++x)
                std::memcpy(out.at(x, y), last, 4);
        }
        for (int y = out.rect.y; y < inside.y; ++y)
            std::memcpy(out.row(y), out.row(inside.y), rowBytes);
        for (int y = inside.top(); y < out.rect.top(); ++y)
            std::memcpy(out.row(y), out.row(inside.top() - 1), rowBytes);
    }

    const NodePtr child;
};

// ---------------------------------------------------------------------------------------
// General transform (over pictures that cannot take the transform themselves)

class TransformNode final : public Node {
public:
    TransformNode(const NodePtr &c, const QTransform &t)
        : Node(NodeKind::Transform, isInfiniteRect(c->extent) ? infiniteRect() : t.mapRect(c->extent)),
          child(c), transform(t), inverse(t.inverted())
    {
    }

    std::vector<NodePtr> children() const override { return {child}; }

    PixelRect sourceRect(const PixelRect &r) const
    {
        PixelRect s = PixelRect::enclosing(inverse.mapRect(r.toRectF()));
        s = PixelRect{s.x - 1, s.y - 1, s.width + 2, s.height + 2};
        return s.intersected(child->pixelBounds());
    }

    void prepare(const PixelRect &r, EvalContext &ctx) const override
    {
        prepareNode(child, sourceRect(r), ctx);
    }

    void render(const View &out, EvalContext &ctx) const override
    {
        const PixelRect s = sourceRect(out.rect);
        if (s.isEmpty()) {
            out.clear();
            return;
        }
        Buffer tmp(s);
        renderInto(child, tmp.view(), ctx);
        // Sample in coordinates relative to the buffer's origin.
        const QTransform inv = inverse * QTransform::fromTranslate(-s.x, -s.y);
        sampleAffine(FloatAccess{&tmp, s.width, s.height}, inv, out);
    }

    const NodePtr child;
    const QTransform transform;
    const QTransform inverse;
};

// ---------------------------------------------------------------------------------------
// Compositing

QRectF unionExtent(const QRectF &a, const QRectF &b)
{
    if (isInfiniteRect(a) || isInfiniteRect(b))
        return infiniteRect();
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.united(b);
}

QRectF intersectExtent(const QRectF &a, const QRectF &b)
{
    if (isInfiniteRect(a))
        return b;
    if (isInfiniteRect(b))
        return a;
    const QRectF r = a.intersected(b);
    return r.isValid() ? r : QRectF();
}

class CompositeNode final : public Node {
public:
    CompositeNode(CompositeMode m, const NodePtr &s, const NodePtr &b)
        : Node(NodeKind::Composite, extentFor(m, s, b)), mode(m), source(s), background(b)
    {
    }

    static QRectF extentFor(CompositeMode m, const NodePtr &s, const NodePtr &b)
    {
        switch (m) {
        case CompositeMode::SourceOver: return unionExtent(s->extent, b->extent);
        case CompositeMode::SourceIn: return intersectExtent(s->extent, b->extent);
        case CompositeMode::DestinationOut: return b->extent;
        }
        return QRectF();
    }

    std::vector<NodePtr> children() const override { return {source, background}; }

    // Over one colour, or over another picture on bytes (a title over a photo).
    bool rendersBytes() const override
    {
        return mode == CompositeMode::SourceOver && source->rendersBytes() && background->rendersBytes();
    }

    // Over transparent black the source passes through as it is; over other colours alpha
    // becomes 1 or the result is clamped like the float path's output. Over a picture, either
    // side's excess can reach the sum.
    bool bytesMayExceedAlpha() const override
    {
        if (background->kind != NodeKind::Constant)
            return source->bytesMayExceedAlpha() || background->bytesMayExceedAlpha();
        const v4f c = static_cast<const ConstantNode &>(*background).premultiplied;
        return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 && source->bytesMayExceedAlpha();
    }

    void renderBytes(const ByteView &out, EvalContext &ctx) const override
    {
        if (background->kind != NodeKind::Constant) {
            renderBytesOverPicture(out, ctx);
            return;
        }
        renderBytesInto(source, out, ctx);
        const v4f c = static_cast<const ConstantNode &>(*background).premultiplied;
        if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0)
            return;  // over transparent black
        if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 1) {
            // Over opaque black: the colour stays, alpha becomes 1.
            for (int y = out.rect.y; y < out.rect.top(); ++y) {
                uchar *p = out.row(y);
                int x = 0;
#ifdef __SSE2__
                const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
                for (; x + 4 <= out.rect.width; x += 4) {
                    __m128i *q = reinterpret_cast<__m128i *>(p + 4 * x);
                    _mm_storeu_si128(q, _mm_or_si128(_mm_loadu_si128(q), alpha));
                }
#endif
                for (; x < out.rect.width; ++x)
                    p[4 * x + 3] = 255;
            }
            return;
        }
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            uchar *p = out.row(y);
            for (int x = 0; x < out.rect.width; ++x, p += 4) {
                if (p[3] == 255)
                    continue;  // the colour does not show through
                // As the float path: source plus the colour times (1 - alpha), then rounded.
                const v4f s = bytesToFloat(p) * splat(1.0f / 255.0f);
                colorBytes(s + c * splat(1.0f - s[3]), p);
            }
        }
    }

    // The background straight into the output, then the source, a few rows at a time through a
    // small buffer, laid over it: s + d * (255 - alpha of s) / 255, rounded as the float path
    // rounds its result. Transparent runs of the source leave the background as it is.
    void renderBytesOverPicture(const ByteView &out, EvalContext &ctx) const
    {
        renderBytesInto(background, out, ctx);
        const PixelRect sr = out.rect.intersected(source->pixelBounds());
        if (sr.isEmpty())
            return;
        constexpr int kRows = 32;
        const std::ptrdiff_t rowBytes = std::ptrdiff_t(sr.width) * 4;
        Buffer store(PixelRect{0, 0, int((rowBytes * kRows + 15) / 16), 1});
        uchar *rows = reinterpret_cast<uchar *>(store.data());
        for (int y0 = sr.y; y0 < sr.top(); y0 += kRows) {
            const ByteView s{PixelRect{sr.x, y0, sr.width, std::min(kRows, sr.top() - y0)}, rows, rowBytes};
            renderBytesInto(source, s, ctx);
            for (int y = s.rect.y; y < s.rect.top(); ++y)
                overRow(s.row(y), out.at(sr.x, y), sr.width);
        }
    }

    // d = s + d * (255 - s alpha) / 255 for n premultiplied pixels; the division rounds exactly
    // (as mul255), the sum saturates.
    static void overRow(const uchar *s, uchar *d, int n)
    {
        int x = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(255);
        const __m128i half = _mm_set1_epi16(128);
        auto blend = [&](__m128i src, __m128i dst) {
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(full, alpha)), half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        for (; x + 4 <= n; x += 4) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 4 * x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(sv, zero)) == 0xFFFF)
                continue;
            __m128i *q = reinterpret_cast<__m128i *>(d + 4 * x);
            const __m128i dv = _mm_loadu_si128(q);
            const __m128i lo = blend(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
            const __m128i hi = blend(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
            _mm_storeu_si128(q, _mm_adds_epu8(sv, _mm_packus_epi16(lo, hi)));
        }
#endif
        for (; x < n; ++x) {
            const int keep = 255 - s[4 * x + 3];
            for (int c = 0; c < 4; ++c)
                d[4 * x + c] = uchar(std::min(255, s[4 * x + c] + mul255(d[4 * x + c], keep)));
        }
    }

    void render(const View &out, EvalContext &ctx) const override
    {
        switch (mode) {
        case CompositeMode::SourceOver: {
            if (background->kind == NodeKind::Constant) {
                // Over one colour: render the source in place and lay it over the colour.
                const v4f c = static_cast<const ConstantNode &>(*background).premultiplied;
                renderInto(source, out, ctx);
                for (int y = out.rect.y; y < out.rect.top(); ++y) {
                    v4f *pd = out.row(y);
                    for (int x = 0; x < out.rect.width; ++x)
                        pd[x] = pd[x] + c * splat(1.0f - pd[x][3]);
                }
                return;
            }
            renderInto(background, out, ctx);
            const PixelRect sr = out.rect.intersected(source->pixelBounds());
            if (sr.isEmpty())
                return;
            Buffer tmp(sr);
            View s = tmp.view();
            renderInto(source, s, ctx);
            for (int y = sr.y; y < sr.top(); ++y) {
                const v4f *ps = s.row(y);
                v4f *pd = out.at(sr.x, y);
                for (int x = 0; x < sr.width; ++x)
                    pd[x] = ps[x] + pd[x] * splat(1.0f - ps[x][3]);
            }
            return;
        }
        case CompositeMode::SourceIn: {
            renderInto(source, out, ctx);
            Buffer tmp(out.rect);
            View b = tmp.view();
            renderInto(background, b, ctx);
            for (int y = out.rect.y; y < out.rect.top(); ++y) {
                const v4f *pb = b.row(y);
                v4f *pd = out.row(y);
                for (int x = 0; x < out.rect.width; ++x)
                    pd[x] *= splat(pb[x][3]);
            }
            return;
        }
        case CompositeMode::DestinationOut: {
            renderInto(background, out, ctx);
            const PixelRect sr = out.rect.intersected(source->pixelBounds());
            if (sr.isEmpty())
                return;
            Buffer tmp(sr);
            View s = tmp.view();
            renderInto(source, s, ctx);
            for (int y = sr.y; y < sr.top(); ++y) {
                const v4f *ps = s.row(y);
                v4f *pd = out.at(sr.x, y);
                for (int x = 0; x < sr.width; ++x)
                    pd[x] *= splat(1.0f - ps[x][3]);
            }
            return;
        }
        }
    }

    const CompositeMode mode;
    const NodePtr source;
    const NodePtr background;
};

// ---------------------------------------------------------------------------------------
// Colour matrix (all the colour filters, fused)

class ColorMatrixNode final : public Node {
public:
    ColorMatrixNode(const NodePtr &c, const ColorMatrix &m)
        : Node(NodeKind::ColorMatrix, c->extent), child(c), matrix(m)
    {
    }

    std::vector<NodePtr> children() const override { return {child}; }

    void render(const View &out, EvalContext &ctx) const override
    {
        renderInto(child, out, ctx);
        const v4f c0{matrix.m[0][0], matrix.m[1][0], matrix.m[2][0], 0};
        const v4f c1{matrix.m[0][1], matrix.m[1][1], matrix.m[2][1], 0};
        const v4f c2{matrix.m[0][2], matrix.m[1][2], matrix.m[2][2], 0};
        const v4f bias{matrix.bias[0], matrix.bias[1], matrix.bias[2], 0};
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            v4f *p = out.row(y);
            for (int x = 0; x < out.rect.width; ++x) {
                const v4f v = p[x];
                const float a = v[3];
                if (a <= 0.0f) {
                    p[x] = splat(0);
                    continue;
                }
                // Premultiplied in and out: M (c / a) + bias, times a = M c + bias * a.
                v4f r = c0 * splat(v[0]) + c1 * splat(v[1]) + c2 * splat(v[2]) + bias * splat(a);
                r[3] = a;
                p[x] = r;
            }
        }
    }

    const NodePtr child;
    const ColorMatrix matrix;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Colour matrices

bool ColorMatrix::isIdentity() const
{
    for (int i = 0; i < 3; ++i) {
        if (bias[i] != 0)
            return false;
        for (int j = 0; j < 3; ++j) {
            if (m[i][j] != (i == j ? 1.0f : 0.0f))
                return false;
        }
    }
    return true;
}

ColorMatrix ColorMatrix::after(const ColorMatrix &first) const
{
    ColorMatrix r;
    for (int i = 0; i < 3; ++i) {
        double b = bias[i];
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += double(m[i][k]) * first.m[k][j];
            r.m[i][j] = float(s);
            b += double(m[i][j]) * first.bias[j];
        }
        r.bias[i] = float(b);
    }
    return r;
}

namespace {
constexpr double kLuma[3] = {0.2125, 0.7154, 0.0721};
// Exposure and light are defined in linear light; on gamma-encoded values a factor f of light
// is f^(1/2.2).
constexpr double kGamma = 2.2;
} // namespace

ColorMatrix colorControlsMatrix(double saturation, double brightness, double contrast)
{
    // Saturation mixes each colour with its grey, brightness adds, contrast scales about 0.5.
    ColorMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float(contrast * ((i == j ? saturation : 0.0) + (1.0 - saturation) * kLuma[j]));
        r.bias[i] = float(contrast * brightness + 0.5 * (1.0 - contrast));
    }
    return r;
}

ColorMatrix hueAdjustMatrix(double angle)
{
    // Rotation about the grey axis (1, 1, 1).
    const double c = std::cos(angle), s = std::sin(angle);
    const double t = (1.0 - c) / 3.0, q = s / std::sqrt(3.0);
    ColorMatrix r;
    const double m[3][3] = {{c + t, t - q, t + q}, {t + q, c + t, t - q}, {t - q, t + q, c + t}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float(m[i][j]);
    return r;
}

ColorMatrix exposureMatrix(double ev)
{
    const float f = float(std::pow(2.0, ev / kGamma));
    ColorMatrix r;
    for (int i = 0; i < 3; ++i)
        r.m[i][i] = f;
    return r;
}

ColorMatrix invertMatrix()
{
    ColorMatrix r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][i] = -1;
        r.bias[i] = 1;
    }
    return r;
}

ColorMatrix monochromeMatrix(const Color &color, double intensity)
{
    // The tint scaled by the pixel's luminance, mixed with the original by intensity.
    const double tint[3] = {color.red, color.green, color.blue};
    ColorMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float((1.0 - intensity) * (i == j ? 1.0 : 0.0) + intensity * tint[i] * kLuma[j]);
    return r;
}

ColorMatrix sepiaMatrix(double intensity)
{
    const double s[3][3] = {{0.393, 0.769, 0.189}, {0.349, 0.686, 0.168}, {0.272, 0.534, 0.131}};
    ColorMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float((1.0 - intensity) * (i == j ? 1.0 : 0.0) + intensity * s[i][j]);
    return r;
}

// ---------------------------------------------------------------------------------------
// Constructors with simplification

NodePtr makeRaster(const RasterSource &source)
{
    return std::make_shared<RasterNode>(source, QTransform(), false);
}

NodePtr makeConstant(const Color &color)
{
    return std::make_shared<ConstantNode>(color);
}

NodePtr makeEmpty(const QRectF &extent)
{
    return std::make_shared<EmptyNode>(extent);
}

namespace {

bool isPureTranslation(const QTransform &t)
{
    return t.m11() == 1 && t.m22() == 1 && t.m12() == 0 && t.m21() == 0;
}

bool isInvertible(const QTransform &t)
{
    const double det = t.m11() * t.m22() - t.m12() * t.m21();
    return std::isfinite(det) && std::fabs(det) > 1e-300;
}

} // namespace

NodePtr makeTransform(const NodePtr &child, const QTransform &t0)
{
    // Only the affine part counts.
    const QTransform t(t0.m11(), t0.m12(), t0.m21(), t0.m22(), t0.dx(), t0.dy());
    if (t.isIdentity())
        return child;
    if (!isInvertible(t))
        return makeEmpty(QRectF());
    switch (child->kind) {
    case NodeKind::Raster: {
        const auto &r = static_cast<const RasterNode &>(*child);
        return std::make_shared<RasterNode>(r.source, r.transform * t, r.clamp);
    }
    case NodeKind::Constant:
        return child;
    case NodeKind::Empty:
        return isInfiniteRect(child->extent) ? child : makeEmpty(t.mapRect(child->extent));
    case NodeKind::Transform: {
        const auto &n = static_cast<const TransformNode &>(*child);
        return makeTransform(n.child, n.transform * t);
    }
    case NodeKind::Crop: {
        const auto &n = static_cast<const CropNode &>(*child);
        if (isAxisAligned(t))
            return makeCrop(makeTransform(n.child, t), t.mapRect(n.rect));
        break;
    }
    case NodeKind::Composite: {
        const auto &n = static_cast<const CompositeNode &>(*child);
        return makeComposite(n.mode, makeTransform(n.source, t), makeTransform(n.background, t));
    }
    case NodeKind::ColorMatrix: {
        const auto &n = static_cast<const ColorMatrixNode &>(*child);
        return makeColorMatrix(makeTransform(n.child, t), n.matrix);
    }
    case NodeKind::Blur:
    case NodeKind::Sharpen:
        if (isPureTranslation(t)) {
            if (NodePtr moved = translateKernelNode(child, t))
                return moved;
        }
        break;
    default:
        break;
    }
    return std::make_shared<TransformNode>(child, t);
}

NodePtr makeCrop(const NodePtr &child, const QRectF &rect0)
{
    QRectF rect = rect0.normalized();
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return makeEmpty(QRectF());
    if (isInfiniteRect(rect))
        return child;
    if (child->kind == NodeKind::Crop) {
        const auto &n = static_cast<const CropNode &>(*child);
        const QRectF both = n.rect.intersected(rect);
        if (!both.isValid() || both.isEmpty())
            return makeEmpty(QRectF());
        return makeCrop(n.child, both);
    }
    if (child->kind == NodeKind::Empty)
        return makeEmpty(intersectExtent(child->extent, rect));
    if (!isInfiniteRect(child->extent) && rect.contains(child->extent))
        return child;
    return std::make_shared<CropNode>(child, rect);
}

NodePtr makeClamp(const NodePtr &child)
{
    if (isInfiniteRect(child->extent))
        return child;
    if (child->extent.isEmpty())
        return makeEmpty(QRectF());
    if (child->kind == NodeKind::Raster) {
        const auto &r = static_cast<const RasterNode &>(*child);
        if (isAxisAligned(r.transform))
            return std::make_shared<RasterNode>(r.source, r.transform, true);
    }
    return std::make_shared<ClampNode>(child);
}

NodePtr makeComposite(CompositeMode mode, const NodePtr &source, const NodePtr &background)
{
    if (mode == CompositeMode::SourceOver && source->kind == NodeKind::Empty && source->extent.isEmpty())
        return background;
    if (mode == CompositeMode::SourceOver && background->kind == NodeKind::Empty
        && background->extent.isEmpty())
        return source;
    return std::make_shared<CompositeNode>(mode, source, background);
}

NodePtr makeColorMatrix(const NodePtr &child, const ColorMatrix &matrix)
{
    if (matrix.isIdentity())
        return child;
    switch (child->kind) {
    case NodeKind::ColorMatrix: {
        const auto &n = static_cast<const ColorMatrixNode &>(*child);
        return makeColorMatrix(n.child, matrix.after(n.matrix));
    }
    case NodeKind::Constant: {
        const Color c = static_cast<const ConstantNode &>(*child).color;
        if (c.alpha <= 0)
            return child;
        const double in[3] = {c.red, c.green, c.blue};
        double out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = matrix.bias[i] + matrix.m[i][0] * in[0] + matrix.m[i][1] * in[1] + matrix.m[i][2] * in[2];
        return makeConstant(Color{out[0], out[1], out[2], c.alpha});
    }
    case NodeKind::Empty:
        return child;
    default:
        return std::make_shared<ColorMatrixNode>(child, matrix);
    }
}

} // namespace kv::picture_detail
