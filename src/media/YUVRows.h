#pragma once
// Row kernels of the same-size RGBA to YUV 4:2:0 conversion that every exported frame goes
// through (BT.601 studio range, alpha ignored), in two widths: 32 pixels per step where the
// processor has AVX2, 16 (SSE2) elsewhere and for the rest of a row, then one pixel at a time.
// Every width computes the very same integer sums per value, exactly, so the planes do not
// depend on the processor.

#include <cstdint>

struct AVFrame;

namespace lmff_detail::yuv_rows {

// Whether the AVX2 form runs on this processor.
bool wideAvailable();

// Converts row pairs [begin, end) of `width` x `height` RGBA bytes, rows `bytesPerRow` apart,
// into the YUV 4:2:0 frame `out` of the same size, on the calling thread. Pair j is rows 2j and
// 2j + 1 from the top (an odd picture's last pair is its last row alone); the chroma of each
// 2x2 block is that of its average colour. Writes only the pictures' own bytes of each plane.
// `wide` takes the AVX2 form where there is one; tests pass false for the SSE2 form.
void convertRowPairs(const std::uint8_t *bytes, int bytesPerRow, int width, int height, AVFrame *out, int begin,
                     int end, bool wide);

} // namespace lmff_detail::yuv_rows
