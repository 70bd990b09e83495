#include "media/YUVRows.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/picture/SampleRows.h"

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_YUV_AVX2 1
#endif
#endif

namespace lmff_detail::yuv_rows {

namespace {

// BT.601 studio-range coefficients (the scaler's default for RGB to YUV) in 1/65536 units.
constexpr int kYR = 16829, kYG = 33039, kYB = 6416;
constexpr int kUR = -9714, kUG = -19071, kUB = 28784;
constexpr int kVR = 28784, kVG = -24103, kVB = -4681;
constexpr int kLumaBias = (16 << 16) + (1 << 15), kChromaBias = (128 << 18) + (1 << 17);

// Luma of the pixel at p, and the chroma of a 2x2 block from the sums of its four pixels.
inline uint8_t lumaOf(const uint8_t *p)
{
    return uint8_t((kYR * p[0] + kYG * p[1] + kYB * p[2] + kLumaBias) >> 16);
}
inline uint8_t chromaOf(int r, int g, int b, int wr, int wg, int wb)
{
    return uint8_t((wr * r + wg * g + wb * b + kChromaBias) >> 18);
}

#ifdef __SSE2__
// The same arithmetic on 16 pixels at a time, exactly: 16-bit products summed in 32 bits.

// Luma of the four pixels in p (RGBA bytes), as 32-bit numbers.
inline __m128i luma4(__m128i p)
{
    // The green weight does not fit a signed 16-bit number: it is taken 65536 short, and G << 16
    // added back.
    const __m128i weights = _mm_setr_epi16(kYR, int16_t(kYG - 65536), kYB, 0, kYR, int16_t(kYG - 65536), kYB, 0);
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(p, zero), weights);
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(p, zero), weights);
    lo = _mm_add_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    hi = _mm_add_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128i sum = _mm_unpacklo_epi64(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0)),
                                     _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0)));
    sum = _mm_add_epi32(sum, _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xff00)), 8));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kLumaBias)), 16);
}

// Luma of pixels [x, end) of one row, from x on in whole steps of 16; returns where it stopped.
int lumaRow16(const uint8_t *rgba, int x, int end, uint8_t *out)
{
    for (; x + 16 <= end; x += 16) {
        const auto *p = reinterpret_cast<const __m128i *>(rgba + 4 * x);
        const __m128i a = luma4(_mm_loadu_si128(p)), b = luma4(_mm_loadu_si128(p + 1));
        const __m128i c = luma4(_mm_loadu_si128(p + 2)), d = luma4(_mm_loadu_si128(p + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
    return x;
}

// One chroma plane's eight values from the colour sums of eight blocks (two per vector, as
// 16-bit R, G, B, A of each block).
inline __m128i chroma8(const __m128i blocks[4], __m128i weights)
{
    __m128i v[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i t = _mm_madd_epi16(blocks[k], weights);
        v[k] = _mm_shuffle_epi32(_mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1))), _MM_SHUFFLE(3, 1, 2, 0));
    }
    const __m128i bias = _mm_set1_epi32(kChromaBias);
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(v[0], v[1]), bias), 18);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(v[2], v[3]), bias), 18);
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
}

// Chroma of blocks [i, end) of a pair of rows, from i on in whole steps of 8; returns where it
// stopped.
int chromaRow8(const uint8_t *upper, const uint8_t *lower, int i, int end, uint8_t *u, uint8_t *v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wu = _mm_setr_epi16(kUR, kUG, kUB, 0, kUR, kUG, kUB, 0);
    const __m128i wv = _mm_setr_epi16(kVR, kVG, kVB, 0, kVR, kVG, kVB, 0);
    // The colour sums of the two blocks in 16 bytes of each row.
    const auto sums = [&](const uint8_t *a, const uint8_t *b) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
        __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
        lo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
        hi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
        return _mm_unpacklo_epi64(lo, hi);
    };
    for (; i + 8 <= end; i += 8) {
        const __m128i blocks[4] = {sums(upper + 8 * i, lower + 8 * i), sums(upper + 8 * i + 16, lower + 8 * i + 16),
                                   sums(upper + 8 * i + 32, lower + 8 * i + 32),
                                   sums(upper + 8 * i + 48, lower + 8 * i + 48)};
        _mm_storel_epi64(reinterpret_cast<__m128i *>(u + i), chroma8(blocks, wu));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(v + i), chroma8(blocks, wv));
    }
    return i;
}

#ifdef KV_YUV_AVX2
// The AVX2 forms: the same sums as above, with the 16-bit products of each pixel's (R, B) and
// (G, A) taken in place, so that the values come in pixel order. Each does the first whole steps
// of a row and returns how far it got.
#pragma GCC push_options
#pragma GCC target("avx2")

// Two 16-bit weights in every 32-bit place, for (R, B) or (G, A).
inline __m256i weightPair(int first, int second)
{
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(first)) | uint32_t(uint16_t(second)) << 16));
}

// Luma of the eight pixels in p, as 32-bit numbers.
inline __m256i luma8(__m256i p)
{
    const __m256i rb = _mm256_and_si256(p, _mm256_set1_epi32(0x00ff00ff)), ga = _mm256_srli_epi16(p, 8);
    // G taken 65536 short, and G << 16 added back, as in luma4.
    const __m256i g = _mm256_add_epi32(_mm256_madd_epi16(ga, weightPair(kYG - 65536, 0)), _mm256_slli_epi32(ga, 16));
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(rb, weightPair(kYR, kYB)), g);
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kLumaBias)), 16);
}

int lumaRow32(const uint8_t *rgba, int end, uint8_t *out)
{
    // Packs work within 128-bit halves: the bytes come in groups of four pixels 0, 2, 4, 6 |
    // 1, 3, 5, 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 32 <= end; x += 32) {
        const auto *p = reinterpret_cast<const __m256i *>(rgba + 4 * x);
        const __m256i a = luma8(_mm256_loadu_si256(p)), b = luma8(_mm256_loadu_si256(p + 1));
        const __m256i c = luma8(_mm256_loadu_si256(p + 2)), d = luma8(_mm256_loadu_si256(p + 3));
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_permutevar8x32_epi32(packed, order));
    }
    return x;
}

int chromaRow16(const uint8_t *upper, const uint8_t *lower, int end, uint8_t *u, uint8_t *v)
{
    const __m256i bytes = _mm256_set1_epi32(0x00ff00ff), bias = _mm256_set1_epi32(kChromaBias);
    const __m256i uRB = weightPair(kUR, kUB), uG = weightPair(kUG, 0);
    const __m256i vRB = weightPair(kVR, kVB), vG = weightPair(kVG, 0);
    // The weighted sums of the eight columns (upper plus lower pixel) from pixel x on, into
    // cu[k] and cv[k].
    __m256i cu[4], cv[4];
    const auto columns = [&](int x, int k) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upper + 4 * x));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lower + 4 * x));
        const __m256i rb = _mm256_add_epi16(_mm256_and_si256(p, bytes), _mm256_and_si256(q, bytes));
        const __m256i ga = _mm256_add_epi16(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(q, 8));
        cu[k] = _mm256_add_epi32(_mm256_madd_epi16(rb, uRB), _mm256_madd_epi16(ga, uG));
        cv[k] = _mm256_add_epi32(_mm256_madd_epi16(rb, vRB), _mm256_madd_epi16(ga, vG));
    };
    // Sixteen blocks of one plane from their columns, as 16-bit numbers: adding neighbouring
    // columns within halves leaves the blocks in pairs 0, 2, 4, 6 | 1, 3, 5, 7.
    const auto blocks = [&](const __m256i c[4]) {
        const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(c[0], c[1]), bias), 18);
        const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(c[2], c[3]), bias), 18);
        return _mm256_packs_epi32(a, b);
    };
    int i = 0;
    for (; i + 16 <= end; i += 16) {
        for (int k = 0; k < 4; ++k)
            columns(2 * i + 8 * k, k);
        // Bytes of the pairs: u 0, 2, 4, 6, v 0, 2, 4, 6 | u 1, 3, 5, 7, v 1, 3, 5, 7;
        // interleaving the halves' pairs puts each plane in order.
        const __m256i packed = _mm256_packus_epi16(blocks(cu), blocks(cv));
        const __m128i even = _mm256_castsi256_si128(packed), odd = _mm256_extracti128_si256(packed, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(u + i), _mm_unpacklo_epi16(even, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + i), _mm_unpackhi_epi16(even, odd));
    }
    return i;
}

#pragma GCC pop_options
#endif
#endif

// Converts one pair of rows of RGBA bytes into two luma rows and one row of each chroma plane.
// `lower` is the second row (the first again at an odd picture's last row, where y1 is null).
void convertRowPair(const uint8_t *upper, const uint8_t *lower, int width, uint8_t *y0, uint8_t *y1, uint8_t *u,
                    uint8_t *v, bool wide)
{
    const int pairs = width / 2;
    int lumaDone = 0, chromaDone = 0;
#ifdef KV_YUV_AVX2
    if (wide && wideAvailable()) {
        lumaDone = lumaRow32(upper, width, y0);
        if (y1)
            lumaRow32(lower, width, y1);
        chromaDone = chromaRow16(upper, lower, pairs, u, v);
    }
#endif
#ifdef __SSE2__
    const int lumaFrom = lumaDone;
    lumaDone = lumaRow16(upper, lumaFrom, width, y0);
    if (y1)
        lumaRow16(lower, lumaFrom, width, y1);
    chromaDone = chromaRow8(upper, lower, chromaDone, pairs, u, v);
#endif
    for (int x = lumaDone; x < width; ++x)
        y0[x] = lumaOf(upper + 4 * x);
    if (y1) {
        for (int x = lumaDone; x < width; ++x)
            y1[x] = lumaOf(lower + 4 * x);
    }
    const auto chroma = [&](int i, int a, int b) {
        const int r = upper[a] + upper[b] + lower[a] + lower[b];
        const int g = upper[a + 1] + upper[b + 1] + lower[a + 1] + lower[b + 1];
        const int bl = upper[a + 2] + upper[b + 2] + lower[a + 2] + lower[b + 2];
        u[i] = chromaOf(r, g, bl, kUR, kUG, kUB);
        v[i] = chromaOf(r, g, bl, kVR, kVG, kVB);
    };
    for (int i = chromaDone; i < pairs; ++i)
        chroma(i, 8 * i, 8 * i + 4);
    if (width % 2)
        chroma(pairs, 8 * pairs, 8 * pairs); // an odd last column stands alone
}

} // namespace

bool wideAvailable()
{
#ifdef KV_YUV_AVX2
    return kv::picture_detail::sample_rows::wideAvailable();
#else
    return false;
#endif
}

void convertRowPairs(const uint8_t *bytes, int bytesPerRow, int width, int height, AVFrame *out, int begin, int end,
                     bool wide)
{
    for (int j = begin; j < end; ++j) {
        const int top = 2 * j;
        const bool hasLower = top + 1 < height;
        const uint8_t *upper = bytes + std::ptrdiff_t(top) * bytesPerRow;
        const uint8_t *lower = hasLower ? upper + bytesPerRow : upper;
        uint8_t *y0 = out->data[0] + std::ptrdiff_t(top) * out->linesize[0];
        convertRowPair(upper, lower, width, y0, hasLower ? y0 + out->linesize[0] : nullptr,
                       out->data[1] + std::ptrdiff_t(j) * out->linesize[1],
                       out->data[2] + std::ptrdiff_t(j) * out->linesize[2], wide);
    }
}

} // namespace lmff_detail::yuv_rows
