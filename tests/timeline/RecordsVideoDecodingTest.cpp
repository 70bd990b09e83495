// The clip decoder: request times near the end, seeking only on jumps, clip records.
#include "RecordsTestSupport.h"

#include "timeline/model/PhotoLineItemVideo.h"

#include "platform/foundation/NotificationCenter.h"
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

TEST(VideoDecodingPolicy, ClampsNearTheEnd)
{
    struct Case {
        float length, asked, served;
    };
    const Case cases[] = {
        {10, 9.95f, 9.7f}, {10, 12, 9.7f}, {10, 9.85f, 9.85f}, {10, 0, 0},
        {0.2f, 0.15f, 0},  {0.25f, 0.2f, 0}, {10, -1, 0}, {0.2f, 0.05f, 0.05f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(VideoDecoding::clampedRequestTime(c.asked, c.length), c.served, 1e-5) << c.length << " " << c.asked;

    VideoDecoding decoder;
    auto movie = attach(decoder, 10);
    EXPECT_FALSE(decoder.getSourceImageForTime(9.95f).isNull());
    ASSERT_EQ(movie->decodes.size(), 1u);
    EXPECT_NEAR(double(movie->decodes[0]), 9.7e6, 2);

    VideoDecoding tiny;
    auto shortMovie = attach(tiny, 0.2);
    tiny.getSourceImageForTime(0.15f);
    ASSERT_EQ(shortMovie->decodes.size(), 1u);
    EXPECT_EQ(shortMovie->decodes[0], 0); // never a time before the start
}

TEST(VideoDecodingPolicy, SeeksOnlyOnJumps)
{
    VideoDecoding decoder;
    auto movie = attach(decoder, 10);
    decoder.getSourceImageForTime(1.0f);
    decoder.getSourceImageForTime(1.5f);
    decoder.getSourceImageForTime(2.4f);
    EXPECT_EQ(movie->seeks.size(), 1u);
    EXPECT_EQ(movie->seeks[0], 1000000);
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
        EXPECT_NEAR(double(movie->decodes.back()) / 1e6, c.still, 1e-5) << c.length;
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
    const kv::Picture nearEnd = decoder.getSourceImageForTime(9.95f);
    ASSERT_FALSE(nearEnd.isNull());
    EXPECT_EQ(nearEnd.extent().size(), QSizeF(160, 120));
    EXPECT_NEAR(decoder.lastImageTime(), 9.7, 1e-5);

    VideoDecoding direct;
    direct.loadMovieFromPath(clip);
    const kv::Picture at97 = direct.getSourceImageForTime(9.7f);
    const kv::Picture at50 = direct.getSourceImageForTime(5.0f);
    ASSERT_FALSE(at97.isNull());
    ASSERT_FALSE(at50.isNull());
    EXPECT_EQ(pixels(nearEnd), pixels(at97));
    EXPECT_NE(pixels(at97), pixels(at50));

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
