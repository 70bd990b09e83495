// A source whose bytes the program produces itself through read and seek call-backs.
// Subclasses give the stream's length (filesize) and fill buffers (read).
#pragma once

#include "media/LMMediaSource.h"

class LMCustomSource : public LMMediaSource {
public:
    LMCustomSource();
    ~LMCustomSource() override;

    int64_t filesize() const override { return 0; }
    // Fills up to `size` bytes at read_offset; returns the count delivered (0 at the end).
    virtual int read(uint8_t *buffer, int size);
    // One second of 32-bit float stereo at 44100 Hz.
    virtual int buffer_size() const { return 352800; }
    // The custom input context, made on first use; null when it cannot be made.
    AVIOContext *avio_context() override;

    AVIOContext *io_context() const { return _io_context; }
    void setIo_context(AVIOContext *context) { _io_context = context; }
    int64_t read_offset() const { return _read_offset; }
    void setRead_offset(int64_t offset) { _read_offset = offset; }

    // The call-backs FFmpeg calls; public so tests can drive them directly.
    static int read_packet(void *opaque, uint8_t *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

protected:
    std::shared_ptr<LMMediaSource> makeEmpty() const override;

private:
    AVIOContext *_io_context = nullptr;
    int64_t _read_offset = 0;
};
