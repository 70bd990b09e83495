// Clips filmed turned (a phone held upright) carry a display matrix: the movie shows them the
// way FFmpeg's own player does. A grey picture with three coloured corners, stream-copied with
// each rotation, is compared with the frame the ffmpeg command decodes (it turns by default):
// in the movie's size, its pictures and its thumbnails.
#include "media/LMFFMediaStream.h"
#include "media/LMFFMovie.h"
#include "media/LMMediaSource.h"
#include "MediaTestUtil.h"
#include "support/EncodeProbe.h"

#include <gtest/gtest.h>

#include <QImage>


extern "C" {
#include <libavutil/display.h>
}

using namespace mediatest;

namespace {

using encodetest::PackedFrame;

PackedFrame pictureFrame(const kv::Picture &picture)
{
    PackedFrame frame;
    if (picture.isNull())
        return frame;
    const QRectF extent = picture.extent();
    frame.width = int(extent.width());
    frame.height = int(extent.height());
    frame.step = 4;
    frame.stride = qsizetype(frame.width) * 4;
    frame.bytes.resize(frame.stride * frame.height);
    picture.render(kv::PixelRect{int(extent.x()), int(extent.y()), frame.width, frame.height},
                   reinterpret_cast<uchar *>(frame.bytes.data()), frame.stride);
    return frame;
}

PackedFrame imageFrame(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return PackedFrame{rgba.width(), rgba.height(), 4, rgba.bytesPerLine(),
                       QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes())};
}

class EffectProvider : public MovieImageProvider {
public:
    kv::Picture effect;
    bool answersMovieMediaEffectImage() const override { return true; }
    void movieMediaEffectImage(LMFFMovie *, const kv::Picture &image) override { effect = image; }
};

} // namespace

TEST(DisplayRotation, TurnOfADisplayMatrix)
{
    // A matrix made for a clockwise turn shows the picture turned that way, to the nearest
    // quarter turn within a degree.
    struct Case {
        double clockwise;
        int turn;
    };
    for (const Case c : {Case{0, 0}, Case{90, 90}, Case{-90, 270}, Case{180, 180}, Case{-180, 180}, Case{270, 270},
                         Case{89.5, 90}, Case{45, 0}}) {
        int32_t matrix[9];
        av_display_rotation_set(matrix, c.clockwise);
        EXPECT_EQ(LMFFMediaStream::rotationForDisplayMatrix(matrix), c.turn) << c.clockwise;
    }
    EXPECT_EQ(LMFFMediaStream::rotationForDisplayMatrix(nullptr), 0);
}

TEST(DisplayRotation, ClipsShowAsFFmpegsPlayerShowsThem)
{
    kvtest::FixtureDir dir;
    // Red top left, green top right, blue bottom left, on grey.
    const QString plain = ffmpeg(dir, QStringLiteral("corners.mp4"),
                                 {"-f", "lavfi", "-i", "color=c=gray:s=320x240:r=30:d=1", "-vf",
                                  "drawbox=x=0:y=0:w=80:h=60:c=red:t=fill,drawbox=x=240:y=0:w=80:h=60:c=green:t=fill,"
                                  "drawbox=x=0:y=180:w=80:h=60:c=blue:t=fill",
                                  "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(plain.isEmpty());
    for (const int rotate : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotate);
        const QString path = rotate == 0 ? plain
                                         : ffmpeg(dir, QStringLiteral("rotated%1.mp4").arg(rotate),
                                                  {"-i", plain, "-c", "copy", "-metadata:s:v",
                                                   QStringLiteral("rotate=%1").arg(rotate)});
        ASSERT_FALSE(path.isEmpty());
        const bool turned = rotate % 180 != 0;
        const PackedFrame expected
            = PackedFrame::rgb(encodetest::decodeRgb(path, 1), turned ? 240 : 320, turned ? 320 : 240);
        ASSERT_TRUE(expected.complete());

        auto movie = LMFFMovie::create();
        movie->openMedias(LMMediaSource::mediaWithPath(path)->createMedias());
        EXPECT_EQ(movie->videoSize(), QSizeF(expected.width, expected.height));
        EXPECT_EQ(movie->outputVideoSize(), QSizeF(expected.width, expected.height));
        EffectProvider provider;
        movie->decodeImageAtTimeProvider(100000, &provider);
        EXPECT_TRUE(encodetest::sameColoursOnGrid(expected, pictureFrame(provider.effect))) << "picture";
        EXPECT_TRUE(encodetest::sameColoursOnGrid(expected, imageFrame(movie->thumbnailAtTime(100000, movie->videoSize()))))
            << "thumbnail";
    }
}
