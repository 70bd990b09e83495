/*
 * Turns pixels into 16-bit luminance, blurs that across neighbouring rows and adds the scaled
 * difference back to the colour. Each of these steps has a narrow kernel and, on x86, a 16-wide
 * one. The public functions let the wide form do whole groups of 16, then hand the index it
 * reached to the narrow form, which ends the row. Both must keep the same arithmetic, so a change
 * to one belongs in the other as well.
 */
#include "platform/picture/SharpenRows.h"

#include <algorithm>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_SHARPEN_AVX2 1
#endif

namespace kv::picture_detail::sharpen_rows {

namespace {

// Luminance weights in 1/2^14 (the float path's, rounded; they add up to 2^14).
constexpr int kLumaBits = 14;
// The weights add up to 16384, so white gives exactly 255 * 128 = 32640. That is below 32767, so
// the signed packing to 16 bits leaves it unchanged.
constexpr int kLumaWR = 3482, kLumaWG = 11721, kLumaWB = 1181;

typedef std::uint16_t v8u16 __attribute__((vector_size(16)));
// Row pointers are only sure to have the alignment of a 16-bit value; this type gives unaligned
// loads and stores, where v8u16 assumes 16 bytes.
typedef std::uint16_t v8u16u __attribute__((vector_size(16), aligned(2)));

// (a * b) >> 16 of unsigned 16-bit lanes.
v8u16 mulhi(v8u16 a, v8u16 b)
{
#ifdef __SSE2__
    return v8u16(_mm_mulhi_epu16(__m128i(a), __m128i(b)));
#else
    v8u16 r;
    for (int i = 0; i < 8; ++i)
        r[i] = std::uint16_t((std::uint32_t(a[i]) * b[i]) >> 16);
    return r;
#endif
}

// Starts at x, where the wide form stopped. Pixel (100, 50, 200) sums to 348200 + 586050 + 236200
// = 1170450; adding 64, half of 128, and shifting by 7 gives 9144, about 71.4 in byte units.
void lumaRow8(const uchar *src, std::uint16_t *l, int x, int n)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i wts = _mm_set_epi16(0, kLumaWB, kLumaWG, kLumaWR, 0, kLumaWB, kLumaWG, kLumaWR);
    const __m128i round = _mm_set1_epi32(1 << (kLumaBits - 8));
    auto four = [&](const uchar *p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // The multiply-add joins neighbouring products, so a pixel yields two 32-bit sums: R with
        // G, and B with alpha, whose weight is 0. The shuffles below gather the first sums of four
        // pixels, then the second ones.
        const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), wts));
        const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(v, zero), wts));
        const __m128i rg = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i b = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(rg, b), round), kLumaBits - 7);
    };
    for (; x + 8 <= n; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(l + x), _mm_packs_epi32(four(src + 4 * x), four(src + 4 * x + 16)));
#endif
    for (; x < n; ++x)
        l[x] = std::uint16_t((src[4 * x] * kLumaWR + src[4 * x + 1] * kLumaWG + src[4 * x + 2] * kLumaWB
                              + (1 << (kLumaBits - 8))) >> (kLumaBits - 7));
}

// Mirrored taps are added before weighting (two values of at most 32643 fit 16 bits).
template <int M>
void blur8(const std::uint16_t *const *rows, const std::uint16_t *weights, std::uint16_t *out, int x, int n)
{
    v8u16 wk[M + 1];
    for (int t = 0; t <= M; ++t)
        wk[t] = v8u16{} + weights[t];
    // Each of the M + 1 products drops its fraction, about half a unit, and this start value makes
    // up for it. With M = 1, weights 16384 (outer) and 32768 (centre) and all inputs 101, both
    // products of 50.5 become 50, and the start of 1 brings the sum back to 101.
    const v8u16 start = v8u16{} + std::uint16_t((M + 1) / 2);
    auto at = [](const std::uint16_t *p) { return v8u16(*reinterpret_cast<const v8u16u *>(p)); };
    // There is no scalar tail: whole groups of eight are read and written, so an n that is not a
    // multiple of 8 would run past the end.
    for (; x < n; x += 8) {
        v8u16 acc = start + mulhi(at(rows[M] + x), wk[M]);
        for (int t = 0; t < M; ++t)
            acc += mulhi(at(rows[t] + x) + at(rows[2 * M - t] + x), wk[t]);
        *reinterpret_cast<v8u16u *>(out + x) = acc;
    }
}

// k must fit a signed 16-bit number, as the vector form narrows it. Luminance is in 1/2^7 and the
// shift is 20, so k counts in 1/2^13: at k = 8192 a difference of 1280, ten byte steps, gives
// (1280 * 8192 + 2^19) >> 20 = 10. Source pixels are loaded before the result is stored, so d may
// be the same row as s.
void sharpenRow8(const std::uint16_t *l, const std::uint16_t *blurred, int k, const uchar *s, uchar *d, int x, int w)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i kk = _mm_set1_epi16(std::int16_t(k));
    const __m128i half = _mm_set1_epi32(1 << 19);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alphaByte = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 8 <= w; x += 8) {
        const __m128i diff = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(l + x)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i *>(blurred + x)));
        // Low and high halves of the signed products, interleaved below into full 32-bit values.
        const __m128i plo = _mm_mullo_epi16(diff, kk), phi = _mm_mulhi_epi16(diff, kk);
        const __m128i d0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(plo, phi), half), 20);
        const __m128i d1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(plo, phi), half), 20);
        const __m128i delta = _mm_packs_epi32(d0, d1);
        // The delta is split into its positive and negative parts as bytes, each repeated over
        // the pixel's colour bytes: the clamp is then two saturating byte operations and a
        // minimum with the alpha byte copied into the colour bytes.
        auto spread = [&](__m128i part) {
            // Packing to unsigned bytes turns negative values into 0, so a positive delta leaves
            // nothing in down and a negative one nothing in up. Values over 255 become 255, which
            // still drives the colour to its limit.
            const __m128i b = _mm_packus_epi16(part, part);
            const __m128i b2 = _mm_unpacklo_epi8(b, b);
            return std::pair(_mm_and_si128(_mm_unpacklo_epi16(b2, b2), rgb),
                             _mm_and_si128(_mm_unpackhi_epi16(b2, b2), rgb));
        };
        const auto up = spread(delta), down = spread(_mm_sub_epi16(zero, delta));
        auto apply = [&](int i, __m128i u, __m128i dn) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 4 * (x + i)));
            // Two shifts copy alpha into all four bytes. Colour 90 with alpha 120 and a delta of
            // 50 reaches 140 and is cut to 120, which keeps the pixel premultiplied; the alpha
            // byte itself gets 0 added and stays.
            __m128i a = _mm_and_si128(p, alphaByte);
            a = _mm_or_si128(a, _mm_srli_epi32(a, 8));
            a = _mm_or_si128(a, _mm_srli_epi32(a, 16));
            const __m128i r = _mm_min_epu8(_mm_subs_epu8(_mm_adds_epu8(p, u), dn), a);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 4 * (x + i)), r);
        };
        apply(0, up.first, down.first);
        apply(4, up.second, down.second);
    }
#endif
    for (; x < w; ++x) {
        // The shift floors negative values too, so halves round up: at k = 8192 a difference of 64
        // gives 1 and -64 gives 0.
        const int delta = ((int(l[x]) - int(blurred[x])) * k + (1 << 19)) >> 20;
        const int a = s[4 * x + 3];
        for (int c = 0; c < 3; ++c)
            d[4 * x + c] = uchar(std::clamp(s[4 * x + c] + delta, 0, a));
        d[4 * x + 3] = uchar(a);
    }
}

#ifdef KV_SHARPEN_AVX2
// The AVX2 forms: each returns how many values it did (a multiple of 16); the 8-wide forms do
// the rest. Operations work within 128-bit halves, so the results are reordered where the
// halves would interleave.
#pragma GCC push_options
#pragma GCC target("avx2")

int lumaRow16(const uchar *src, std::uint16_t *l, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wts = _mm256_set_epi16(0, kLumaWB, kLumaWG, kLumaWR, 0, kLumaWB, kLumaWG, kLumaWR,
                                         0, kLumaWB, kLumaWG, kLumaWR, 0, kLumaWB, kLumaWG, kLumaWR);
    const __m256i round = _mm256_set1_epi32(1 << (kLumaBits - 8));
    // Pixels 0..7 in order, as 32-bit values.
    auto eight = [&](const uchar *p) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        // Unpacking within halves puts pixels 0, 1, 4, 5 in lo and 2, 3, 6, 7 in hi; the shuffles
        // take two from each per half, which restores the order.
        const __m256 lo = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), wts));
        const __m256 hi = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), wts));
        const __m256i rg = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256i b = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(rg, b), round), kLumaBits - 7);
    };
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i packed = _mm256_packs_epi32(eight(src + 4 * x), eight(src + 4 * x + 32));
        // Packing leaves the values as 0..3, 8..11, 4..7, 12..15; swapping the two middle 64-bit
        // parts orders them.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(l + x), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return x;
}

template <int M>
int blur16(const std::uint16_t *const *rows, const std::uint16_t *weights,
                                            std::uint16_t *out, int n)
{
    // No reordering is needed in this kernel, because every operation keeps a value in its own
    // lane.
    __m256i wk[M + 1];
    for (int t = 0; t <= M; ++t)
        wk[t] = _mm256_set1_epi16(std::int16_t(weights[t]));
    const __m256i start = _mm256_set1_epi16(std::int16_t((M + 1) / 2));
#define KV_AT(p) _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        __m256i acc = _mm256_add_epi16(start, _mm256_mulhi_epu16(KV_AT(rows[M] + x), wk[M]));
        for (int t = 0; t < M; ++t)
            acc = _mm256_add_epi16(acc, _mm256_mulhi_epu16(_mm256_add_epi16(KV_AT(rows[t] + x), KV_AT(rows[2 * M - t] + x)), wk[t]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), acc);
    }
#undef KV_AT
    return x;
}

int sharpenRow16(const std::uint16_t *l, const std::uint16_t *blurred, int k,
                                                  const uchar *s, uchar *d, int w)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kk = _mm256_set1_epi16(std::int16_t(k));
    const __m256i half = _mm256_set1_epi32(1 << 19);
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaByte = _mm256_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m256i diff = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(l + x)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blurred + x)));
        const __m256i plo = _mm256_mullo_epi16(diff, kk), phi = _mm256_mulhi_epi16(diff, kk);
        const __m256i d0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(plo, phi), half), 20);
        const __m256i d1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(plo, phi), half), 20);
        const __m256i delta = _mm256_packs_epi32(d0, d1);  // values 0..15 in order
        // As in sharpenRow8; per half, the low part holds pixels 0..3 (8..11) and the high part
        // 4..7 (12..15), so the halves are regrouped into pixels 0..7 and 8..15.
        auto spread = [&](__m256i part) {
            const __m256i b = _mm256_packus_epi16(part, part);
            const __m256i b2 = _mm256_unpacklo_epi8(b, b);
            const __m256i lo = _mm256_and_si256(_mm256_unpacklo_epi16(b2, b2), rgb);
            const __m256i hi = _mm256_and_si256(_mm256_unpackhi_epi16(b2, b2), rgb);
            return std::pair(_mm256_permute2x128_si256(lo, hi, 0x20), _mm256_permute2x128_si256(lo, hi, 0x31));
        };
        const auto up = spread(delta), down = spread(_mm256_sub_epi16(zero, delta));
        auto apply = [&](int i, __m256i u, __m256i dn) {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 4 * (x + i)));
            __m256i a = _mm256_and_si256(p, alphaByte);
            a = _mm256_or_si256(a, _mm256_srli_epi32(a, 8));
            a = _mm256_or_si256(a, _mm256_srli_epi32(a, 16));
            const __m256i r = _mm256_min_epu8(_mm256_subs_epu8(_mm256_adds_epu8(p, u), dn), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 4 * (x + i)), r);
        };
        apply(0, up.first, down.first);
        apply(8, up.second, down.second);
    }
    return x;
}
#pragma GCC pop_options
#endif

} // namespace

bool wideAvailable()
{
#ifdef KV_SHARPEN_AVX2
    // The processor is asked on the first call; later calls read the stored answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void lumaRow(const uchar *src, std::uint16_t *l, int n, bool wide)
{
    int x = 0;
#ifdef KV_SHARPEN_AVX2
    // The check is repeated here, so wide = true on a processor without AVX2 falls back to the
    // narrow form instead of running an illegal instruction.
    if (wide && wideAvailable())
        x = lumaRow16(src, l, n);
#endif
    lumaRow8(src, l, x, n);
}

void blur(const std::uint16_t *const *rows, const std::uint16_t *weights, int m, std::uint16_t *out, int n, bool wide)
{
    int x = 0;
#ifdef KV_SHARPEN_AVX2
    if (wide && wideAvailable()) {
        // A template argument fixes the length of the inner loop. An m other than 1, 2 or 3 runs
        // as 4, reading nine row pointers and five weights, outermost tap first.
        switch (m) {
        case 1: x = blur16<1>(rows, weights, out, n); break;
        case 2: x = blur16<2>(rows, weights, out, n); break;
        case 3: x = blur16<3>(rows, weights, out, n); break;
        default: x = blur16<4>(rows, weights, out, n); break;
        }
    }
#endif
    switch (m) {
    case 1: blur8<1>(rows, weights, out, x, n); break;
    case 2: blur8<2>(rows, weights, out, x, n); break;
    case 3: blur8<3>(rows, weights, out, x, n); break;
    default: blur8<4>(rows, weights, out, x, n); break;
    }
}

void sharpenRow(const std::uint16_t *l, const std::uint16_t *blurred, int k, const uchar *s, uchar *d, int w, bool wide)
{
    int x = 0;
#ifdef KV_SHARPEN_AVX2
    if (wide && wideAvailable())
        x = sharpenRow16(l, blurred, k, s, d, w);
#endif
    // For w = 29 with AVX2, pixels 0..15 are done by now, 16..23 go eight wide and 24..28 one by
    // one.
    sharpenRow8(l, blurred, k, s, d, x, w);
}

} // namespace kv::picture_detail::sharpen_rows
