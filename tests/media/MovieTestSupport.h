// Helpers for the movie and picture-pipeline tests: synthetic frames and pixel reads.
#pragma once

#include "platform/picture/Picture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace movietest {

using Rgba = std::array<int, 4>;

struct FrameDeleter {
    // av_frame_free wants the address of a pointer and clears it; here that is only the deleter's
    // own copy.
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// An RGBA frame; `colour(x, row)` gives each pixel, row 0 being the top row.
inline FramePtr rgbaFrame(int width, int height, const std::function<Rgba(int x, int row)> &colour)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = width;
    frame->height = height;
    // The format and size must be set before this call, which derives the planes from them. An
    // alignment of 0 lets FFmpeg choose, and on failure the smart pointer frees the frame.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int row = 0; row < height; ++row) {
        // Rows may be padded, so each one is reached through linesize and not width * 4.
        uint8_t *line = frame->data[0] + row * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour(x, row);
            // The cast to a byte wraps, so 256 would become 0; colours should stay within 0 to
            // 255.
            for (int k = 0; k < 4; ++k)
                line[x * 4 + k] = uint8_t(c[size_t(k)]);
        }
    }
    return frame;
}

inline FramePtr solidFrame(int width, int height, Rgba colour)
{
    return rgbaFrame(width, height, [colour](int, int) { return colour; });
}

// A YUV 4:2:0 frame of one luma and chroma value.
inline FramePtr yuvFrame(int width, int height, int y, int u, int v)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int row = 0; row < height; ++row)
        std::fill_n(frame->data[0] + row * frame->linesize[0], width, uint8_t(y));
    // Chroma planes have half the size, rounded up: a 5 x 3 picture has 3 x 2 chroma samples.
    for (int row = 0; row < (height + 1) / 2; ++row) {
        std::fill_n(frame->data[1] + row * frame->linesize[1], (width + 1) / 2, uint8_t(u));
        std::fill_n(frame->data[2] + row * frame->linesize[2], (width + 1) / 2, uint8_t(v));
    }
    return frame;
}

// A picture rendered over (0, 0, width, height), read in y-up coordinates.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;

    // Must hold before at() is called, which checks neither the bytes nor the coordinates.
    bool ok() const { return !bytes.empty(); }
    Rgba at(int x, int y) const
    {
        // The bytes start with the top row while y counts from the bottom: with height 4, y = 0
        // reads stored row 3.
        const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        return Rgba{bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
};

inline Pixels render(const kv::Picture &picture, int width, int height)
{
    Pixels p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    // Clearing the bytes turns a failed render into ok() == false, and a zero-sized render ends
    // the same way.
    if (!picture.render(kv::PixelRect{0, 0, width, height}, p.bytes.data(), width * 4))
        p.bytes.clear();
    return p;
}

inline bool near(const Rgba &a, const Rgba &b, int tolerance = 2)
{
    // Alpha is compared like the colours, and a difference equal to the tolerance still passes.
    for (size_t k = 0; k < 4; ++k) {
        if (std::abs(a[k] - b[k]) > tolerance)
            return false;
    }
    return true;
}

inline std::string str(const Rgba &c)
{
    std::string text = "(";
    for (int i = 0; i < 4; ++i)
        text += std::to_string(c[i]) + (i < 3 ? ", " : ")");
    return text;
}

// All of these are opaque, so a match through near() also demands an alpha close to 255.
inline const Rgba kBlack{0, 0, 0, 255};
inline const Rgba kRed{255, 0, 0, 255};
inline const Rgba kGreen{0, 255, 0, 255};
inline const Rgba kBlue{0, 0, 255, 255};
inline const Rgba kWhite{255, 255, 255, 255};

} // namespace movietest

