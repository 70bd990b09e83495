/*
 * Feeds generated audio through LMFFAudioResample and checks how many frames come out and what
 * they hold. Input enters through writeFrame, which takes the format from the frame, or through
 * writeSample, which here follows a convertFormat call. Converted audio then waits inside, counted
 * by outputSamples in output frames, until readSample or convertFrame takes it. Each test has its
 * own resampler, so no state passes between them.
 */
#include "media/LMFFAudioResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace {

// A frame of `samples` samples of a sine in the given planar-float or float layout.
AVFrame *makeFrame(int samples, int rate, uint64_t layout, AVSampleFormat fmt, float amplitude = 0.5f)
{
    // The caller owns the returned frame and must release it with av_frame_free.
    AVFrame *frame = av_frame_alloc();
    frame->nb_samples = samples;
    frame->sample_rate = rate;
    frame->format = fmt;
    av_channel_layout_from_mask(&frame->ch_layout, layout);
    // av_frame_get_buffer sizes the planes from nb_samples, format and ch_layout, so those must be
    // set before this call.
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    const int channels = frame->ch_layout.nb_channels;
    for (int i = 0; i < samples; ++i) {
        // The phase restarts at 0 in each frame. At 48 kHz, 1024 samples hold about 9.39 cycles,
        // so frames written one after another do not join smoothly.
        const float v = amplitude * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / float(rate));
        for (int c = 0; c < channels; ++c) {
            // Planar audio has one plane per channel, while interleaved audio shares data[0]: in
            // stereo, sample 3 of the right channel is at 3 * 2 + 1 = 7.
            if (av_sample_fmt_is_planar(fmt))
                reinterpret_cast<float *>(frame->extended_data[c])[i] = v;
            else
                reinterpret_cast<float *>(frame->data[0])[i * channels + c] = v;
        }
    }
    return frame;
}

} // namespace

TEST(LMFFAudioResample, StartsClosedWithInterchangeOutput)
{
    LMFFAudioResample resample;
    const LMFFAudioFormat out = resample.outputFormat();
    EXPECT_TRUE(isFFAudioFormatEqual(out, lm_get_default_audio_format()));
    EXPECT_EQ(resample.context(), nullptr);
    EXPECT_EQ(resample.outputSamples(), 0);
    // Reading an empty resampler delivers nothing and leaves the buffer alone.
    std::vector<float> buffer(64, 7.0f);
    // 32 stereo frames would fill all 64 floats. The marker value 7 would reveal any write, even
    // one of silence.
    EXPECT_EQ(resample.readSample(buffer.data(), 32), 0);
    for (float v : buffer)
        EXPECT_EQ(v, 7.0f);
}

TEST(LMFFAudioResample, Planar48kBecomesInterleaved44k)
{
    LMFFAudioResample resample;
    // One second of 48 kHz planar stereo in 1024-sample frames.
    int written = 0;
    // The loop stops after 47 frames, at 48128 samples rather than 48000, so the expected length
    // is worked out from written: 48128 * 44100 / 48000 = 44217.6.
    while (written < 48000) {
        AVFrame *frame = makeFrame(1024, 48000, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP);
        resample.writeFrame(frame);
        av_frame_free(&frame);
        written += 1024;
    }
    // Changing the rate holds back some samples for the filter; without the flush they would be
    // missing from the count.
    resample.flush();
    // Counted in output frames at 44.1 kHz.
    const int waiting = resample.outputSamples();
    EXPECT_NEAR(waiting, written * 44100.0 / 48000.0, 2);
    std::vector<float> out(size_t(waiting) * 2, 0.0f);
    EXPECT_EQ(resample.readSample(out.data(), waiting), waiting);
    EXPECT_EQ(resample.outputSamples(), 0);
    // Interleaved stereo: both channels carry the same sine.
    float peak = 0;
    // The first and last 1000 frames are left out to keep clear of the filter's edges.
    for (int i = 1000; i < waiting - 1000; ++i) {
        EXPECT_NEAR(out[size_t(i) * 2], out[size_t(i) * 2 + 1], 1e-5f);
        peak = std::max(peak, std::fabs(out[size_t(i) * 2]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    // Partial reads take exactly what is asked.
    AVFrame *frame = makeFrame(480, 48000, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP);
    resample.writeFrame(frame);
    av_frame_free(&frame);
    const int now = resample.outputSamples();
    // 480 samples at 48 kHz make 441 at 44.1 kHz, but there is no flush here, so the filter may
    // still hold some and only a lower bound is checked.
    EXPECT_GT(now, 400);
    EXPECT_EQ(resample.readSample(out.data(), 100), 100);
    EXPECT_EQ(resample.outputSamples(), now - 100);
}

TEST(LMFFAudioResample, FrontLeftMonoFillsBothChannels)
{
    // All three masks describe a single channel, yet each must be heard on both output sides.
    for (uint64_t layout : {uint64_t(AV_CH_FRONT_LEFT), uint64_t(AV_CH_FRONT_RIGHT), uint64_t(AV_CH_LAYOUT_MONO)}) {
        LMFFAudioResample resample;
        AVFrame *frame = makeFrame(4410, 44100, layout, AV_SAMPLE_FMT_FLT);
        resample.writeFrame(frame);
        av_frame_free(&frame);
        const int waiting = resample.outputSamples();
        // Input and output rates are equal, so the count has to match exactly, with no tolerance
        // for a filter.
        ASSERT_EQ(waiting, 4410) << layout;
        std::vector<float> out(size_t(waiting) * 2);
        resample.readSample(out.data(), waiting);
        float left = 0, right = 0;
        for (int i = 0; i < waiting; ++i) {
            left = std::max(left, std::fabs(out[size_t(i) * 2]));
            right = std::max(right, std::fabs(out[size_t(i) * 2 + 1]));
            EXPECT_FLOAT_EQ(out[size_t(i) * 2], out[size_t(i) * 2 + 1]);
        }
        // The limit of 0.3 allows for a mono source mixed at -3 dB to each side: 0.5 * 0.707 is
        // about 0.354.
        EXPECT_GT(left, 0.3f) << layout;
        EXPECT_GT(right, 0.3f) << layout;
    }
}

TEST(LMFFAudioResample, NewFormatMidStreamStartsOver)
{
    LMFFAudioResample resample;
    AVFrame *first = makeFrame(1000, 44100, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLT);
    resample.writeFrame(first);
    av_frame_free(&first);
    EXPECT_EQ(resample.outputSamples(), 1000);
    EXPECT_EQ(resample.inFormat().sample_rate, 44100);
    // A frame at 22050 Hz: the waiting audio goes, the new set-up converts 500 -> 1000 frames.
    AVFrame *second = makeFrame(500, 22050, AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLT);
    resample.writeFrame(second);
    av_frame_free(&second);
    EXPECT_EQ(resample.inFormat().sample_rate, 22050);
    resample.flush();
    // Had the first 1000 frames been kept, the count would be near 2000.
    EXPECT_NEAR(resample.outputSamples(), 1000, 2);
}

TEST(LMFFAudioResample, WriteSampleUsesInputFormatAndPlanarOutput)
{
    LMFFAudioResample resample;
    LMFFAudioFormat in{AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO, 44100};
    LMFFAudioFormat out{AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, 44100};
    // writeSample gets only a pointer and a frame count, so the input format has to be set
    // beforehand.
    resample.convertFormat(in, out);
    ASSERT_NE(resample.context(), nullptr);
    std::vector<int16_t> pcm(2 * 256);
    for (int i = 0; i < 256; ++i) {
        // Full scale for 16-bit samples is 32768, so 16384 becomes 0.5. Opposite signs would
        // expose swapped or mixed channels.
        pcm[size_t(i) * 2] = 16384;      // left +0.5
        pcm[size_t(i) * 2 + 1] = -16384; // right -0.5
    }
    resample.writeSample(pcm.data(), 256);
    ASSERT_EQ(resample.outputSamples(), 256);
    // Planar output read through a frame with one plane per channel.
    AVFrame *frame = av_frame_alloc();
    frame->nb_samples = 256;
    frame->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_from_mask(&frame->ch_layout, AV_CH_LAYOUT_STEREO);
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    // With no input frame, this call only takes the 256 frames already waiting. The frame's
    // nb_samples gives the room on entry and is checked as the count afterwards.
    resample.convertFrame(nullptr, frame);
    EXPECT_EQ(frame->nb_samples, 256);
    EXPECT_FLOAT_EQ(reinterpret_cast<float *>(frame->extended_data[0])[10], 0.5f);
    EXPECT_FLOAT_EQ(reinterpret_cast<float *>(frame->extended_data[1])[10], -0.5f);
    av_frame_free(&frame);
    // An unusable format leaves it closed; reads then deliver nothing.
    resample.convertFormat(LMFFAudioFormat{AV_SAMPLE_FMT_S16, 0, 44100}, out);
    EXPECT_EQ(resample.context(), nullptr);
    std::vector<float> buffer(16, 3.0f);
    EXPECT_EQ(resample.readSample(buffer.data(), 8), 0);
    EXPECT_EQ(buffer[0], 3.0f);
}
