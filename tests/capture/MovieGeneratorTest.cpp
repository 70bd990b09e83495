// Movie generators: frames carry their number in bands and are read back with ffmpeg; times and
// codecs are read back with ffprobe.
#include "capture/GeneralMovieGenerator.h"

#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <vector>

namespace {

using encodetest::number;

// Draws n as kNumberBits vertical bands, white for 1, most significant on the left.
void drawNumber(kv::BitmapContext *context, int n)
{
    // The band width stays fractional, so the bands fill the whole picture even when its width is
    // no multiple of kNumberBits.
    const double band = double(context->width()) / kvtest::kNumberBits;
    // Zero bits are never drawn below, so this black ground is what stands for them. Without it,
    // anything the buffer already held could be read back as ones.
    context->setFillColor(kv::Color::black());
    context->fillRect(QRectF(0, 0, context->width(), context->height()));
    context->setFillColor(kv::Color::white());
    for (int b = 0; b < kvtest::kNumberBits; ++b) {
        // Band b shows bit kNumberBits - 1 - b, so n = 5 (binary 101) lights the last band and the
        // third from last. A number that needs more than kNumberBits bits would lose its high ones
        // and read back as another frame.
        if (n & (1 << (kvtest::kNumberBits - 1 - b)))
            context->fillRect(QRectF(b * band, 0, band, context->height()));
    }
}

// Appends one frame per duration, frame i showing the number i. The ASSERT inside leaves just this
// helper: the test is marked as failed, but the caller still goes on to stop the generator.
void writeFrames(GeneralMovieGenerator &generator, const std::vector<MediaTime> &durations)
{
    for (std::size_t i = 0; i < durations.size(); ++i) {
        ImageBuffer buffer = generator.createImageBuffer();
        ASSERT_TRUE(buffer);
        generator.fillImageBuffer(buffer, [i](kv::BitmapContext *context) { drawNumber(context, int(i)); });
        generator.appendImageBuffer(buffer, durations[i]);
    }
}

// Asks ffprobe for a single packet from the start of the video stream and takes the first line
// printed. Empty text would convert to 0, the very value the test hopes for, so no output is
// reported as -1 instead.
double firstFrameTime(const QString &path)
{
    const QByteArray out = encodetest::runTool(
        QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time"),
                                    QStringLiteral("-read_intervals"), QStringLiteral("%+#1"), QStringLiteral("-of"),
                                    QStringLiteral("csv=p=0"), path});
    return out.trimmed().isEmpty() ? -1.0 : out.trimmed().split('\n').first().toDouble();
}

// Follows the running total frame by frame, not just at the end, so a drift that happens to cancel
// out later is caught too.
TEST(MovieGeneratorTicks, CarryKeepsTheTotalWithinATick)
{
    struct Case {
        MediaTime duration;
        int frames;
        double seconds; // the exact sum
    };
    // At 6000 ticks a second, 1/30 s is exactly 200 ticks, but 1/7 s is 857.14: dropping the
    // fraction each time would lose 100 ticks over 700 frames. The third duration is 199.999998
    // ticks, where plain truncation would lose almost a whole tick per frame, giving 59700 instead
    // of nearly 60000.
    const Case cases[] = {
        {{1, 30}, 30, 1.0},
        {{1, 7}, 700, 100.0},
        {{33333333, 1000000000}, 300, 9.9999999},
        {{2, 0}, 3, 6.0}, // a time scale of 0 counts value seconds
    };
    for (const Case &c : cases) {
        double carry = 0;
        int64_t total = 0;
        for (int i = 1; i <= c.frames; ++i) {
            // The same variable passes in the remainder of the earlier frames and receives the new
            // one, so it has to live outside the frame loop and start at 0 for each case.
            const int64_t ticks = TickMovieWriter::ticksFor(carry, c.duration, 6000, &carry);
            total += ticks;
            const double exact = 6000.0 * c.seconds * i / c.frames;
            // The total may lag the exact time by less than one tick and may not run ahead; the
            // 1e-6 only absorbs floating-point error.
            ASSERT_GT(double(total), exact - 1.0) << "frame " << i << " of " << c.duration.value << "/" << c.duration.timescale;
            ASSERT_LE(double(total), exact + 1e-6);
        }
    }
    // Here carry merely receives the remainder. Both calls pass a literal 0, so the second result,
    // 857 from 857.14, does not depend on the first.
    double carry = 0;
    EXPECT_EQ(TickMovieWriter::ticksFor(0, {1, 30}, 6000, &carry), 200);
    EXPECT_EQ(TickMovieWriter::ticksFor(0, {1, 7}, 6000, &carry), 857);
}

TEST(MovieGenerator, FramesStartAtZeroAndLastTheSumOfTheirDurations)
{
    kvtest::FixtureDir dir;
    struct Case {
        const char *name;
        const char *codecSuffix;
        std::vector<MediaTime> durations;
        double seconds;
    };
    const Case cases[] = {
        {"thirtieths.mov", ".h264", std::vector<MediaTime>(30, MediaTime{1, 30}), 1.0},
        {"sevenths.mov", ".h264", std::vector<MediaTime>(14, MediaTime{1, 7}), 2.0},
        {"uneven.mov", ".afh264", {{40, 1000}, {1, 7}, {25, 1000}, {300000000, 1000000000}, {1, 30}}, 0.04 + 1.0 / 7 + 0.025 + 0.3 + 1.0 / 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name));
        GeneralMovieGenerator generator;
        // The codec suffix is appended to the file name for the generator alone; the finished
        // movie is looked for under the plain path.
        ASSERT_TRUE(generator.startMovieGenerator(QSizeF(320, 240), path + QLatin1String(c.codecSuffix)));
        writeFrames(generator, c.durations);
        ASSERT_TRUE(generator.stopMovieGenerator());

        const encodetest::Probe probe = encodetest::probe(path);
        ASSERT_TRUE(probe.ok());
        const QJsonObject video = probe.stream(QStringLiteral("video"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        // The length may be off by one tick of the movie's time scale: a millisecond for .afh264,
        // 1/6000 s for .h264. The uneven movie, about 0.5412 s long, thus has a tolerance of 1 ms.
        // Wrapping the suffix in QByteArray compares the text, where two bare char pointers would
        // compare addresses.
        const double tick = QByteArray(c.codecSuffix) == ".afh264" ? 0.001 : 1.0 / 6000;
        EXPECT_NEAR(number(video, QStringLiteral("start_time")), 0.0, 1e-9);
        EXPECT_NEAR(firstFrameTime(path), 0.0, 1e-9);
        // The movie's length (the stream's own figure leaves out the B-frame delay of the
        // edit list when frames differ in length).
        EXPECT_NEAR(number(probe.format, QStringLiteral("duration")), c.seconds, tick + 1e-6);

        // Comparing the whole list catches frames that are lost, repeated or out of order, which
        // the length alone could miss. The 320 x 240 below repeats the size given to
        // startMovieGenerator.
        QList<int> expected;
        for (int i = 0; i < int(c.durations.size()); ++i)
            expected << i;
        EXPECT_EQ(encodetest::frameNumbers(path, 320, 240), expected);
    }
}

TEST(MovieGenerator, SuffixOrExplicitArgumentChoosesTheCodec)
{
    kvtest::FixtureDir dir;
    struct Case {
        QString written; // the path given to the generator
        QString codec;   // explicit codec, or empty for the suffix rule
        QString file;    // the file that appears
        QString codecName;
    };
    const Case cases[] = {
        {QStringLiteral("a.mov.h264"), {}, QStringLiteral("a.mov"), QStringLiteral("h264")},
        {QStringLiteral("b.mov.mpeg4"), {}, QStringLiteral("b.mov"), QStringLiteral("mpeg4")},
        {QStringLiteral("c.mkv.afh264"), {}, QStringLiteral("c.mkv"), QStringLiteral("h264")},
        // In capitals it is no engine name: the container's default codec.
        {QStringLiteral("d.avi.AFH264"), {}, QStringLiteral("d.avi"), QStringLiteral("mpeg4")},
        {QStringLiteral("e.mov"), QStringLiteral("mpeg4"), QStringLiteral("e.mov"), QStringLiteral("mpeg4")},
        {QStringLiteral("f.mp4"), QStringLiteral("h264"), QStringLiteral("f.mp4"), QStringLiteral("h264")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        GeneralMovieGenerator generator;
        // An empty codec takes the overload without a codec argument, so the suffix decides. The
        // size is fractional and odd on purpose: 161.7 x 121.2 is cut to 161 x 121 and then
        // lowered to 160 x 120.
        const bool started = c.codec.isEmpty() ? generator.startMovieGenerator(QSizeF(161.7, 121.2), dir.file(c.written))
                                               : generator.startMovieGenerator(QSizeF(161.7, 121.2), dir.file(c.written), c.codec);
        ASSERT_TRUE(started);
        writeFrames(generator, std::vector<MediaTime>(3, MediaTime{1, 10}));
        ASSERT_TRUE(generator.stopMovieGenerator());
        // Probing c.file rather than c.written also checks the name: had the suffix stayed on the
        // file, there would be no a.mov to probe and the codec name would not match.
        const QJsonObject video = encodetest::probe(dir.file(c.file)).stream(QStringLiteral("video"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), c.codecName);
        // Odd sides after truncation are rounded down to even.
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 160);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 120);
    }
}

TEST(MovieGenerator, AFailedStartTakesFramesAndWritesNothing)
{
    kvtest::FixtureDir dir;
    struct Case {
        QSizeF size;
        QString path;
    };
    // Three separate causes of failure: a width of 0, a folder that does not exist, and a
    // container name that is made up.
    const Case cases[] = {
        {QSizeF(0, 240), dir.file(QStringLiteral("empty.mov.h264"))},
        {QSizeF(320, 240), dir.file(QStringLiteral("missing/folder/x.mov.h264"))},
        {QSizeF(320, 240), dir.file(QStringLiteral("x.nosuchcontainer.h264"))},
    };
    for (const Case &c : cases) {
        GeneralMovieGenerator generator;
        // EXPECT rather than ASSERT, so the calls below still run on the generator that failed to
        // start.
        EXPECT_FALSE(generator.startMovieGenerator(c.size, c.path));
        EXPECT_FALSE(generator.createImageBuffer());
        // The failed generator hands out no buffer, so a real bitmap is made here; the append is
        // then refused for the generator's state and not for a null picture.
        generator.appendImageBuffer(kv::BitmapContext::create(320, 240, kv::BitmapContext::Format::RGBX), MediaTime{1, 30});
        EXPECT_FALSE(generator.stopMovieGenerator());
    }
    // Checked once after all the cases, so a file left behind by any of them in this folder fails
    // the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

} // namespace
