// Media time, the engine's value records and the small helpers shared by the media engine and
// its callers. Codes (sample format, pixel format, channel layout, codec) are FFmpeg's own.
#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>

struct AVDictionary;

// Media time: signed microseconds.
int64_t lm_default_time_base();
double lm_ff_time_to_double(int64_t time);

// An audio format: FFmpeg sample format, channel-layout mask and sample rate.
struct LMFFAudioFormat {
    int32_t sample_fmt = 0;
    uint64_t channel_layout = 0;
    int32_t sample_rate = 0;
};

// A picture format: FFmpeg pixel format (AVPixelFormat), width and height in pixels.
struct LMFFVideoFormat {
    int32_t pix_fmt = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One output file's settings; the defaults are filled in by lm_get_default_movie_file_ouput_format.
struct LMFFMovieFileOutputFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t video_codec = 0;
    int32_t video_bitrate = 0;
    int32_t framerate = 0;
    int32_t frameTime = 0;
    float aspect = 0.0f;
    uint64_t channel_layout = 0;
    int32_t sample_rate = 0;
    int32_t audio_codec = 0;
    int32_t audio_bitrate = 0;
};

int32_t lm_get_default_sample_fmt();
uint64_t lm_get_default_channel_layout(int channels);
uint64_t lm_get_channel_layout_by_name(const QString &name);
int lm_get_channel_layout_nb_channels(uint64_t channelLayout);
LMFFAudioFormat lm_get_default_audio_format();
bool isFFAudioFormatEqual(const LMFFAudioFormat &a, const LMFFAudioFormat &b);

LMFFMovieFileOutputFormat lm_get_default_movie_file_ouput_format(LMFFMovieFileOutputFormat *format = nullptr);
void movieFileOutputFormatToDefaults(LMFFMovieFileOutputFormat *format);
QVariantMap lm_movie_file_ouput_format_to_dict(const LMFFMovieFileOutputFormat &format);
LMFFMovieFileOutputFormat lm_movie_file_ouput_format_from_dict(const QVariantMap &dict);

// FFmpeg's codec id (AVCodecID) for a codec name of the engine's table; 0 for any other name.
int32_t lm_get_codec_id_by_name(const QString &name);

// Logs every entry of an FFmpeg dictionary as ":key:value:".
void lm_ff_dump_av_dict(const AVDictionary *dict);

// FFmpeg's text for an error code (the system's own for AVERROR(errno) codes).
QString lm_ff_error_text(int code);
