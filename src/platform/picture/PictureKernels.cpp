// Neighbourhood and position-dependent nodes: Gaussian blur (with gloom and bloom), luminance
// sharpening, hexagonal pixellation, line screen and spot light.
#include "platform/picture/PictureNodes.h"

#include "platform/picture/PictureThreads.h"
#include "platform/picture/SharpenRows.h"

#include <algorithm>
#include <array>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv::picture_detail {

namespace {

constexpr float kLumaR = 0.2125f, kLumaG = 0.7154f, kLumaB = 0.0721f;

// Four floats from any address.
typedef float v4fu __attribute__((vector_size(16), aligned(4)));
inline v4f loadu(const float *p) { return v4f(*reinterpret_cast<const v4fu *>(p)); }
inline void storeu(float *p, v4f v) { *reinterpret_cast<v4fu *>(p) = v4fu(v); }

PixelRect expanded(const PixelRect &r, int m)
{
    return PixelRect{r.x - m, r.y - m, r.width + 2 * m, r.height + 2 * m};
}

bool contains(const PixelRect &outer, const PixelRect &inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right()
        && inner.top() <= outer.top();
}

QRectF expandedExtent(const QRectF &e, double m)
{
    if (isInfiniteRect(e) || e.isEmpty())
        return e;
    return e.adjusted(-m, -m, m, m);
}

// Box widths (odd) whose three passes approximate a Gaussian of standard deviation sigma.
std::array<int, 3> boxRadiiFor(double sigma)
{
    const int n = 3;
    const double wIdeal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(wIdeal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[std::size_t(i)] = ((i < m ? wl : wu) - 1) / 2;
    return radii;
}

std::vector<float> gaussianKernel(double sigma, int radius)
{
    std::vector<float> k(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-0.5 * i * i / (sigma * sigma));
        k[std::size_t(i + radius)] = float(w);
        sum += w;
    }
    for (float &w : k)
        w = float(w / sum);
    return k;
}

// Box filter of radius r along n contiguous pixels (zero outside); src and dst differ.
void boxLine(const v4f *src, v4f *dst, int n, int r)
{
    const v4f inv = splat(1.0f / float(2 * r + 1));
    v4f acc = splat(0);
    for (int k = 0; k <= r && k < n; ++k)
        acc += src[k];
    for (int i = 0; i < n; ++i) {
        dst[i] = acc * inv;
        if (i + r + 1 < n)
            acc += src[i + r + 1];
        if (i >= r)
            acc -= src[i - r];
    }
}

// Box filter of radius r down n rows of w pixels (zero outside), writing rows
// [first, first + count) of the result to dst rows 0.. (`acc` holds w pixels).
void boxColumns(const v4f *src, std::ptrdiff_t srcStride, v4f *dst, std::ptrdiff_t dstStride, int n, int w,
                int r, v4f *acc, int first, int count)
{
    const v4f inv = splat(1.0f / float(2 * r + 1));
    for (int c = 0; c < w; ++c)
        acc[c] = splat(0);
    for (int k = 0; k <= r && k < n; ++k) {
        const v4f *p = src + std::ptrdiff_t(k) * srcStride;
        for (int c = 0; c < w; ++c)
            acc[c] += p[c];
    }
    for (int i = 0; i < n && i < first + count; ++i) {
        if (i >= first) {
            v4f *d = dst + std::ptrdiff_t(i - first) * dstStride;
            for (int c = 0; c < w; ++c)
                d[c] = acc[c] * inv;
        }
        if (i + r + 1 < n) {
            const v4f *p = src + std::ptrdiff_t(i + r + 1) * srcStride;
            for (int c = 0; c < w; ++c)
                acc[c] += p[c];
        }
        if (i >= r) {
            const v4f *p = src + std::ptrdiff_t(i - r) * srcStride;
            for (int c = 0; c < w; ++c)
                acc[c] -= p[c];
        }
    }
}

// ---------------------------------------------------------------------------------------
// Gaussian blur, gloom and bloom: computed whole in prepare(), read back by bands.

class BlurNode final : public Node {
public:
    BlurNode(const NodePtr &c, double s, BlurMode m, double k)
        : Node(NodeKind::Blur, m == BlurMode::Blur ? expandedExtent(c->extent, marginFor(s)) : c->extent),
          child(c), sigma(s), mode(m), intensity(float(k)), margin(marginFor(s)), factor(factorFor(s))
    {
        if (factor > 0)
            radii = boxRadiiFor(s / factor);
        else
            kernel = gaussianKernel(s, margin);
    }

    // Large blurs run on a picture scaled down by 2 or 4 (the result is smooth at that
    // scale anyway), small ones on full size; 0 means a direct Gaussian kernel.
    static int factorFor(double s) { return s < 2.0 ? 0 : s < 6.0 ? 1 : s < 24.0 ? 2 : 4; }
    // How far the blur reaches, in full-size pixels.
    static int marginFor(double s)
    {
        const int f = factorFor(s);
        if (f == 0)
            return std::max(1, int(std::ceil(3.0 * s)));
        const auto r = boxRadiiFor(s / f);
        return (r[0] + r[1] + r[2] + 1) * f;
    }

    std::vector<NodePtr> children() const override { return {child}; }

    void prepare(const PixelRect &r, EvalContext &ctx) const override
    {
        PixelRect want = r;
        if (auto existing = ctx.find(this)) {
            if (contains(existing->output.rect, r))
                return;
            want = want.united(existing->output.rect);
        }
        ctx.store(this, compute(want, ctx));
    }

    void render(const View &out, EvalContext &ctx) const override
    {
        auto cached = ctx.find(this);
        if (!cached || !contains(cached->output.rect, out.rect))
            cached = compute(out.rect, ctx);  // not prepared for this rect: compute it here
        const View o = cached->output.view();
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            const v4f *b = o.at(out.rect.x, y);
            std::copy(b, b + out.rect.width, out.row(y));
        }
    }

    // Three box passes over `in` (rows in place, then columns into `out`); `in` covers out
    // widened by the sum of the radii.
    void boxBlur(const View &in, const View &out) const
    {
        const PixelRect I = in.rect, R = out.rect;
        const int reach = radii[0] + radii[1] + radii[2];
        parallelFor(I.height, 8, [&](int begin, int end) {
            Buffer t1(PixelRect{0, 0, I.width, 1}), t2(PixelRect{0, 0, I.width, 1});
            for (int j = begin; j < end; ++j) {
                v4f *row = in.row(I.y + j);
                boxLine(row, t1.data(), I.width, radii[0]);
                boxLine(t1.data(), t2.data(), I.width, radii[1]);
                boxLine(t2.data(), row, I.width, radii[2]);
            }
        });
        constexpr int kStrip = 64;
        const int strips = (R.width + kStrip - 1) / kStrip;
        parallelFor(strips, 1, [&](int begin, int end) {
            Buffer t1(PixelRect{0, 0, kStrip, I.height}), t2(PixelRect{0, 0, kStrip, I.height});
            Buffer acc(PixelRect{0, 0, kStrip, 1});
            for (int s = begin; s < end; ++s) {
                const int x0 = R.x + s * kStrip;
                const int w = std::min(kStrip, R.right() - x0);
                boxColumns(in.at(x0, I.y), in.stride, t1.data(), w, I.height, w, radii[0], acc.data(), 0, I.height);
                boxColumns(t1.data(), w, t2.data(), w, I.height, w, radii[1], acc.data(), 0, I.height);
                boxColumns(t2.data(), w, out.at(x0, R.y), out.stride, I.height, w, radii[2], acc.data(),
                           R.y - I.y, R.height);
            }
        });
        (void)reach;
    }

    // A direct separable Gaussian over `in` into `out` (small blurs).
    void kernelBlur(const View &in, const View &out) const
    {
        const PixelRect I = in.rect, R = out.rect;
        parallelFor(I.height, 8, [&](int begin, int end) {
            Buffer t(PixelRect{0, 0, I.width, 1});
            for (int j = begin; j < end; ++j) {
                v4f *row = in.row(I.y + j);
                std::copy(row, row + I.width, t.data());
                for (int x = R.x - I.x; x < R.right() - I.x; ++x) {
                    v4f acc = splat(0);
                    const v4f *p = t.data() + x - margin;
                    for (int k = 0; k <= 2 * margin; ++k)
                        acc += p[k] * splat(kernel[std::size_t(k)]);
                    row[x] = acc;
                }
            }
        });
        parallelFor(R.height, 8, [&](int begin, int end) {
            for (int y = R.y + begin; y < R.y + end; ++y) {
                v4f *d = out.row(y);
                for (int c = 0; c < R.width; ++c)
                    d[c] = splat(0);
                for (int k = 0; k <= 2 * margin; ++k) {
                    const v4f *p = in.at(R.x, y - margin + k);
                    const v4f wk = splat(kernel[std::size_t(k)]);
                    for (int c = 0; c < R.width; ++c)
                        d[c] += p[c] * wk;
                }
            }
        });
    }

    std::shared_ptr<CachedResult> compute(const PixelRect &R, EvalContext &ctx) const
    {
        auto result = std::make_shared<CachedResult>();
        result->output = Buffer(R);
        const View out = result->output.view();
        Buffer blurredStore;
        View blurred = out;
        if (mode != BlurMode::Blur) {
            // Gloom and bloom mix the blur with the input: the input goes to out first.
            prepareNode(child, R, ctx);
            renderParallel(child, out, ctx);
            blurredStore = Buffer(R);
            blurred = blurredStore.view();
        }
        if (factor <= 1) {
            const PixelRect I = expanded(R, margin);
            prepareNode(child, I, ctx);
            Buffer input(I);
            renderParallel(child, input.view(), ctx);
            if (factor == 0)
                kernelBlur(input.view(), blurred);
            else
                boxBlur(input.view(), blurred);
        } else {
            // Blur a scaled-down copy, then scale the result back up (bilinear).
            const int f = factor;
            const NodePtr small = makeTransform(child, QTransform::fromScale(1.0 / f, 1.0 / f));
            const PixelRect Rs = expanded(PixelRect::enclosing(QRectF(double(R.x) / f, double(R.y) / f,
                                                                      double(R.width) / f, double(R.height) / f)), 1);
            const PixelRect Is = expanded(Rs, radii[0] + radii[1] + radii[2]);
            prepareNode(small, Is, ctx);
            Buffer input(Is);
            renderParallel(small, input.view(), ctx);
            Buffer low(Rs);
            boxBlur(input.view(), low.view());
            const QTransform inv = QTransform::fromScale(1.0 / f, 1.0 / f) * QTransform::fromTranslate(-Rs.x, -Rs.y);
            parallelFor(R.height, 8, [&](int begin, int end) {
                const PixelRect rows{R.x, R.y + begin, R.width, end - begin};
                sampleFloat(low, inv, blurred.sub(rows));
            });
        }
        if (mode != BlurMode::Blur) {
            const v4f k = splat(intensity);
            const bool gloom = mode == BlurMode::Gloom;
            parallelFor(R.height, 8, [&](int begin, int end) {
                for (int y = R.y + begin; y < R.y + end; ++y) {
                    v4f *d = out.row(y);
                    const v4f *b = blurred.row(y);
                    // Gloom spreads darker surroundings into highlights, bloom brighter
                    // surroundings into shadows.
                    for (int c = 0; c < R.width; ++c) {
                        const v4f e = gloom ? (b[c] < d[c] ? b[c] : d[c]) : (b[c] > d[c] ? b[c] : d[c]);
                        d[c] = d[c] + (e - d[c]) * k;
                    }
                }
            });
        }
        return result;
    }

    const NodePtr child;
    const double sigma;
    const BlurMode mode;
    const float intensity;
    const int margin;
    const int factor;
    std::array<int, 3> radii{};
    std::vector<float> kernel;
};

// ---------------------------------------------------------------------------------------
// Luminance sharpening: unsharp masking of the luminance only, evaluated band by band.

class SharpenNode final : public Node {
public:
    SharpenNode(const NodePtr &c, double s, double r)
        : Node(NodeKind::Sharpen, c->extent), child(c), sharpness(float(s)), radius(r),
          margin(std::max(1, int(std::ceil(2.0 * r)))), kernel(gaussianKernel(std::max(r, 0.3), margin)),
          fixedPoint(margin <= kMaxFixedMargin && std::fabs(sharpness) <= kMaxFixedSharpness)
    {
        // Kernel weights in 1/65536 for the fixed-point path; the centre takes what the rounding
        // of the others leaves, so the weights add up to at most one.
        int sum = 0;
        for (int k = 0; k < std::min(margin, kMaxFixedMargin); ++k) {
            fixedWeights[std::size_t(k)] = std::uint16_t(std::lround(kernel[std::size_t(k)] * 65536.0));
            sum += 2 * fixedWeights[std::size_t(k)];
        }
        if (margin <= kMaxFixedMargin)
            fixedWeights[std::size_t(margin)] = std::uint16_t(std::clamp(65536 - sum, 0, 65535));
    }

    std::vector<NodePtr> children() const override { return {child}; }

    void prepare(const PixelRect &r, EvalContext &ctx) const override
    {
        prepareNode(child, expanded(r, margin), ctx);
    }

    void render(const View &out, EvalContext &ctx) const override
    {
        const PixelRect I = expanded(out.rect, margin);
        Buffer in(I);
        const View v = in.view();
        renderInto(child, v, ctx);
        const int W = I.width, H = I.height, w = out.rect.width;
        const int w4 = (w + 3) & ~3;
        // Scratch rows reused by this thread: luminance of the input (W x H), its horizontal
        // blur (w4 x H) and one row of the vertical blur.
        thread_local std::vector<float> scratch;
        const std::size_t need = std::size_t(W) * H + std::size_t(w4) * H + std::size_t(w4) + 8;
        if (scratch.size() < need)
            scratch.resize(need);
        float *luma = scratch.data();
        float *hb = luma + std::size_t(W) * H;
        float *blurred = hb + std::size_t(w4) * H;
        const v4f *px = in.data();
        for (std::size_t i = 0, n = std::size_t(W) * H; i < n; ++i)
            luma[i] = kLumaR * px[i][0] + kLumaG * px[i][1] + kLumaB * px[i][2];
        // Four columns at a time; rows of luma are padded by `margin` on both sides, so the
        // reads at x + k stay inside the row up to w4 + 2 * margin (<= W + 3, within scratch).
        // k outside, x inside: the additions of neighbouring columns are independent. The
        // kernel is symmetric, so mirrored taps share one multiplication.
        const int m = margin;
        for (int j = 0; j < H; ++j) {
            const float *src = luma + std::ptrdiff_t(j) * W;
            float *dst = hb + std::ptrdiff_t(j) * w4;
            const v4f wc = splat(kernel[std::size_t(m)]);
            for (int x = 0; x < w4; x += 4)
                storeu(dst + x, loadu(src + x + m) * wc);
            for (int k = 0; k < m; ++k) {
                const v4f wk = splat(kernel[std::size_t(k)]);
                for (int x = 0; x < w4; x += 4)
                    storeu(dst + x, loadu(dst + x) + (loadu(src + x + k) + loadu(src + x + 2 * m - k)) * wk);
            }
        }
        const v4f lo = splat(0);
        for (int y = 0; y < out.rect.height; ++y) {
            const v4f wc = splat(kernel[std::size_t(m)]);
            const float *centre = hb + std::ptrdiff_t(y + m) * w4;
            for (int x = 0; x < w4; x += 4)
                storeu(blurred + x, loadu(centre + x) * wc);
            for (int k = 0; k < m; ++k) {
                const v4f wk = splat(kernel[std::size_t(k)]);
                const float *a = hb + std::ptrdiff_t(y + k) * w4;
                const float *b = hb + std::ptrdiff_t(y + 2 * m - k) * w4;
                for (int x = 0; x < w4; x += 4)
                    storeu(blurred + x, loadu(blurred + x) + (loadu(a + x) + loadu(b + x)) * wk);
            }
            const float *l = luma + std::ptrdiff_t(y + margin) * W + margin;
            const v4f *src = px + std::ptrdiff_t(y + margin) * W + margin;
            v4f *d = out.row(out.rect.y + y);
            for (int x = 0; x < w; ++x) {
                const float delta = sharpness * (l[x] - blurred[x]);
                v4f p = src[x] + v4f{delta, delta, delta, 0};
                const v4f lim = splat(p[3]);
                p = p < lo ? lo : p;
                p = p > lim ? lim : p;
                d[x] = p;
            }
        }
    }

    bool rendersBytes() const override { return child->rendersBytes(); }

    // The same sharpening on bytes, streaming: the input comes in chunks of rows, each input
    // row's luminance and its horizontal blur go into rings of 2 * margin + 1 rows, and an
    // output row is made as soon as the rows below and above it are in. Everything a band
    // touches stays in cache.
    void renderBytes(const ByteView &out, EvalContext &ctx) const override
    {
        if (fixedPoint) {
            renderBytesFixed(out, ctx);
            return;
        }
        const int m = margin, taps = 2 * m + 1;
        const PixelRect I = expanded(out.rect, m);
        const int W = I.width, H = I.height, w = out.rect.width;
        const int w4 = (w + 3) & ~3;
        // Two chunk buffers: an output row's own input row (m rows back) lies in the current
        // chunk or the one before. They come from the buffer pool, not from this thread's
        // scratch, which a sharpened child uses while rendering into them.
        const int K = std::max(32, m);
        const std::size_t chunkBytes = std::size_t(W) * std::size_t(K) * 4;
        Buffer store(PixelRect{0, 0, int((2 * chunkBytes + 15) / 16), 1});
        uchar *chunks = reinterpret_cast<uchar *>(store.data());
        auto chunk = [&](int c) {
            const PixelRect r{I.x, I.y + c * K, W, std::min(K, H - c * K)};
            return ByteView{r, chunks + std::size_t(c % 2) * chunkBytes, std::ptrdiff_t(W) * 4};
        };

        // The rings, also from the pool: a sharpened child runs in the middle of this loop.
        // Luminance rows are read up to w4 + 2 * m + 3 <= W + 6 floats from their start; the
        // padding is zero, so those unused lanes stay plain numbers.
        const int lstride = W + 8;
        const std::size_t need = std::size_t(taps) * lstride + std::size_t(taps) * w4 + 2 * std::size_t(w4) + 8;
        Buffer rings(PixelRect{0, 0, int((need + 3) / 4), 1});
        float *luma = reinterpret_cast<float *>(rings.data());
        for (int r = 0; r < taps; ++r)
            std::fill(luma + std::ptrdiff_t(r) * lstride + W, luma + std::ptrdiff_t(r + 1) * lstride, 0.0f);
        float *hb = luma + std::size_t(taps) * lstride;
        float *blurred = hb + std::size_t(taps) * w4;
        const v4f wc = splat(kernel[std::size_t(m)]);

        for (int j = 0; j < H; ++j) {
            if (j % K == 0)
                renderBytesInto(child, chunk(j / K), ctx);
            float *l = luma + std::ptrdiff_t(j % taps) * lstride;
            lumaRow(chunk(j / K).row(I.y + j), l, W);
            // Horizontal blur: tap k of column x is l[x + k].
            const float *hrows[kMaxFusedTaps];
            const bool fused = taps <= kMaxFusedTaps;
            if (fused) {
                for (int k = 0; k < taps; ++k)
                    hrows[k] = l + k;
            }
            float *h = hb + std::ptrdiff_t(j % taps) * w4;
            if (fused)
                blurFused(hrows, h, w4);
            else
                blurInPasses(l, h, w4, wc);
            if (j < 2 * m)
                continue;
            // Output row y has input rows y .. y + 2m around it.
            const int y = j - 2 * m;
            if (fused) {
                const float *vrows[kMaxFusedTaps];
                for (int k = 0; k < taps; ++k)
                    vrows[k] = hb + std::ptrdiff_t((y + k) % taps) * w4;
                blurFused(vrows, blurred, w4);
            } else {
                for (int x = 0; x < w4; x += 4)
                    storeu(blurred + x, loadu(hb + std::ptrdiff_t((y + m) % taps) * w4 + x) * wc);
                for (int k = 0; k < m; ++k) {
                    const v4f wk = splat(kernel[std::size_t(k)]);
                    const float *a = hb + std::ptrdiff_t((y + k) % taps) * w4;
                    const float *b = hb + std::ptrdiff_t((y + 2 * m - k) % taps) * w4;
                    for (int x = 0; x < w4; x += 4)
                        storeu(blurred + x, loadu(blurred + x) + (loadu(a + x) + loadu(b + x)) * wk);
                }
            }
            sharpenRow(luma + std::ptrdiff_t((y + m) % taps) * lstride + m, blurred,
                       chunk((y + m) / K).at(out.rect.x, out.rect.y + y), out.row(out.rect.y + y), w);
        }
    }

    // Small kernels blur in one pass: out[x] = sum of tap k's weight times rows[k][x], added
    // in the order of the passes in render() (centre first, then mirrored pairs outwards in).
    static constexpr int kMaxFusedTaps = 9;

    template <int M>
    void blurFusedM(const float *const *rows, float *out, int n) const
    {
        v4f wk[M + 1];
        for (int k = 0; k <= M; ++k)
            wk[k] = splat(kernel[std::size_t(k)]);
        for (int x = 0; x < n; x += 4) {
            v4f acc = loadu(rows[M] + x) * wk[M];
            for (int k = 0; k < M; ++k)
                acc = acc + (loadu(rows[k] + x) + loadu(rows[2 * M - k] + x)) * wk[k];
            storeu(out + x, acc);
        }
    }

    void blurFused(const float *const *rows, float *out, int n) const
    {
        switch (margin) {
        case 1: blurFusedM<1>(rows, out, n); break;
        case 2: blurFusedM<2>(rows, out, n); break;
        case 3: blurFusedM<3>(rows, out, n); break;
        default: blurFusedM<4>(rows, out, n); break;
        }
    }

    // The horizontal blur of render() for larger kernels (one pass per mirrored pair).
    void blurInPasses(const float *l, float *h, int w4, v4f wc) const
    {
        const int m = margin;
        for (int x = 0; x < w4; x += 4)
            storeu(h + x, loadu(l + x + m) * wc);
        for (int k = 0; k < m; ++k) {
            const v4f wk = splat(kernel[std::size_t(k)]);
            for (int x = 0; x < w4; x += 4)
                storeu(h + x, loadu(h + x) + (loadu(l + x + k) + loadu(l + x + 2 * m - k)) * wk);
        }
    }

    // Luminance of byte pixels in units of 1/(255 * 2^14): whole numbers below 2^24, so exact
    // in float. The weights are the float path's rounded to 14 bits (within 1/30000).
    static constexpr int kLumaBits = 14;
    static constexpr int kLumaWR = 3482, kLumaWG = 11721, kLumaWB = 1181;  // sum 2^14

    static void lumaRow(const uchar *src, float *l, int n)
    {
        int x = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const __m128i wts = _mm_set_epi16(0, kLumaWB, kLumaWG, kLumaWR, 0, kLumaWB, kLumaWG, kLumaWR);
        for (; x + 4 <= n; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * x));
            // Per pixel (r * wr + g * wg, b * wb); pixels 0, 1 in lo and 2, 3 in hi.
            const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), wts));
            const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(v, zero), wts));
            const __m128i rg = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i b = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
            _mm_storeu_ps(l + x, _mm_cvtepi32_ps(_mm_add_epi32(rg, b)));
        }
#endif
        for (; x < n; ++x)
            l[x] = float(src[4 * x] * kLumaWR + src[4 * x + 1] * kLumaWG + src[4 * x + 2] * kLumaWB);
    }

    // d = s plus sharpness * (luminance - blurred) on colour, within [0, alpha]: the bytes of
    // the float path's result, since s + delta rounds to s + floor(delta + 1/2) for whole s.
    void sharpenRow(const float *l, const float *blurred, const uchar *s, uchar *d, int w) const
    {
        // (l - blurred) is in units of 1/(255 * 2^14); delta in bytes is sharpness times it in 1/255.
        const float k = sharpness / float(1 << kLumaBits);
        int x = 0;
#ifdef __SSE2__
        const __m128 kv = _mm_set1_ps(k), half = _mm_set1_ps(0.5f);
        const __m128 lo = _mm_set1_ps(-1024.0f), hi = _mm_set1_ps(1024.0f);
        const __m128i zero = _mm_setzero_si128();
        const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        for (; x + 4 <= w; x += 4) {
            __m128 dl = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(l + x), _mm_loadu_ps(blurred + x)), kv);
            dl = _mm_add_ps(_mm_min_ps(_mm_max_ps(dl, lo), hi), half);
            __m128i di = _mm_cvttps_epi32(dl);
            di = _mm_add_epi32(di, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(di), dl)));  // floor
            const __m128i d16 = _mm_packs_epi32(di, di);
            const __m128i dd = _mm_unpacklo_epi16(d16, d16);
            const __m128i d01 = _mm_and_si128(_mm_unpacklo_epi32(dd, dd), rgb);
            const __m128i d23 = _mm_and_si128(_mm_unpackhi_epi32(dd, dd), rgb);
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 4 * x));
            auto apply = [&](__m128i p, __m128i delta) {
                const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
                return _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(p, delta), zero), a);
            };
            const __m128i p01 = apply(_mm_unpacklo_epi8(px, zero), d01);
            const __m128i p23 = apply(_mm_unpackhi_epi8(px, zero), d23);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * x), _mm_packus_epi16(p01, p23));
        }
#endif
        for (; x < w; ++x) {
            const float dl = std::clamp((l[x] - blurred[x]) * k, -1024.0f, 1024.0f) + 0.5f;
            int di = int(dl);
            di -= float(di) > dl ? 1 : 0;
            const int a = s[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                d[4 * x + c] = uchar(std::clamp(s[4 * x + c] + di, 0, a));
            d[4 * x + 3] = uchar(a);
        }
    }

    // ---- Fixed-point evaluation of small kernels ------------------------------------------
    //
    // Luminance is kept in 1/128 units as 16-bit numbers, blurred with 16-bit weights (the row
    // kernels in SharpenRows, 16 or 8 values per SIMD operation), and the sharpening delta is rounded to bytes once. The
    // truncations of the blur are at most 1/128 each and their mean is added back, so the
    // blurred luminance is within 3/128 of the float path's; times a sharpness of at most
    // kMaxFixedSharpness that stays well under one unit, so every byte is within one of the
    // float path's (and nearly all equal).
    static constexpr int kMaxFixedMargin = 4;
    static constexpr double kMaxFixedSharpness = 3.9;

    // Same structure as the float renderBytes: chunks of input rows, rings of luminance and
    // horizontally blurred rows, an output row as soon as its 2 * margin + 1 rows are in.
    void renderBytesFixed(const ByteView &out, EvalContext &ctx) const
    {
        const int m = margin, taps = 2 * m + 1;
        const PixelRect I = expanded(out.rect, m);
        const int W = I.width, H = I.height, w = out.rect.width;
        const int w8 = (w + 7) & ~7;
        const int K = std::max(32, m);
        const std::size_t chunkBytes = std::size_t(W) * std::size_t(K) * 4;
        // Chunks and rings come from the buffer pool (a sharpened child may use this thread's
        // scratch while rendering into them).
        const int lstride = W + 16;  // rows are read up to w8 + 2m <= W + 7 values
        const std::size_t ringValues = std::size_t(taps) * lstride + std::size_t(taps) * w8 + w8;
        const std::size_t bytes = 2 * chunkBytes + ringValues * 2 + 64;
        Buffer store(PixelRect{0, 0, int((bytes + 15) / 16), 1});
        uchar *chunks = reinterpret_cast<uchar *>(store.data());
        std::uint16_t *luma = reinterpret_cast<std::uint16_t *>(chunks + 2 * chunkBytes);
        std::uint16_t *hb = luma + std::size_t(taps) * lstride;
        std::uint16_t *blurred = hb + std::size_t(taps) * w8;
        for (int r = 0; r < taps; ++r)
            std::fill(luma + std::ptrdiff_t(r) * lstride + W, luma + std::ptrdiff_t(r + 1) * lstride, std::uint16_t(0));
        auto chunk = [&](int c) {
            const PixelRect r{I.x, I.y + c * K, W, std::min(K, H - c * K)};
            return ByteView{r, chunks + std::size_t(c % 2) * chunkBytes, std::ptrdiff_t(W) * 4};
        };
        // delta = floor(sharpness * (l - blurred) / 128 + 1/2) as (diff * k + 2^19) >> 20.
        const int k = int(std::lround(double(sharpness) * 8192.0));

        const std::uint16_t *rows[2 * kMaxFixedMargin + 1];
        for (int j = 0; j < H; ++j) {
            if (j % K == 0)
                renderBytesInto(child, chunk(j / K), ctx);
            std::uint16_t *l = luma + std::ptrdiff_t(j % taps) * lstride;
            sharpen_rows::lumaRow(chunk(j / K).row(I.y + j), l, W, true);
            for (int t = 0; t < taps; ++t)
                rows[t] = l + t;  // tap t of column x is l[x + t]
            sharpen_rows::blur(rows, fixedWeights.data(), m, hb + std::ptrdiff_t(j % taps) * w8, w8, true);
            if (j < 2 * m)
                continue;
            const int y = j - 2 * m;  // output row y has input rows y .. y + 2m around it
            for (int t = 0; t < taps; ++t)
                rows[t] = hb + std::ptrdiff_t((y + t) % taps) * w8;
            sharpen_rows::blur(rows, fixedWeights.data(), m, blurred, w8, true);
            sharpen_rows::sharpenRow(luma + std::ptrdiff_t((y + m) % taps) * lstride + m, blurred, k,
                                     chunk((y + m) / K).at(out.rect.x, out.rect.y + y), out.row(out.rect.y + y), w, true);
        }
    }

    const NodePtr child;
    const float sharpness;
    const double radius;
    const int margin;
    const std::vector<float> kernel;
    const bool fixedPoint;  // small kernel, moderate sharpness: renderBytesFixed
    std::array<std::uint16_t, kMaxFixedMargin + 1> fixedWeights{};
};

// ---------------------------------------------------------------------------------------
// Hexagonal pixellation: every pixel takes the colour at the centre of its hexagon.

class PixellateNode final : public Node {
public:
    PixellateNode(const NodePtr &c, double x, double y, double s)
        : Node(NodeKind::Pixellate, c->extent), child(c), cx(x), cy(y), scale(s),
          margin(int(std::ceil(s)) + 1)
    {
    }

    std::vector<NodePtr> children() const override { return {child}; }

    void prepare(const PixelRect &r, EvalContext &ctx) const override
    {
        prepareNode(child, expanded(r, margin), ctx);
    }

    void render(const View &out, EvalContext &ctx) const override
    {
        const PixelRect I = expanded(out.rect, margin);
        Buffer in(I);
        const View v = in.view();
        renderInto(child, v, ctx);
        // Centres form a triangular lattice: the union of two rectangular lattices of
        // spacing (a, a*sqrt(3)), the second offset by half a cell. The nearest centre's
        // Voronoi cell is a hexagon.
        const float a = float(scale), b = float(scale * std::sqrt(3.0));
        const float ia = 1.0f / a, ib = 1.0f / b;
        auto ffloor = [](float v) {
            int i = int(v);
            return float(i - (v < float(i) ? 1 : 0));
        };
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            v4f *d = out.row(y);
            const float py = float(y + 0.5 - cy);
            const float j1 = ffloor(py * ib + 0.5f), j2 = ffloor(py * ib) + 0.5f;
            const float dy1 = (py - j1 * b) * (py - j1 * b), dy2 = (py - j2 * b) * (py - j2 * b);
            const int hy1 = std::clamp(int(ffloor(float(j1 * b + cy))), I.y, I.top() - 1);
            const int hy2 = std::clamp(int(ffloor(float(j2 * b + cy))), I.y, I.top() - 1);
            const v4f *row1 = v.row(hy1), *row2 = v.row(hy2);
            float px = float(out.rect.x + 0.5 - cx);
            for (int x = 0; x < out.rect.width; ++x, px += 1.0f) {
                const float i1 = ffloor(px * ia + 0.5f), i2 = ffloor(px * ia) + 0.5f;
                const float d1 = (px - i1 * a) * (px - i1 * a) + dy1;
                const float d2 = (px - i2 * a) * (px - i2 * a) + dy2;
                const bool first = d1 <= d2;
                const float hx = (first ? i1 : i2) * a + float(cx);
                const int sx = std::clamp(int(ffloor(hx)), I.x, I.right() - 1);
                d[x] = (first ? row1 : row2)[sx - I.x];
            }
        }
    }

    const NodePtr child;
    const double cx, cy, scale;
    const int margin;
};

// ---------------------------------------------------------------------------------------
// Line screen: the luminance thresholded against a sinusoidal pattern of parallel lines.

class LineScreenNode final : public Node {
public:
    LineScreenNode(const NodePtr &c, double x, double y, double angle, double w, double s)
        : Node(NodeKind::LineScreen, c->extent), child(c), cx(x), cy(y),
          dirX(std::cos(angle)), dirY(std::sin(angle)), width(std::max(w, 1e-3)),
          gain(float(0.5 / std::max(1.0 - s, 1e-3)))
    {
        for (int i = 0; i <= kTable; ++i)
            table[std::size_t(i)] = float(0.5 + 0.5 * std::sin(2.0 * M_PI * i / kTable));
    }

    std::vector<NodePtr> children() const override { return {child}; }

    void render(const View &out, EvalContext &ctx) const override
    {
        renderInto(child, out, ctx);
        for (int y = out.rect.y; y < out.rect.top(); ++y) {
            v4f *p = out.row(y);
            // Phase in cycles along the direction of the angle; lines run across it.
            double phase = ((out.rect.x + 0.5 - cx) * dirX + (y + 0.5 - cy) * dirY) / width;
            const double step = dirX / width;
            for (int x = 0; x < out.rect.width; ++x, phase += step) {
                const float a = p[x][3];
                if (a <= 0) {
                    p[x] = splat(0);
                    continue;
                }
                const float lum = (kLumaR * p[x][0] + kLumaG * p[x][1] + kLumaB * p[x][2]) / a;
                int whole = int(phase);
                whole -= phase < double(whole) ? 1 : 0;
                const double f = (phase - whole) * kTable;
                const int i = int(f);
                const float t = float(f - i);
                const float pattern = table[std::size_t(i)] + (table[std::size_t(i + 1)] - table[std::size_t(i)]) * t;
                float g = (lum - pattern) * gain + 0.5f;
                g = std::clamp(g, 0.0f, 1.0f) * a;
                p[x] = v4f{g, g, g, a};
            }
        }
    }

    static constexpr int kTable = 1024;
    const NodePtr child;
    const double cx, cy, dirX, dirY, width;
    const float gain;
    std::array<float, kTable + 1> table{};
};

// ---------------------------------------------------------------------------------------
// Spot light: a light at a point above the picture, aimed at a point on it.

class SpotLightNode final : public Node {
public:
    SpotLightNode(const NodePtr &c, const double pos[3], const double at[3], double b, double conc,
                  const Color &col)
        : Node(NodeKind::SpotLight, c->extent), child(c), brightness(b), concentration(conc), color(col)
    {
        for (int i = 0; i < 3; ++i)
            light[i] = pos[i];
        double d[3] = {at[0] - pos[0], at[1] - pos[1], at[2] - pos[2]};
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; ++i)
            dir[i] = n > 0 ? d[i] / n : (i == 2 ? -1.0 : 0.0);
        const double rgb[3] = {col.red, col.green, col.blue};
        for (int i = 0; i < 3; ++i)
            colorGamma[i] = float(std::pow(std::max(rgb[i], 0.0), 1.0 / 2.2));
    }

    std::vector<NodePtr> children() const override { return {child}; }

    // Gamma-encoded light factor per channel at a surface point: (colour * e)^(1/2.2) with
    // e the light's energy there.
    v4f factorAt(double x, double y) const
    {
        double l[3] = {light[0] - x, light[1] - y, light[2]};
        const double n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        if (n <= 0)
            return v4f{0, 0, 0, 1};
        for (double &v : l)
            v /= n;
        const double cosA = -(l[0] * dir[0] + l[1] * dir[1] + l[2] * dir[2]);
        const double spot = cosA > 0 ? std::pow(cosA, concentration) : 0.0;
        const double e = brightness * spot * std::max(l[2], 0.0);
        const float g = e > 0 ? float(std::pow(e, 1.0 / 2.2)) : 0.0f;
        return v4f{g * colorGamma[0], g * colorGamma[1], g * colorGamma[2], 1.0f};
    }

    void render(const View &out, EvalContext &ctx) const override
    {
        renderInto(child, out, ctx);
        // The light varies slowly: exact on a grid of kStep pixels, bilinear in between.
        constexpr int kStep = 8;
        const int nx = out.rect.width / kStep + 2;
        const int ny = out.rect.height / kStep + 2;
        std::vector<v4f> grid(std::size_t(nx) * std::size_t(ny));
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                grid[std::size_t(j) * nx + i] = factorAt(out.rect.x + i * kStep + 0.5, out.rect.y + j * kStep + 0.5);
        std::vector<v4f> row(static_cast<std::size_t>(nx));
        for (int y = 0; y < out.rect.height; ++y) {
            const int j = y / kStep;
            const v4f ty = splat(float(y - j * kStep) / kStep);
            for (int i = 0; i < nx; ++i) {
                const v4f a = grid[std::size_t(j) * nx + i], b = grid[std::size_t(j + 1) * nx + i];
                row[std::size_t(i)] = a + (b - a) * ty;
            }
            v4f *p = out.row(out.rect.y + y);
            for (int x = 0; x < out.rect.width; ++x) {
                const int i = x / kStep;
                const v4f t = splat(float(x - i * kStep) / kStep);
                v4f k = row[std::size_t(i)] + (row[std::size_t(i + 1)] - row[std::size_t(i)]) * t;
                k[3] = 1.0f;
                p[x] *= k;
            }
        }
    }

    const NodePtr child;
    double light[3], dir[3];
    float colorGamma[3];
    const double brightness, concentration;
    const Color color;
};

} // namespace

NodePtr translateKernelNode(const NodePtr &node, const QTransform &t)
{
    if (node->kind == NodeKind::Blur) {
        const auto &n = static_cast<const BlurNode &>(*node);
        return makeBlur(makeTransform(n.child, t), n.sigma, n.mode, n.intensity);
    }
    if (node->kind == NodeKind::Sharpen) {
        const auto &n = static_cast<const SharpenNode &>(*node);
        return makeSharpenLuminance(makeTransform(n.child, t), n.sharpness, n.radius);
    }
    return nullptr;
}

NodePtr makeBlur(const NodePtr &child, double sigma, BlurMode mode, double intensity)
{
    if (!(sigma > 0.05) || !std::isfinite(sigma) || child->kind == NodeKind::Empty
        || child->kind == NodeKind::Constant)
        return child;
    if (mode != BlurMode::Blur && intensity == 0)
        return child;
    // Blurs beyond 2000 pixels look the same as 2000 and would only cost memory.
    return std::make_shared<BlurNode>(child, std::min(sigma, 2000.0), mode, intensity);
}

NodePtr makeSharpenLuminance(const NodePtr &child, double sharpness, double radius)
{
    if (sharpness == 0 || !std::isfinite(sharpness) || child->kind == NodeKind::Empty
        || child->kind == NodeKind::Constant)
        return child;
    radius = std::isfinite(radius) ? std::clamp(radius, 0.0, 100.0) : 1.69;
    return std::make_shared<SharpenNode>(child, sharpness, radius);
}

NodePtr makeHexagonalPixellate(const NodePtr &child, double cx, double cy, double scale)
{
    if (!(scale >= 1.0) || !std::isfinite(scale) || child->kind == NodeKind::Empty
        || child->kind == NodeKind::Constant)
        return child;
    return std::make_shared<PixellateNode>(child, cx, cy, std::min(scale, 1000.0));
}

NodePtr makeLineScreen(const NodePtr &child, double cx, double cy, double angle, double width,
                       double sharpness)
{
    if (child->kind == NodeKind::Empty)
        return child;
    return std::make_shared<LineScreenNode>(child, cx, cy, angle, width, sharpness);
}

NodePtr makeSpotLight(const NodePtr &child, const double lightPosition[3], const double pointsAt[3],
                      double brightness, double concentration, const Color &color)
{
    if (child->kind == NodeKind::Empty)
        return child;
    return std::make_shared<SpotLightNode>(child, lightPosition, pointsAt, brightness, concentration, color);
}

} // namespace kv::picture_detail
