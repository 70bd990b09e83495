// The timeline export end to end through the slideshow-export driver: generated photos (a
// 4000x3000 JPEG, a PNG with alpha, an EXIF-rotated JPEG), a clip and music become a movie
// that ffprobe reads back; pictures and sound stay together; bad input is refused with one
// line.
#include "export/ExportDriver.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using encodetest::number;

namespace {

using exporttest::driverPath;
using exporttest::DriverRun;

DriverRun runDriver(const QStringList &arguments, int timeoutMs = 300000)
{
    return exporttest::runDriver(arguments, timeoutMs);
}

// A JPEG that asks to be shown turned 90 degrees clockwise (EXIF orientation 6).
bool writeRotatedJpeg(const kvtest::FixtureDir &dir, const QString &name)
{
    const QString plain = dir.file(QStringLiteral("plain-") + name);
    if (!kvtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=640x480"), QStringLiteral("-frames:v"), QStringLiteral("1"), plain},
                           plain))
        return false;
    QByteArray jpeg = encodetest::readFile(plain);
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return false;
    static const unsigned char exif[] = {
        0xFF, 0xE1, 0x00, 0x22,                         // APP1, 34 bytes
        'E', 'x', 'i', 'f', 0x00, 0x00,                 // EXIF header
        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,   // little-endian TIFF, IFD at 8
        0x01, 0x00,                                     // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, // Orientation, SHORT, 1 value
        0x06, 0x00, 0x00, 0x00,                         // 6
        0x00, 0x00, 0x00, 0x00,                         // no next IFD
    };
    jpeg.insert(2, reinterpret_cast<const char *>(exif), sizeof(exif));
    QFile file(dir.file(name));
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

} // namespace

class TimelineConverterExportTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (driverPath().isEmpty())
            GTEST_SKIP() << "slideshow-export is not built";
    }
    kvtest::FixtureDir dir;
};

// Bad input ends at once with exit status 2, one line of reason and no movie.
TEST_F(TimelineConverterExportTool, BadInputIsRefusedWithOneLine)
{
    const QString photo = kvtest::makeImage(dir, QStringLiteral("p.jpg"), 320, 240);
    ASSERT_FALSE(photo.isEmpty());
    QFile broken(dir.file(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();
    const QString out = dir.file(QStringLiteral("o.mov"));
    struct Case {
        QStringList args;
        const char *reason;
    };
    const QList<Case> cases{
        {{QStringLiteral("--out"), out, dir.file(QStringLiteral("missing.jpg"))}, "cannot read"},
        {{QStringLiteral("--out"), out, broken.fileName()}, "cannot read the picture"},
        // Unknown templates: the error names the ones there are.
        {{QStringLiteral("--motion"), QStringLiteral("NoSuchMotion"), QStringLiteral("--out"), out, photo},
         "unknown motion template \"NoSuchMotion\" (known: "},
        {{QStringLiteral("--motion"), QStringLiteral("NoSuchMotion"), QStringLiteral("--out"), out, photo}, "ZoomIn"},
        {{QStringLiteral("--transition"), QStringLiteral("Nope"), QStringLiteral("--out"), out, photo}, "Dissolve"},
        {{QStringLiteral("--slideshow"), QStringLiteral("Nope"), QStringLiteral("--group"), QStringLiteral("2"), QStringLiteral("--out"), out, photo},
         "unknown slideshow template \"Nope\" (known: "},
        {{QStringLiteral("--title-template"), QStringLiteral("Nope"), QStringLiteral("--out"), out, photo},
         "unknown title template \"Nope\" (known: Plain, "},
        // The text track holds one title at a time (touching titles are fine).
        {{QStringLiteral("--title"), QStringLiteral("One@0-3"), QStringLiteral("--title"), QStringLiteral("Two@2.5-4"),
          QStringLiteral("--out"), out, photo},
         "the titles \"One\" (0-3 s) and \"Two\" (2.5-4 s) overlap"},
        {{QStringLiteral("--title"), QStringLiteral("Late@4-6"), QStringLiteral("--title"), QStringLiteral("Inside@4.5-5"),
          QStringLiteral("--title"), QStringLiteral("Early@0-4"), QStringLiteral("--out"), out, photo},
         "overlap"},
        {{QStringLiteral("--size"), QStringLiteral("640x"), QStringLiteral("--out"), out, photo}, "bad size"},
        {{QStringLiteral("--size"), QStringLiteral("641x360"), QStringLiteral("--out"), out, photo}, "bad size"},
        {{QStringLiteral("--size"), QStringLiteral("0x0"), QStringLiteral("--out"), out, photo}, "bad size"},
        {{QStringLiteral("--fps"), QStringLiteral("0"), QStringLiteral("--out"), out, photo}, "bad frame rate"},
        {{QStringLiteral("--music"), dir.file(QStringLiteral("none.wav")), QStringLiteral("--out"), out, photo}, "cannot read"},
        {{QStringLiteral("--music"), photo, QStringLiteral("--out"), out, photo}, "no sound"},
        {{QStringLiteral("--voice"), photo, QStringLiteral("--out"), out, photo}, "bad voice-over"},
        {{QStringLiteral("--title"), QStringLiteral("Hi@3-1"), QStringLiteral("--out"), out, photo}, "bad title"},
        {{QStringLiteral("--slideshow"), QStringLiteral("Classic Fade"), QStringLiteral("--out"), out, photo}, "go together"},
        {{QStringLiteral("--out"), dir.file(QStringLiteral("o.mp4")), photo}, "must be a .mov"},
        {{photo}, "--out"},
        {{QStringLiteral("--out"), out}, "no photos"},
        {{QStringLiteral("--out"), photo + QStringLiteral(".mov"), QStringLiteral("--bogus"), QStringLiteral("1"), photo}, "unknown option"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const DriverRun run = runDriver(c.args, 60000);
        EXPECT_EQ(run.exitCode, 2);
        ASSERT_EQ(run.errorLines.size(), 1) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.errorLines[0].startsWith(QLatin1String("slideshow-export: ")));
        EXPECT_TRUE(run.errorLines[0].contains(QLatin1String(c.reason))) << run.errorLines[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    // An existing movie is never replaced.
    QFile existing(out);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    const DriverRun run = runDriver({QStringLiteral("--out"), out, photo}, 60000);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(encodetest::readFile(out), QByteArray("mine"));
}

// Photos of every kind, a clip and looping music: H.264 Main at the asked size and frame rate
// with AAC, as long as the timeline within one frame.
TEST_F(TimelineConverterExportTool, PhotosClipAndMusicMakeTheMovieAsked)
{
    const QString big = kvtest::makeImage(dir, QStringLiteral("big.jpg"), 4000, 3000);
    const QString alpha = dir.file(QStringLiteral("alpha.png"));
    ASSERT_TRUE(kvtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("color=c=red@0.5:size=800x600,format=rgba"), QStringLiteral("-frames:v"),
                                   QStringLiteral("1"), alpha},
                                  alpha));
    ASSERT_TRUE(writeRotatedJpeg(dir, QStringLiteral("rotated.jpg")));
    const QString clip = kvtest::makeVideo(dir, QStringLiteral("clip.mp4"), 2.0, 320, 240, 30, true);
    const QString music = kvtest::makeTone(dir, QStringLiteral("music.wav"), 3.0, 440);
    ASSERT_FALSE(big.isEmpty() || clip.isEmpty() || music.isEmpty());
    const QString out = dir.file(QStringLiteral("show.mov"));
    const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("480x270"), QStringLiteral("--fps"), QStringLiteral("25"),
                               QStringLiteral("--bitrate"), QStringLiteral("2000"), QStringLiteral("--motion"), QStringLiteral("ZoomIn"),
                               QStringLiteral("--transition"), QStringLiteral("Dissolve"), QStringLiteral("--title"),
                               QStringLiteral("Hello@0.5-2"), QStringLiteral("--music"), music, QStringLiteral("--out"), out, big,
                               alpha, dir.file(QStringLiteral("rotated.jpg")), clip});
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    ASSERT_GT(run.timelineSeconds, 1.0);
    const auto probe = encodetest::probe(out);
    const auto video = probe.stream(QStringLiteral("video"));
    const auto audio = probe.stream(QStringLiteral("audio"));
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("profile").toString(), "Main");
    EXPECT_EQ(number(video, "width"), 480);
    EXPECT_EQ(number(video, "height"), 270);
    EXPECT_EQ(video.value("r_frame_rate").toString(), "25/1");
    EXPECT_NEAR(number(video, "duration"), run.timelineSeconds, 1.0 / 25);
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_NEAR(number(audio, "duration"), run.timelineSeconds, 0.05);
    // The music loops to the end: sound near the start and near the end.
    const std::vector<float> sound = encodetest::decodeSamples(out);
    EXPECT_GT(encodetest::energy(sound, 0.2, 0.8), 1e-4);
    EXPECT_GT(encodetest::energy(sound, run.timelineSeconds - 4.0, run.timelineSeconds - 3.5), 1e-4);
}

// A clip whose picture flashes white at the moment its sound clicks: in the movie the flash
// and the click are within 40 ms of each other, also after a photo slot.
TEST_F(TimelineConverterExportTool, FlashAndClickStayTogether)
{
    const QString flash = dir.file(QStringLiteral("flash.mp4"));
    ASSERT_TRUE(kvtest::runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=black:s=320x240:r=30:d=3,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(n,45,47)'"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("aevalsrc='if(between(t,1.5,1.503),0.9,0)|if(between(t,1.5,1.503),0.9,0)':s=44100:d=3"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), flash},
        flash));
    const QString photo = kvtest::makeImage(dir, QStringLiteral("p.jpg"), 320, 240);
    const QString out = dir.file(QStringLiteral("sync.mov"));
    const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("160x120"), QStringLiteral("--fps"), QStringLiteral("30"),
                               QStringLiteral("--out"), out, photo, flash});
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    const QByteArray rgb = encodetest::decodeRgb(out, 100000);
    const qsizetype frameBytes = 160 * 120 * 3;
    int flashFrame = -1;
    for (qsizetype f = 0; (f + 1) * frameBytes <= rgb.size() && flashFrame < 0; ++f) {
        qint64 sum = 0;
        for (qsizetype i = f * frameBytes; i < (f + 1) * frameBytes; i += 3)
            sum += uchar(rgb[i + 1]);
        if (sum / (160 * 120) > 200)
            flashFrame = int(f);
    }
    ASSERT_GE(flashFrame, 0) << "no flash in the movie";
    const std::vector<float> sound = encodetest::decodeSamples(out);
    qsizetype click = -1;
    for (qsizetype i = 0; i < qsizetype(sound.size() / 2) && click < 0; ++i) {
        if (std::fabs(sound[size_t(i) * 2]) > 0.3f)
            click = i;
    }
    ASSERT_GE(click, 0) << "no click in the movie";
    EXPECT_NEAR(flashFrame / 30.0, double(click) / 44100.0, 0.040);
}

// Music shorter than the timeline loops without a dip: around every joint the loudness in
// 10 ms windows stays within 1.5 dB of the music's own.
TEST_F(TimelineConverterExportTool, LoopedMusicHasNoDipAtItsJoints)
{
    const QString photo = kvtest::makeImage(dir, QStringLiteral("p.jpg"), 320, 240);
    const double loop = 1.3;
    struct Format {
        const char *name;
        QStringList codec;
    };
    const QList<Format> formats{
        {"tone.wav", {}},
        {"tone.aiff", {}},
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        const QString music = dir.file(QLatin1String(format.name));
        ASSERT_TRUE(kvtest::runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                  QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=%1").arg(loop),
                                                  QStringLiteral("-ac"), QStringLiteral("2")}
                                          + format.codec + QStringList{music},
                                      music));
        const QString out = dir.file(QStringLiteral("loop-%1.mov").arg(QLatin1String(format.name)));
        const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("160x90"), QStringLiteral("--music"), music,
                                         QStringLiteral("--out"), out, photo, photo});
        ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        const std::vector<float> sound = encodetest::decodeSamples(out);
        const double musicLength = double(sound.size() / 2) / 44100;
        const auto levelDb = [&](double from) { return 10 * std::log10(std::max(1e-12, encodetest::energy(sound, from, from + 0.010))); };
        const double steady = levelDb(0.5 * loop);
        // The last 3 s fade out; each joint lies at the music's loop length (and the file's
        // own length may differ from the asked one by a frame of its codec).
        int joints = 0;
        for (double joint = loop; joint < musicLength - 3.5; joint += loop, ++joints) {
            for (double t = joint - 0.06; t < joint + 0.06; t += 0.005)
                EXPECT_NEAR(levelDb(t), steady, 1.5) << "joint at " << joint << " s, window at " << t << " s";
        }
        EXPECT_GE(joints, 2);
    }
}
