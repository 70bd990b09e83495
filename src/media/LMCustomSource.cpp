#include "media/LMCustomSource.h"

#include <QDebug>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

LMCustomSource::LMCustomSource() = default;

LMCustomSource::~LMCustomSource()
{
    // The demultiplexer reads through the input context: close it first.
    closeFormatContext();
    if (_io_context) {
        av_freep(&_io_context->buffer);
        avio_context_free(&_io_context);
    }
}

std::shared_ptr<LMMediaSource> LMCustomSource::makeEmpty() const { return std::make_shared<LMCustomSource>(); }

int LMCustomSource::read(uint8_t *, int) { return 0; }

AVIOContext *LMCustomSource::avio_context()
{
    if (_io_context)
        return _io_context;
    const int size = buffer_size();
    if (size <= 0)
        return nullptr;
    auto *buffer = static_cast<unsigned char *>(av_malloc(size_t(size)));
    if (!buffer)
        return nullptr;
    AVIOContext *context = avio_alloc_context(buffer, size, 0, this, &LMCustomSource::read_packet, nullptr,
                                              &LMCustomSource::seek);
    if (!context) {
        av_free(buffer);
        return nullptr;
    }
    context->max_packet_size = size;
    _io_context = context;
    return _io_context;
}

int LMCustomSource::read_packet(void *opaque, uint8_t *buffer, int size)
{
    auto *source = static_cast<LMCustomSource *>(opaque);
    if (!source || !buffer || size <= 0)
        return AVERROR_EOF;
    const int count = source->read(buffer, size);
    // FFmpeg takes 0 as "try again" and would spin: the end of the stream is AVERROR_EOF.
    if (count <= 0)
        return AVERROR_EOF;
    source->_read_offset += count;
    return count;
}

int64_t LMCustomSource::seek(void *opaque, int64_t offset, int whence)
{
    auto *source = static_cast<LMCustomSource *>(opaque);
    if (!source)
        return AVERROR(EINVAL);
    const int64_t size = source->filesize();
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return size > 0 ? size : AVERROR(ENOSYS);
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = source->_read_offset + offset;
        break;
    case SEEK_END:
        if (size <= 0)
            return AVERROR(ENOSYS);
        target = size + offset;
        break;
    default:
        return AVERROR(ENOSYS);
    }
    // Positions outside the stream are refused rather than remembered.
    if (target < 0 || (size > 0 && target > size))
        return AVERROR(EINVAL);
    source->_read_offset = target;
    return target;
}
