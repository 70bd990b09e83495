#pragma once
// Row kernels of the separable bilinear sampling of premultiplied RGBA8 (RasterNode's byte
// path), in two widths: 8 pixels per operation where the processor has AVX2, 4 (SSE2)
// elsewhere and for the rest of a row. Both widths do the very same integer arithmetic per
// value, so the bytes do not depend on the processor.
//
// Values are 16-bit numbers in 1/256 units (a byte times 256); every mix of two values is two
// unsigned high-half multiplications by 16-bit weights, a * w0 + b * w1 in 1/65536.

#include <cstdint>

namespace kv::picture_detail::sample_rows {

using uchar = unsigned char;
typedef std::uint16_t v8u16 __attribute__((vector_size(16)));

// Two output columns: pixels i and i + 1 of the row mix for each, with the weights repeated
// over the four channels ([first column x 4, second column x 4]).
struct ColumnPair {
    v8u16 w0, w1;
    std::int32_t i[2];
};

// The widest form this processor runs (AVX2 when it has it); tests pass false for the SSE2 form.
bool wideAvailable();

// dst[k] = the two rows mixed at pixels 2k and 2k + 1 (pixel p: row0[p] * w0 + row1[p] * w1),
// for the n pixels of the rows; dst holds (n + 1) / 2 entries.
void mixRows(const uchar *row0, const uchar *row1, int n, std::uint16_t w0, std::uint16_t w1, v8u16 *dst,
             bool wide);

// out pixel x = the columns' mix of the row mix v, as bytes, rounded; cols has (n + 3) / 4 * 2
// entries and every index they name, plus one, lies in v.
void mixColumns(const std::uint16_t *v, const ColumnPair *cols, int n, uchar *out, bool wide);

} // namespace kv::picture_detail::sample_rows
