// LMFFImageColorspaceConverter: turns pictures into one output picture of a fixed pixel format
// and size with FFmpeg's scaler. Sources are decoded frames, raw pixel bytes, bitmap contexts,
// raster images (QImage) and lazy pictures (kv::Picture); images are first drawn, stretched,
// into the converter's own 32-bit RGBX context. The movie file output owns one per movie.
//
// The output format must be set before the first conversion: the output picture is allocated
// once, from the format in force then, and reused for every later conversion. Failures (zero
// size, failed allocation, wrong context, unreadable source format, unknown object) convert
// nothing and leave the output as it was.
#pragma once

#include "media/LMFFCommon.h"

#include "platform/picture/BitmapContext.h"
#include "platform/picture/Picture.h"

#include <QImage>
#include <QVariant>

#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

class LMFFImageColorspaceConverter {
public:
    // Output pixel format RGBA (FFmpeg's AV_PIX_FMT_RGBA), size 0 x 0, no output picture.
    LMFFImageColorspaceConverter();
    ~LMFFImageColorspaceConverter();
    LMFFImageColorspaceConverter(const LMFFImageColorspaceConverter &) = delete;
    LMFFImageColorspaceConverter &operator=(const LMFFImageColorspaceConverter &) = delete;

    // The output frame; the caller reads its planes and row lengths, the converter owns it.
    AVFrame *outputFrame() const { return outputFrame_; }
    // True while no output picture has been allocated.
    bool isOutputEmpty() const;
    // The output picture's first plane wrapped (not copied) as an RGBA image, alpha not
    // premultiplied; a null image while empty. Meaningful for an RGBA output only.
    QImage outputImage() const;

    // Scales the frame into the output picture (bilinear; the whole source picture).
    void convertFrame(const AVFrame *frame);
    // Reads `bytes` as one tightly packed picture of the output size in `pixelFormat` and
    // converts it.
    void convertBytes(const uint8_t *bytes, int pixelFormat);
    // Converts a 32-bit context of exactly the output size, read as RGBA; others are ignored.
    void convertContext(const kv::BitmapContext *context);

    // A new picture of the output size and format that convertContextToFrame can fill: YUV 4:2:0
    // output only, nullptr otherwise (and for a zero size). The caller owns it (av_frame_free).
    AVFrame *createConvertibleFrame() const;
    // Converts a 32-bit context read as RGBA into a picture from createConvertibleFrame of the
    // same size; false, nothing written, for any other pair. Touches only its arguments, so
    // frames can be converted on the threads that drew them.
    static bool convertContextToFrame(const kv::BitmapContext &context, AVFrame *frame);
    // The same in steps, for a drawer that hands rows over as it finishes them: makes the frame
    // writable (false, nothing to convert into, for a pair that convertContextToFrame refuses),
    // then converts row pairs [first, first + count) (pair j: rows 2j and 2j + 1 from the top)
    // on the calling thread. Different pairs may be converted on several threads at once.
    static bool prepareFrameForContext(const kv::BitmapContext &context, AVFrame *frame);
    static void convertContextRowPairs(const kv::BitmapContext &context, AVFrame *frame, int first, int count);

    // A new RGBX context of the output size (rows of 4 x width bytes); nullptr for a zero size.
    std::shared_ptr<kv::BitmapContext> createCGContext() const;
    // Makes the converter's own context when there is none yet.
    void createContext();

    // Draws the image stretched over the own context and converts the context.
    void convertBitmapImage(const QImage &image);
    void convertImage(const QImage &image);
    void convertImage(const kv::Picture &picture);
    // Any of the image kinds in a QVariant (QImage or kv::Picture); other objects convert nothing.
    void convertImage(const QVariant &image);

    // Draws the image so that it fills the context, stretched (proportions not kept), replacing
    // what the context held. Touches only `context`; may run on any thread.
    static void drawImage(const QImage &image, kv::BitmapContext &context);
    static void drawImage(const kv::Picture &picture, kv::BitmapContext &context);
    static void drawImage(const QVariant &image, kv::BitmapContext &context);

    LMFFVideoFormat outputFormat() const { return outputFormat_; }
    void setOutputFormat(const LMFFVideoFormat &format) { outputFormat_ = format; }

private:
    AVFrame *outputFrame_ = nullptr;
    std::shared_ptr<kv::BitmapContext> cgcontext_;
    SwsContext *swscontext_ = nullptr;
    LMFFVideoFormat outputFormat_;
};
