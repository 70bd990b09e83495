// The named picture effects and the filter chain that runs several filters in a row.
#include "media/ArrayFilter.h"
#include "media/EffectManager.h"

#include "platform/picture/Picture.h"

#include <gtest/gtest.h>

namespace {

// Builds a 4 x 4 opaque picture whose pixels all differ, so a filter that drops, swaps or flattens
// channels shows up in the bytes. With alpha at 255 throughout, premultiplied and straight colour
// are the same.
kv::Picture sample()
{
    QByteArray bytes(4 * 4 * 4, 0);
    for (int i = 0; i < 16; ++i) {
        bytes[i * 4 + 0] = char(i * 15);
        bytes[i * 4 + 1] = char(255 - i * 10);
        // The mask wraps blue round instead of letting it rise steadily: pixel 7 gives 7 * 37 =
        // 259, stored as 3, beside red 105 and green 185.
        bytes[i * 4 + 2] = char((i * 37) & 255);
        bytes[i * 4 + 3] = char(255);
    }
    return kv::Picture::fromPixels(bytes, 4, 4, 16, kv::PixelLayout::RGBA, kv::AlphaMode::Premultiplied);
}

// Reads a picture back as 64 RGBA bytes, 4 rows of 16, so results can be compared by value. A
// failed render is reported but does not stop the caller, which then gets whatever the zero-filled
// buffer holds.
std::vector<uchar> pixels(const kv::Picture &p)
{
    std::vector<uchar> out(64);
    EXPECT_TRUE(p.render(kv::PixelRect{0, 0, 4, 4}, out.data(), 16));
    return out;
}

} // namespace

TEST(EffectManager, TwentyFourNamesInTableOrder)
{
    const QStringList names = EffectManager::allFilterNames();
    // Fatal on a mismatch, because first() and last() below need a list that is not empty.
    ASSERT_EQ(names.size(), 24);
    EXPECT_EQ(names.first(), QStringLiteral("1935"));
    EXPECT_EQ(names.last(), QStringLiteral("New Effection"));
    // Positions count from 0. Together with the first and last names, these two pin the order
    // without repeating the whole table.
    EXPECT_EQ(names.indexOf(QStringLiteral("Blackout B&W")), 13);
    EXPECT_EQ(names.indexOf(QStringLiteral("Glow")), 16);
    EXPECT_TRUE(kv::Filter::isRegistered(QStringLiteral("ArrayFilter")));
    EXPECT_EQ(kv::Filter::classAttributes(QStringLiteral("ArrayFilter")).value(kv::kAttributeFilterDisplayName),
              QStringLiteral("Array Filter"));
    // Every effect has a filter, and every one of them makes a picture.
    const QList<FilterRef> all = EffectManager::allFilters();
    // Must match the number of names, since the loop uses one index for both lists.
    ASSERT_EQ(all.size(), 24);
    for (int i = 0; i < all.size(); ++i) {
        all[i]->setInputImage(sample());
        EXPECT_FALSE(all[i]->outputImage().isNull()) << qPrintable(names[i]);
    }
}

TEST(EffectManager, CopiesAreDistinctAndUnknownNamesGiveNothing)
{
    const FilterRef a = EffectManager::filterWithName(QStringLiteral("Glow"));
    const FilterRef b = EffectManager::filterWithName(QStringLiteral("Glow"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());
    // Comparing the outer pointers is not enough: two chains could still share members, and
    // setting a value through one would then change the other. The casts give access to the
    // members.
    const auto aa = std::dynamic_pointer_cast<ArrayFilter>(a);
    const auto bb = std::dynamic_pointer_cast<ArrayFilter>(b);
    ASSERT_TRUE(aa && bb);
    ASSERT_EQ(aa->filters().size(), 2);
    ASSERT_EQ(bb->filters().size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(aa->filters()[i].get(), bb->filters()[i].get());
    EXPECT_EQ(aa->filters()[0]->name(), QStringLiteral("CIGloom"));
    EXPECT_EQ(aa->filters()[1]->name(), QStringLiteral("CIColorControls"));
    // The expected value is the float 2.2f widened to double, about 2.20000005. A plain 2.2 would
    // lie outside the few rounding steps this comparison allows.
    EXPECT_DOUBLE_EQ(aa->filters()[1]->number(QStringLiteral("inputContrast")), double(2.2f));

    // Using a copy leaves the template untouched.
    aa->setInputImage(sample());
    // Fetches a further copy after the first was given an input; a null input here shows that
    // nothing leaked back.
    EXPECT_TRUE(EffectManager::filterWithName(QStringLiteral("Glow"))->inputImage().isNull());

    // A failed lookup yields a null pointer, not an empty chain, so callers have to check before
    // using the result.
    EXPECT_EQ(EffectManager::filterWithName(QStringLiteral("Sepia")), nullptr);
    EXPECT_EQ(EffectManager::filterWithName(QStringLiteral("effectNames")), nullptr);
    EXPECT_EQ(EffectManager::filterWithName(QString()), nullptr);
}

TEST(ArrayFilter, RunsMembersInOrderAndEmptyIsIdentity)
{
    // Comes before the lookup by name, so this test does not rely on another one having run first.
    ArrayFilter::initialize();
    auto empty = std::dynamic_pointer_cast<ArrayFilter>(kv::Filter::withName(QStringLiteral("ArrayFilter")));
    ASSERT_NE(empty, nullptr);
    const kv::Picture in = sample();
    empty->setInputImage(in);
    EXPECT_TRUE(empty->outputImage().isSameAs(in));

    // Invert then monochrome differs from monochrome then invert; the chain keeps the order.
    auto invert = kv::Filter::withName(QStringLiteral("CIColorInvert"));
    auto mono = kv::Filter::withName(QStringLiteral("CIColorMonochrome"));
    auto chain = std::make_shared<ArrayFilter>();
    chain->setFilters({invert, mono});
    chain->setInputImage(in);
    // These are the same objects the chain holds. Running them by hand gives the reference, which
    // is turned into bytes before the chain is asked for its output.
    invert->setInputImage(in);
    mono->setInputImage(invert->outputImage());
    const auto expected = pixels(mono->outputImage());
    EXPECT_EQ(pixels(chain->outputImage()), expected);

    // A copy copies its members; a member without a copy is left out.
    class NoCopy : public kv::Filter {
    public:
        NoCopy() : Filter(QStringLiteral("NoCopy")) {}
        // Passes its input straight through, so leaving this member out of a copy cannot alter the
        // pixels, and the earlier reference still applies.
        kv::Picture outputImage() const override { return inputImage(); }
        std::shared_ptr<Filter> copy() const override { return nullptr; }
    };
    // The uncopyable member sits in the middle: three members become two, and the remaining ones
    // must keep their order.
    chain->setFilters({invert, std::make_shared<NoCopy>(), mono});
    auto copy = std::dynamic_pointer_cast<ArrayFilter>(chain->copy());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->filters().size(), 2);
    EXPECT_NE(copy->filters()[0].get(), invert.get());
    // The copy was never given an input here, so matching the reference also shows that copying
    // carries over the chain's input, which survived the second setFilters call.
    EXPECT_EQ(pixels(copy->outputImage()), expected);
}

TEST(EffectManager, EffectInvariants)
{
    const kv::Picture in = sample();
    // Applies one named effect to a picture. The name must be a known one, as the lookup result is
    // used unchecked.
    auto run = [&](const char *name, const kv::Picture &p) {
        FilterRef f = EffectManager::filterWithName(QLatin1String(name));
        f->setInputImage(p);
        return f->outputImage();
    };
    // "Color Invert" twice gives the picture back.
    const auto original = pixels(in);
    // The inner call's output is the outer call's input. The comparison below covers alpha as well
    // as colour and allows one step of rounding per byte.
    const auto twice = pixels(run("Color Invert", run("Color Invert", in)));
    for (std::size_t i = 0; i < original.size(); ++i)
        EXPECT_NEAR(int(twice[i]), int(original[i]), 1);
    // "Black White" gives greys.
    const auto grey = pixels(run("Black White", in));
    // Steps a pixel at a time and leaves alpha out. Neighbouring channels may differ by 1, so red
    // and blue may be up to 2 apart.
    for (std::size_t i = 0; i < grey.size(); i += 4) {
        EXPECT_NEAR(grey[i], grey[i + 1], 1);
        EXPECT_NEAR(grey[i + 1], grey[i + 2], 1);
    }
}
