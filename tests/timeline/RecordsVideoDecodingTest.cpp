// The clip decoder: the frame each time gets, seeking only on jumps, damaged files, clip records.
#include "RecordsTestSupport.h"

#include "timeline/model/PhotoLineItemVideo.h"

#include "platform/foundation/NotificationCenter.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace records_test;

namespace {

std::shared_ptr<FakeMovie> attach(VideoDecoding &decoder, double seconds)
{
    auto movie = std::make_shared<FakeMovie>(seconds);
    decoder.setMovie(movie);
    movie->seeks.clear();
    return movie;
}

} // namespace

TEST(VideoDecodingPolicy, RequestsStayInsideTheClip)
{
    struct Case {
        double length, asked, served;
    };
    const Case cases[] = {
        {10, 9.95, 9.95}, {10, 12, 10}, {10, 10, 10}, {10, 0, 0}, {10, -1, 0},
        {0.2, 0.15, 0.15}, {0.2, 0.5, 0.2}, {10, std::nan(""), 0}, {0, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(VideoDecoding::clampedRequestTime(c.asked, c.length), c.served, 1e-9) << c.length << " " << c.asked;

    // Near and past the end the movie is asked for the end (its last frame), never earlier.
    VideoDecoding decoder;
    auto movie = attach(decoder, 10);
    for (double t : {9.95, 12.0})
        EXPECT_FALSE(decoder.getSourceImageForTime(t).isNull());
    ASSERT_EQ(movie->decodes.size(), 2u);
    EXPECT_EQ(movie->decodes[0], VideoDecoding::mediaTimeFor(9.95));
    EXPECT_EQ(movie->decodes[1], 10000000 - 1);
    // A request on a frame's start, as single-precision timeline arithmetic delivers it (often
    // a little early), still asks for a time inside that frame: over 20 minutes at 30 fps, with
    // the clip's slot starting at several timeline times.
    for (const double slot : {0.0, 7.3, 611.45}) {
        for (int k = 0; k < 36000; ++k) {
            const double frameStart = k / 30.0;
            const auto asked = double(float(float(slot + frameStart) - float(slot)));
            const int64_t media = VideoDecoding::mediaTimeFor(asked);
            ASSERT_GE(media, int64_t(std::ceil(frameStart * 1e6))) << slot << " " << k;
            ASSERT_LT(media, int64_t(frameStart * 1e6) + 1000) << slot << " " << k;
        }
    }
}

TEST(VideoDecodingPolicy, SeeksOnlyOnJumps)
{
    VideoDecoding decoder;
    auto movie = attach(decoder, 10);
    decoder.getSourceImageForTime(1.0f);
    decoder.getSourceImageForTime(1.5f);
    decoder.getSourceImageForTime(2.4f);
    EXPECT_EQ(movie->seeks.size(), 1u);
    EXPECT_EQ(movie->seeks[0], VideoDecoding::mediaTimeFor(1.0));
    decoder.getSourceImageForTime(1.0f);
    EXPECT_EQ(movie->seeks.size(), 2u);
    EXPECT_EQ(decoder.seekCount(), 2);
    EXPECT_NEAR(decoder.lastImageTime(), 1.0, 1e-6);

    VideoDecoding fresh;
    auto m2 = attach(fresh, 10);
    fresh.getSourceImageForTime(0.5f); // within 1 s of the start: no seek
    EXPECT_TRUE(m2->seeks.empty());

    VideoDecoding empty;
    EXPECT_TRUE(empty.getSourceImageForTime(1).isNull());
    EXPECT_EQ(empty.videoLength(), 0);
}

TEST(VideoClipRecord, EditorStillAndLength)
{
    struct Case {
        double length, still;
    };
    for (const Case c : {Case{3, 2.8}, Case{8, 5}, Case{0.1, 0}}) {
        auto clip = std::make_shared<PhotoLineItemVideo>();
        auto decoder = std::make_shared<VideoDecoding>();
        auto movie = std::make_shared<FakeMovie>(c.length);
        decoder->setMovie(movie);
        clip->setOVideoDecoder(decoder);
        EXPECT_FALSE(clip->smallFilterCIImageWith(0).isNull());
        ASSERT_FALSE(movie->decodes.empty());
        EXPECT_NEAR(double(movie->decodes.back()) / 1e6, c.still, 1e-3) << c.length;
        EXPECT_NEAR(clip->videoLength(), c.length, 1e-6);
    }
    // A restored clip has no decoder until its folder is known: no length, no picture.
    auto restored = std::make_shared<PhotoLineItemVideo>();
    EXPECT_EQ(restored->videoLength(), 0);
    EXPECT_TRUE(restored->sourceMotionCIImageAtTime(1).isNull());
}

TEST(VideoDecodingMovie, UnusableFiles)
{
    kvtest::FixtureDir dir;
    const QString tone = kvtest::makeTone(dir, "tone.wav", 1.0);
    EXPECT_EQ(VideoDecoding::loadVideoFromPath(tone), -1);
    EXPECT_EQ(VideoDecoding::loadVideoFromPath(dir.file("missing.mov")), -1);
}

namespace {

std::vector<uchar> pixels(const kv::Picture &picture)
{
    const QRectF e = picture.extent();
    const kv::PixelRect r = kv::PixelRect::enclosing(e);
    std::vector<uchar> bytes(std::size_t(r.width) * std::size_t(r.height) * 4);
    picture.render(r, bytes.data(), r.width * 4);
    return bytes;
}

} // namespace

TEST(VideoDecodingMovie, GeneratedClip)
{
    kvtest::FixtureDir dir;
    const QString clip = kvtest::makeVideo(dir, "clip.mp4", 10.0, 160, 120, 10, false);
    ASSERT_FALSE(clip.isEmpty());
    EXPECT_NEAR(VideoDecoding::loadVideoFromPath(clip), 10.0, 0.15);

    VideoDecoding decoder;
    decoder.loadMovieFromPath(clip);
    ASSERT_TRUE(decoder.hasMovie());
    EXPECT_TRUE(decoder.readReport().message().isEmpty());
    const kv::Picture nearEnd = decoder.getSourceImageForTime(9.95);
    ASSERT_FALSE(nearEnd.isNull());
    EXPECT_EQ(nearEnd.extent().size(), QSizeF(160, 120));
    EXPECT_NEAR(decoder.lastImageTime(), 9.95, 1e-9);
    const kv::Picture pastEnd = decoder.getSourceImageForTime(12);

    // The last frame (9.9 s at 10 fps) shows from its start to the end and after it.
    VideoDecoding direct;
    direct.loadMovieFromPath(clip);
    const kv::Picture last = direct.getSourceImageForTime(9.9);
    const kv::Picture at50 = direct.getSourceImageForTime(5.0);
    ASSERT_FALSE(last.isNull());
    ASSERT_FALSE(at50.isNull());
    EXPECT_EQ(pixels(nearEnd), pixels(last));
    EXPECT_EQ(pixels(pastEnd), pixels(last));
    EXPECT_NE(pixels(last), pixels(at50));

    VideoDecoding playing;
    playing.loadMovieFromPath(clip);
    for (float t : {1.0f, 1.5f, 2.4f})
        EXPECT_FALSE(playing.getSourceImageForTime(t).isNull());
    EXPECT_EQ(playing.seekCount(), 1);
    playing.getSourceImageForTime(1.0f);
    EXPECT_EQ(playing.seekCount(), 2);
}

TEST(VideoClipRecord, ImportSaveAndReopen)
{
    kvtest::FixtureDir dir;
    const QString clip = kvtest::makeVideo(dir, "clip.mp4", 3.0, 160, 120, 10, true);
    ASSERT_FALSE(clip.isEmpty());
    auto item = std::dynamic_pointer_cast<PhotoLineItemVideo>(PhotoLineItem::itemWithVideoPath(clip));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->enumPhotoLineType(), 1);
    EXPECT_NEAR(item->motionDuration(), 3.0, 0.15);
    EXPECT_EQ(item->oMotionItem()->dMaxDuration(), 120);
    EXPECT_EQ(item->imgPhotoLineThumb().size(), QSize(80, 70));
    EXPECT_EQ(item->strVideoName(), "clip.mp4");

    const QString project = dir.file("project");
    QDir().mkpath(project);
    PhotoLineItem::prepareToSave();
    item->setStrProjectPath(project);
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(item));
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(item->strVideoName(), "Video1");
    EXPECT_TRUE(QFileInfo::exists(project + "/Video1"));
    kv::NotificationCenter::defaultCenter().postNotification("SavingProjectNotification", nullptr,
                                                             {{"NewProjectPath", project}});
    EXPECT_EQ(item->strVideoPath(), project + "/Video1");
    EXPECT_NEAR(item->videoLength(), 3.0, 0.15);

    auto restored = kv::objectFromVariant<PhotoLineItemVideo>(kv::KeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->videoLength(), 0);
    restored->updateProjectPathAfterIniting(project);
    EXPECT_NEAR(restored->videoLength(), 3.0, 0.15);
    EXPECT_FALSE(restored->sourceMotionCIImageAtTime(1.0).isNull());
}

namespace {

// The number a clip frame shows; -1 for no picture.
int numberOf(const kv::Picture &picture)
{
    if (picture.isNull())
        return -1;
    const std::vector<uchar> bytes = pixels(picture);
    const int width = int(picture.extent().width());
    const int height = int(picture.extent().height());
    return kvtest::frameNumberIn(bytes.data(), width, height, 4, qsizetype(width) * 4);
}

// The frame the decoder gives for a time of the clip, asked the way the timeline asks: in
// single precision, relative to a slot that starts 7.3 s into the timeline.
int numberAt(VideoDecoding &decoder, double time)
{
    const double asked = double(float(float(7.3 + time) - 7.3f));
    return numberOf(decoder.getSourceImageForTime(asked));
}

} // namespace

// Output times at the clip's own rate get every frame once, in order; at other rates the frame
// whose time span holds the output time; past the end the last frame.
TEST(VideoDecodingMovie, EachTimeGetsTheFrameShownThen)
{
    kvtest::FixtureDir dir;
    struct Case {
        int clipFps, outputFps;
    };
    for (const Case c : {Case{30, 30}, Case{24, 30}, Case{30, 25}}) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.clipFps).arg(c.outputFps).toStdString());
        const QString clip = kvtest::makeNumberedVideo(dir, QStringLiteral("n%1.mp4").arg(c.clipFps), 3.0, c.clipFps);
        ASSERT_FALSE(clip.isEmpty());
        VideoDecoding decoder;
        decoder.loadMovieFromPath(clip);
        const int last = 3 * c.clipFps - 1;
        QStringList wrong; // output frame: shown (expected)
        for (int k = 0; k <= int(3.3 * c.outputFps); ++k) {
            // Frame j spans [j / clipFps, (j + 1) / clipFps).
            const int expected = std::min(last, k * c.clipFps / c.outputFps);
            const int shown = numberAt(decoder, double(k) / c.outputFps);
            if (shown != expected)
                wrong << QStringLiteral("%1: %2 (%3)").arg(k).arg(shown).arg(expected);
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(decoder.seekCount(), 0);
        // Jumps back and far ahead land on the same frames.
        for (const double t : {2.5, 0.5, 2.9, 1.0, 3.5})
            EXPECT_EQ(numberAt(decoder, t), std::min(last, int(std::floor(t * c.clipFps + 1e-9)))) << t;
    }
}

// A clip of variable rate (30 frames a second for its first second, then about 15) follows its
// time stamps, as ffprobe reads them.
TEST(VideoDecodingMovie, VariableRateClipsFollowTheirTimeStamps)
{
    kvtest::FixtureDir dir;
    const QString clip = kvtest::makeNumberedVideo(dir, QStringLiteral("vfr.mp4"), 2.0, 30, 320, 240,
                                                   QStringLiteral("setpts='if(lt(N,30),N/30,1+(N-30)/15)/TB'"));
    ASSERT_FALSE(clip.isEmpty());
    QList<double> starts;
    for (const QByteArray &line : encodetest::runTool(QStringLiteral("ffprobe"),
                                                      {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                       "frame=pts_time", "-of", "csv=p=0", clip})
                                      .split('\n')) {
        if (!line.trimmed().isEmpty())
            starts << line.trimmed().replace(",", "").toDouble();
    }
    ASSERT_EQ(starts.size(), 60);
    ASSERT_GT(starts[45] - starts[44], 0.05); // the second part is slower

    VideoDecoding decoder;
    decoder.loadMovieFromPath(clip);
    ASSERT_TRUE(decoder.hasMovie());
    for (int k = 0; k <= 95; ++k) {
        const double t = k / 30.0;
        int expected = 0;
        while (expected + 1 < starts.size() && starts[expected + 1] <= t + 1e-6)
            ++expected;
        ASSERT_EQ(numberAt(decoder, t), expected) << "at " << t << " s";
    }
}

// A clip cut short is kept as long as the part that can be read, with a warning that names the
// file and says how much could be read; a file that gives no picture is refused with a reason.
TEST(VideoDecodingMovie, DamagedClipsAreReported)
{
    kvtest::FixtureDir dir;
    // The index at the front, as phones and editors write it: a cut file still states 3 s.
    const QString whole = dir.file(QStringLiteral("whole.mp4"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=3", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p", "-movflags", "+faststart", whole},
                                  whole));
    const QString behind = dir.file(QStringLiteral("behind.mp4"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=3", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p", behind},
                                  behind));
    const auto cut = [&](const QString &from, const QString &name, qsizetype bytes) {
        QFile in(from), out(dir.file(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(bytes));
        return out.fileName();
    };

    VideoDecoding full;
    full.loadMovieFromPath(whole);
    EXPECT_TRUE(full.readReport().message().isEmpty());
    EXPECT_NEAR(full.videoLength(), 3.0, 0.05);

    // Cut after 40 KB: at most the frames whose data lies inside (ffprobe counts them) are the
    // clip; those whose references were lost with the rest are not.
    const QString partial = cut(whole, QStringLiteral("clip.mp4"), 40000);
    const QByteArray counted = encodetest::runTool(
        QStringLiteral("ffprobe"), {"-v", "quiet", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                    "stream=nb_read_packets", "-of", "csv=p=0", partial});
    const int readable = counted.trimmed().toInt();
    ASSERT_GT(readable, 1);
    ASSERT_LT(readable, 90);
    VideoDecoding decoder;
    decoder.loadMovieFromPath(partial);
    ASSERT_TRUE(decoder.hasMovie());
    const ClipReadReport report = decoder.readReport();
    EXPECT_TRUE(report.partial());
    EXPECT_LE(report.readable, readable / 30.0 + 1e-3);
    EXPECT_GE(report.readable, (readable - 4) / 30.0);
    EXPECT_NEAR(report.length, 3.0, 0.05);
    EXPECT_EQ(report.message(), QStringLiteral("clip.mp4: only %1 s of 3.0 s could be read")
                                    .arg(QString::number(report.readable, 'f', 2)));
    EXPECT_NEAR(decoder.videoLength(), report.readable, 1e-6);
    EXPECT_NEAR(VideoDecoding::loadVideoFromPath(partial), report.readable, 1e-6);
    // Its end shows the last frame that could be read, whole.
    const kv::Picture end = decoder.getSourceImageForTime(report.readable);
    ASSERT_FALSE(end.isNull());
    EXPECT_EQ(pixels(end), pixels(full.getSourceImageForTime(report.readable - 1 / 30.0)));
    // The record made from it carries the report.
    auto item = PhotoLineItemVideo::itemWithVideoPath(partial);
    EXPECT_EQ(item->readReport().message(), report.message());
    EXPECT_NEAR(item->motionDuration(), report.readable, 1e-3);

    QFile text(dir.file(QStringLiteral("notes.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a clip at all");
    text.close();
    struct Refused {
        QString path;
        const char *reason;
    };
    for (const Refused &r : {Refused{cut(whole, QStringLiteral("header.mp4"), 3000), "none of its pictures"},
                             Refused{cut(behind, QStringLiteral("noindex.mp4"), 40000), "no pictures or sound"},
                             Refused{text.fileName(), "no pictures or sound"},
                             Refused{dir.file(QStringLiteral("gone.mp4")), "does not exist"}}) {
        VideoDecoding refused;
        refused.loadMovieFromPath(r.path);
        EXPECT_FALSE(refused.hasMovie()) << r.path.toStdString();
        const ClipReadReport found = refused.readReport();
        EXPECT_TRUE(found.refused());
        EXPECT_TRUE(found.refusal.contains(QLatin1String(r.reason))) << found.refusal.toStdString();
        EXPECT_TRUE(found.message().startsWith(QFileInfo(r.path).fileName() + QStringLiteral(": ")));
        EXPECT_EQ(VideoDecoding::loadVideoFromPath(r.path), -1);
    }
}
