/*
 * Checks how a path, or a source that makes its own bytes, turns into medias. A source opens only
 * when createMedias() is called, which returns separate medias for picture and sound, video first,
 * or an empty list when there is nothing to play. The medias are then sought and read to their
 * end, also with damaged or hostile-sized files, to see that every step returns. The last tests
 * drive the generated WAV stream in three layers: direct reads at an offset, the callbacks FFmpeg
 * uses, and a full probe.
 */
#include "media/LMCustomSource.h"
#include "media/LMFFMedia.h"
#include "media/LMFFMediaStream.h"
#include "media/LMMediaSource.h"
#include "media/LMSubtitleSource.h"
#include "media/LMWavSource.h"
#include "MediaTestUtil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstring>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace mediatest;

TEST(LMMediaSource, ClipSplitsIntoVideoThenAudio)
{
    kvtest::FixtureDir dir;
    const QString clip = kvtest::makeVideo(dir, QStringLiteral("clip.mp4"), 0.5, 64, 48, 10);
    ASSERT_FALSE(clip.isEmpty());
    auto source = LMMediaSource::mediaWithPath(clip);
    // Making the source does not touch the demultiplexer yet. The name is the file name without
    // its extension.
    EXPECT_FALSE(source->isOpen());
    EXPECT_EQ(source->name(), QStringLiteral("clip"));
    const auto medias = source->createMedias();
    ASSERT_EQ(medias.size(), 2);
    EXPECT_TRUE(medias[0]->hasVideo());
    EXPECT_FALSE(medias[0]->hasAudio());
    EXPECT_EQ(medias[0]->videos().size(), 1);
    EXPECT_TRUE(medias[1]->hasAudio());
    EXPECT_FALSE(medias[1]->hasVideo());
    EXPECT_EQ(medias[1]->audios().size(), 1);
    // Separate demultiplexers over the same file.
    EXPECT_NE(medias[0]->formatContext(), medias[1]->formatContext());
    // Each media can therefore seek and read without moving the other one's position.
    EXPECT_NE(medias[0]->source(), medias[1]->source());
    EXPECT_EQ(medias[1]->source()->path(), clip);
    EXPECT_EQ(medias[0]->videoFormat().width, 64);
    EXPECT_EQ(medias[0]->videoFormat().height, 48);
    EXPECT_FLOAT_EQ(medias[0]->framerate(), 10.0f);
    // The tolerance of 60 ms is less than one frame, 100 ms at 10 frames per second, so a missing
    // or extra frame fails.
    EXPECT_NEAR(double(medias[0]->duration()), 500000.0, 60000.0);
    EXPECT_FALSE(source->isDRM());
    // These are the container's four-character tags, so H.264 appears as avc1 here, not under its
    // decoder's name.
    const QStringList codecs = source->codecs();
    ASSERT_EQ(codecs.size(), 2);
    EXPECT_EQ(codecs[0], QStringLiteral("avc1"));
    EXPECT_EQ(codecs[1], QStringLiteral("mp4a"));
}

TEST(LMMediaSource, SoundOnlyAndSubtitleOnlyFiles)
{
    kvtest::FixtureDir dir;
    const QString tone = kvtest::makeTone(dir, QStringLiteral("tone.m4a"), 0.3);
    ASSERT_FALSE(tone.isEmpty());
    const auto music = LMMediaSource::mediaWithPath(tone)->createMedias();
    ASSERT_EQ(music.size(), 1);
    EXPECT_TRUE(music[0]->hasAudio());

    const QString srt = writeBytes(dir, QStringLiteral("only.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
    auto subtitleSource = LMMediaSource::mediaWithPath(srt);
    // A subtitle file opens well but offers nothing to play. isOpen() tells this case from a file
    // that could not be opened, where the list is empty too.
    EXPECT_TRUE(subtitleSource->createMedias().isEmpty());
    EXPECT_TRUE(subtitleSource->isOpen());

    auto subtitle = LMSubtitleSource::mediaWithPath(srt);
    EXPECT_TRUE(subtitle->isSubtitle());
    // The answer depends on the class of the source, not on what the file holds: the same path
    // gives true above and false here.
    EXPECT_FALSE(LMMediaSource::mediaWithPath(srt)->isSubtitle());
    // A copy keeps the class and the path, never the demultiplexer.
    auto copied = subtitleSource->copy();
    EXPECT_FALSE(copied->isOpen());
    EXPECT_EQ(copied->path(), srt);
    EXPECT_TRUE(subtitle->copy()->isSubtitle());
}

TEST(LMMediaSource, SongWithCoverArtIsAudioOnly)
{
    kvtest::FixtureDir dir;
    const QString cover = kvtest::makeImage(dir, QStringLiteral("cover.png"), 32, 32);
    const QString song = dir.file(QStringLiteral("song.mp3"));
    // The mapping makes the sound stream 0 and the picture stream 1. The attached_pic flag marks
    // the picture as a cover; without it, the file would look like a movie with a single frame.
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.5", "-i", cover, "-map", "0", "-map", "1",
                                   "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", song},
                                  song));
    const auto medias = LMMediaSource::mediaWithPath(song)->createMedias();
    ASSERT_EQ(medias.size(), 1);
    EXPECT_TRUE(medias[0]->hasAudio());
    EXPECT_FALSE(medias[0]->hasVideo());
    // The picture stream exists but never opens.
    const auto streams = medias[0]->streams();
    ASSERT_EQ(streams.size(), 2);
    EXPECT_TRUE(streams[1]->isVideo());
    EXPECT_FALSE(streams[1]->isOpen());
    EXPECT_FALSE(streams[1]->enable());
}

// Bad input never crashes or hangs: it gives no medias, or medias whose reading ends.
TEST(LMMediaSource, BadInputTable)
{
    kvtest::FixtureDir dir;
    const QString clip = kvtest::makeVideo(dir, QStringLiteral("whole.mp4"), 1.0, 64, 48, 10);
    ASSERT_FALSE(clip.isEmpty());
    const QByteArray whole = readBytes(clip);
    // The faststart copy has its index in front of the media data, so cutting off its end loses
    // pictures but still lets the streams be found.
    const QString fast = dir.file(QStringLiteral("fast.mp4"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-i", clip, "-c", "copy", "-movflags", "+faststart", fast}, fast));
    const QByteArray fastBytes = readBytes(fast);

    QByteArray noise(64 * 1024, 0);
    // A fixed seed gives the same noise in every run. The top byte is taken because the low bits
    // of such a generator repeat after very few steps.
    uint32_t seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    // A RIFF header whose format chunk claims nearly 4 GB.
    QByteArray hugeWav("RIFF\0\0\0\0WAVEfmt \xf0\xff\xff\xff", 20);
    // The explicit length of 20 above keeps the zero bytes, at which a plain C string would end.
    // Only 64 bytes follow the header, far fewer than it claims.
    hugeWav += QByteArray(64, '\x01');
    // A PNG whose header claims 60000 x 60000 pixels.
    QByteArray hugePng = readBytes(kvtest::makeImage(dir, QStringLiteral("small.png"), 16, 16));
    // The replacement below covers bytes 16 to 23, where a PNG keeps width and height as
    // big-endian numbers: 0x0000EA60 is 60000. The chunk's checksum is left as it was.
    ASSERT_GT(hugePng.size(), 24);
    const char dims[8] = {0, 0, char(0xea), 0x60, 0, 0, char(0xea), 0x60};
    hugePng.replace(16, 8, QByteArray(dims, 8));
    // An ID3 tag claiming 256 MB in front of nothing.
    QByteArray hugeId3("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10);
    // ID3 sizes use seven bits per byte, so four bytes of 0x7f mean 2^28 - 1. Only 100 bytes
    // follow.
    hugeId3 += QByteArray(100, '\0');

    struct Case {
        const char *name;
        QString path;
        bool mayOpen; // FFmpeg may find streams; reading must then end by itself
    };
    // The files are written while the table is built; only the first path is left without one.
    // False demands an empty list, while true accepts an empty list or medias that can be read to
    // their end.
    const Case cases[] = {
        {"missing", dir.file(QStringLiteral("missing.mp4")), false},
        {"empty", writeBytes(dir, QStringLiteral("empty.mp4"), QByteArray()), false},
        {"prose", writeBytes(dir, QStringLiteral("notes.mov"), QByteArray("Not a movie at all, just words.\n").repeated(50)), false},
        {"noise", writeBytes(dir, QStringLiteral("noise.mov"), noise), false},
        {"header only", writeBytes(dir, QStringLiteral("head.mp4"), whole.left(2048)), false},
        {"mid-packet", writeBytes(dir, QStringLiteral("cut.mp4"), fastBytes.left(fastBytes.size() * 2 / 3 + 7)), true},
        {"huge wav header", writeBytes(dir, QStringLiteral("huge.wav"), hugeWav), true},
        {"huge png", writeBytes(dir, QStringLiteral("huge.png"), hugePng), true},
        {"huge id3", writeBytes(dir, QStringLiteral("huge.mp3"), hugeId3), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.isEmpty());
        QElapsedTimer timer;
        // One limit covers opening, reading and decoding of a case, so slow progress fails as well
        // as a wrong result.
        timer.start();
        auto source = LMMediaSource::mediaWithPath(c.path);
        const auto medias = source->createMedias();
        if (!c.mayOpen) {
            EXPECT_TRUE(medias.isEmpty());
        }
        EXPECT_FALSE(source->isDRM());
        for (const auto &media : medias) {
            media->seek(0);
            int packets = 0;
            // The cap ends the loop even if the media never reports its end; the count then
            // reaches 100000 and fails the check below.
            while (media->forwardNextPacket() && packets < 100000)
                ++packets;
            EXPECT_LT(packets, 100000);
            EXPECT_TRUE(media->atEnd());
            // The picture and the sound are asked for after the end has been reached. What they
            // give is not checked, as it differs by case; the calls only have to return.
            if (media->hasVideo())
                media->videoFrameAtTime(10000000);
            std::vector<float> sound(2 * 1024, 0.0f);
            media->readSample(sound.data(), 1024);
        }
        EXPECT_LT(timer.elapsed(), 20000);
    }

    // The file cut in the middle of a packet still gives its first pictures.
    auto cut = LMMediaSource::mediaWithPath(dir.file(QStringLiteral("cut.mp4")))->createMedias();
    // Uses cut.mp4, which the table above wrote. Video comes first in the list, so index 0 is the
    // picture.
    ASSERT_FALSE(cut.isEmpty());
    cut[0]->seek(0);
    EXPECT_NE(cut[0]->videoFrameAtTime(0), nullptr);
}

TEST(LMMediaSource, MissingFileGivesNothing)
{
    // A named pipe or a device would block or never end: refused at once.
    kvtest::FixtureDir dir;
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. The
    // ordinary .mp4 name gives no hint, so the kind of file has to be looked at before it is
    // opened.
    const QString fifo = dir.file(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(LMMediaSource::mediaWithPath(fifo)->createMedias().isEmpty());
    EXPECT_TRUE(LMMediaSource::mediaWithPath(QStringLiteral("/dev/zero"))->createMedias().isEmpty());

    auto source = LMMediaSource::mediaWithPath(QStringLiteral("/nonexistent/folder/clip.mov"));
    EXPECT_TRUE(source->createMedias().isEmpty());
    // After a failed open the getters still answer with plain defaults and need no demultiplexer.
    EXPECT_FALSE(source->isOpen());
    EXPECT_FALSE(source->isDRM());
    EXPECT_EQ(source->start_time(), 0);
    EXPECT_TRUE(LMMediaSource::mediaWithPath(QString())->createMedias().isEmpty());
}

// A playlist may not make the demultiplexer read other files.
TEST(LMMediaSource, PlaylistCannotPullInOtherFiles)
{
    // The segment is a valid video in the same folder as the playlist, so following the entry
    // would produce a picture. That makes the missing picture below meaningful.
    kvtest::FixtureDir dir;
    const QString segment = dir.file(QStringLiteral("segment.ts"));
    ASSERT_TRUE(kvtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "mpeg2video", segment}, segment));
    const QString playlist = writeBytes(dir, QStringLiteral("list.m3u8"),
                                        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nsegment.ts\n#EXT-X-ENDLIST\n");
    auto medias = LMMediaSource::mediaWithPath(playlist)->createMedias();
    // Both outcomes pass: no medias at all, or medias that never deliver a picture.
    for (const auto &media : medias) {
        media->seek(0);
        EXPECT_EQ(media->videoFrameAtTime(0), nullptr);
    }
    // A name that looks like a URL is still a file name.
    EXPECT_TRUE(LMMediaSource::mediaWithPath(QStringLiteral("http://127.0.0.1:9/x.mp4"))->createMedias().isEmpty());
}

TEST(LMWavSource, ServesHeaderThenSilence)
{
    auto wav = LMWavSource::make();
    EXPECT_EQ(wav->path(), QStringLiteral("filename.wav"));
    // Three hours of 44100 frames a second at 8 bytes each (two floats), plus a header of 56
    // bytes. The sum no longer fits a signed 32-bit number.
    EXPECT_EQ(wav->filesize(), 3810240000LL + 56);
    const uint8_t *header = LMWavSource::header();
    EXPECT_EQ(std::memcmp(header, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(header + 36, "fact", 4), 0);

    uint8_t buffer[16];
    // The filler differs from the zeros of silence, so bytes that read() did not write can be told
    // apart.
    std::memset(buffer, 0xAA, sizeof buffer);
    // The header's last eight bytes are "data" at 48 and its size at 52. A read of ten bytes from
    // 50 therefore crosses from "ta" through the size into the first four bytes of silence.
    wav->setRead_offset(50);
    EXPECT_EQ(wav->read(buffer, 10), 10);
    EXPECT_EQ(buffer[0], 't');
    EXPECT_EQ(buffer[1], 'a');
    // Little-endian. Each byte is widened to unsigned before the shift, because the top one, 0xE3,
    // would overflow a signed int when moved up by 24 bits.
    const uint32_t size = uint32_t(buffer[2]) | uint32_t(buffer[3]) << 8 | uint32_t(buffer[4]) << 16 | uint32_t(buffer[5]) << 24;
    EXPECT_EQ(size, 3810240000u);
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(buffer[i], 0);
    EXPECT_EQ(buffer[10], 0xAA);

    wav->setRead_offset(wav->filesize());
    EXPECT_EQ(wav->read(buffer, 10), 0);
    // Near the end the read is shortened to the three bytes left. At the end, or from a negative
    // offset, it gives 0.
    wav->setRead_offset(wav->filesize() - 3);
    EXPECT_EQ(wav->read(buffer, 10), 3);
    wav->setRead_offset(-5);
    EXPECT_EQ(wav->read(buffer, 10), 0);
}

TEST(LMWavSource, CallbacksEndAndRefuseOutsidePositions)
{
    auto wav = LMWavSource::make();
    // The callbacks get the source as a bare pointer that owns nothing, so wav has to outlive
    // these calls.
    void *opaque = wav.get();
    // AVSEEK_SIZE only asks for the length. The calls after it build on each other: 100 from the
    // start, 10 further to 110, then 6 before the end.
    EXPECT_EQ(LMCustomSource::seek(opaque, 0, AVSEEK_SIZE), wav->filesize());
    EXPECT_EQ(LMCustomSource::seek(opaque, 100, SEEK_SET), 100);
    EXPECT_EQ(LMCustomSource::seek(opaque, 10, SEEK_CUR), 110);
    EXPECT_EQ(LMCustomSource::seek(opaque, -6, SEEK_END), wav->filesize() - 6);
    // Outside the stream: refused, position unchanged.
    EXPECT_LT(LMCustomSource::seek(opaque, -1, SEEK_SET), 0);
    // One byte past the end and an unknown origin of 42 are turned down like the negative
    // position, which leaves the offset where the last valid seek put it.
    EXPECT_LT(LMCustomSource::seek(opaque, 1, SEEK_END), 0);
    EXPECT_LT(LMCustomSource::seek(opaque, 0, 42), 0);
    EXPECT_EQ(wav->read_offset(), wav->filesize() - 6);

    uint8_t buffer[16];
    // Asked for 16 bytes, it hands over the 6 that remain and moves exactly to the end.
    EXPECT_EQ(LMCustomSource::read_packet(opaque, buffer, 16), 6);
    EXPECT_EQ(wav->read_offset(), wav->filesize());
    // The end is AVERROR_EOF, never 0 (FFmpeg would wait for more forever).
    EXPECT_EQ(LMCustomSource::read_packet(opaque, buffer, 16), AVERROR_EOF);

    // A custom source that delivers nothing at all fails to open instead of hanging.
    auto nothing = std::make_shared<LMCustomSource>();
    EXPECT_TRUE(nothing->createMedias().isEmpty());
}

TEST(LMWavSource, ProbesAsThreeHoursOfFloatStereo)
{
    auto wav = LMWavSource::make();
    const auto medias = wav->createMedias();
    ASSERT_EQ(medias.size(), 1);
    const auto audio = medias[0]->audioStream();
    ASSERT_TRUE(audio);
    const LMFFAudioFormat format = audio->audioFormat();
    // 3 is FFmpeg's number for interleaved float samples.
    EXPECT_EQ(format.sample_fmt, 3);
    EXPECT_EQ(format.sample_rate, 44100);
    EXPECT_EQ(format.channel_layout, lm_get_default_channel_layout(2));
    // The first factor is 64 bits wide, so the product of 10800000000 microseconds does not
    // overflow int.
    EXPECT_EQ(medias[0]->duration(), int64_t(3) * 3600 * 1000000);
    // It mixes silence, and a seek deep into it works.
    medias[0]->seek(int64_t(2) * 3600 * 1000000);
    // Two hours in, the byte offset is about 2.54 billion, beyond signed 32 bits, so positions
    // must be kept in 64 bits. The buffer starts at zero, and mixing silence into it must leave it
    // so.
    std::vector<float> sound(2 * 4096, 0.0f);
    medias[0]->readSample(sound.data(), 4096);
    for (float v : sound)
        EXPECT_EQ(v, 0.0f);
}
