/*
 * Blends 8-bit four-channel pixels in 16-bit fixed point, in two passes. mixRows() weighs two
 * source rows into one row of values scaled by 256, and mixColumns() weighs neighbouring pixels of
 * such a row, rounds and packs them back to bytes. Weights are fractions of 65536. Each pass may
 * start with an AVX2 loop over groups of eight pixels, whose returned count tells the SSE2 form
 * where to go on.
 */
#include "platform/picture/SampleRows.h"

#include "platform/picture/SharpenRows.h"

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_SAMPLE_AVX2 1
#endif

// The caller (the byte path of RasterNode) runs only where SSE2 is, as every x86-64 processor.
#ifdef __SSE2__

namespace kv::picture_detail::sample_rows {

namespace {

// Keeps the upper 16 bits of each unsigned product, so b acts as a fraction of 65536: 51200
// weighed by 32768 gives 25600.
v8u16 mulhi(v8u16 a, v8u16 b) { return v8u16(_mm_mulhi_epu16(__m128i(a), __m128i(b))); }

// Half a unit, plus the mean of the four truncations (half of 1/256 each).
constexpr std::uint16_t kColumnRound = 128 + 2;

// Each dst element holds two pixels of four 16-bit channels. Bytes 100 and 200 weighed 32768 each
// give 12800 + 25600 = 38400, which is 150 * 256. The two weights together must not exceed 65536,
// or the 16-bit sum can wrap.
void mixRows4(const uchar *row0, const uchar *row1, int k, int n, std::uint16_t w0, std::uint16_t w1, v8u16 *dst)
{
    const __m128i zero = _mm_setzero_si128();
    const v8u16 a0 = v8u16{} + w0, a1 = v8u16{} + w1;
    for (; k + 4 <= n; k += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row0 + 4 * k));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row1 + 4 * k));
        // Bytes unpacked above zero bytes are the bytes times 256.
        dst[k / 2] = mulhi(v8u16(_mm_unpacklo_epi8(zero, p)), a0) + mulhi(v8u16(_mm_unpacklo_epi8(zero, q)), a1);
        dst[k / 2 + 1] = mulhi(v8u16(_mm_unpackhi_epi8(zero, p)), a0) + mulhi(v8u16(_mm_unpackhi_epi8(zero, q)), a1);
    }
    std::uint16_t *d = reinterpret_cast<std::uint16_t *>(dst);
    for (; k < n; ++k)
        for (int c = 0; c < 4; ++c)
            d[4 * k + c] = std::uint16_t(((row0[4 * k + c] * 256 * w0) >> 16) + ((row1[4 * k + c] * 256 * w1) >> 16));
}

// Each ColumnPair makes two output pixels. For each of them a load at i[0] or i[1] brings in a
// source pixel and its right neighbour, so v must be readable one pixel past the index, whatever
// the weights.
void mixColumns4(const std::uint16_t *v, const ColumnPair *cols, int x, int n, uchar *out)
{
    const v8u16 round = v8u16{} + kColumnRound;
    auto two = [&](const ColumnPair &c) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + 4 * std::ptrdiff_t(c.i[0])));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + 4 * std::ptrdiff_t(c.i[1])));
        const v8u16 r = mulhi(v8u16(_mm_unpacklo_epi64(a, b)), c.w0) + mulhi(v8u16(_mm_unpackhi_epi64(a, b)), c.w1);
        // With weights adding up to at most 65536 the sum peaks at 255 * 256 = 65280, and 65410
        // after rounding still fits 16 bits. A sum of 38400 becomes 38530 and then 150.
        return __m128i((r + round) >> 8);
    };
    cols += x / 2;
    for (; x + 4 <= n; x += 4, cols += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packus_epi16(two(cols[0]), two(cols[1])));
    // One to three pixels remain, yet both pairs are read and computed in full, so cols needs
    // valid entries up to the next multiple of four pixels. Going through last keeps the write to
    // out within n pixels.
    if (x < n) {
        alignas(16) uchar last[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(last), _mm_packus_epi16(two(cols[0]), two(cols[1])));
        std::memcpy(out + 4 * x, last, std::size_t(n - x) * 4);
    }
}

#ifdef KV_SAMPLE_AVX2
// The AVX2 forms: each returns how many pixels it did (a multiple of 8); the 4-wide forms do
// the rest. Operations work within 128-bit halves, so the results are regrouped where the
// halves would interleave.
#pragma GCC push_options
#pragma GCC target("avx2")

int mixRows8(const uchar *row0, const uchar *row1, int n, std::uint16_t w0, std::uint16_t w1, v8u16 *dst)
{
    const __m256i zero = _mm256_setzero_si256();
    // The cast to a signed type only satisfies the intrinsic's parameter; the bits stay the same
    // and mulhi_epu16 reads them as unsigned again.
    const __m256i a0 = _mm256_set1_epi16(std::int16_t(w0)), a1 = _mm256_set1_epi16(std::int16_t(w1));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row0 + 4 * k));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row1 + 4 * k));
        // Pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
        const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, p), a0),
                                            _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, q), a1));
        const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, p), a0),
                                            _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, q), a1));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + k / 2), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + k / 2 + 2), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return k;
}

int mixColumns8(const std::uint16_t *v, const ColumnPair *cols, int n, uchar *out)
{
    const __m256i round = _mm256_set1_epi16(std::int16_t(kColumnRound));
    auto load = [&](std::int32_t i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + 4 * std::ptrdiff_t(i)));
    };
    // Four output pixels: the pairs c (low half) and d (high half).
    auto four = [&](const ColumnPair &c, const ColumnPair &d) {
        // _mm256_set_m128i takes the high half first, hence d before c. The unpacks below then
        // stay within each pair's own half.
        const __m256i a = _mm256_set_m128i(load(d.i[0]), load(c.i[0]));
        const __m256i b = _mm256_set_m128i(load(d.i[1]), load(c.i[1]));
        const __m256i w0 = _mm256_set_m128i(__m128i(d.w0), __m128i(c.w0));
        const __m256i w1 = _mm256_set_m128i(__m128i(d.w1), __m128i(c.w1));
        const __m256i r = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi64(a, b), w0),
                                           _mm256_mulhi_epu16(_mm256_unpackhi_epi64(a, b), w1));
        return _mm256_srli_epi16(_mm256_add_epi16(r, round), 8);
    };
    int x = 0;
    for (; x + 8 <= n; x += 8, cols += 4) {
        // 64-bit blocks of pixels 0-1, 4-5 | 2-3, 6-7, put in order.
        const __m256i packed = _mm256_packus_epi16(four(cols[0], cols[1]), four(cols[2], cols[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * x), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return x;
}

#pragma GCC pop_options
#endif

} // namespace

bool wideAvailable() { return sharpen_rows::wideAvailable(); }

void mixRows(const uchar *row0, const uchar *row1, int n, std::uint16_t w0, std::uint16_t w1, v8u16 *dst, bool wide)
{
    int k = 0;
#ifdef KV_SAMPLE_AVX2
    // A request for the wide form counts only if the processor has it, as AVX2 instructions would
    // fault elsewhere.
    if (wide && wideAvailable())
        k = mixRows8(row0, row1, n, w0, w1, dst);
#endif
    mixRows4(row0, row1, k, n, w0, w1, dst);
}

void mixColumns(const std::uint16_t *v, const ColumnPair *cols, int n, uchar *out, bool wide)
{
    int x = 0;
#ifdef KV_SAMPLE_AVX2
    if (wide && wideAvailable())
        x = mixColumns8(v, cols, n, out);
#endif
    mixColumns4(v, cols, x, n, out);
}

} // namespace kv::picture_detail::sample_rows

#endif
