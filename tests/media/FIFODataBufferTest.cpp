// The locked FIFO between the decoder and the audio device.
#include "media/LMFIFODataBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <thread>

// The second append arrives while part of the first is still unread, so the last read has to cross
// from the older bytes into the newer ones without losing, repeating or swapping any.
TEST(LMFIFODataBuffer, ReadsAcrossTheBlockSwapInOrder)
{
    LMFIFODataBuffer fifo;
    const char a[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const char b[8] = {8, 9, 10, 11, 12, 13, 14, 15};
    char out[16] = {};
    ASSERT_TRUE(fifo.appendBytes(a, 8));
    EXPECT_EQ(fifo.readBytes(out, 4), 4u);
    ASSERT_TRUE(fifo.appendBytes(b, 8));
    // Bytes 4 to 7 of the first append are still waiting, so 4 + 8 = 12.
    EXPECT_EQ(fifo.length(), 12u);
    ASSERT_EQ(fifo.readBytes(out + 4, 12), 12u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], i);
    EXPECT_EQ(fifo.length(), 0u);
}

TEST(LMFIFODataBuffer, ShortReadAndClear)
{
    LMFIFODataBuffer fifo;
    std::vector<char> data(8000, 'x');
    std::vector<char> out(16384, 0);
    fifo.appendBytes(data.data(), data.size());
    // Asking for more than is waiting gives a short count, 8000 of 16384, and an empty FIFO
    // answers 0.
    EXPECT_EQ(fifo.readBytes(out.data(), out.size()), 8000u);
    EXPECT_EQ(fifo.readBytes(out.data(), out.size()), 0u);

    // Leaves 90 + 100 = 190 unread bytes from two appends, so clear has to drop both the partly
    // read data and the newer data.
    fifo.appendBytes(data.data(), 100);
    fifo.readBytes(out.data(), 10);
    fifo.appendBytes(data.data(), 100);
    fifo.clear();
    EXPECT_EQ(fifo.length(), 0u);
    EXPECT_EQ(fifo.readBytes(out.data(), 16), 0u);
    EXPECT_TRUE(fifo.readData().isEmpty());
    EXPECT_TRUE(fifo.writeData().isEmpty());
}

TEST(LMFIFODataBuffer, MatchesAQueueUnderRandomUse)
{
    LMFIFODataBuffer fifo;
    std::deque<unsigned char> model;
    // The fixed seed replays the same sequence of steps on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    unsigned char next = 0;
    for (int step = 0; step < 5000; ++step) {
        // Sizes run from 0 to 299, so empty appends and reads are possible steps too.
        const std::size_t n = rng() % 300;
        if (rng() % 2) {
            std::vector<unsigned char> chunk(n);
            for (auto &c : chunk) {
                c = next++;
                model.push_back(c);
            }
            fifo.appendBytes(chunk.data(), n);
        } else {
            std::vector<unsigned char> out(n);
            const std::size_t got = fifo.readBytes(out.data(), n);
            ASSERT_EQ(got, std::min(n, model.size()));
            for (std::size_t i = 0; i < got; ++i) {
                ASSERT_EQ(out[i], model.front());
                model.pop_front();
            }
        }
        ASSERT_EQ(fifo.length(), model.size());
    }
}

TEST(LMFIFODataBuffer, OneWriterOneReaderKeepOrder)
{
    LMFIFODataBuffer fifo;
    constexpr std::uint32_t kCount = 200000;
    std::thread writer([&] {
        // 200000 / 64 = 3125 exactly, so the last block ends at kCount and the reader's loop can
        // finish.
        for (std::uint32_t i = 0; i < kCount; i += 64) {
            std::uint32_t block[64];
            for (std::uint32_t j = 0; j < 64; ++j)
                block[j] = i + j;
            fifo.appendBytes(block, sizeof(block));
        }
    });
    std::uint32_t expected = 0;
    std::vector<char> pending;
    while (expected < kCount) {
        char buf[1000];
        const std::size_t got = fifo.readBytes(buf, sizeof(buf));
        pending.insert(pending.end(), buf, buf + got);
        std::size_t used = 0;
        // Only whole 4-byte values are compared; up to 3 left-over bytes stay in pending until the
        // next read completes them.
        for (; used + 4 <= pending.size(); used += 4) {
            std::uint32_t v;
            std::memcpy(&v, pending.data() + used, 4);
            ASSERT_EQ(v, expected++);
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
    }
    writer.join();
    EXPECT_EQ(fifo.length(), 0u);
}
