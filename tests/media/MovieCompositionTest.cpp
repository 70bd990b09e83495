// Stream-copy composition: pieces placed on one time line, checked with ffprobe.
#include "media/LMMovieComposition.h"
#include "media/MediaTestUtil.h"
#include "support/WriteLimits.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <future>
#include <optional>

namespace {

// A tone in Matroska (PCM, so packet times are exact), optionally starting later than 0.
QString tone(const kvtest::FixtureDir &dir, const QString &name, double seconds, double startAt = 0.0)
{
    // Options are listed after the lavfi input, so they apply to the output file, whose path the
    // helper appends last. The suffix of the name picks the container.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                     QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    // With an offset of 1.5 the packets of a 2 s tone run from 1.5 s to 3.5 s. At 0 the option is
    // left out and the file starts at 0.
    if (startAt > 0)
        args += {QStringLiteral("-output_ts_offset"), QString::number(startAt)};
    return mediatest::ffmpeg(dir, name, args);
}

// Text that does not parse as JSON gives an empty object, so a bad probe shows up as zero streams
// in the size checks of the callers.
QJsonObject probe(const QString &path)
{
    return QJsonDocument::fromJson(kvtest::ffprobeJson(path)).object();
}

double number(const QJsonValue &value) { return value.toString().toDouble(); }

} // namespace

// GoogleTest builds a new fixture object for each test, so every test has its own dir_ and can
// reuse names such as first.mka.
class MovieCompositionTest : public ::testing::Test {
protected:
    kvtest::FixtureDir dir_;
};

TEST_F(MovieCompositionTest, PiecesStartAtTheirPositions)
{
    const QString first = tone(dir_, QStringLiteral("first.mka"), 3.0);
    const QString second = tone(dir_, QStringLiteral("second.mka"), 2.0);
    const QString late = tone(dir_, QStringLiteral("late.mka"), 2.0, 1.5);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty() || late.isEmpty());

    struct Case {
        const char *what;
        QList<std::pair<QString, double>> pieces;
        // Each piece gets an output stream of its own, in the order of insertion, even when the
        // same file is inserted twice.
        QList<double> starts;   // per output stream, seconds
        // This is the end of the last piece, such as 5 + 2 = 7 s. For the late source it is 2.0
        // and not 3.5, because the source's own start offset must not carry over.
        double duration;        // of the whole output
    };
    const QList<Case> cases = {
        {"two files at 0 and 5 s", {{first, 0.0}, {second, 5.0}}, {0.0, 5.0}, 7.0},
        {"a source starting at 1.5 s placed at 0", {{late, 0.0}}, {0.0}, 2.0},
        {"a piece at 10 s after a short one", {{second, 0.0}, {second, 10.0}}, {0.0, 10.0}, 12.0},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LMMovieComposition composition;
        for (const auto &[path, position] : c.pieces)
            composition.insert(path, position, 1.0);
        const QString out = dir_.file(QStringLiteral("out%1.mkv").arg(index++));
        ASSERT_TRUE(composition.exportToFile(out));

        const QJsonObject info = probe(out);
        const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
        // This has to stop the test on a mismatch, since the loop below uses the stream index to
        // read c.starts.
        ASSERT_EQ(streams.size(), c.starts.size());
        for (int i = 0; i < streams.size(); ++i) {
            const QJsonObject stream = streams[i].toObject();
            EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("pcm_s16le"));
            // Matroska normally stores times in whole milliseconds, so an exact comparison would
            // be too strict; 2 ms leaves room for rounding.
            EXPECT_NEAR(number(stream.value(QStringLiteral("start_time"))), c.starts[i], 0.002) << "stream " << i;
        }
        EXPECT_NEAR(number(info.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration"))),
                    c.duration, 0.05);
        for (const auto &track : composition.tracks())
            EXPECT_TRUE(track->finished());
    }
}

TEST_F(MovieCompositionTest, PiecesWithoutAStreamAreLeftOutAndTheExportEnds)
{
    const QString first = tone(dir_, QStringLiteral("first.mka"), 2.0);
    ASSERT_FALSE(first.isEmpty());

    LMMovieComposition composition;
    composition.insert(first, 0.0, 1.0);
    composition.insert(first, 1.0, 1.0);
    // Stream indexes start at 0, so 3 selects nothing in a file with a single stream. The file
    // itself opens, unlike the missing and junk pieces below.
    composition.tracks()[1]->setTrack(3); // beyond the file's one stream
    composition.insert(dir_.file(QStringLiteral("missing.mka")), 0.0, 1.0);
    composition.insert(mediatest::writeBytes(dir_, QStringLiteral("junk.mka"), QByteArray(4096, 'x')), 0.0, 1.0);
    const QString out = dir_.file(QStringLiteral("out.mkv"));

    // Pieces that never finish must not keep the slicing going.
    auto done = std::async(std::launch::async, [&] { return composition.exportToFile(out); });
    // The export runs on its own thread so that an endless loop is reported as a timeout here. The
    // composition is read again only after get(), when that thread is done with it.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(done.get());
    const QJsonArray streams = probe(out).value(QStringLiteral("streams")).toArray();
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(composition.tracks()[0]->map(), 0);
    // A piece that was left out still answers queries, with a null stream, codec ID 0 (FFmpeg's
    // "none") and media type -1 (FFmpeg's "unknown").
    EXPECT_EQ(composition.tracks()[1]->avstream(), nullptr);
    EXPECT_EQ(composition.tracks()[1]->codecID(), 0);
    EXPECT_EQ(composition.tracks()[1]->mediaType(), -1);
    EXPECT_TRUE(composition.tracks()[0]->isAudio());
    EXPECT_FALSE(composition.tracks()[0]->isVideo());
}

TEST_F(MovieCompositionTest, NothingIsWrittenWithoutStreamsOrMuxer)
{
    const QString first = tone(dir_, QStringLiteral("first.mka"), 1.0);
    ASSERT_FALSE(first.isEmpty());

    LMMovieComposition empty;
    empty.insert(dir_.file(QStringLiteral("missing.wav")), 0.0, 1.0);
    EXPECT_FALSE(empty.exportToFile(dir_.file(QStringLiteral("none.mkv"))));
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("none.mkv"))));

    LMMovieComposition unknown;
    unknown.insert(first, 0.0, 1.0);
    // The source is good here, so the refusal comes from the suffix, for which no muxer exists. No
    // empty file may stay behind either.
    EXPECT_FALSE(unknown.exportToFile(dir_.file(QStringLiteral("out.notamuxer"))));
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("out.notamuxer"))));

    LMMovieComposition unwritable;
    unwritable.insert(first, 0.0, 1.0);
    EXPECT_FALSE(unwritable.exportToFile(dir_.file(QStringLiteral("no/such/folder/out.mkv"))));
}

TEST_F(MovieCompositionTest, FarTimeStampsDoNotStallTheSlicing)
{
    const QString first = tone(dir_, QStringLiteral("first.mka"), 1.0);
    ASSERT_FALSE(first.isEmpty());
    LMMovieComposition composition;
    composition.insert(first, 0.0, 1.0);
    composition.insert(first, 1.0e9, 1.0); // a billion seconds of empty slices in between
    const QString out = dir_.file(QStringLiteral("far.mkv"));
    auto done = std::async(std::launch::async, [&] { return composition.exportToFile(out); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(done.get());
    // The far piece must really be reached and copied; skipping it would also end the export
    // quickly.
    EXPECT_TRUE(composition.tracks()[1]->finished());
}

TEST_F(MovieCompositionTest, TrackArchivesPathPositionAndRate)
{
    const QString first = tone(dir_, QStringLiteral("first.mka"), 1.0);
    ASSERT_FALSE(first.isEmpty());
    auto track = std::make_shared<LMMovieCompositionTrack>();
    track->setPath(first);
    // Position and rate differ from each other, so swapped values would be noticed. Both are exact
    // in binary and can be compared without a tolerance.
    track->setPosition(2.5);
    track->setRate(0.5);
    QString error;
    const QByteArray data = kv::KeyedArchiver::archivedDataWithRootObject(kv::objectVariant(track), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    const auto back = kv::objectFromVariant<LMMovieCompositionTrack>(kv::KeyedUnarchiver::unarchiveObjectWithData(data, &error));
    // The checks below dereference the restored track, so a null result has to end the test here.
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->path(), first);
    EXPECT_DOUBLE_EQ(back->position(), 2.5);
    EXPECT_DOUBLE_EQ(back->rate(), 0.5);
    EXPECT_NEAR(back->startTime(), 0.0, 1e-9);
    ASSERT_TRUE(back->avstream());
}

// A write that fails on the way (file too large, full disk) gives false with the cause, and
// leaves neither a partial file nor a changed old one; a made file follows the umask.
TEST_F(MovieCompositionTest, FailedWritesLeaveTheOldFileAndSayWhy)
{
    // The source must be larger than the 1,048,576 byte limit set below: 20 s of mono 16-bit sound
    // at 44100 Hz is 1,764,000 bytes.
    const QString source = tone(dir_, QStringLiteral("long.mka"), 20.0); // about 3.5 MB
    ASSERT_FALSE(source.isEmpty());
    kvtest::SmallFileSystem small(dir_.file(QStringLiteral("small")), 512);
    struct Case {
        const char *what;
        QString out;
        bool limited;
        const char *reason;
    };
    QList<Case> cases{{"file-size limit", dir_.file(QStringLiteral("limited.mka")), true, "File too large"}};
    // The full-disk case runs only where the small file system could be mounted; elsewhere the
    // size limit alone is tested.
    if (small.isMounted())
        cases.append({"full file system", small.path() + QStringLiteral("/full.mka"), false, "No space left"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile old(c.out);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        LMMovieComposition composition;
        composition.insert(source, 0.0, 1.0);
        bool written = true;
        {
            // The optional applies the limit to one case only and lifts it at the closing brace,
            // before the results are read back.
            std::optional<kvtest::FileSizeLimit> limit;
            if (c.limited)
                limit.emplace(1024 * 1024);
            written = composition.exportToFile(c.out);
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(composition.errorString().contains(QLatin1String(c.reason))) << composition.errorString().toStdString();
        QFile old(c.out);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        // Hidden files are counted too, so a partial file with a leading dot and the same suffix
        // would be found.
        EXPECT_EQ(QDir(QFileInfo(c.out).absolutePath()).entryList({QStringLiteral("*.mka")}, QDir::Files | QDir::Hidden).size(),
                  c.limited ? 2 : 1); // the source (in the fixture folder) and the old file only
    }

    kvtest::UmaskScope umask(022);
    const QString made = dir_.file(QStringLiteral("made.mka"));
    LMMovieComposition composition;
    composition.insert(source, 0.0, 1.0);
    ASSERT_TRUE(composition.exportToFile(made)) << composition.errorString().toStdString();
    // Mode 0666 without the umask bits 022 is 0644. A temporary file created as 0600 and merely
    // renamed would fail here.
    EXPECT_EQ(kvtest::fileMode(made), mode_t(0644));
}
