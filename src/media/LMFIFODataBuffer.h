// A locked first-in-first-out byte buffer between the decoder and the audio device.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The content is the read block from readIndex on, then the whole write block. Appends go to
// the write block and never move bytes that are being read; when the read block has been read
// to its end the two blocks swap, so the emptied block (and its memory) is used again.
class LMFIFODataBuffer {
public:
    LMFIFODataBuffer();
    ~LMFIFODataBuffer();

    bool appendBytes(const void *bytes, std::size_t length);
    // Copies up to `length` bytes out in order; returns how many there were.
    std::size_t readBytes(void *buffer, std::size_t length);
    void clear();
    std::size_t length() const;

    QByteArray readData() const;
    void setReadData(const QByteArray &data);
    QByteArray writeData() const;
    void setWriteData(const QByteArray &data);

private:
    std::size_t readBytesHelper(char *buffer, std::size_t length);

    mutable std::recursive_mutex lock_;
    std::uint64_t readIndex = 0;
    std::vector<char> _readData;
    std::vector<char> _writeData;
};
