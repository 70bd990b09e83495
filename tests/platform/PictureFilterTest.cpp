// Named filters: registry, copies, archiving, and the invariants of each colour and
// neighbourhood kernel.
#include "PictureSupport.h"

#include "platform/picture/Filter.h"

#include <QColor>

#include <set>

#include <cmath>
#include <gtest/gtest.h>

using namespace picture_test;

namespace {

// Parameters the caller leaves out keep the filter's own defaults, and some checks below rest on
// that: exposure run with no parameters must change nothing.
kv::Picture run(const QString &name, const kv::Picture &in, const QVariantMap &params = {})
{
    return in.applyingFilter(name, params);
}

// A picture with semi-transparent pixels too.
kv::Picture mixedPattern()
{
    // Eight premultiplied pixels, so no colour exceeds its alpha. The list starts with the top row
    // while coordinates are y-up: the first four entries are y = 1 and the last four y = 0, so
    // at(1, 1) is the fully transparent pixel and at(0, 0) is {12, 200, 90, 255}.
    return raster(4, 2, {Px{200, 10, 30, 255}, Px{0, 0, 0, 0}, Px{64, 32, 16, 128}, Px{255, 255, 255, 255},
                         Px{12, 200, 90, 255}, Px{90, 90, 90, 90}, Px{1, 2, 3, 4}, Px{30, 60, 240, 255}});
}

// Gives the largest difference of any single byte, alpha included. The loop runs over the size of
// a and indexes b with it, so both must be rendered from the same rectangle. Two empty renderings
// give 0, the same as a perfect match.
int maxDifference(const Rendered &a, const Rendered &b)
{
    int m = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        m = std::max(m, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
    return m;
}

} // namespace

TEST(PictureFilter, RegistryCopiesAndUnknownNames)
{
    EXPECT_EQ(kv::Filter::withName(QStringLiteral("CINoSuchFilter")), nullptr);
    for (const char *name : {"CIColorControls", "CIHueAdjust", "CIExposureAdjust", "CIColorInvert",
                             "CIColorMonochrome", "CISepiaTone", "CIGaussianBlur", "CISharpenLuminance",
                             "CIGloom", "CIBloom", "CIHexagonalPixellate", "CILineScreen", "CISpotLight",
                             "CISourceOverCompositing", "CISourceInCompositing"})
        EXPECT_NE(kv::Filter::withName(QLatin1String(name)), nullptr) << name;

    auto f = kv::Filter::withName(QStringLiteral("CIColorControls"));
    // Read before any value has been set, so the 1.0 can only be the default the filter was
    // created with.
    EXPECT_DOUBLE_EQ(f->number(QStringLiteral("inputContrast")), 1.0);
    EXPECT_TRUE(f->outputImage().isNull());  // no input picture
    // 0.25 and 0.5 have exact binary forms, so a value stored as float still compares equal when
    // number() is read as a double.
    f->setValue(0.25f, QStringLiteral("inputBrightness"));
    auto c = f->copy();
    EXPECT_NE(c.get(), f.get());
    EXPECT_EQ(c->name(), QStringLiteral("CIColorControls"));
    EXPECT_DOUBLE_EQ(c->number(QStringLiteral("inputBrightness")), 0.25);
    // Changing the copy must leave the original at 0.25; shared parameter storage would make the
    // next check read 0.5.
    c->setValue(0.5, QStringLiteral("inputBrightness"));
    EXPECT_DOUBLE_EQ(f->number(QStringLiteral("inputBrightness")), 0.25);
    f->setDefaults();
    EXPECT_DOUBLE_EQ(f->number(QStringLiteral("inputBrightness")), 0.0);

    // A new kind registered by name is made like the built-in ones.
    class Halve : public kv::Filter {
    public:
        // This name has to match the one registered below, since run() finds the filter only by
        // that name.
        Halve() : Filter(QStringLiteral("TestHalve")) {}
        kv::Picture outputImage() const override
        {
            // Source-in multiplies the input by the mask's alpha alone, so the mask being black
            // does not matter. White at 255 becomes 127.5 in all four channels, which is the 128
            // expected below.
            return inputImage().sourceIn(kv::Picture::withColor(kv::Color{0, 0, 0, 0.5}));
        }
        // Copying through Halve's own copy constructor keeps the derived type, and with it this
        // outputImage(), along with the values set so far.
        std::shared_ptr<Filter> copy() const override { return std::make_shared<Halve>(*this); }
    };
    EXPECT_TRUE(kv::Filter::registerFilterName(QStringLiteral("TestHalve"),
                                               [](const QString &) { return std::make_shared<Halve>(); },
                                               {{kv::kAttributeFilterDisplayName, QStringLiteral("Halve")}}));
    EXPECT_TRUE(kv::Filter::isRegistered(QStringLiteral("TestHalve")));
    EXPECT_EQ(kv::Filter::classAttributes(QStringLiteral("TestHalve")).value(kv::kAttributeFilterDisplayName),
              QStringLiteral("Halve"));
    // Goes by name through applyingFilter, so it exercises the registered factory and not just the
    // class itself.
    const Rendered h = render(run(QStringLiteral("TestHalve"), raster(1, 1, {Px{255, 255, 255, 255}})),
                              kv::PixelRect{0, 0, 1, 1});
    EXPECT_EQ(h.at(0, 0), (Px{128, 128, 128, 128}));
    EXPECT_FALSE(kv::Filter::registerFilterName(QString(), [](const QString &) { return nullptr; }));
}

TEST(PictureFilter, ArchiveDictionaryRoundTrip)
{
    // The spot light takes a vector, a colour and a number, so a single filter covers three kinds
    // of archived value.
    auto f = kv::Filter::withName(QStringLiteral("CISpotLight"));
    f->setValue(QVariant::fromValue(kv::Vector::xyz(1, 2, 3)), QStringLiteral("inputLightPosition"));
    f->setValue(QVariant::fromValue(kv::Color{0.1, 0.2, 0.3, 0.4}), QStringLiteral("inputColor"));
    f->setValue(4.5f, QStringLiteral("inputBrightness"));
    f->setInputImage(pattern(2, 2));
    const QVariantMap archived = f->archiveDictionary();
    auto back = kv::Filter::fromArchiveDictionary(archived);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name(), QStringLiteral("CISpotLight"));
    // QVariant::value() gives a default-made object when the stored type does not convert, so the
    // components are non-zero to make a lost type show up as a mismatch.
    EXPECT_EQ(back->value(QStringLiteral("inputLightPosition")).value<kv::Vector>(), kv::Vector::xyz(1, 2, 3));
    EXPECT_EQ(back->value(QStringLiteral("inputColor")).value<kv::Color>(), (kv::Color{0.1, 0.2, 0.3, 0.4}));
    EXPECT_DOUBLE_EQ(back->number(QStringLiteral("inputBrightness")), 4.5);
    EXPECT_TRUE(back->inputImage().isNull());  // pictures are not archived
    // A dictionary naming an unregistered filter and one with no name at all both give null, so
    // callers must check the result before using it.
    EXPECT_EQ(kv::Filter::fromArchiveDictionary({{QStringLiteral("name"), QStringLiteral("Nope")}}), nullptr);
    EXPECT_EQ(kv::Filter::fromArchiveDictionary({}), nullptr);
}

TEST(PictureFilter, ColourKernelInvariants)
{
    const kv::Picture in = mixedPattern();
    const kv::PixelRect r{0, 0, 4, 2};
    // The reference for the comparisons below. It uses the same rectangle r as they do, which
    // maxDifference() needs.
    const Rendered original = render(in, r);

    // Invert twice is the identity; transparent pixels stay transparent.
    const kv::Picture once = run(QStringLiteral("CIColorInvert"), in);
    EXPECT_EQ(render(once, r).at(1, 1), (Px{0, 0, 0, 0}));
    // The pixel is opaque, so each channel is simply taken from 255: 200, 10, 30 become 55, 245,
    // 225.
    EXPECT_EQ(render(once, r).at(0, 1), (Px{55, 245, 225, 255}));
    // Each pass rounds to bytes or may do so, hence one unit of slack for the round trip.
    EXPECT_LE(maxDifference(render(run(QStringLiteral("CIColorInvert"), once), r), original), 1);

    // Colour controls at (1, 0, 1) pass pixels through unchanged.
    const QVariantMap neutral{{QStringLiteral("inputSaturation"), 1.0f}, {QStringLiteral("inputBrightness"), 0.0f},
                              {QStringLiteral("inputContrast"), 1.0f}};
    // Compared byte for byte, with no slack: neutral settings must not cost even a rounding step,
    // translucent pixels included.
    EXPECT_EQ(render(run(QStringLiteral("CIColorControls"), in, neutral), r).bytes, original.bytes);
    // Saturation 0 leaves greys; a hue turn of zero changes nothing; a full turn neither.
    const Rendered grey = render(run(QStringLiteral("CIColorControls"), in, {{QStringLiteral("inputSaturation"), 0.0}}), r);
    // Walks the top row, which holds opaque, transparent and half-transparent pixels. Neighbouring
    // channels may differ by one unit from rounding.
    for (int x = 0; x < 4; ++x) {
        EXPECT_NEAR(grey.at(x, 1)[0], grey.at(x, 1)[1], 1);
        EXPECT_NEAR(grey.at(x, 1)[1], grey.at(x, 1)[2], 1);
    }
    // The angle is in radians, so 2 * M_PI is the full turn.
    EXPECT_LE(maxDifference(render(run(QStringLiteral("CIHueAdjust"), in, {{QStringLiteral("inputAngle"), 2 * M_PI}}), r),
                            original), 1);
    // Exposure 0 and sepia of intensity 0 are identities; brightness raises every channel.
    EXPECT_LE(maxDifference(render(run(QStringLiteral("CIExposureAdjust"), in), r), original), 1);
    EXPECT_LE(maxDifference(render(run(QStringLiteral("CISepiaTone"), in, {{QStringLiteral("inputIntensity"), 0.0}}), r),
                            original), 1);
    const Rendered brighter = render(run(QStringLiteral("CIColorControls"), in, {{QStringLiteral("inputBrightness"), 0.2}}), r);
    // Green starts at 200 in this pixel, which leaves room to rise before it would be cut off at
    // 255.
    EXPECT_GT(brighter.at(0, 0)[1], original.at(0, 0)[1]);

    // Monochrome output has the tint's hue.
    const kv::Color tint{132 / 255.0, 97 / 255.0, 153 / 255.0, 1};
    const Rendered mono = render(run(QStringLiteral("CIColorMonochrome"), pattern(8, 8),
                                     {{QStringLiteral("inputColor"), QVariant::fromValue(tint)},
                                      {QStringLiteral("inputIntensity"), 1.0}}),
                                 kv::PixelRect{0, 0, 8, 8});
    // For 132, 97, 153 blue is largest and the spread is 56, so the hue is 240 + 60 * (132 - 97) /
    // 56, about 277.5 degrees.
    const int tintHue = tint.toQColor().hsvHue();
    int checked = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const Px p = mono.at(x, y);
            // At a brightest channel of 60 this tint spreads over about 22 levels, so one unit of
            // rounding in red turns the hue by 60 / 22, about 2.7 degrees, inside the tolerance of
            // 4. At 30 the spread is 11 and the same unit turns it by about 5.5.
            if (std::max({p[0], p[1], p[2]}) < 60)
                continue;  // too dark for a meaningful 8-bit hue
            EXPECT_NEAR(QColor(p[0], p[1], p[2]).hsvHue(), tintHue, 4);
            ++checked;
        }
    }
    // Without this the test would also pass if the output were so dark that every pixel was
    // skipped.
    EXPECT_GT(checked, 10);
}

TEST(PictureFilter, BlurKeepsFlatAreasAndSpreadsEdges)
{
    // The centre is 300 pixels from each side, 7.5 times the largest radius tried, so the
    // transparency outside cannot noticeably reach it. The expected 51 and 153 are 0.2 and 0.6 of
    // 255.
    const kv::Picture flat = kv::Picture::withColor(kv::Color{0.2, 0.4, 0.6, 1}).cropped(QRectF(0, 0, 600, 600));
    for (double radius : {0.8, 3.0, 10.0, 40.0}) {
        const kv::Picture blurred = run(QStringLiteral("CIGaussianBlur"), flat, {{QStringLiteral("inputRadius"), radius}});
        EXPECT_GT(blurred.extent().width(), 600);  // the extent grows with the blur
        const Rendered out = render(blurred, kv::PixelRect{0, 0, 600, 600});
        const Px centre = out.at(300, 300);
        EXPECT_NEAR(centre[0], 51, 1) << radius;
        EXPECT_NEAR(centre[2], 153, 1) << radius;
        // Alpha gets no slack, unlike the colours: blur weights that add up to slightly less than
        // one would let an opaque area turn translucent.
        EXPECT_EQ(centre[3], 255) << radius;
        EXPECT_LT(out.at(0, 300)[3], 255) << radius;  // faded where transparency was near
    }
    // A step edge becomes a ramp, symmetric about the edge.
    const kv::Picture half = kv::Picture::withColor(kv::Color::white()).cropped(QRectF(0, 0, 50, 200))
                                 .sourceOver(kv::Picture::withColor(kv::Color::black()))
                                 .cropped(QRectF(-50, 0, 150, 200));
    // White covers x from 0 to 50, so the step lies between pixels 49 and 50. The other edge of
    // the white and the crop's right side are both 50 pixels away, ten radii, and do not disturb
    // the strip from 40 to 59.
    const Rendered edge = render(run(QStringLiteral("CIGaussianBlur"), half, {{QStringLiteral("inputRadius"), 5.0}}),
                                 kv::PixelRect{40, 100, 20, 1});
    // The two pixel centres lie half a pixel either side of the step, so what one loses the other
    // gains and their levels add up to full white.
    EXPECT_NEAR(edge.at(49, 100)[0] + edge.at(50, 100)[0], 255, 3);
    EXPECT_GT(edge.at(45, 100)[0], edge.at(49, 100)[0]);
    EXPECT_LT(edge.at(55, 100)[0], edge.at(50, 100)[0]);
}

TEST(PictureFilter, SharpenGloomBloomAndPatternKernels)
{
    const kv::Picture flat = kv::Picture::withColor(kv::Color{0.5, 0.5, 0.5, 1}).cropped(QRectF(0, 0, 100, 100));
    // Keeps 40 pixels clear of each side, so the blurs inside these filters see only flat colour
    // and have no detail to add or remove.
    const kv::PixelRect inner{40, 40, 20, 20};
    const Rendered base = render(flat, inner);
    for (const char *name : {"CISharpenLuminance", "CIGloom", "CIBloom"})
        EXPECT_LE(maxDifference(render(run(QLatin1String(name), flat), inner), base), 1) << name;

    // Sharpening overshoots at an edge; gloom darkens near dark areas, bloom brightens.
    const kv::Picture step = kv::Picture::withColor(kv::Color{0.8, 0.8, 0.8, 1}).cropped(QRectF(0, 0, 50, 100))
                                 .sourceOver(kv::Picture::withColor(kv::Color{0.2, 0.2, 0.2, 1}))
                                 .cropped(QRectF(0, 0, 100, 100));
    // Twenty pixels across the step at x = 50, at mid height. The sides are 204 and 51, so an
    // overshoot has room both upwards and downwards without being cut off.
    const kv::PixelRect row{40, 50, 20, 1};
    const Rendered s0 = render(step, row);
    const Rendered sharp = render(run(QStringLiteral("CISharpenLuminance"), step, {{QStringLiteral("inputSharpness"), 2.0}}), row);
    EXPECT_GT(sharp.at(49, 50)[0], s0.at(49, 50)[0]);
    EXPECT_LT(sharp.at(50, 50)[0], s0.at(50, 50)[0]);
    const Rendered gloom = render(run(QStringLiteral("CIGloom"), step, {{QStringLiteral("inputIntensity"), 1.0}}), row);
    EXPECT_LT(gloom.at(48, 50)[0], s0.at(48, 50)[0]);
    // On the dark side the blurred surroundings are brighter than the pixel, and gloom must not
    // lighten it: the byte stays exactly the same.
    EXPECT_EQ(gloom.at(52, 50)[0], s0.at(52, 50)[0]);
    const Rendered bloom = render(run(QStringLiteral("CIBloom"), step, {{QStringLiteral("inputIntensity"), 1.0}}), row);
    // The same pixel that gloom leaves alone must rise here, as light spreads over from the bright
    // side.
    EXPECT_GT(bloom.at(52, 50)[0], s0.at(52, 50)[0]);

    // Hexagonal pixellation gives few distinct colours; line screen gives greys; the spot
    // light is brightest near where it points.
    const kv::Picture p = pattern(64, 64);
    const Rendered hex = render(run(QStringLiteral("CIHexagonalPixellate"), p,
                                    {{QStringLiteral("inputScale"), 8.0},
                                     {QStringLiteral("inputCenter"), QVariant::fromValue(kv::Vector::xy(0, 0))}}),
                                kv::PixelRect{0, 0, 64, 64});
    std::set<std::array<int, 4>> colours;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            colours.insert(hex.at(x, y));
    // With cells of roughly 8 by 8, the 4096 pixels hold about 64 cells, plus partial ones along
    // the border. The lower bound catches a result that has collapsed into a few colours.
    EXPECT_LT(colours.size(), 120u);
    EXPECT_GT(colours.size(), 20u);
    const Rendered lines = render(run(QStringLiteral("CILineScreen"), p), kv::PixelRect{0, 0, 64, 64});
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(lines.at(x, 7)[0], lines.at(x, 7)[2]);
    const kv::Picture grey = kv::Picture::withColor(kv::Color{0.3, 0.3, 0.3, 1}).cropped(QRectF(0, 0, 400, 400));
    const Rendered lit = render(run(QStringLiteral("CISpotLight"), grey,
                                    {{QStringLiteral("inputLightPosition"), QVariant::fromValue(kv::Vector::xyz(200, 200, 300))},
                                     {QStringLiteral("inputLightPointsAt"), QVariant::fromValue(kv::Vector::xyz(200, 200, 0))},
                                     {QStringLiteral("inputConcentration"), 4.0}}),
                                kv::PixelRect{0, 0, 400, 400});
    // The light hangs 300 above the centre and points straight down. Pixel (20, 20) is about 255
    // away from that point, some 40 degrees off the axis, so it must be clearly darker, by more
    // than 40 levels.
    EXPECT_GT(lit.at(200, 200)[0], lit.at(20, 20)[0] + 40);
    // Lighting changes colour only; an opaque input stays opaque.
    EXPECT_EQ(lit.at(200, 200)[3], 255);
}
