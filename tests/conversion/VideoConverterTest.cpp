// The video converter and the music converter: whole conversions checked with ffprobe, the
// fade gain, cancelling, and outputs that cannot be written.
#include "conversion/FileManagerExtention.h"
#include "conversion/MusicConverter.h"
#include "conversion/VCMovie.h"
#include "conversion/VCVideoConverter.h"
#include "media/LMFFMovieFileOutput.h"

#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"
#include "support/WriteLimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using encodetest::number;

namespace {

class FinishRecorder : public VCVideoConverterDelegate {
public:
    void converterDidFinished(VCVideoConverter *) override { ++finished; }
    int finished = 0;
};

// Runs the converter to its end and lets the main loop deliver the end notice.
void runToEnd(VCVideoConverter &converter, FinishRecorder &recorder)
{
    converter.startConvert();
    converter.waitUntilDone();
    QElapsedTimer timer;
    timer.start();
    while (recorder.finished == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

LMFFMovieFileOutputFormat movFormat()
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 160;
    format.height = 96;
    format.framerate = 30;
    format.frameTime = 1;
    format.video_bitrate = 1000000;
    return format;
}

} // namespace

// Two clips of 2 s and 3 s make one file of 5.000 s with 150 pictures at 30 fps, and sound.
TEST(VideoConverter, TwoClipsFollowEachOther)
{
    kvtest::FixtureDir dir;
    const auto first = VCMovie::movieWithPath(kvtest::makeVideo(dir, QStringLiteral("a.mp4"), 2.0, 160, 96));
    const auto second = VCMovie::movieWithPath(kvtest::makeVideo(dir, QStringLiteral("b.mp4"), 3.0, 160, 96));
    ASSERT_TRUE(first && second);
    first->setTrimStop(2000000);
    second->setTrimStop(3000000);
    VCVideoConverter converter;
    FinishRecorder recorder;
    converter.setDelegate(&recorder);
    converter.setMovies({first, second});
    converter.setPath(dir.file(QStringLiteral("out/movie.mov")));
    converter.setMovieOutputFormat(movFormat());
    runToEnd(converter, recorder);
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(converter.isFinished());
    EXPECT_EQ(converter.duration(), 5000000);
    const auto probe = encodetest::probe(converter.path());
    ASSERT_TRUE(probe.ok());
    const auto video = probe.stream(QStringLiteral("video"));
    EXPECT_EQ(number(video, "nb_frames"), 150);
    EXPECT_NEAR(number(video, "duration"), 5.0, 0.0005);
    EXPECT_EQ(probe.stream(QStringLiteral("audio")).value("codec_name").toString(), "aac");
    EXPECT_GE(converter.progress(), 1.0);
}

// Cancelling leaves no file at the path and no temporary file; the status stays cancelled.
TEST(VideoConverter, CancelLeavesNothing)
{
    kvtest::FixtureDir dir;
    const auto clip = VCMovie::movieWithPath(kvtest::makeVideo(dir, QStringLiteral("a.mp4"), 3.0, 160, 96));
    ASSERT_TRUE(clip);
    VCVideoConverter converter;
    FinishRecorder recorder;
    converter.setDelegate(&recorder);
    converter.setMovies({clip});
    converter.setPath(dir.file(QStringLiteral("cancelled.mov")));
    converter.setMovieOutputFormat(movFormat());
    converter.startConvert();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    converter.cancel();
    runToEnd(converter, recorder);
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(converter.isCanceled());
    EXPECT_FALSE(QFileInfo::exists(converter.path()));
    ASSERT_TRUE(converter.movieOutput());
    EXPECT_FALSE(converter.movieOutput()->path().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(converter.movieOutput()->path()));
    converter.cancel();
    EXPECT_TRUE(converter.isCanceled());
}

// An output that cannot be opened reports failure, not "finished"; a clip of no length ends
// at once instead of looping.
TEST(VideoConverter, UnwritableOutputAndEmptyClip)
{
    kvtest::FixtureDir dir;
    const auto clip = VCMovie::movieWithPath(kvtest::makeVideo(dir, QStringLiteral("a.mp4"), 1.0, 160, 96));
    ASSERT_TRUE(clip);
    {
        VCVideoConverter converter;
        FinishRecorder recorder;
        converter.setDelegate(&recorder);
        converter.setMovies({clip});
        converter.setPath(dir.file(QStringLiteral("movie.nosuchcontainer")));
        converter.setMovieOutputFormat(movFormat());
        runToEnd(converter, recorder);
        EXPECT_EQ(recorder.finished, 1);
        EXPECT_TRUE(converter.isFailed());
        EXPECT_FALSE(converter.isFinished());
    }
    clip->setTrimStop(0);
    VCVideoConverter converter;
    FinishRecorder recorder;
    converter.setDelegate(&recorder);
    converter.setMovies({clip});
    converter.setPath(dir.file(QStringLiteral("empty.mov")));
    converter.setMovieOutputFormat(movFormat());
    QElapsedTimer timer;
    timer.start();
    runToEnd(converter, recorder);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(recorder.finished, 1);
}

namespace {

// A decoder of constant samples 1.0, or of nothing.
class ConstantDecoder : public VCMovieDecoder {
public:
    explicit ConstantDecoder(bool delivers) : delivers_(delivers) {}
    void configOutputFormat(const LMFFAudioFormat &) override {}
    void setDisableVideo(bool) override {}
    void setExportMovie(bool) override {}
    void setCurrentTime(int64_t) override {}
    void flushOperation() override {}
    int64_t currentVideoMediaMaxTime() override { return 0; }
    bool readSample(float *sample, int frame) override
    {
        if (!delivers_)
            return false;
        std::fill(sample, sample + frame * 2, 1.0f);
        return true;
    }
    void decodeImageAtTime(int64_t, VCImageBufferProvider *, bool) override {}

private:
    bool delivers_;
};

} // namespace

// Fade-in of 1 s at 44100 Hz: block k is scaled by 1024k/44100 until that reaches 0.99; the
// fade-out scales by (N - R)/44100; a decoder that gives nothing leaves silence, not the last
// block again.
TEST(VideoConverter, FadeGainPerBlock)
{
    ConstantDecoder decoder(true);
    std::vector<float> block(2048);
    const int64_t N = 44100 * 5;
    for (int k : {0, 1, 10, 43}) {
        ASSERT_TRUE(VCVideoConverter::readMovie(&decoder, block.data(), 1024, 1024LL * k, N, 44100, 0));
        EXPECT_FLOAT_EQ(block[0], std::min(1.0f, 1024.0f * k / 44100.0f >= 0.99f ? 1.0f : 1024.0f * k / 44100.0f)) << k;
        EXPECT_FLOAT_EQ(block[2047], block[0]);
    }
    ASSERT_TRUE(VCVideoConverter::readMovie(&decoder, block.data(), 1024, N - 22050, N, 0, 44100));
    EXPECT_FLOAT_EQ(block[0], 0.5f);
    ConstantDecoder silent(false);
    EXPECT_FALSE(VCVideoConverter::readMovie(&silent, block.data(), 1024, 0, N, 0, 0));
    EXPECT_FLOAT_EQ(block[0], 0.0f);
}

// 2.0 s to 5.0 s of a sound: 130 blocks of 1024 frames; the file is AAC and lasts the blocks.
TEST(MusicConverter, StretchOfSoundAndCancel)
{
    kvtest::FixtureDir dir;
    const auto clip = VCMovie::movieWithPath(kvtest::makeTone(dir, QStringLiteral("t.wav"), 6.0, 440));
    ASSERT_TRUE(clip);
    MusicConverter converter;
    const QString path = dir.file(QStringLiteral("piece/out.m4a"));
    ASSERT_TRUE(converter.startConverterMusic(clip->movie(), 2.0f, 5.0f, 0.5f, 0.5f, path));
    EXPECT_DOUBLE_EQ(converter.progress(), 130.0 * 1024.0 / 132300.0);
    const auto probe = encodetest::probe(path);
    EXPECT_EQ(probe.stream(QStringLiteral("audio")).value("codec_name").toString(), "aac");
    EXPECT_NEAR(number(probe.stream(QStringLiteral("audio")), "duration"), 130.0 * 1024 / 44100, 0.03);
    // The fade-in: the start is silent, the middle is not.
    const auto samples = encodetest::decodeSamples(path);
    EXPECT_LT(encodetest::energy(samples, 0.0, 0.02), 1e-5);
    EXPECT_GT(encodetest::energy(samples, 1.0, 2.0), 0.003);

    // Right trim not after the left: only the (empty) gap; still a file.
    EXPECT_TRUE(converter.startConverterMusic(clip->movie(), 3.0f, 3.0f, 0, 0, dir.file(QStringLiteral("empty.m4a"))));

    // Cancelled while its blocks are being written, a conversion writes nothing: a file already
    // at the path stays as it was, no file appears at a free path, no temporary file is left.
    // The stretch (20 minutes, silence past the sound's end) outlasts the canceller's wait.
    QFile existing(dir.file(QStringLiteral("kept.m4a")));
    ASSERT_TRUE(QFile::copy(path, existing.fileName()));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    const QByteArray keptBytes = existing.readAll();
    existing.close();
    struct Cancel { QString name; QByteArray before; };
    const Cancel cancels[] = {{QStringLiteral("kept.m4a"), keptBytes}, {QStringLiteral("fresh.m4a"), QByteArray()}};
    for (const Cancel &c : cancels) {
        MusicConverter cancelled;
        std::thread canceller([&cancelled] {
            while (cancelled.progress() <= 0)
                std::this_thread::yield();
            cancelled.cancel();
        });
        const bool written = cancelled.startConverterMusic(clip->movie(), 0.0f, 1200.0f, 0, 0, dir.file(c.name));
        canceller.join();
        EXPECT_FALSE(written) << c.name.toStdString();
        EXPECT_LT(cancelled.progress(), 0.5) << c.name.toStdString();
        QFile after(dir.file(c.name));
        if (c.before.isNull()) {
            EXPECT_FALSE(after.exists()) << c.name.toStdString();
        } else {
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_TRUE(after.readAll() == c.before) << c.name.toStdString();
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QLatin1Char('.') + c.name + QLatin1Char('*')}, QDir::Files | QDir::Hidden).size(), 0)
            << c.name.toStdString();
    }
}

// A write that fails midway (past a file-size limit) fails both converters at once with the
// cause, removes what they wrote and leaves the file already at the path as it was; a made
// file follows the umask.
TEST(VideoConverter, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    kvtest::FixtureDir dir;
    const auto clip = VCMovie::movieWithPath(kvtest::makeVideo(dir, QStringLiteral("a.mp4"), 6.0, 320, 240));
    ASSERT_TRUE(clip);
    const QString movie = dir.file(QStringLiteral("movie.mov"));
    const QString music = dir.file(QStringLiteral("music.m4a"));
    for (const QString &old : {movie, music}) {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    LMFFMovieFileOutputFormat format = movFormat();
    format.width = 640;
    format.height = 480;
    format.video_bitrate = 8000000;
    VCVideoConverter converter;
    FinishRecorder recorder;
    converter.setDelegate(&recorder);
    converter.setMovies({clip});
    converter.setPath(movie);
    converter.setMovieOutputFormat(format);
    MusicConverter musicConverter;
    bool musicWritten = true;
    {
        kvtest::FileSizeLimit limit(48 * 1024);
        runToEnd(converter, recorder);
        musicWritten = musicConverter.startConverterMusic(clip->movie(), 0.0f, 6.0f, 0, 0, music);
    }
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_TRUE(converter.isFailed());
    EXPECT_TRUE(converter.errorString().contains(QLatin1String("File too large"))) << converter.errorString().toStdString();
    EXPECT_LT(converter.progress(), 0.5) << "the conversion went on after the failure";
    EXPECT_FALSE(musicWritten);
    EXPECT_TRUE(musicConverter.errorString().contains(QLatin1String("File too large")))
        << musicConverter.errorString().toStdString();
    for (const QString &old : {movie, music})
        EXPECT_EQ(encodetest::readFile(old), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // a.mp4 and the two old files

    kvtest::UmaskScope umask(022);
    ASSERT_TRUE(musicConverter.startConverterMusic(clip->movie(), 0.0f, 1.0f, 0, 0, dir.file(QStringLiteral("made.m4a"))));
    EXPECT_EQ(kvtest::fileMode(dir.file(QStringLiteral("made.m4a"))), mode_t(0644));
}
