/*
 * Serves a WAV stream that is computed on demand: a fixed header first, then zero bytes up to
 * filesize(). read() splits each request at the header's end and passes the rest to readData(),
 * whose offsets count from the start of the stream, header included.
 */
#include "media/LMWavSource.h"

#include <algorithm>
#include <cstring>

namespace {

// Shifting writes the low byte first on any host, as RIFF needs: 44100 (0xAC44) becomes 44 AC 00
// 00.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

struct Header {
    uint8_t bytes[LMWavSource::headerSize];
    Header()
    {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, "RIFF", 4);
        put32(bytes + 4, 0);
        std::memcpy(bytes + 8, "WAVE", 4);
        std::memcpy(bytes + 12, "fmt ", 4);
        put32(bytes + 16, 16);
        put16(bytes + 20, 3);      // IEEE float
        put16(bytes + 22, 2);      // channels
        put32(bytes + 24, 44100);  // samples per second
        // 44100 frames of 8 bytes each (2 channels of 4 bytes) give 352800.
        put32(bytes + 28, 352800); // bytes per second
        put16(bytes + 32, 8);      // block alignment
        put16(bytes + 34, 32);     // bits per sample
        std::memcpy(bytes + 36, "fact", 4);
        put32(bytes + 40, 4);
        put32(bytes + 44, 0);
        std::memcpy(bytes + 48, "data", 4);
        // 3810240000 / 352800 is 10800 seconds; the size exceeds a signed 32-bit number but fits
        // an unsigned one.
        put32(bytes + 52, uint32_t(LMWavSource::datasize));
    }
};

} // namespace

const uint8_t *LMWavSource::header()
{
    static const Header header;
    return header.bytes;
}

std::shared_ptr<LMMediaSource> LMWavSource::makeEmpty() const { return std::make_shared<LMWavSource>(); }

int LMWavSource::read(uint8_t *buffer, int size)
{
    const int64_t offset = read_offset();
    if (!buffer || size <= 0 || offset < 0)
        return 0;
    // An offset at or past the end leaves n at 0, so nothing is delivered.
    int64_t n = std::min<int64_t>(size, std::max<int64_t>(0, filesize() - offset));
    int delivered = 0;
    if (offset < headerSize && n > 0) {
        // At offset 50 a request for 100 bytes takes 6 from the header, then 94 zeros from offset
        // 56.
        const int count = int(std::min<int64_t>(n, headerSize - offset));
        std::memcpy(buffer, header() + offset, size_t(count));
        delivered = count;
        n -= count;
    }
    if (n > 0)
        delivered += readData(buffer + delivered, offset + delivered, int(n));
    return delivered;
}

int LMWavSource::readData(uint8_t *buffer, int size)
{
    return readData(buffer, read_offset(), size);
}

int LMWavSource::readData(uint8_t *buffer, int64_t offset, int size)
{
    const int64_t n = std::min<int64_t>(size, std::max<int64_t>(0, filesize() - offset));
    if (!buffer || n <= 0)
        return 0;
    std::memset(buffer, 0, size_t(n));
    return int(n);
}
