/*
 * Checks the helpers that translate between FFmpeg's values and the program's own: media times,
 * codec names, channel layouts, audio formats, output settings kept as a dictionary, and language
 * names. Most tests compare direct results with FFmpeg's constants, often through a table of
 * cases. The output settings are also sent through the dictionary and back to show that nothing is
 * lost. The language test changes Qt's default locale, which the whole process shares, and
 * therefore restores it at the end.
 */
#include "media/LMFFCommon.h"
#include "media/LibMedia.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QLocale>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

TEST(LMFFCommon, MediaTime)
{
    // The base is the number of ticks in a second, so 1500000 ticks are 1.5 s; negative times keep
    // their sign.
    EXPECT_EQ(lm_default_time_base(), 1000000);
    EXPECT_DOUBLE_EQ(lm_ff_time_to_double(1500000), 1.5);
    EXPECT_DOUBLE_EQ(lm_ff_time_to_double(-250000), -0.25);
    EXPECT_DOUBLE_EQ(lm_ff_time_to_double(0), 0.0);
}

// Letter case is ignored, but punctuation and spaces count: "AC-3" is known, while "h.264" and "
// h264" are not. The accepted names are not always FFmpeg's own: "ffv" finds FFV1, but "ffv1"
// finds nothing. An unknown name gives 0, which is AV_CODEC_ID_NONE.
TEST(LMFFCommon, CodecNames)
{
    struct Case {
        const char *name;
        int32_t id;
    };
    const Case cases[] = {
        {"h264", AV_CODEC_ID_H264},       {"H264", AV_CODEC_ID_H264},
        {"mpeg4", AV_CODEC_ID_MPEG4},     {"mpeg1", AV_CODEC_ID_MPEG1VIDEO},
        {"MPEG1VIDEO", AV_CODEC_ID_MPEG1VIDEO}, {"mpeg2", AV_CODEC_ID_MPEG2VIDEO},
        {"mpeg2video", AV_CODEC_ID_MPEG2VIDEO}, {"animation", AV_CODEC_ID_QTRLE},
        {"ffv", AV_CODEC_ID_FFV1},        {"mp2", AV_CODEC_ID_MP2},
        {"mp3", AV_CODEC_ID_MP3},         {"aac", AV_CODEC_ID_AAC},
        {"alac", AV_CODEC_ID_ALAC},       {"ac3", AV_CODEC_ID_AC3},
        {"AC-3", AV_CODEC_ID_AC3},        {"vorbis", AV_CODEC_ID_VORBIS},
        {"wma1", AV_CODEC_ID_WMAV1},      {"wma2", AV_CODEC_ID_WMAV2},
        // Anything not written as in the table names no codec.
        {"", 0}, {"h.264", 0}, {"x264", 0}, {" h264", 0}, {"ffv1", 0}, {"mpeg", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lm_get_codec_id_by_name(QString::fromLatin1(c.name)), c.id) << c.name;
    EXPECT_EQ(lm_get_codec_id_by_name(QString()), 0);
}

TEST(LMFFCommon, ChannelLayouts)
{
    EXPECT_EQ(lm_get_default_channel_layout(2), uint64_t(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(lm_get_default_channel_layout(1), uint64_t(AV_CH_LAYOUT_MONO));
    // FFmpeg has two six-channel 5.1 masks, one with back and one with side speakers. The default
    // is the back one, so the mask itself is compared and not just its channel count.
    EXPECT_EQ(lm_get_default_channel_layout(6), uint64_t(AV_CH_LAYOUT_5POINT1_BACK));
    EXPECT_EQ(lm_get_default_channel_layout(0), 0u);
    EXPECT_EQ(lm_get_channel_layout_by_name(QStringLiteral("stereo")), uint64_t(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(lm_get_channel_layout_by_name(QStringLiteral("mono")), uint64_t(AV_CH_LAYOUT_MONO));
    // An unknown or null name gives the empty mask 0, which counts as 0 channels below.
    EXPECT_EQ(lm_get_channel_layout_by_name(QStringLiteral("no-such-layout")), 0u);
    EXPECT_EQ(lm_get_channel_layout_by_name(QString()), 0u);
    EXPECT_EQ(lm_get_channel_layout_nb_channels(AV_CH_LAYOUT_STEREO), 2);
    EXPECT_EQ(lm_get_channel_layout_nb_channels(AV_CH_LAYOUT_5POINT1), 6);
    // A mask need not be a named layout: a single speaker bit counts as one channel.
    EXPECT_EQ(lm_get_channel_layout_nb_channels(AV_CH_FRONT_LEFT), 1);
    EXPECT_EQ(lm_get_channel_layout_nb_channels(0), 0);
}

TEST(LMFFCommon, AudioFormats)
{
    const LMFFAudioFormat def = lm_get_default_audio_format();
    EXPECT_EQ(def.sample_fmt, 3); // 32-bit float, interleaved
    EXPECT_EQ(def.channel_layout, uint64_t(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(def.sample_rate, 44100);
    EXPECT_TRUE(isFFAudioFormatEqual(def, lm_get_default_audio_format()));
    LMFFAudioFormat other = def;
    // One field at a time is changed, starting from a fresh copy, so that field alone must make
    // the formats unequal.
    other.sample_rate = 48000;
    EXPECT_FALSE(isFFAudioFormatEqual(def, other));
    other = def;
    other.channel_layout = AV_CH_LAYOUT_MONO;
    EXPECT_FALSE(isFFAudioFormatEqual(def, other));
}

TEST(LMFFCommon, OutputFormatDefaultsAndDictionary)
{
    LMFFMovieFileOutputFormat filled;
    // The defaults come back twice, as the return value and through the pointer; the check on
    // filled covers the second way.
    const LMFFMovieFileOutputFormat def = lm_get_default_movie_file_ouput_format(&filled);
    EXPECT_EQ(def.width, 0);
    EXPECT_EQ(def.video_codec, 0);
    EXPECT_EQ(def.video_bitrate, 20000000);
    EXPECT_EQ(def.framerate, 0);
    EXPECT_EQ(def.frameTime, 1);
    EXPECT_EQ(def.aspect, 0.0f);
    EXPECT_EQ(def.channel_layout, uint64_t(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(def.sample_rate, 44100);
    EXPECT_EQ(def.audio_bitrate, 192000);
    EXPECT_EQ(filled.video_bitrate, 20000000);

    LMFFMovieFileOutputFormat custom = def;
    custom.width = 1920;
    custom.height = 1080;
    custom.video_codec = lm_get_codec_id_by_name(QStringLiteral("h264"));
    // The rate is a fraction, framerate over frameTime: 30000 / 1001 is about 29.97 frames per
    // second.
    custom.framerate = 30000;
    custom.frameTime = 1001;
    // 16/9 has no exact float value, and the comparison below is exact, so the dictionary must
    // keep the float without rounding.
    custom.aspect = 16.0f / 9.0f;
    // The extra speaker is bit 35; a mask cut to 32 bits would come back as plain 5.1.
    custom.channel_layout = AV_CH_LAYOUT_5POINT1 | AV_CH_LOW_FREQUENCY_2; // above 32 bits
    for (const LMFFMovieFileOutputFormat &f : {def, custom}) {
        const QVariantMap dict = lm_movie_file_ouput_format_to_dict(f);
        // One key for each of the 11 fields compared below; a new field needs a key, a higher
        // count here and its own comparison.
        EXPECT_EQ(dict.size(), 11);
        const LMFFMovieFileOutputFormat back = lm_movie_file_ouput_format_from_dict(dict);
        EXPECT_EQ(back.width, f.width);
        EXPECT_EQ(back.height, f.height);
        EXPECT_EQ(back.video_codec, f.video_codec);
        EXPECT_EQ(back.video_bitrate, f.video_bitrate);
        EXPECT_EQ(back.framerate, f.framerate);
        EXPECT_EQ(back.frameTime, f.frameTime);
        EXPECT_EQ(back.aspect, f.aspect);
        EXPECT_EQ(back.channel_layout, f.channel_layout);
        EXPECT_EQ(back.sample_rate, f.sample_rate);
        EXPECT_EQ(back.audio_codec, f.audio_codec);
        EXPECT_EQ(back.audio_bitrate, f.audio_bitrate);
    }

    // Missing keys read as 0: no default is filled in.
    QVariantMap partial = lm_movie_file_ouput_format_to_dict(def);
    // Both removed keys have non-zero defaults, stereo and 1, so reading 0 proves that no default
    // was put in.
    partial.remove(QStringLiteral("channel_layout"));
    partial.remove(QStringLiteral("frameTime"));
    const LMFFMovieFileOutputFormat fromPartial = lm_movie_file_ouput_format_from_dict(partial);
    EXPECT_EQ(fromPartial.channel_layout, 0u);
    EXPECT_EQ(fromPartial.frameTime, 0);
    EXPECT_EQ(fromPartial.sample_rate, 44100);
}

// No dictionary and an empty one log nothing; entries log as ":key:value:" in their order.
TEST(LMFFCommon, DumpDictionaryToleratesNothing)
{
    // A null pointer is FFmpeg's empty dictionary; the first av_dict_set allocates it, and
    // av_dict_free releases it below.
    AVDictionary *dict = nullptr;
    {
        // The inner scope ends this capture before the second one starts.
        kvtest::LogCapture log;
        lm_ff_dump_av_dict(nullptr);
        lm_ff_dump_av_dict(dict);
        EXPECT_TRUE(log.lines().isEmpty());
    }
    av_dict_set(&dict, "title", "x", 0);
    // The value contains the separator itself, and it must be logged as it stands, without
    // escaping.
    av_dict_set(&dict, "artist", "A: B", 0);
    av_dict_set(&dict, "empty", "", 0);
    kvtest::LogCapture log;
    lm_ff_dump_av_dict(dict);
    av_dict_free(&dict);
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral(":title:x:"), QStringLiteral(":artist:A: B:"), QStringLiteral(":empty::")}));
}

TEST(LibMedia, LanguageNames)
{
    // A default-constructed QLocale takes the current default, so it must be made before
    // setDefault for the restore to work.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char *code;
        const char *name;
    };
    const Case cases[] = {
        {"en", "English"},
        {"fr", "French"},
        {"deu", "German"},   // named directly
        {"frx", "French"},   // unknown three-letter code: its first two letters
        {"zzz", "English"},  // named in neither form
        {"", "English"},
        {"1234", "English"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LibMedia::displayStringForLanguage(QString::fromLatin1(c.code)), QString::fromLatin1(c.name))
            << c.code;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The same code now gives a German name, so the default locale must be looked up at the time
    // of the call and not remembered from the cases above.
    EXPECT_EQ(LibMedia::displayStringForLanguage(QStringLiteral("fr")), QStringLiteral("Französisch"));
    QLocale::setDefault(saved);
}
