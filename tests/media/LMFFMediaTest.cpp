/*
 * Builds short clips, songs and subtitle files in a fixture directory, opens them and checks the
 * samples, pictures and text that come back. A media comes either from createMedias() or from an
 * LMFFMedia given its source before open(). The tests then seek and ask for data at media times in
 * microseconds; reading goes on from where the last request stopped, so a seek marks a fresh
 * start. Frame pts count in the stream's own timebase and are converted before they are compared.
 * The static helpers for subtitle lines, frame rates and palette colours are checked from plain
 * values, with no file.
 */
#include "media/LMFFAudioResample.h"
#include "media/LMFFMedia.h"
#include "media/LMFFMediaStream.h"
#include "media/LMMediaSource.h"
#include "media/LMSubtitleSource.h"
#include "MediaTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace mediatest;

namespace {

// Converts a pts from the stream's timebase to seconds: with a timebase of 1/15360, pts 7680 gives
// 0.5. The stream is dereferenced unchecked, so callers assert that it exists first.
double seconds(const std::shared_ptr<LMFFMediaStream> &stream, int64_t pts)
{
    return double(pts) * av_q2d(stream->timebase());
}

// Returns the media whether or not open() found anything, so callers assert hasSubtitle() before
// they use its stream.
std::shared_ptr<LMFFMedia> openSubtitle(const QString &path)
{
    auto media = std::make_shared<LMFFMedia>();
    media->setSource(LMSubtitleSource::mediaWithPath(path));
    media->open();
    return media;
}

} // namespace

TEST(LMFFMedia, AudioStartingLateGivesLeadingSilence)
{
    kvtest::FixtureDir dir;
    // The offset of 0.5 s applies to the input after it, so the video starts at 0 and the tone at
    // 0.5 s, which is frame 22050 at 44100 Hz. PCM keeps the edge sharp; a lossy codec would smear
    // it over neighbouring samples.
    const QString file = ffmpeg(dir, QStringLiteral("late.mkv"),
                                {"-f", "lavfi", "-i", "testsrc2=size=32x32:rate=5:duration=1.5", "-itsoffset", "0.5",
                                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-map", "0:v",
                                 "-map", "1:a", "-c:v", "mpeg4", "-c:a", "pcm_f32le"});
    ASSERT_FALSE(file.isEmpty());
    const auto medias = LMMediaSource::mediaWithPath(file)->createMedias();
    ASSERT_EQ(medias.size(), 2);
    const auto audio = medias[1];
    audio->seek(0);
    // Blocks of 2048 frames do not divide 22050: the audio still starts at its own frame.
    std::vector<float> all;
    // 16 blocks make 32768 frames, about 0.74 s, enough to cover the late start and the window
    // measured below. The sound begins inside block 10, which starts at frame 20480, at offset
    // 1570.
    for (int block = 0; block < 16; ++block) {
        // Zeroed anew for each block because readSample adds to the buffer. The size counts
        // interleaved stereo floats, the argument to readSample counts frames.
        std::vector<float> buffer(2 * 2048, 0.0f);
        audio->readSample(buffer.data(), 2048);
        all.insert(all.end(), buffer.begin(), buffer.end());
    }
    // Stays -1 when everything is silent, which then fails the lower bound.
    int firstSound = -1;
    for (size_t i = 0; i < all.size() / 2; ++i) {
        if (all[i * 2] != 0.0f) {
            firstSound = int(i);
            break;
        }
    }
    // Not one frame too early is allowed. The upper bound leaves two frames of room because a sine
    // starting at phase zero has a first sample of 0, which this search passes over.
    EXPECT_GE(firstSound, 22050);
    EXPECT_LE(firstSound, 22052);
    // Both channels, and the mono tone (amplitude 1/8) at -3 dB on each side after it.
    float peak = 0;
    // 2000 frames hold nearly 20 periods of 440 Hz (about 100 frames each), so some sample falls
    // close to the crest and the peak is about 0.088.
    for (size_t i = 23000; i < 25000; ++i) {
        EXPECT_FLOAT_EQ(all[i * 2], all[i * 2 + 1]);
        peak = std::max(peak, std::fabs(all[i * 2]));
    }
    EXPECT_NEAR(peak, 0.125f * 0.7071f, 0.005f);
    // Mixing adds to what the buffer holds.
    std::vector<float> ones(2 * 16, 1.0f);
    // Media time 0 is still before the tone, so silence is mixed in: 1 + 0 stays 1, while a
    // readSample that overwrote the buffer would leave 0.
    audio->seek(0);
    audio->readSample(ones.data(), 16);
    EXPECT_FLOAT_EQ(ones[0], 1.0f);
}

// Lossy sound: media time 0 is its first decoded sample at full level (the encoder's priming
// is decoded and dropped, not heard as a faded start), and its length is the sound's own
// (MP3 states more).
TEST(LMFFMedia, LossySoundStartsAtZeroAndLastsItsDecodedLength)
{
    kvtest::FixtureDir dir;
    for (const auto &[name, codec] : {std::pair{"t.m4a", "aac"}, std::pair{"t.mp3", "libmp3lame"}}) {
        SCOPED_TRACE(name);
        const QString file = ffmpeg(dir, QLatin1String(name),
                                    {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=1.3", "-ac",
                                     "2", "-c:a", codec});
        ASSERT_FALSE(file.isEmpty());
        auto media = std::make_shared<LMFFMedia>();
        media->setSource(LMMediaSource::mediaWithPath(file));
        media->open();
        // The tolerance of 1 ms is far below one coded frame (1024 samples in AAC, 1152 in MP3, or
        // 23 to 26 ms), so counting one frame of padding too many fails.
        EXPECT_NEAR(double(media->duration()) / 1e6, 1.3, 0.001);
        // Twice: the second seek back to the start must give the same.
        for (int pass = 0; pass < 2; ++pass) {
            media->seek(0);
            std::vector<float> start(2 * 4410, 0.0f);
            media->readSample(start.data(), 4410);
            // Mean power in dB of 441 left samples. That is 10 ms, ten whole periods of 1000 Hz,
            // so the phase at which the window begins does not matter. The floor of 1e-12 turns
            // pure silence into -120 dB instead of the logarithm of zero.
            const auto level = [&](int from) {
                double sum = 0;
                for (int i = from; i < from + 441; ++i)
                    sum += double(start[size_t(i) * 2]) * start[size_t(i) * 2];
                return 10 * std::log10(std::max(1e-12, sum / 441));
            };
            // Compares the first 10 ms with the 10 ms that start at 50 ms. A start at half
            // amplitude would lie 6 dB lower and fail.
            EXPECT_NEAR(level(0), level(2205), 1.5) << "pass " << pass;
        }
    }
}

TEST(LMFFMedia, VideoFramesInOrderAndLastFrameAfterEnd)
{
    kvtest::FixtureDir dir;
    // x264 with B-frames: the decoder holds frames back until it is drained.
    const QString clip = kvtest::makeVideo(dir, QStringLiteral("clip.mp4"), 1.0, 64, 48, 30, false);
    ASSERT_FALSE(clip.isEmpty());
    const auto medias = LMMediaSource::mediaWithPath(clip)->createMedias();
    ASSERT_EQ(medias.size(), 1);
    const auto media = medias[0];
    const auto video = media->videoStream();
    ASSERT_TRUE(video);
    media->seek(0);
    // No frame of this clip has pts -1, so the first one counts as distinct.
    int64_t previous = -1;
    int distinct = 0;
    for (int i = 0; i < 30; ++i) {
        // The division rounds down, so for frame 1 it gives 33333, just before the true start at
        // 33333.33. The extra millisecond moves the request safely inside the frame's own
        // interval. The returned frame is not freed here.
        AVFrame *frame = media->videoFrameAtTime(int64_t(i) * 1000000 / 30 + 1000);
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_NEAR(seconds(video, frame->pts), i / 30.0, 0.002) << i;
        if (frame->pts != previous)
            ++distinct;
        previous = frame->pts;
        EXPECT_EQ(frame->width, 64);
        EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    }
    EXPECT_EQ(distinct, 30);

    // Beyond the end: the last picture.
    media->seek(5000000);
    // The clip has 30 frames in 1 s, so the last one is number 29, at about 0.967 s.
    AVFrame *last = media->videoFrameAtTime(5000000);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(seconds(video, last->pts), 29 / 30.0, 0.002);

    // Back to the middle after reaching the end.
    media->seek(500000);
    // Reaching the end drained the decoder, and FFmpeg's decoders take no packets after that until
    // they are flushed. The seek has to undo this state before frame 15, at exactly 0.5 s, can
    // come out.
    AVFrame *middle = media->videoFrameAtTime(500000);
    ASSERT_NE(middle, nullptr);
    EXPECT_NEAR(seconds(video, middle->pts), 0.5, 0.002);

    int calls = 0;
    // The callback must run before thumbnailAtTime returns: it captures locals by reference and
    // the count is checked right after. A failed ASSERT inside it leaves only the lambda, not the
    // test.
    media->thumbnailAtTime(200000, [&](AVFrame *frame) {
        ++calls;
        ASSERT_NE(frame, nullptr);
        EXPECT_NEAR(seconds(video, frame->pts), 0.2, 0.05);
    });
    EXPECT_EQ(calls, 1);
}

TEST(LMFFMedia, SelectAudioByNumber)
{
    kvtest::FixtureDir dir;
    const QString file = ffmpeg(dir, QStringLiteral("two.mkv"),
                                {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-f", "lavfi", "-i",
                                 "sine=frequency=880:duration=0.3", "-map", "0:a", "-map", "1:a", "-c:a", "pcm_s16le",
                                 "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fre"});
    ASSERT_FALSE(file.isEmpty());
    auto media = std::make_shared<LMFFMedia>();
    media->setSource(LMMediaSource::mediaWithPath(file));
    // The set holds audio numbers counted from 0. It is given before open() so that the first
    // opening already honours it.
    media->setSelectAudios(QSet<int>{1});
    media->open();
    const auto streams = media->streams();
    ASSERT_EQ(streams.size(), 2);
    // An audio left out of the selection stays in streams(), disabled, but is missing from
    // audios(); audioStream() then gives the selected one.
    EXPECT_FALSE(streams[0]->enable());
    EXPECT_TRUE(streams[1]->enable());
    EXPECT_EQ(media->audios().size(), 1);
    EXPECT_EQ(media->audioStream(), streams[1]);
    // The names follow the default locale, which is shared by the whole process, so it is put back
    // for later tests. The check between is an EXPECT, so a mismatch cannot skip the restoring.
    // Both names are listed although only one audio is enabled.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(media->audioNames(), (QStringList{QStringLiteral("English"), QStringLiteral("French")}));
    QLocale::setDefault(savedLocale);
    // Without a selection both take part.
    media->setSelectAudios(std::nullopt);
    // Applies the new selection to a media that is already open. The stream objects fetched
    // earlier stay in use and are checked again below.
    media->updateSelectStreams();
    EXPECT_EQ(media->audios().size(), 2);
    // Only the selected container streams open.
    media->setSelectStreams(QSet<int>{0});
    media->updateSelectStreams();
    EXPECT_TRUE(streams[0]->isOpen());
    EXPECT_FALSE(streams[1]->isOpen());
    // A packet of a stream the media does not have is dropped.
    AVPacket *packet = av_packet_alloc();
    // One index past the end and one below zero test both bounds. The packet has no data, so only
    // the index can decide, and it still belongs to the caller after both refusals.
    packet->stream_index = 99;
    EXPECT_FALSE(media->forwardPacket(packet));
    packet->stream_index = -1;
    EXPECT_FALSE(media->forwardPacket(packet));
    av_packet_free(&packet);
}

TEST(LMFFMedia, SubtitleTiming)
{
    kvtest::FixtureDir dir;
    const QString srt = writeBytes(dir, QStringLiteral("a.srt"),
                                   "1\n00:00:01,000 --> 00:00:02,500\nFirst line\n\n"
                                   "2\n00:00:05,000 --> 00:00:06,000\nSecond, with a comma\n\n");
    auto media = openSubtitle(srt);
    ASSERT_TRUE(media->hasSubtitle());
    const auto stream = media->subtitleStream();
    const AVRational tb = stream->timebase();
    // With a timebase of 1/1000 this is 1000, the smallest step past a start time that the stream
    // can express.
    const int64_t unit = av_rescale_q(1, tb, AV_TIME_BASE_Q); // one tick of the stream in microseconds
    media->seek(0);
    EXPECT_TRUE(media->subtitleStringAtTime(500000).isEmpty());
    // Starts afresh, so the answer at the exact start does not depend on the request at 0.5 s.
    media->seek(0);
    EXPECT_TRUE(media->subtitleStringAtTime(1000000).isEmpty()); // exactly at the start: not yet
    EXPECT_EQ(media->subtitleStringAtTime(1000000 + unit), QStringLiteral("First line"));
    EXPECT_EQ(media->subtitleStringAtTime(2400000), QStringLiteral("First line"));
    // Between the two cues: the first has ended at 2.5 s and must be cleared although the next
    // begins only at 5 s.
    EXPECT_TRUE(media->subtitleStringAtTime(3000000).isEmpty());
    EXPECT_EQ(media->subtitleStringAtTime(5500000), QStringLiteral("Second, with a comma"));
    EXPECT_TRUE(media->subtitleStringAtTime(7000000).isEmpty());
    EXPECT_TRUE(media->subtitleAtTime(5500000).isNull()); // text only, no picture

    const QString ass = writeBytes(dir, QStringLiteral("b.ass"),
                                   "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                                   "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                                   "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1\n\n"
                                   "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                   "Dialogue: 0,0:00:02.00,0:00:04.00,Default,,0,0,0,,{\\i1}Well, hello{\\i0} there\\Nsecond line\n");
    auto styled = openSubtitle(ass);
    ASSERT_TRUE(styled->hasSubtitle());
    styled->seek(0);
    EXPECT_TRUE(styled->subtitleStringAtTime(1000000).isEmpty());
    // The style overrides in braces vanish, \N becomes a line break and the comma inside the text
    // survives.
    EXPECT_EQ(styled->subtitleStringAtTime(3000000), QStringLiteral("Well, hello there\nsecond line"));
}

TEST(LMFFMediaStream, AssLineText)
{
    struct Case {
        const char *line;
        const char *text;
    };
    // The text begins after the eighth comma, so later commas belong to it. A line with too few
    // commas is returned whole, and an unclosed brace swallows the rest of the line.
    const Case cases[] = {
        {"0,0,Default,,0,0,0,,Hello", "Hello"},
        {"0,0,Default,,0,0,0,,One, two, three", "One, two, three"},
        {"0,0,Default,,0,0,0,,{\\an8}{\\b1}Top{\\b0} line", "Top line"},
        {"0,0,Default,,0,0,0,,word\\Nword", "word\nword"},
        {"0,0,Default,,0,0,0,,", ""},
        {"no commas at all", "no commas at all"},
        {"0,0,Default,,0,0,0,,unclosed {block", "unclosed "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LMFFMediaStream::textFromAssLine(QString::fromUtf8(c.line)), QString::fromUtf8(c.text)) << c.line;
}

TEST(LMFFMediaStream, FrameRateTable)
{
    struct Case {
        AVRational real, average;
        float expected;
    };
    // The real rate counts up to 50; at 51 the average takes over, and 30 stands in when that is
    // 0/0. The NTSC rates have fixed results: 24000/1001 must give 23.97, since 23.976 would fail
    // the float comparison, and 60000/1001 gives 30.
    const Case cases[] = {
        {{24000, 1001}, {24000, 1001}, 23.97f},
        {{30000, 1001}, {30000, 1001}, 29.97f},
        {{60000, 1001}, {60000, 1001}, 30.0f},
        {{25, 1}, {25, 1}, 25.0f},
        {{50, 1}, {50, 1}, 50.0f},
        {{51, 1}, {25, 1}, 25.0f},
        {{90000, 1}, {0, 0}, 30.0f},
        {{0, 0}, {24, 1}, 24.0f},
        {{0, 0}, {0, 0}, 30.0f},
        {{1, 2}, {15, 1}, 15.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(LMFFMediaStream::framerateFor(c.real, c.average), c.expected) << c.real.num << "/" << c.real.den;
}

TEST(LMFFMediaStream, PaletteColoursClamped)
{
    // The bytes are Y, Cr, Cb from the top. Neutral chroma of 0x80 gives a grey equal to Y, so the
    // luma range of 16 to 235 is not stretched to 0 to 255.
    EXPECT_EQ(LMFFMediaStream::rgbFromYCrCb(0x108080), 0x101010u);   // black
    EXPECT_EQ(LMFFMediaStream::rgbFromYCrCb(0xEB8080), 0xEBEBEBu);   // white
    // Out of the legal range: each component held to 0-255 instead of spilling into the next.
    EXPECT_EQ(LMFFMediaStream::rgbFromYCrCb(0xFFFF00) >> 16, 0xFFu);
    // Y and Cb of 0 push blue far below zero; unclamped, the negative value would set the bits of
    // its neighbours.
    EXPECT_EQ(LMFFMediaStream::rgbFromYCrCb(0x00FF00) & 0xFF, 0x00u);
    EXPECT_LE(LMFFMediaStream::rgbFromYCrCb(0xFFFFFF), 0xFFFFFFu);
}

TEST(LMFFMediaStream, NonAudioFormats)
{
    kvtest::FixtureDir dir;
    const QString clip = kvtest::makeVideo(dir, QStringLiteral("v.mp4"), 0.2, 32, 32, 10, false);
    const auto medias = LMMediaSource::mediaWithPath(clip)->createMedias();
    ASSERT_EQ(medias.size(), 1);
    const auto video = medias[0]->videoStream();
    ASSERT_TRUE(video);
    // Asked for audio, a video stream answers with -1, FFmpeg's value for no sample format, and a
    // rate of 0.
    EXPECT_EQ(video->audioFormat().sample_fmt, -1);
    EXPECT_EQ(video->audioFormat().sample_rate, 0);
    EXPECT_EQ(video->videoFormat().pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video->mediaType(), 0);
    EXPECT_EQ(video->codecName(), QStringLiteral("h264"));
    EXPECT_FALSE(video->isValidAudio());
}

// Three MP3 frames handed over as one packet come out 1152 samples apart.
TEST(LMFFMediaStream, SeveralAudioFramesInOnePacket)
{
    kvtest::FixtureDir dir;
    const QString mp3 = ffmpeg(dir, QStringLiteral("t.mp3"),
                               {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "libmp3lame"});
    ASSERT_FALSE(mp3.isEmpty());
    auto media = std::make_shared<LMFFMedia>();
    media->setSource(LMMediaSource::mediaWithPath(mp3));
    media->open();
    const auto audio = media->audioStream();
    ASSERT_TRUE(audio);
    audio->seek(0);

    // Packets 5, 6 and 7 of the file joined into one.
    AVFormatContext *context = media->formatContext();
    AVPacket *packet = av_packet_alloc();
    QByteArray joined;
    int64_t firstPts = AV_NOPTS_VALUE;
    // Reads straight from the demultiplexer, so these packets do not pass through the media's own
    // decoding. The first five are thrown away, and each is unreferenced before the next read
    // reuses the packet.
    for (int i = 0; i < 8 && av_read_frame(context, packet) >= 0; ++i) {
        if (i >= 5) {
            if (firstPts == AV_NOPTS_VALUE)
                firstPts = packet->pts;
            joined.append(reinterpret_cast<const char *>(packet->data), packet->size);
        }
        av_packet_unref(packet);
    }
    ASSERT_NE(firstPts, AV_NOPTS_VALUE);
    // av_new_packet also adds the zeroed padding that decoders may read past the data, and resets
    // the other fields, so the times and stream index are set only after it.
    ASSERT_EQ(av_new_packet(packet, int(joined.size())), 0);
    memcpy(packet->data, joined.constData(), size_t(joined.size()));
    packet->pts = packet->dts = firstPts;
    packet->stream_index = 0;
    // The counter runs on from earlier decoding, so only its growth is checked.
    const int before = audio->outputSamples();
    EXPECT_TRUE(audio->decodePacket(packet));
    av_packet_free(&packet);
    // The joined packet carries one pts, so the times of its second and third frames must be
    // derived from the sample count. With a timebase of 1/14112000 the step is 368640 ticks.
    // frame() holds the last of the three, two steps after the first.
    const int64_t step = av_rescale_q(1152, AVRational{1, 44100}, audio->timebase());
    EXPECT_EQ(audio->frame()->pts, firstPts + 2 * step);
    EXPECT_EQ(audio->frame()->nb_samples, 1152);
    EXPECT_EQ(audio->outputSamples() - before, 3 * 1152);
}

// After a seek, audio frames whose middle lies before the target are dropped.
TEST(LMFFMediaStream, SeekDropsEarlierAudio)
{
    kvtest::FixtureDir dir;
    const QString wav = kvtest::makeTone(dir, QStringLiteral("t.wav"), 1.0);
    auto media = std::make_shared<LMFFMedia>();
    media->setSource(LMMediaSource::mediaWithPath(wav));
    media->open();
    const auto audio = media->audioStream();
    ASSERT_TRUE(audio);
    media->seek(500000);
    const AVFrame *frame = audio->frame();
    ASSERT_GT(frame->nb_samples, 0);
    const double start = seconds(audio, frame->pts);
    const double middle = start + frame->nb_samples / 2.0 / 44100.0;
    // Together the two bounds leave just the first frame that qualifies. With frames of 1024
    // samples, the one at 21504 has its middle at 22016, before 22050, and is dropped; the next
    // starts at 22528, less than a frame after the target.
    EXPECT_GE(middle, 0.5 - 1e-6);
    EXPECT_LT(start, 0.5 + frame->nb_samples / 44100.0);
    // The sync position is the target itself, 0.5 s at 44100 Hz, not the start of the frame that
    // was kept.
    EXPECT_EQ(audio->audio_sync_frame(), 22050);
}
