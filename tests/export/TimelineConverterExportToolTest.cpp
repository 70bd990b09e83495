// The timeline export end to end through the slideshow-export driver: generated photos (a
// 4000x3000 JPEG, a PNG with alpha, an EXIF-rotated JPEG), a clip and music become a movie
// that ffprobe reads back; pictures and sound stay together; bad input is refused with one
// line. Clips: every frame at its time, turned upright, damaged ones reported.
#include "export/ExportDriver.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// A clip whose frames carry their numbers, shown with the Still motion: once the slot's
// transition has run, each movie frame shows the clip's frame for its time (every frame once,
// in order, when the rates match; the frame whose time span holds the time when they differ),
// and the last frame to the end of the slot.
TEST_F(TimelineConverterExportTool, ClipFramesFollowTheClipsTime)
{
    struct Case {
        int clipFps, movieFps;
    };
    for (const Case c : {Case{30, 30}, Case{24, 30}, Case{30, 25}}) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.clipFps).arg(c.movieFps).toStdString());
        const QString clip = kvtest::makeNumberedVideo(dir, QStringLiteral("n%1.mp4").arg(c.clipFps), 3.0, c.clipFps);
        ASSERT_FALSE(clip.isEmpty());
        const QString out = dir.file(QStringLiteral("n%1-%2.mov").arg(c.clipFps).arg(c.movieFps));
        const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("320x240"), QStringLiteral("--fps"),
                                         QString::number(c.movieFps), QStringLiteral("--motion"), QStringLiteral("Still"),
                                         QStringLiteral("--out"), out, clip});
        ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        const QList<int> numbers = encodetest::frameNumbers(out, 320, 240);
        const int start = int(std::lround((run.timelineSeconds - 3.0) * c.movieFps)); // the transition
        ASSERT_GE(numbers.size(), start + 3 * c.movieFps);
        const int last = 3 * c.clipFps - 1;
        QStringList wrong; // movie frame: shown (expected)
        for (int k = start; k < numbers.size(); ++k) {
            const int expected = std::min(last, (k - start) * c.clipFps / c.movieFps);
            if (numbers[k] != expected)
                wrong << QStringLiteral("%1: %2 (%3)").arg(k).arg(numbers[k]).arg(expected);
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
    }
}

// Clips filmed turned (a display matrix of 90 or 270 degrees) come out upright: laid out as the
// ffmpeg command shows them, filling the frame's width as the Still motion does.
TEST_F(TimelineConverterExportTool, TurnedClipsComeOutUpright)
{
    const QString plain = dir.file(QStringLiteral("corners.mp4"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=320x240:r=30:d=2", "-vf",
                                   "drawbox=x=0:y=0:w=80:h=60:c=red:t=fill,drawbox=x=240:y=0:w=80:h=60:c=green:t=fill,"
                                   "drawbox=x=0:y=180:w=80:h=60:c=blue:t=fill",
                                   "-c:v", "libx264", "-pix_fmt", "yuv420p", plain},
                                  plain));
    for (const int rotate : {90, 270}) {
        SCOPED_TRACE(rotate);
        const QString turned = dir.file(QStringLiteral("turned%1.mp4").arg(rotate));
        ASSERT_TRUE(kvtest::runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v", QStringLiteral("rotate=%1").arg(rotate),
                                       turned},
                                      turned));
        const QString out = dir.file(QStringLiteral("turned%1.mov").arg(rotate));
        const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("320x240"), QStringLiteral("--motion"),
                                         QStringLiteral("Still"), QStringLiteral("--out"), out, turned});
        ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        const QByteArray movie = encodetest::decodeRgb(out, 1000);
        const qsizetype frameBytes = 320 * 240 * 3;
        ASSERT_GE(movie.size(), 50 * frameBytes);
        const auto shown = encodetest::PackedFrame::rgb(movie.mid(45 * frameBytes, frameBytes), 320, 240);
        const QByteArray reference = encodetest::runTool(
            QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", turned, "-vf", "scale=320:-2,crop=320:240",
                                       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        EXPECT_TRUE(encodetest::sameColoursOnGrid(encodetest::PackedFrame::rgb(reference, 320, 240), shown));
    }
}

// A clip cut short is exported as far as it can be read, with a warning that names it; one
// that gives no picture is refused with its reason.
TEST_F(TimelineConverterExportTool, DamagedClipsAreReported)
{
    const QString whole = dir.file(QStringLiteral("whole.mp4"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=3", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p", "-movflags", "+faststart", whole},
                                  whole));
    const QByteArray bytes = encodetest::readFile(whole);
    const auto cut = [&](const QString &name, qsizetype size) {
        QFile file(dir.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes.left(size)) == size);
        return file.fileName();
    };
    const QString out = dir.file(QStringLiteral("cut.mov"));
    const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("320x240"), QStringLiteral("--out"), out,
                                     cut(QStringLiteral("clip.mp4"), 40000)});
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    const QStringList warnings = run.errorLines.filter(QStringLiteral("warning:"));
    ASSERT_EQ(warnings.size(), 1) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].contains(QRegularExpression(QStringLiteral("clip\\.mp4: only 0\\.\\d\\d s of 3\\.0 s could be read"))))
        << warnings[0].toStdString();
    // The slot lasts as long as what could be read (plus its transition), not the stated 3 s.
    EXPECT_LT(run.timelineSeconds, 3.0);

    const DriverRun refused = runDriver({QStringLiteral("--out"), dir.file(QStringLiteral("none.mov")),
                                         cut(QStringLiteral("header.mp4"), 3000)},
                                        60000);
    EXPECT_EQ(refused.exitCode, 2);
    ASSERT_EQ(refused.errorLines.size(), 1);
    EXPECT_TRUE(refused.errorLines[0].contains(QLatin1String("header.mp4\": none of its pictures could be read")))
        << refused.errorLines[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("none.mov"))));
}

// Music shorter than the timeline loops without a dip: around every joint the loudness in
// 10 ms windows stays within 1.5 dB of the music's own. Compressed music too: its encoder's
// priming is not heard as silence at each repeat, and a repeat lasts as long as the sound
// decodes (an MP3 states a frame or more beyond it).
TEST_F(TimelineConverterExportTool, LoopedMusicHasNoDipAtItsJoints)
{
    const QString photo = kvtest::makeImage(dir, QStringLiteral("p.jpg"), 320, 240);
    const double asked = 1.3;
    struct Format {
        const char *name;
        QStringList codec;
    };
    const QList<Format> formats{
        {"tone.wav", {}},
        {"tone.aiff", {}},
        {"tone.m4a", {QStringLiteral("-c:a"), QStringLiteral("aac")}},
        {"tone.mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}},
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        const QString music = dir.file(QLatin1String(format.name));
        ASSERT_TRUE(kvtest::runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                  QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=%1").arg(asked),
                                                  QStringLiteral("-ac"), QStringLiteral("2")}
                                          + format.codec + QStringList{music},
                                      music));
        // The joints lie where the decoded sound's length says.
        const double loop = double(encodetest::decodeSamples(music).size() / 2) / 44100;
        ASSERT_NEAR(loop, asked, 0.001);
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

// Compressed music that plays once starts on time: a click 0.5 s into an AAC file is heard
// 0.5 s into the movie.
TEST_F(TimelineConverterExportTool, CompressedMusicStartsOnTime)
{
    const QString photo = kvtest::makeImage(dir, QStringLiteral("p.jpg"), 320, 240);
    const QString music = dir.file(QStringLiteral("click.m4a"));
    ASSERT_TRUE(kvtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("aevalsrc='if(between(t,0.5,0.5005),0.9,0)':s=44100:d=30"),
                                   QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"), music},
                                  music));
    const QString out = dir.file(QStringLiteral("click.mov"));
    const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("160x90"), QStringLiteral("--music"), music,
                                     QStringLiteral("--out"), out, photo, photo});
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    const std::vector<float> sound = encodetest::decodeSamples(out);
    ASSERT_GT(sound.size(), size_t(2 * 44100));
    size_t loudest = 0;
    for (size_t i = 0; i < 44100; ++i) {
        if (std::fabs(sound[i * 2]) > std::fabs(sound[loudest * 2]))
            loudest = i;
    }
    EXPECT_GT(std::fabs(sound[loudest * 2]), 0.3f) << "no click in the movie";
    EXPECT_NEAR(double(loudest) / 44100, 0.5, 0.005);
}

namespace {

// Luma of the movie's frames, rows [top, top + rows) of each, all frames one after another.
QByteArray decodeGrayRows(const QString &path, int width, int top, int rows)
{
    return encodetest::runTool(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"), path,
                                QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-vf"),
                                QStringLiteral("crop=%1:%2:0:%3").arg(width).arg(rows).arg(top), QStringLiteral("-f"),
                                QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-")});
}

// Linear interpolation of a profile at x (clamped to its ends).
double sampleAt(const std::vector<double> &p, double x)
{
    x = std::clamp(x, 0.0, double(p.size() - 1));
    const int i = std::min(int(x), int(p.size()) - 2);
    const double f = x - i;
    return p[size_t(i)] * (1 - f) + p[size_t(i) + 1] * f;
}

// How far the content of profile `a` has moved in profile `b`: d with b(x) = a(x + d), to a
// small fraction of a pixel (best whole shift, then Gauss-Newton steps).
double shiftOf(const std::vector<double> &a, const std::vector<double> &b, int margin)
{
    const int n = int(a.size());
    double best = 0, bestError = 1e300;
    for (int d = -margin / 2; d <= margin / 2; ++d) {
        double e = 0;
        for (int x = margin; x < n - margin; ++x)
            e += (a[size_t(x + d)] - b[size_t(x)]) * (a[size_t(x + d)] - b[size_t(x)]);
        if (e < bestError) {
            bestError = e;
            best = d;
        }
    }
    for (int step = 0; step < 8; ++step) {
        double num = 0, den = 0;
        for (int x = margin; x < n - margin; ++x) {
            const double g = (sampleAt(a, x + best + 0.5) - sampleAt(a, x + best - 0.5));
            num += (sampleAt(a, x + best) - b[size_t(x)]) * g;
            den += g * g;
        }
        if (den <= 0)
            break;
        best -= num / den;
    }
    return best;
}

} // namespace

// A steady pan across a photo of vertical bands, from a large JPEG (decoded reduced): the
// picture moves by an amount that changes only smoothly from frame to frame (easing), never
// jumping on single frames.
TEST_F(TimelineConverterExportTool, PanMovesSmoothlyFrameByFrame)
{
    const QString photo = dir.file(QStringLiteral("bands.jpg"));
    ASSERT_TRUE(kvtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("nullsrc=s=2400x1200,geq=lum='128+60*sin(X/23)+50*sin(X/61+1)':cb=128:cr=128"),
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("2"), photo},
                                  photo));
    const QString out = dir.file(QStringLiteral("pan.mov"));
    const int W = 1280, H = 720, top = 240, rows = 240;
    const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("%1x%2").arg(W).arg(H), QStringLiteral("--fps"),
                                     QStringLiteral("30"), QStringLiteral("--bitrate"), QStringLiteral("20000"), QStringLiteral("--motion"),
                                     QStringLiteral("Pan Left"), QStringLiteral("--out"), out, photo});
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    const QByteArray gray = decodeGrayRows(out, W, top, rows);
    const qsizetype frameBytes = qsizetype(W) * rows;
    ASSERT_GT(gray.size(), frameBytes * 60);

    // Each frame's bands as one row (the average of the rows).
    std::vector<std::vector<double>> profiles;
    for (qsizetype f = 0; (f + 1) * frameBytes <= gray.size(); ++f) {
        std::vector<double> p(size_t(W), 0.0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < W; ++x)
                p[size_t(x)] += uchar(gray[f * frameBytes + qsizetype(y) * W + x]) / double(rows);
        profiles.push_back(std::move(p));
    }
    std::vector<double> steps;
    for (size_t f = 1; f < profiles.size(); ++f)
        steps.push_back(std::fabs(shiftOf(profiles[f - 1], profiles[f], 48)));
    // The pan's typical step: the median of the last two thirds (the first holds the transition).
    std::vector<double> later(steps.begin() + qsizetype(steps.size() / 3), steps.end());
    std::nth_element(later.begin(), later.begin() + qsizetype(later.size() / 2), later.end());
    const double typical = later[later.size() / 2];
    ASSERT_GT(typical, 2.0) << "the photo does not pan";

    // Where the pan runs at speed, each step lies on the line through its neighbours.
    int checked = 0;
    double worst = 0;
    for (size_t k = 1; k + 1 < steps.size(); ++k) {
        if (std::min({steps[k - 1], steps[k], steps[k + 1]}) < 0.6 * typical
            || std::max({steps[k - 1], steps[k], steps[k + 1]}) > 1.5 * typical)
            continue;
        ++checked;
        const double jump = std::fabs(steps[k] - (steps[k - 1] + steps[k + 1]) / 2) / steps[k];
        worst = std::max(worst, jump);
        EXPECT_LT(jump, 0.02) << "frame " << k << ": " << steps[k - 1] << ", " << steps[k] << ", " << steps[k + 1] << " px";
    }
    EXPECT_GT(checked, 40);
    RecordProperty("worst_step_jump", QString::number(worst, 'f', 4).toStdString());
}

// A large JPEG that the motion draws at under half its size is decoded reduced (libjpeg's DCT
// scaling); a PNG of the very pixels Qt decodes from it whole is not. Their exports look the
// same: every frame's luma within 1 on average, the whole movie within 0.75 (measured: 0.46 and
// 0.38). Not exactly: the two paths average detail away differently (a 2x2 reduction in the
// decoder against bilinear sampling of the whole picture, then one reduced copy each) and x264
// codes each movie anew, so single edge pixels differ more. A reduced picture stretched by 2 %
// across gives 3.8 and 2.4.
TEST_F(TimelineConverterExportTool, ReducedDecodeLooksLikeTheWholeDecode)
{
    const QString jpeg = dir.file(QStringLiteral("large.jpg"));
    ASSERT_TRUE(kvtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=size=2560x1920"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                   QStringLiteral("-q:v"), QStringLiteral("2"), jpeg},
                                  jpeg));
    const QString png = dir.file(QStringLiteral("large.png"));
    ASSERT_TRUE(QImage(jpeg).save(png, "png"));
    const int W = 640, H = 360;
    QList<QByteArray> movies;
    for (const QString &photo : {jpeg, png}) {
        const QString out = dir.file(QFileInfo(photo).suffix() + QStringLiteral(".mov"));
        // ZoomIn draws the photo at most 640 / 2560 * 5 / 3 of its size (5/12): a reduced decode.
        const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("%1x%2").arg(W).arg(H), QStringLiteral("--fps"),
                                         QStringLiteral("30"), QStringLiteral("--bitrate"), QStringLiteral("20000"),
                                         QStringLiteral("--motion"), QStringLiteral("ZoomIn"), QStringLiteral("--out"), out, photo});
        ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
        movies.append(decodeGrayRows(out, W, 0, H));
    }
    const qsizetype frameBytes = qsizetype(W) * H;
    ASSERT_EQ(movies[0].size(), movies[1].size());
    ASSERT_GE(movies[0].size(), frameBytes * 60);
    double total = 0, worstFrame = 0;
    for (qsizetype f = 0; f < movies[0].size() / frameBytes; ++f) {
        double sum = 0;
        for (qsizetype i = f * frameBytes; i < (f + 1) * frameBytes; ++i)
            sum += std::abs(int(uchar(movies[0][i])) - int(uchar(movies[1][i])));
        worstFrame = std::max(worstFrame, sum / double(frameBytes));
        total += sum;
    }
    EXPECT_LT(worstFrame, 1.0);
    EXPECT_LT(total / double(movies[0].size()), 0.75);
    RecordProperty("worst_frame_mean_difference", QString::number(worstFrame, 'f', 3).toStdString());
    RecordProperty("mean_difference", QString::number(total / double(movies[0].size()), 'f', 3).toStdString());
}

namespace {

// Where each click (a sample above 0.1) begins, in seconds, clicks at least 0.1 s apart.
QList<double> clickTimes(const std::vector<float> &stereo)
{
    QList<double> times;
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
        const double t = double(i) / 44100;
        if (std::fabs(stereo[i * 2]) > 0.1f && (times.isEmpty() || t - times.last() > 0.1))
            times.append(t);
    }
    return times;
}

// The share of the pixels of two packed RGB frames that differ clearly (by more than 40 in a
// channel).
double changedShare(const QByteArray &a, const QByteArray &b)
{
    qsizetype changed = 0;
    const qsizetype n = std::min(a.size(), b.size()) / 3;
    for (qsizetype p = 0; p < n; ++p)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(uchar(a[p * 3 + c])) - int(uchar(b[p * 3 + c]))) > 40) {
                ++changed;
                break;
            }
    return n ? double(changed) / double(n) : 0;
}

} // namespace

// The editor's tracks as the command line fills them: a title shows over its span only, a
// voice-over is heard from its time, and one that would start inside the voice-over before it
// starts where that one ends (the voice-over track holds one clip at a time); photos grouped
// into slideshows make one slot a group.
TEST_F(TimelineConverterExportTool, TitlesVoiceOversAndSlideshowsTakeTheirPlaces)
{
    const QString photo = dir.file(QStringLiteral("gray.png"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=320x180", "-frames:v", "1", photo}, photo));
    const QString voice = dir.file(QStringLiteral("click.wav"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "aevalsrc='if(between(t,0.2,0.2005),0.9,0)':s=44100:d=1", "-ac", "2", voice},
                                  voice));
    const QString out = dir.file(QStringLiteral("places.mov"));
    const DriverRun run = runDriver({QStringLiteral("--size"), QStringLiteral("160x90"), QStringLiteral("--fps"), QStringLiteral("10"),
                                     QStringLiteral("--motion"), QStringLiteral("Still"), QStringLiteral("--title"),
                                     QStringLiteral("Title@2-3"), QStringLiteral("--voice"), voice + QStringLiteral("@1"),
                                     QStringLiteral("--voice"), voice + QStringLiteral("@1.5"), QStringLiteral("--out"), out,
                                     photo, photo});
    ASSERT_EQ(run.exitCode, 0) << run.errorLines.join(QLatin1Char('\n')).toStdString();
    const QList<double> clicks = clickTimes(encodetest::decodeSamples(out));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_NEAR(clicks[0], 1.2, 0.005);
    EXPECT_NEAR(clicks[1], 2.2, 0.005);

    const QByteArray movie = encodetest::decodeRgb(out, 60);
    const qsizetype frameBytes = 160 * 90 * 3;
    ASSERT_GE(movie.size(), 50 * frameBytes);
    const auto frame = [&](double t) { return movie.mid(qsizetype(std::lround(t * 10)) * frameBytes, frameBytes); };
    const QByteArray plain = frame(4.0);
    EXPECT_LT(changedShare(frame(1.8), plain), 0.001);
    EXPECT_GT(changedShare(frame(2.5), plain), 0.01) << "no title at 2.5 s";
    EXPECT_LT(changedShare(frame(3.2), plain), 0.001);

    struct Group {
        int size, slots;
    };
    for (const Group g : {Group{1, 3}, Group{2, 2}, Group{3, 1}}) {
        SCOPED_TRACE(g.size);
        const QString shows = dir.file(QStringLiteral("group%1.mov").arg(g.size));
        const DriverRun grouped = runDriver({QStringLiteral("--size"), QStringLiteral("160x90"), QStringLiteral("--fps"),
                                             QStringLiteral("5"), QStringLiteral("--slideshow"), QStringLiteral("Classic Fade"),
                                             QStringLiteral("--group"), QString::number(g.size), QStringLiteral("--out"), shows,
                                             photo, photo, photo});
        ASSERT_EQ(grouped.exitCode, 0) << grouped.errorLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(grouped.errorLines.first().startsWith(QStringLiteral("slideshow-export: %1 slots,").arg(g.slots)))
            << grouped.errorLines.first().toStdString();
    }
}
