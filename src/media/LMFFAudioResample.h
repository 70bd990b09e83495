// Converts audio between two formats with libswresample and buffers the result: converted audio
// waits in a FIFO until a reader takes it in blocks of any size. A change of the written frames'
// format reconfigures the converter by itself.
#pragma once

#include "media/LMFFCommon.h"

#include <mutex>
#include <vector>

struct AVFrame;
struct SwrContext;
struct AVAudioFifo;

class LMFFAudioResample {
public:
    LMFFAudioResample();
    ~LMFFAudioResample();
    LMFFAudioResample(const LMFFAudioResample &) = delete;
    LMFFAudioResample &operator=(const LMFFAudioResample &) = delete;

    LMFFAudioFormat outputFormat() const;

    // Copies up to `frames` waiting output frames into `buffer` (interleaved output formats);
    // returns the number of frames copied.
    int readSample(void *buffer, int frames);
    // Converts `frames` frames laid out in inFormat and keeps the result waiting.
    void writeSample(const void *buffer, int frames);
    // Converts a decoded frame and keeps the result waiting.
    void writeFrame(const AVFrame *frame);
    // Pushes the converter's own delay out into the waiting audio (end of input).
    void flush();

    void clear();
    void close();
    bool open();
    int outputSamples() const;

    void convertFormat(const LMFFAudioFormat &in, const LMFFAudioFormat &out);
    // The common worker: converts `in` (may be null) and delivers into `out` (may be null) as
    // much waiting audio as its nb_samples allow; out->nb_samples then holds the frames delivered.
    void convertFrame(const AVFrame *in, AVFrame *out);

    SwrContext *context() const { return _context; }
    LMFFAudioFormat inFormat() const;
    void setInFormat(const LMFFAudioFormat &format);
    LMFFAudioFormat outFormat() const;
    void setOutFormat(const LMFFAudioFormat &format);

private:
    bool convertInto(const uint8_t *const *data, int samples);

    mutable std::recursive_mutex lock_;
    SwrContext *_context = nullptr;
    AVAudioFifo *fifo_ = nullptr;
    LMFFAudioFormat _inFormat{};
    LMFFAudioFormat _outFormat{};
    std::vector<uint8_t> scratch_;
};
