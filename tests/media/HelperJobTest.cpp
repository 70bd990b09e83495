// Helper jobs: the joiner's job archive, the joiner and rater helpers (mixing checked by
// decoding the result), the sample extractor, and what a missing, failing or hung helper does.
#include "media/MovieAudioTaskExtractWave.h"
#include "media/MovieHelperTask.h"
#include "media/VideoJoiner.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileOps.h"
#include "platform/foundation/KeyedArchive.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

// The helpers are built into bin/ beside tests/; use them when the environment names none.
[[maybe_unused]] const bool helperDirSet = [] {
    if (qEnvironmentVariableIsEmpty("KORVANE_HELPER_DIR")) {
        char self[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0)
            qputenv("KORVANE_HELPER_DIR", (QFileInfo(QString::fromLocal8Bit(self, int(n))).absolutePath() + QStringLiteral("/../bin")).toUtf8());
    }
    return true;
}();

// Files the joiner jobs of this process left in the joiner's temporary folder.
QStringList leftoverJobFiles()
{
    QDir folder(kv::appTempDir() + QStringLiteral("/Video--Joiner--Temp"));
    return folder.entryList({QStringLiteral("Video--Joiner--Temp-%1-*").arg(qint64(::getpid()))}, QDir::Files);
}

class HelperDirOverride {
public:
    explicit HelperDirOverride(const QString &dir) : old_(qgetenv("KORVANE_HELPER_DIR")) { qputenv("KORVANE_HELPER_DIR", dir.toUtf8()); }
    ~HelperDirOverride() { qputenv("KORVANE_HELPER_DIR", old_); }

private:
    QByteArray old_;
};

} // namespace

TEST(HelperJob, JobArchiveKeepsTracksInOrder)
{
    kvtest::FixtureDir dir;
    auto job = std::make_shared<VideoJoiner>();
    job->setPath(QStringLiteral("/out/mix.m4a"));
    job->join(QStringLiteral("/a.m4a"), 0.0, 1.0);
    job->join(QStringLiteral("/b.m4a"), 1.5, 1.0);
    job->join(QStringLiteral("/c.m4a"), 3.25, 0.5);
    ASSERT_EQ(job->tracks().size(), 3);

    const QString first = VideoJoiner::tempFilePath();
    const QString second = VideoJoiner::tempFilePath();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("Video--Joiner--Temp-%1-").arg(qint64(::getpid()))));

    const QString path = dir.file(QStringLiteral("job"));
    ASSERT_TRUE(kv::KeyedArchiver::archiveRootObjectToFile(kv::objectVariant(job), path));
    const QByteArray bytes = encodetest::readFile(path);
    EXPECT_TRUE(bytes.contains("VideoJoinerItem"));

    const auto back = VideoJoiner::joinerWithPath(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path(), QStringLiteral("/out/mix.m4a"));
    ASSERT_EQ(back->tracks().size(), 3);
    EXPECT_EQ(back->tracks()[1]->path(), QStringLiteral("/b.m4a"));
    EXPECT_DOUBLE_EQ(back->tracks()[2]->position(), 3.25);
    EXPECT_DOUBLE_EQ(back->tracks()[2]->rate(), 0.5);

    // A job of no tracks is archived too; a damaged archive gives no job.
    auto empty = std::make_shared<VideoJoiner>();
    ASSERT_TRUE(kv::KeyedArchiver::archiveRootObjectToFile(kv::objectVariant(empty), path));
    ASSERT_TRUE(VideoJoiner::joinerWithPath(path));
    EXPECT_TRUE(VideoJoiner::joinerWithPath(path)->tracks().isEmpty());
    kv::writeFileAtomically(path, QByteArray("bplist00 damaged"));
    EXPECT_FALSE(VideoJoiner::joinerWithPath(path));
}

// Three 2-s tones at 0, 1.5 and 3 s: the pieces overlap in [1.5, 2] and [3, 3.5], where the
// energies add up, and the mix lasts 5 s.
TEST(HelperJob, JoinerMixesOverlappingTracks)
{
    kvtest::FixtureDir dir;
    const QString a = kvtest::makeTone(dir, QStringLiteral("a.wav"), 2.0, 300);
    const QString b = kvtest::makeTone(dir, QStringLiteral("b.wav"), 2.0, 700);
    const QString c = kvtest::makeTone(dir, QStringLiteral("c.m4a"), 2.0, 1100);
    ASSERT_FALSE(c.isEmpty());
    VideoJoiner joiner;
    joiner.setPath(dir.file(QStringLiteral("mix.m4a")));
    joiner.join(a, 0.0, 1.0);
    joiner.join(b, 1.5, 1.0);
    joiner.join(c, 3.0, 1.0);
    ASSERT_TRUE(joiner.exportMovie());
    EXPECT_TRUE(leftoverJobFiles().isEmpty());

    const auto probe = encodetest::probe(joiner.path());
    EXPECT_EQ(probe.stream(QStringLiteral("audio")).value("codec_name").toString(), "aac");
    EXPECT_NEAR(encodetest::number(probe.format, "duration"), 5.0, 0.05);
    const auto samples = encodetest::decodeSamples(joiner.path());
    const double single = encodetest::energy(samples, 0.3, 1.3);
    ASSERT_GT(single, 0.001);
    EXPECT_NEAR(encodetest::energy(samples, 1.6, 1.95) / single, 2.0, 0.2);
    EXPECT_NEAR(encodetest::energy(samples, 2.1, 2.9) / single, 1.0, 0.1);
    EXPECT_NEAR(encodetest::energy(samples, 3.05, 3.45) / single, 2.0, 0.2);
    EXPECT_NEAR(encodetest::energy(samples, 3.6, 4.9) / single, 1.0, 0.1);
}

TEST(HelperJob, JoinerHandlesTwentyTwoTracksAndSkipsBrokenOnes)
{
    kvtest::FixtureDir dir;
    const QString tone = kvtest::makeTone(dir, QStringLiteral("t.wav"), 0.3, 500);
    const QString broken = dir.file(QStringLiteral("broken.m4a"));
    kv::writeFileAtomically(broken, QByteArray(4000, 'x'));
    VideoJoiner joiner;
    joiner.setPath(dir.file(QStringLiteral("many.m4a")));
    for (int i = 0; i < 22; ++i)
        joiner.join(tone, 0.2 * i, 1.0);
    joiner.join(broken, 1.0, 1.0);
    ASSERT_TRUE(joiner.exportMovie());
    EXPECT_NEAR(encodetest::number(encodetest::probe(joiner.path()).format, "duration"), 21 * 0.2 + 0.3, 0.05);
}

// "rater" plays the source at the rate: a 2-s tone at rate 2 lasts 1 s.
TEST(HelperJob, RaterChangesTheLength)
{
    kvtest::FixtureDir dir;
    const QString tone = kvtest::makeTone(dir, QStringLiteral("t.wav"), 2.0, 400);
    const QString out = dir.file(QStringLiteral("fast.m4a"));
    auto task = MovieHelperTask::launchMovieHelperTask(QStringLiteral("rater"), {tone, out, QString::asprintf("%f", 2.0)});
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->waitUntilExit().ok());
    EXPECT_NEAR(encodetest::number(encodetest::probe(out).format, "duration"), 1.0, 0.05);
    // A source without sound makes it answer with a non-zero exit and write nothing.
    const QString silent = dir.file(QStringLiteral("none.m4a"));
    auto failing = MovieHelperTask::launchMovieHelperTask(QStringLiteral("rater"), {dir.file(QStringLiteral("missing.wav")), silent, QStringLiteral("1.000000")});
    const auto result = failing->waitUntilExit();
    EXPECT_TRUE(result.started);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(silent));
}

// A missing helper and a failing join both end in false with a log line, never a throw.
TEST(HelperJob, MissingOrFailingHelperGivesNoSound)
{
    kvtest::FixtureDir dir;
    const QString tone = kvtest::makeTone(dir, QStringLiteral("t.wav"), 0.5, 500);
    {
        HelperDirOverride noHelpers(dir.path());
        VideoJoiner joiner;
        joiner.setPath(dir.file(QStringLiteral("x.m4a")));
        joiner.join(tone, 0, 1);
        EXPECT_FALSE(joiner.exportMovie());
        EXPECT_FALSE(QFileInfo::exists(joiner.path()));
    }
    VideoJoiner joiner;
    joiner.setPath(dir.file(QStringLiteral("no/such/folder/x.m4a")));
    joiner.join(tone, 0, 1);
    EXPECT_FALSE(joiner.exportMovie());
    EXPECT_TRUE(leftoverJobFiles().isEmpty());
}

// Cancelling kills a joiner that would run for long; nothing is left behind.
TEST(HelperJob, CancelKillsTheJoiner)
{
    kvtest::FixtureDir dir;
    const QString tone = kvtest::makeTone(dir, QStringLiteral("t.wav"), 0.5, 500);
    VideoJoiner joiner;
    joiner.setPath(dir.file(QStringLiteral("long.m4a")));
    joiner.join(tone, 20000.0, 1.0); // hours of silence before the piece
    std::thread canceller([&joiner] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        joiner.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(joiner.exportMovie());
    canceller.join();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(QFileInfo::exists(joiner.path()));
    EXPECT_TRUE(leftoverJobFiles().isEmpty());
}

TEST(HelperJob, SamplePointsOfATone)
{
    kvtest::FixtureDir dir;
    const QString tone = kvtest::makeTone(dir, QStringLiteral("t.wav"), 1.0, 440);
    MovieAudioTaskExtractWave extractor;
    EXPECT_TRUE(extractor.isFinished());
    const QVariantList peaks = extractor.samplePointsFromPath(tone).toList();
    ASSERT_EQ(peaks.size(), 100);
    // ffmpeg's sine source has amplitude 1/8; a mono file plays at -3 dB on each side.
    EXPECT_NEAR(peaks[50].toDouble(), 0.125 * 0.7071, 0.01);
    EXPECT_DOUBLE_EQ(extractor.progress(), 1.0);
    EXPECT_EQ(extractor.samplePointsFromPath(tone, QStringList{}).toList().size(), 100);
    EXPECT_FALSE(extractor.samplePointsFromPath(dir.file(QStringLiteral("missing.wav"))).isValid());
    EXPECT_TRUE(extractor.isFinished());
}
