// The movie's picture settings: output size and crop in their text forms, the stored keys,
// named effects and text subtitles.
#include "media/LMFFMovie.h"

#include "media/LMMediaSource.h"
#include "media/MovieEffectKeys.h"
#include "media/MovieTestSupport.h"
#include "platform/foundation/GeometryStrings.h"
#include "platform/picture/TextRaster.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using namespace movietest;

namespace {

// Renders what a provider receives as the effect picture.
class EffectCatcher : public MovieImageProvider {
public:
    // Stays null until the call-back arrives; the picture is kept so that it can be rendered after
    // the decode.
    kv::Picture effect;
    bool answersMovieMediaEffectImage() const override { return true; }
    void movieMediaEffectImage(LMFFMovie *, const kv::Picture &image) override { effect = image; }
};

std::vector<uint8_t> effectPixels(LMFFMovie &movie, int64_t time)
{
    EffectCatcher catcher;
    // The movie is moved to the time before the decode, as the picture tests do. The decode has
    // called the provider by the time it returns, so the picture can be rendered straight away.
    movie.setCurrentTime(time);
    movie.decodeImageAtTimeProvider(time, &catcher);
    const QSizeF size = movie.outputVideoSize();
    // The result is empty when rendering fails, so a caller comparing two results should first
    // check that one holds pixels.
    return render(catcher.effect, int(size.width()), int(size.height())).bytes;
}

// A movie without medias whose pipeline holds one synthetic frame.
std::shared_ptr<LMFFMovie> frameMovie(int width, int height)
{
    auto movie = LMFFMovie::create();
    // The output has the size of the frame, so the picture is not meant to be scaled.
    movie->setOutputVideoSize(QSizeF(width, height));
    FramePtr frame = rgbaFrame(width, height, [](int x, int row) { return Rgba{x % 256, row % 256, 128, 255}; });
    // The frame is freed when this function returns, while the tests go on drawing from the
    // stream.
    movie->videoEffectStream()->writeFrame(frame.get());
    return movie;
}

} // namespace

TEST(PictureSettingsTest, OutputSizeAndCropInTextForm)
{
    auto movie = LMFFMovie::create();
    // This is not ordinary rounding: a fraction of .95 goes up to the next whole pixel, while .85,
    // tried below, is cut off.
    movie->setOutputVideoSize(QSizeF(1279.95, 719.95));
    EXPECT_EQ(movie->outputVideoSize(), QSizeF(1280, 720));
    EXPECT_EQ(movie->outputVideoSizeString(), kv::stringFromSize(QSizeF(1280, 720)));
    movie->setOutputVideoSize(QSizeF(1279.85, 719.85));
    EXPECT_EQ(movie->outputVideoSize(), QSizeF(1279, 719));
    // The text key writes the same setting as setOutputVideoSize, so the change shows through the
    // ordinary getter.
    EXPECT_TRUE(movie->setValueForKey(kv::stringFromSize(QSizeF(640, 360)), MovieEffectKey::outputVideoSizeString));
    EXPECT_EQ(movie->outputVideoSize(), QSizeF(640, 360));

    const QString crop = kv::stringFromRect(QRectF(100, 50, 640, 360));
    EXPECT_TRUE(movie->setValueForKey(crop, MovieEffectKey::cropRectString));
    EXPECT_EQ(movie->valueForKey(MovieEffectKey::cropRectString).toString(), crop);
    EXPECT_EQ(movie->cropRect(), QRectF(100, 50, 640, 360));

    // Values of the wrong kind change nothing.
    EXPECT_FALSE(movie->setValueForKey(QStringLiteral("{{1, 2}, {3}}"), MovieEffectKey::cropRectString));
    EXPECT_FALSE(movie->setValueForKey(42, MovieEffectKey::cropRectString));
    EXPECT_FALSE(movie->setValueForKey(QStringLiteral("wide"), MovieEffectKey::rotate));
    EXPECT_FALSE(movie->setValueForKey(QVariant(), MovieEffectKey::hflip));
    EXPECT_FALSE(movie->setValueForKey(1, QStringLiteral("notASetting")));
    // The crop set earlier survives the refused values; it is not reset to a default.
    EXPECT_EQ(movie->cropRect(), QRectF(100, 50, 640, 360));
    EXPECT_EQ(movie->rotate(), 0.0f);
}

TEST(PictureSettingsTest, KeysAndInitialValues)
{
    // The names are spelled out rather than taken from the constants, so a renamed or reordered
    // key fails here.
    EXPECT_EQ(MovieEffectKeys(),
              QStringList({"hflip", "vflip", "rotate", "saturation", "brightness", "contrast", "hue", "effectName",
                           "zoomType", "cropRectString", "outputVideoSizeString"}));
    auto movie = LMFFMovie::create();
    EXPECT_EQ(movie->valueForKey("hflip"), QVariant(false));
    // 0.5 and 0.25 are exact in binary, so these floats can be compared without a tolerance.
    EXPECT_EQ(movie->valueForKey("saturation").toFloat(), 0.5f);
    EXPECT_EQ(movie->valueForKey("brightness").toFloat(), 0.5f);
    EXPECT_EQ(movie->valueForKey("contrast").toFloat(), 0.25f);
    EXPECT_EQ(movie->valueForKey("hue").toFloat(), 0.5f);
    EXPECT_EQ(movie->valueForKey("zoomType").toInt(), 5);
    // Having no effect is an invalid value, not an empty string.
    EXPECT_FALSE(movie->valueForKey("effectName").isValid());
    EXPECT_EQ(movie->subtitlePosition(), 0.0f);
    EXPECT_EQ(movie->subtitleColor(), kv::Color::white());
    EXPECT_EQ(movie->subtitleFont().pointSizeF(), kv::systemFont(80).pointSizeF());
}

TEST(PictureSettingsTest, StoredSettingsCarryOverBetweenMovies)
{
    kvtest::FixtureDir dir;
    const QString clip = kvtest::makeVideo(dir, "clip.mp4", 0.3, 640, 480, 10, false);
    ASSERT_FALSE(clip.isEmpty());
    // Each call creates its own movie and medias, so settings changed on one cannot reach another
    // except through the stored map.
    const auto open = [&clip] {
        auto movie = LMFFMovie::create();
        movie->openMedias(LMMediaSource::mediaWithPath(clip)->createMedias());
        return movie;
    };

    // Fresh to fresh: the pictures stay as they were.
    auto source = open();
    auto target = open();
    // Opening the clip sets both the crop and the output size to the full picture.
    EXPECT_EQ(source->cropRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(source->outputVideoSize(), QSizeF(640, 480));
    const std::vector<uint8_t> before = effectPixels(*target, 100000);
    // Two failed renders would also compare equal, so the pixels must exist first.
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(applyMovieEffectSettings(*target, movieEffectSettings(*source)));
    EXPECT_EQ(effectPixels(*target, 100000), before);

    // Changed settings arrive whole, and the pictures follow.
    source->setHflip(true);
    source->setRotate(90);
    source->setSaturation(0.2f);
    source->setBrightness(0.6f);
    source->setContrast(0.3f);
    source->setHue(0.4f);
    source->setEffectName("Classical");
    source->setZoomType(6);
    source->setCropRect(QRectF(40, 30, 320, 240));
    source->setOutputVideoSize(QSizeF(320, 180));
    const QVariantMap stored = movieEffectSettings(*source);
    EXPECT_EQ(stored.size(), MovieEffectKeys().size());
    auto other = open();
    EXPECT_TRUE(applyMovieEffectSettings(*other, stored));
    for (const QString &key : MovieEffectKeys())
        EXPECT_EQ(other->valueForKey(key), source->valueForKey(key)) << qPrintable(key);
    const std::vector<uint8_t> changed = effectPixels(*other, 100000);
    // The pictures take the stored output size, 320 x 180 at four bytes a pixel, rather than the
    // clip's 640 x 480.
    EXPECT_EQ(changed.size(), size_t(320 * 180 * 4));
    // Equal settings must also give equal pixels, which the comparison of values alone does not
    // show.
    EXPECT_EQ(changed, effectPixels(*source, 100000));

    // Keys the dictionary does not hold keep the movie's values.
    EXPECT_TRUE(applyMovieEffectSettings(*other, QVariantMap{{"zoomType", 2}}));
    EXPECT_EQ(other->zoomType(), 2);
    EXPECT_TRUE(other->hflip());
}

TEST(PictureSettingsTest, UnknownEffectNameAppliesOnlyTheColourControls)
{
    auto plain = frameMovie(48, 32);
    auto named = frameMovie(48, 32);
    auto sepia = frameMovie(48, 32);
    // Brightness moves off its initial 0.5 in all three, so the colour controls have something to
    // do when the effect name is unknown.
    for (auto *movie : {plain.get(), named.get(), sepia.get()})
        movie->setBrightness(0.75f);
    // "Sepia" is not a known effect name here, whereas "Classical" is and changes the picture.
    named->setEffectName("Sepia");
    sepia->setEffectName("Classical");
    const auto pixels = [](LMFFMovie &movie) {
        return render(movie.videoEffectStream()->currentEffectImage(), 48, 32).bytes;
    };
    ASSERT_FALSE(pixels(*plain).empty());
    EXPECT_EQ(pixels(*named), pixels(*plain));
    EXPECT_NE(pixels(*sepia), pixels(*plain));
}

TEST(PictureSettingsTest, TextSubtitles)
{
    auto movie = frameMovie(320, 240);
    LMFFEffectVideoStream *stream = movie->videoEffectStream().get();

    // Only white space: no subtitle picture.
    stream->setSubtitleCurrentString("   \n ");
    EXPECT_TRUE(stream->currentSubtitleImage().isNull());
    // Asked a second time, because the answer must stay null after the first call has dealt with
    // the text.
    EXPECT_TRUE(stream->currentSubtitleImage().isNull());

    movie->setSubtitleFont(kv::systemFont(20));
    stream->setSubtitleCurrentString("Hello");
    // Held for comparison with the picture drawn in the larger font.
    const kv::Picture small = stream->currentSubtitleImage();
    ASSERT_FALSE(small.isNull());
    EXPECT_TRUE(stream->currentSubtitleImage().isSameAs(small)) << "the same text is drawn once";
    // Centred horizontally, its bottom edge on the bottom of the frame.
    EXPECT_NEAR(small.extent().center().x(), 160, 1);
    // Coordinates run upwards, so y = 0 is the bottom of the frame.
    EXPECT_NEAR(small.extent().y(), 0, 1e-9);

    // A new font draws the same text again.
    movie->setSubtitleFont(kv::systemFont(40));
    const kv::Picture large = stream->currentSubtitleImage();
    ASSERT_FALSE(large.isNull());
    // The font doubles from 20 to 40; a factor of 1.5 proves the redraw without relying on exact
    // font metrics.
    EXPECT_GT(large.extent().height(), small.extent().height() * 1.5);

    // Raised to 0.9 of the height, the text keeps at most the tenth above it.
    movie->setSubtitlePosition(0.9f);
    const kv::Picture raised = stream->currentSubtitleImage();
    ASSERT_FALSE(raised.isNull());
    // 0.9 * 240 = 216 leaves 24 above it, less than the text of the larger font needed before.
    EXPECT_LE(raised.extent().height(), 24.0 + 1e-3);
    EXPECT_NEAR(raised.extent().y(), 216, 1e-3);

    // The subtitle shows in the effect picture.
    movie->setSubtitlePosition(0.0f);
    // Yellow has no blue, while the frame has 128 throughout, so the text stands out wherever it
    // lands.
    movie->setSubtitleColor(kv::Color::rgba(1, 1, 0));
    const Pixels withText = render(stream->currentEffectImage(), 320, 240);
    // An empty string takes the subtitle away, leaving the same frame for comparison.
    stream->setSubtitleCurrentString(QString());
    const Pixels without = render(stream->currentEffectImage(), 320, 240);
    ASSERT_TRUE(withText.ok());
    ASSERT_TRUE(without.ok());
    EXPECT_NE(withText.bytes, without.bytes);
    // The bytes begin with the top row, so the first 320 * 4 * 100 = 128000 are the upper 100
    // rows, well above text that sits on the bottom edge.
    EXPECT_EQ(std::vector<uint8_t>(withText.bytes.begin(), withText.bytes.begin() + 320 * 4 * 100),
              std::vector<uint8_t>(without.bytes.begin(), without.bytes.begin() + 320 * 4 * 100))
        << "the top of the frame is untouched";
}
