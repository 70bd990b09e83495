/*
 * Keeps bytes in two blocks: appends extend the write block, reads consume the read block, and the
 * blocks swap once the read block is used up. The lock is recursive because readBytes() calls
 * length() while already holding it.
 */
#include "media/LMFIFODataBuffer.h"

#include <algorithm>
#include <cstring>

LMFIFODataBuffer::LMFIFODataBuffer() = default;

LMFIFODataBuffer::~LMFIFODataBuffer() = default;

bool LMFIFODataBuffer::appendBytes(const void *bytes, std::size_t length)
{
    if (length == 0)
        return true;
    if (!bytes)
        return false;
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const char *p = static_cast<const char *>(bytes);
    _writeData.insert(_writeData.end(), p, p + length);
    return true;
}

// Call with the lock held. The swap check runs even when nothing was copied, which is how the
// first appended bytes become readable.
std::size_t LMFIFODataBuffer::readBytesHelper(char *buffer, std::size_t length)
{
    const std::size_t left = _readData.size() - std::size_t(readIndex);
    const std::size_t k = std::min(length, left);
    if (k > 0) {
        std::memcpy(buffer, _readData.data() + readIndex, k);
        readIndex += k;
    }
    if (readIndex >= _readData.size()) {
        std::swap(_readData, _writeData);
        _writeData.clear(); // keeps its memory for the next appends
        readIndex = 0;
    }
    return k;
}

std::size_t LMFIFODataBuffer::readBytes(void *buffer, std::size_t length)
{
    if (!buffer || length == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const std::size_t total = this->length();
    char *out = static_cast<char *>(buffer);
    std::size_t done = readBytesHelper(out, length);
    // One call reads a single block, so a request reaching into the write block needs a second
    // pass. With 30 bytes left, 50 appended and 60 wanted, each pass gives 30 and 20 stay queued.
    if (done < length && done < total)
        done += readBytesHelper(out + done, length - done);
    return done;
}

void LMFIFODataBuffer::clear()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    _readData.clear();
    _writeData.clear();
    readIndex = 0;
}

std::size_t LMFIFODataBuffer::length() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return _readData.size() + _writeData.size() - std::size_t(readIndex);
}

// Returns the whole block, including bytes before readIndex that were already read.
QByteArray LMFIFODataBuffer::readData() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return QByteArray(_readData.data(), qsizetype(_readData.size()));
}

void LMFIFODataBuffer::setReadData(const QByteArray &data)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    _readData.assign(data.begin(), data.end());
    // Keeps the position inside the new block; otherwise the unsigned subtraction in length()
    // would wrap.
    readIndex = std::min<std::uint64_t>(readIndex, _readData.size());
}

QByteArray LMFIFODataBuffer::writeData() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return QByteArray(_writeData.data(), qsizetype(_writeData.size()));
}

void LMFIFODataBuffer::setWriteData(const QByteArray &data)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    _writeData.assign(data.begin(), data.end());
}
