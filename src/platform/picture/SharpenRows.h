#pragma once
// Row kernels of the fixed-point luminance sharpening (SharpenNode's byte path), in two
// widths: 16 values per operation where the processor has AVX2, 8 (SSE2) elsewhere and for
// the rest of a row. Both widths do the very same integer arithmetic per value, so the bytes
// do not depend on the processor.

#include <cstdint>

namespace kv::picture_detail::sharpen_rows {

using uchar = unsigned char;

// The widest form this processor runs (AVX2 when it has it); tests pass false for the SSE2 form.
bool wideAvailable();

// Luminance of n premultiplied RGBA8 pixels in 1/128 units (at most 255 * 128), rounded.
void lumaRow(const uchar *src, std::uint16_t *l, int n, bool wide);

// out[x] = start + sum over taps t <= m of (rows[t][x] + rows[2m - t][x]) * weights[t] >> 16
// (the centre tap alone), in 16-bit arithmetic, for x < n (a multiple of 8); m is 1 to 4.
void blur(const std::uint16_t *const *rows, const std::uint16_t *weights, int m, std::uint16_t *out, int n, bool wide);

// d = s plus floor((l - blurred) * k / 2^20 + 1/2) on colour, within [0, alpha]; alpha kept.
void sharpenRow(const std::uint16_t *l, const std::uint16_t *blurred, int k, const uchar *s, uchar *d, int w,
                bool wide);

} // namespace kv::picture_detail::sharpen_rows
