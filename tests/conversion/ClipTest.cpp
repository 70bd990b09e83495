// The clip: opening, trim, watermark geometry and text forms, the watermark picture, settings
// by name and the time transformer.
#include "conversion/VCMovie.h"

#include "support/MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(Clip, OpeningAndRefusedFiles)
{
    kvtest::FixtureDir dir;
    const QString clipPath = kvtest::makeVideo(dir, QStringLiteral("a.mp4"), 1.0, 64, 48);
    const auto clip = VCMovie::movieWithPath(clipPath);
    ASSERT_TRUE(clip);
    // With no trim set, the trimmed length is the whole movie.
    EXPECT_EQ(clip->trimDuration(), clip->movie()->duration());
    EXPECT_EQ(clip->fadeIn(), 0);
    EXPECT_FALSE(clip->enableWatermark());
    // The text form prints doubles with 17 significant digits, so the default 0.3 appears as
    // 0.29999999999999999.
    EXPECT_EQ(clip->watermarkRectString(), QStringLiteral("{{0, 0}, {0.29999999999999999, 0.29999999999999999}}"));
    EXPECT_TRUE(clip->hasAudio());
    EXPECT_TRUE(clip->hasVideo());
    EXPECT_EQ(clip->defaultZoomType(), 5);

    // A copy of the clip that has just opened, so the refusal comes from the name and not the
    // contents. The capitals show that the extension's case does not matter.
    const QString vob = dir.file(QStringLiteral("title.VOB"));
    ASSERT_TRUE(QFile::copy(clipPath, vob));
    EXPECT_FALSE(VCMovie::movieWithPath(vob));
    const QString text = dir.file(QStringLiteral("note.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    // Closing flushes the text to disk before the clip tries to open it.
    file.close();
    EXPECT_FALSE(VCMovie::movieWithPath(text));
}

TEST(Clip, WatermarkGeometryAndPicture)
{
    kvtest::FixtureDir dir;
    const auto clip = VCMovie::movieWithPath(kvtest::makeVideo(dir, QStringLiteral("a.mp4"), 1.0, 64, 48, 30, false));
    ASSERT_TRUE(clip);
    clip->setVideoOutputSize(QSizeF(640, 360));
    // Points are given in output pixels but kept as fractions of the output size: 320 / 640 = 0.5
    // and 90 / 360 = 0.25.
    clip->setWatermarkPoint(QPointF(320, 90));
    EXPECT_DOUBLE_EQ(clip->watermarkRect().x(), 0.5);
    EXPECT_DOUBLE_EQ(clip->watermarkRect().y(), 0.25);
    EXPECT_EQ(clip->watermarkPoint(), QPointF(320, 90));

    // A text watermark: the rectangle's size stays, the text box changes.
    clip->setWatermarkType(1);
    // 128 / 640 and 72 / 360 both give 0.2, which goes to the text box, while the rectangle keeps
    // its default width of 0.3.
    clip->setRealWatermarkRect(QRectF(64, 36, 128, 72));
    EXPECT_DOUBLE_EQ(clip->watermarkRect().width(), 0.3);
    EXPECT_EQ(clip->watermarkTextSizeString(), QStringLiteral("{0.20000000000000001, 0.20000000000000001}"));

    // A picture watermark inside the frame: a bitmap of the rectangle's size at the point, and
    // opacity 0.5 halves every alpha.
    clip->setWatermarkType(0);
    // In a 640 x 360 output this is 160 x 90 pixels at (64, 36). The cached picture below starts
    // at the origin, and watermark() places it at that point.
    clip->setWatermarkRect(QRectF(0.1, 0.1, 0.25, 0.25));
    QImage image(16, 16, QImage::Format_RGBA8888);
    image.fill(QColor(255, 0, 0, 255));
    clip->setWatermarkImage(image);
    clip->setEnableWatermark(true);
    clip->setWatermarkOpacity(0.5f);
    clip->forceUpdateWatermarkImage();
    const kv::Picture cached = clip->watermarkCacheImage();
    EXPECT_EQ(cached.extent(), QRectF(0, 0, 160, 90));
    const kv::Picture mark = clip->watermark();
    EXPECT_EQ(mark.extent(), QRectF(64, 36, 160, 90));
    std::vector<uchar> pixel(4);
    // Pixel (100, 60) lies inside the mark, which spans 64 to 224 across and 36 to 126 down. Red
    // comes out halved along with alpha, 255 * 0.5 being about 128, because the colours are
    // premultiplied.
    ASSERT_TRUE(mark.render(kv::PixelRect{100, 60, 1, 1}, pixel.data(), 4));
    EXPECT_NEAR(pixel[3], 128, 1);
    EXPECT_NEAR(pixel[0], 128, 1);

    clip->updateMovieWatermarkImageIfNeeded();
    EXPECT_FALSE(clip->movie()->watermark().isNull());
    clip->setWatermarkOpacity(1.0f);
    // Taken after the opacity change, so the check shows that a new opacity alone does not make
    // the update replace the movie's mark.
    const kv::Picture before = clip->movie()->watermark();
    clip->updateMovieWatermarkImageIfNeeded(); // already has one: unchanged
    EXPECT_TRUE(clip->movie()->watermark().isSameAs(before));
    // A new output size drops both the movie's mark and the cache, whose pixels no longer fit: a
    // quarter of the width is now 80, not 160.
    clip->setVideoOutputSize(QSizeF(320, 180));
    EXPECT_TRUE(clip->movie()->watermark().isNull());
    EXPECT_TRUE(clip->watermarkCacheImage().isNull());

    // Output size 0 x 0: the setters divide by 1.
    auto empty = std::make_shared<VCMovie>();
    empty->setWatermarkPoint(QPointF(3, 4));
    EXPECT_EQ(empty->watermarkRect().topLeft(), QPointF(3, 4));
}

TEST(Clip, SettingsByNameAndTimeTransformer)
{
    VCMovie clip;
    ASSERT_TRUE(clip.setValueForKey(qint64(1500000), QStringLiteral("trimStart")));
    EXPECT_EQ(clip.trimStart(), 1500000);
    EXPECT_TRUE(clip.setNilValueForKey(QStringLiteral("trimStart")));
    EXPECT_EQ(clip.trimStart(), 0);
    // Clearing by name resets a number such as trimStart to 0, but is refused for the rectangle.
    EXPECT_FALSE(clip.setNilValueForKey(QStringLiteral("watermarkRect")));
    EXPECT_TRUE(clip.setValueForKey(QStringLiteral("{{0.1, 0.2}, {0.3, 0.4}}"), QStringLiteral("watermarkRectString")));
    EXPECT_EQ(clip.watermarkRect(), QRectF(0.1, 0.2, 0.3, 0.4));
    clip.setWatermarkRectString(QString());
    EXPECT_EQ(clip.watermarkRect(), QRectF());
    // Adding or removing an edit key means changing this count as well.
    EXPECT_EQ(VCMovie::VCMovieEditKeys().size(), 13);

    // Seconds become whole microseconds, cut towards zero: -0.0000019 s is -1.9 and gives -1,
    // where rounding or flooring would give -2.
    EXPECT_EQ(Double2LMFFTimeTransformer::reverseTransformedValue(1.5).toLongLong(), 1500000);
    EXPECT_EQ(Double2LMFFTimeTransformer::reverseTransformedValue(-0.0000019).toLongLong(), -1);
    EXPECT_DOUBLE_EQ(Double2LMFFTimeTransformer::transformedValue(qint64(2500000)).toDouble(), 2.5);
    // An invalid QVariant counts as time 0.
    EXPECT_DOUBLE_EQ(Double2LMFFTimeTransformer::transformedValue(QVariant()).toDouble(), 0.0);
}
