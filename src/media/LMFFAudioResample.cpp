/*
 * Converts audio between sample formats, rates and channel layouts with libswresample and queues
 * the result in a FIFO, so that output can be taken in other chunk sizes than the input came in.
 * Data passes through convertFrame(): writeFrame() and writeSample() give it input only,
 * readSample() output only. The converter and FIFO are made together by open(), at the first input
 * if need be, and dropped together by clear(). One mutex guards them and the formats; it is
 * recursive because locked methods call each other.
 */
#include "media/LMFFAudioResample.h"

#include <QDebug>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace {

// The channel layout of a mask; a mask FFmpeg does not accept gives an unspecified layout.
AVChannelLayout layoutFromMask(uint64_t mask)
{
    AVChannelLayout layout{};
    if (av_channel_layout_from_mask(&layout, mask) != 0)
        layout = AVChannelLayout{};
    // On failure this has zero channels, which open() refuses.
    return layout;
}

// The mask of a frame's layout: its own when native, else the default for its channel count.
uint64_t frameLayoutMask(const AVFrame *frame)
{
    // The union holds a mask only for native order; a custom layout stores a channel map there.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && frame->ch_layout.nb_channels > 0)
        return frame->ch_layout.u.mask;
    return lm_get_default_channel_layout(frame->ch_layout.nb_channels);
}

// Sizes the plane pointer arrays on the stack. Planar audio needs one pointer per channel, so
// open() and writeSample() refuse more channels than this.
constexpr int kMaxChannels = 64;

} // namespace

LMFFAudioResample::LMFFAudioResample() : _outFormat(lm_get_default_audio_format()) {}

LMFFAudioResample::~LMFFAudioResample() { clear(); }

LMFFAudioFormat LMFFAudioResample::outputFormat() const { return outFormat(); }

LMFFAudioFormat LMFFAudioResample::inFormat() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return _inFormat;
}

void LMFFAudioResample::setInFormat(const LMFFAudioFormat &format)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    _inFormat = format;
}

LMFFAudioFormat LMFFAudioResample::outFormat() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return _outFormat;
}

void LMFFAudioResample::setOutFormat(const LMFFAudioFormat &format)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    _outFormat = format;
}

void LMFFAudioResample::clear()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // swr_free() also sets the pointer to null; av_audio_fifo_free() does not, hence the reset
    // below.
    if (_context)
        swr_free(&_context);
    if (fifo_) {
        av_audio_fifo_free(fifo_);
        fifo_ = nullptr;
    }
}

void LMFFAudioResample::close() { clear(); }

bool LMFFAudioResample::open()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Starting from nothing means that a failure below leaves neither converter nor FIFO.
    clear();
    uint64_t inMask = _inFormat.channel_layout;
    // A lone front-left or front-right channel is mono: play it on both sides.
    if (inMask == AV_CH_FRONT_LEFT || inMask == AV_CH_FRONT_RIGHT)
        inMask = AV_CH_FRONT_CENTER;
    // Only the local mask is changed. _inFormat keeps the mask as given, so convertFrame() finds
    // the next frame of the same format equal and does not reopen.
    AVChannelLayout inLayout = layoutFromMask(inMask);
    AVChannelLayout outLayout = layoutFromMask(_outFormat.channel_layout);
    const int outChannels = outLayout.nb_channels;
    if (inLayout.nb_channels <= 0 || outChannels <= 0 || inLayout.nb_channels > kMaxChannels
        || outChannels > kMaxChannels || _inFormat.sample_rate <= 0 || _outFormat.sample_rate <= 0
        || av_get_bytes_per_sample(AVSampleFormat(_inFormat.sample_fmt)) <= 0
        || av_get_bytes_per_sample(AVSampleFormat(_outFormat.sample_fmt)) <= 0) {
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        return false;
    }
    SwrContext *context = nullptr;
    int ret = swr_alloc_set_opts2(&context, &outLayout, AVSampleFormat(_outFormat.sample_fmt),
                                  _outFormat.sample_rate, &inLayout, AVSampleFormat(_inFormat.sample_fmt),
                                  _inFormat.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret < 0 || !context) {
        swr_free(&context);
        return false;
    }
    if (swr_init(context) < 0) {
        swr_free(&context);
        return false;
    }
    // 4096 is only the starting capacity; av_audio_fifo_write() enlarges the FIFO as needed.
    fifo_ = av_audio_fifo_alloc(AVSampleFormat(_outFormat.sample_fmt), outChannels, 4096);
    if (!fifo_) {
        swr_free(&context);
        return false;
    }
    // Set last, so a non-null _context means that fifo_ exists too. The conversion code checks
    // only _context.
    _context = context;
    return true;
}

void LMFFAudioResample::convertFormat(const LMFFAudioFormat &in, const LMFFAudioFormat &out)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // With unchanged formats the converter and the queued audio stay; otherwise open() discards
    // both.
    if (_context && isFFAudioFormatEqual(_inFormat, in) && isFFAudioFormatEqual(_outFormat, out))
        return;
    _inFormat = in;
    _outFormat = out;
    open();
}

int LMFFAudioResample::outputSamples() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return fifo_ ? av_audio_fifo_size(fifo_) : 0;
}

// Converts `samples` input frames (or, with no data, the converter's delay) into the FIFO.
bool LMFFAudioResample::convertInto(const uint8_t *const *data, int samples)
{
    // An upper bound that counts audio still held in the converter. From 44100 to 48000 Hz, 1024
    // frames become about 1115, so the input count would be too small a buffer.
    const int room = swr_get_out_samples(_context, samples);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    const int channels = lm_get_channel_layout_nb_channels(_outFormat.channel_layout);
    const AVSampleFormat fmt = AVSampleFormat(_outFormat.sample_fmt);
    const int size = av_samples_get_buffer_size(nullptr, channels, room, fmt, 1);
    if (size <= 0)
        return false;
    // The buffer only grows, so repeated calls of similar size do not allocate again.
    if (scratch_.size() < size_t(size))
        scratch_.resize(size_t(size));
    // Planar formats use one pointer per channel, packed ones only the first.
    uint8_t *planes[kMaxChannels] = {};
    if (av_samples_fill_arrays(planes, nullptr, scratch_.data(), channels, room, fmt, 1) < 0)
        return false;
    // The return value is the number of frames really produced, often below room; only that many
    // enter the FIFO.
    const int converted = swr_convert(_context, planes, room, const_cast<const uint8_t **>(data), samples);
    if (converted < 0)
        return false;
    if (converted > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void **>(planes), converted) < converted)
        return false;
    return true;
}

void LMFFAudioResample::convertFrame(const AVFrame *in, AVFrame *out)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int samples = 0;
    // Input is optional: without usable samples this call only takes from the FIFO, and the input
    // format stays as it is.
    if (in && in->extended_data && in->extended_data[0] && in->nb_samples > 0) {
        samples = in->nb_samples;
        LMFFAudioFormat format;
        format.sample_fmt = in->format;
        format.channel_layout = frameLayoutMask(in);
        format.sample_rate = in->sample_rate;
        if (!isFFAudioFormatEqual(format, _inFormat)) {
            // A new input format: start over in the new set-up (audio still waiting is dropped).
            close();
            convertFormat(format, _outFormat);
        }
    }
    const bool haveOut = out && out->extended_data && out->extended_data[0];
    // Only input opens the converter; a call for output alone has nothing to convert.
    if (!_context && samples >= 1)
        open();
    if (!_context)
        return;
    bool ok = true;
    if (samples >= 1)
        ok = convertInto(in->extended_data, samples);
    if (out) {
        int delivered = 0;
        if (ok && haveOut && out->nb_samples > 0) {
            // No more than is queued: 1024 frames wanted with 300 waiting delivers 300. The
            // frame's nb_samples is the request on entry and the result on return.
            const int wanted = std::min(out->nb_samples, av_audio_fifo_size(fifo_));
            delivered = wanted > 0 ? av_audio_fifo_read(fifo_, reinterpret_cast<void **>(out->extended_data), wanted) : 0;
            if (delivered < 0) {
                delivered = 0;
                ok = false;
            }
        }
        out->nb_samples = ok ? delivered : 0;
    }
}

void LMFFAudioResample::flush()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Null data makes the converter give up the frames it held back for resampling. They join the
    // FIFO and are read like other output.
    if (_context)
        convertInto(nullptr, 0);
}

void LMFFAudioResample::writeFrame(const AVFrame *frame) { convertFrame(frame, nullptr); }

void LMFFAudioResample::writeSample(const void *buffer, int frames)
{
    if (!buffer || frames <= 0)
        return;
    // A copy taken under the lock, so the planes and the frame are described by one and the same
    // format.
    const LMFFAudioFormat format = inFormat();
    const int channels = lm_get_channel_layout_nb_channels(format.channel_layout);
    if (channels <= 0 || channels > kMaxChannels)
        return;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return;
    uint8_t *planes[kMaxChannels] = {};
    // Alignment 1 means the buffer has no padding, and planar channels follow one another. For 480
    // frames of 16-bit stereo it must hold 480 * 2 * 2 = 1920 bytes.
    if (av_samples_fill_arrays(planes, nullptr, static_cast<const uint8_t *>(buffer), channels, frames,
                               AVSampleFormat(format.sample_fmt), 1) >= 0) {
        frame->nb_samples = frames;
        frame->format = format.sample_fmt;
        frame->sample_rate = format.sample_rate;
        av_channel_layout_from_mask(&frame->ch_layout, format.channel_layout);
        // The data array has room for only AV_NUM_DATA_POINTERS channels; extended_data below
        // reaches all of them.
        for (int i = 0; i < AV_NUM_DATA_POINTERS && i < channels; ++i)
            frame->data[i] = planes[i];
        frame->extended_data = planes;
        convertFrame(frame, nullptr);
        // av_frame_free() frees extended_data when it differs from data, and planes lies on the
        // stack, so it must be set back first.
        frame->extended_data = frame->data;
    }
    av_frame_free(&frame);
}

int LMFFAudioResample::readSample(void *buffer, int frames)
{
    if (!buffer || frames <= 0)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!_context)
        return 0;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return 0;
    // The caller's buffer is only lent to the frame, which holds no buffer reference and so does
    // not free it.
    frame->data[0] = static_cast<uint8_t *>(buffer);
    frame->extended_data = frame->data;
    frame->nb_samples = frames;
    // Locks again on the same thread, which the recursive mutex allows. On return nb_samples holds
    // the frames delivered, 0 after a failure.
    convertFrame(nullptr, frame);
    const int delivered = frame->nb_samples;
    frame->data[0] = nullptr;
    av_frame_free(&frame);
    return delivered;
}
