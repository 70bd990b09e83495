/*
 * Supplies the media engine's shared defaults, converts between channel layouts and masks, and
 * turns output settings into a QVariantMap and back. The helpers keep no state, so they can be
 * called in any order. Channel layouts travel as plain 64-bit masks: an AVChannelLayout lives only
 * inside a helper, and a layout that no native mask can express becomes 0. Failed lookups likewise
 * give 0 instead of an error, so callers have to test for it.
 */
#include "media/LMFFCommon.h"

#include <QDebug>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

int64_t lm_default_time_base() { return 1000000; }

// Microseconds become seconds: 1500000 gives 1.5.
double lm_ff_time_to_double(int64_t time) { return double(time) / 1000000.0; }

int32_t lm_get_default_sample_fmt() { return AV_SAMPLE_FMT_FLT; }

// FFmpeg picks its usual layout for the channel count, and the mask is taken from it: 2 channels
// give front left and front right, mask 3. A count with no native default layout gives 0, as does
// a count of zero or less.
uint64_t lm_get_default_channel_layout(int channels)
{
    if (channels <= 0)
        return 0;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    // The union member u.mask holds a channel mask only in native order, so the order is tested
    // before it is read.
    const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

uint64_t lm_get_channel_layout_by_name(const QString &name)
{
    if (name.isEmpty())
        return 0;
    AVChannelLayout layout{};
    uint64_t mask = 0;
    // Parsing has to succeed before the order is looked at; a name that is unknown or not in
    // native order leaves the mask at 0.
    if (av_channel_layout_from_string(&layout, name.toUtf8().constData()) == 0
        && layout.order == AV_CHANNEL_ORDER_NATIVE)
        mask = layout.u.mask;
    av_channel_layout_uninit(&layout);
    return mask;
}

// Counts the channels by letting FFmpeg expand the mask. FFmpeg rejects an empty mask, so the 0
// that the lookups above return for failure comes back here as 0 channels.
int lm_get_channel_layout_nb_channels(uint64_t channelLayout)
{
    AVChannelLayout layout{};
    if (av_channel_layout_from_mask(&layout, channelLayout) != 0)
        return 0;
    const int channels = layout.nb_channels;
    av_channel_layout_uninit(&layout);
    return channels;
}

LMFFAudioFormat lm_get_default_audio_format()
{
    LMFFAudioFormat format;
    format.sample_fmt = lm_get_default_sample_fmt();
    format.channel_layout = lm_get_default_channel_layout(2);
    format.sample_rate = 44100;
    return format;
}

bool isFFAudioFormatEqual(const LMFFAudioFormat &a, const LMFFAudioFormat &b)
{
    return a.sample_fmt == b.sample_fmt && a.channel_layout == b.channel_layout
        && a.sample_rate == b.sample_rate;
}

// Writes every field, so nothing of the record's earlier content survives. A null pointer is
// ignored.
void movieFileOutputFormatToDefaults(LMFFMovieFileOutputFormat *format)
{
    if (!format)
        return;
    format->width = 0;
    format->height = 0;
    format->video_codec = 0;
    format->video_bitrate = 20000000;
    format->framerate = 0;
    format->frameTime = 1;
    format->aspect = 0.0f;
    format->channel_layout = lm_get_default_channel_layout(2);
    format->sample_rate = 44100;
    format->audio_codec = 0;
    format->audio_bitrate = 192000;
}

// Fills the caller's record when one is given and returns a copy of it; with null, a local record
// takes its place.
LMFFMovieFileOutputFormat lm_get_default_movie_file_ouput_format(LMFFMovieFileOutputFormat *format)
{
    LMFFMovieFileOutputFormat local;
    LMFFMovieFileOutputFormat *target = format ? format : &local;
    movieFileOutputFormatToDefaults(target);
    return *target;
}

// The keys must match those read by lm_movie_file_ouput_format_from_dict letter for letter, or a
// setting is lost on the way back. The mask is stored as an unsigned 64-bit value to keep its high
// bits.
QVariantMap lm_movie_file_ouput_format_to_dict(const LMFFMovieFileOutputFormat &f)
{
    QVariantMap dict;
    dict.insert(QStringLiteral("width"), f.width);
    dict.insert(QStringLiteral("height"), f.height);
    dict.insert(QStringLiteral("video_codec"), f.video_codec);
    dict.insert(QStringLiteral("video_bitrate"), f.video_bitrate);
    dict.insert(QStringLiteral("framerate"), f.framerate);
    dict.insert(QStringLiteral("frameTime"), f.frameTime);
    dict.insert(QStringLiteral("aspect"), f.aspect);
    dict.insert(QStringLiteral("channel_layout"), QVariant::fromValue<qulonglong>(f.channel_layout));
    dict.insert(QStringLiteral("sample_rate"), f.sample_rate);
    dict.insert(QStringLiteral("audio_codec"), f.audio_codec);
    dict.insert(QStringLiteral("audio_bitrate"), f.audio_bitrate);
    return dict;
}

// A missing or unconvertible entry becomes 0, not the value movieFileOutputFormatToDefaults would
// give: an empty map yields a video_bitrate of 0, not 20000000.
LMFFMovieFileOutputFormat lm_movie_file_ouput_format_from_dict(const QVariantMap &dict)
{
    auto i32 = [&dict](const char *key) { return int32_t(dict.value(QLatin1String(key)).toInt()); };
    LMFFMovieFileOutputFormat f;
    f.width = i32("width");
    f.height = i32("height");
    f.video_codec = i32("video_codec");
    f.video_bitrate = i32("video_bitrate");
    f.framerate = i32("framerate");
    f.frameTime = i32("frameTime");
    f.aspect = dict.value(QStringLiteral("aspect")).toFloat();
    f.channel_layout = dict.value(QStringLiteral("channel_layout")).toULongLong();
    f.sample_rate = i32("sample_rate");
    f.audio_codec = i32("audio_codec");
    f.audio_bitrate = i32("audio_bitrate");
    return f;
}

int32_t lm_get_codec_id_by_name(const QString &name)
{
    struct Entry {
        const char *name;
        AVCodecID id;
    };
    // Names are compared after lowering the input, so entries have to be lower case to be found.
    // Several names may share one id, as "ac3" and "ac-3" do.
    static const Entry table[] = {
        {"h264", AV_CODEC_ID_H264},
        {"mpeg4", AV_CODEC_ID_MPEG4},
        {"mpeg1video", AV_CODEC_ID_MPEG1VIDEO},
        {"mpeg1", AV_CODEC_ID_MPEG1VIDEO},
        {"mpeg2video", AV_CODEC_ID_MPEG2VIDEO},
        {"mpeg2", AV_CODEC_ID_MPEG2VIDEO},
        {"animation", AV_CODEC_ID_QTRLE},
        {"ffv", AV_CODEC_ID_FFV1},
        {"mp2", AV_CODEC_ID_MP2},
        {"mp3", AV_CODEC_ID_MP3},
        {"aac", AV_CODEC_ID_AAC},
        {"alac", AV_CODEC_ID_ALAC},
        {"ac3", AV_CODEC_ID_AC3},
        {"ac-3", AV_CODEC_ID_AC3},
        {"vorbis", AV_CODEC_ID_VORBIS},
        {"wma1", AV_CODEC_ID_WMAV1},
        {"wma2", AV_CODEC_ID_WMAV2},
        {"pcm_f32le", AV_CODEC_ID_PCM_F32LE},
    };
    const QString lower = name.toLower();
    for (const Entry &entry : table) {
        if (lower == QLatin1String(entry.name))
            return int32_t(entry.id);
    }
    return 0;
}

void lm_ff_dump_av_dict(const AVDictionary *dict)
{
    if (!dict)
        return;
    const AVDictionaryEntry *entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back continues the walk after it.
    while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)))
        qInfo(":%s:%s:", entry->key, entry->value);
}

QString lm_ff_error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}
