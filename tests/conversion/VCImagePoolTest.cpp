// The video converter's context pool: a reused context is handed out cleared to opaque black,
// unless the drawer asks for it as it was left (it will cover every pixel itself).
#include "conversion/VCImagePool.h"

#include <gtest/gtest.h>

TEST(VCImagePool, ReusedContextsStartBlackUnlessTheDrawerCoversThem)
{
    VCImagePool pool;
    auto first = kv::BitmapContext::create(8, 4, kv::BitmapContext::Format::RGBX);
    auto second = kv::BitmapContext::create(8, 4, kv::BitmapContext::Format::RGBX);
    ASSERT_TRUE(first && second);
    std::fill(first->data(), first->data() + first->byteCount(), uchar(200));
    std::fill(second->data(), second->data() + second->byteCount(), uchar(90));
    pool.appendFreeImageContext(first);
    pool.appendFreeImageContext(second);

    const auto cleared = pool.getFreeImageContext();
    ASSERT_EQ(cleared, first);
    for (qsizetype i = 0; i < cleared->byteCount(); ++i)
        ASSERT_EQ(cleared->data()[i], i % 4 == 3 ? 255 : 0) << "byte " << i;

    const auto asLeft = pool.getFreeImageContextToCover();
    ASSERT_EQ(asLeft, second);
    EXPECT_EQ(asLeft->data()[0], 90);
    EXPECT_EQ(asLeft->data()[asLeft->byteCount() - 1], 90);

    EXPECT_EQ(pool.getFreeImageContext(), nullptr);
    EXPECT_EQ(pool.getFreeImageContextToCover(), nullptr);
    pool.appendBufferedImageContext(asLeft);
    EXPECT_EQ(pool.getBufferedImageContext(), second);
}
