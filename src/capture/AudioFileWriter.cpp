/*
 * Moves recorded sound from the ring to an encoded file on a thread of its own. create() opens the
 * output and only then starts the thread, which empties the ring at each poll until finish()
 * raises the stop flag. finish() joins the thread before it closes the output, so the two never
 * use the output at once. Dropped blocks are counted on the producer's side and turn into a
 * failure only at the end.
 */
#include "capture/AudioFileWriter.h"

#include "media/LMFFMovieFileOutput.h"

#include <QFile>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/samplefmt.h>
}

#include <chrono>

namespace {

// How often the thread looks into the ring; the ring holds seconds, so this is not critical.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

} // namespace

AudioFileWriter::AudioFileWriter() : ring_(kRingBlocks), output_(std::make_unique<LMFFMovieFileOutput>()) {}

AudioFileWriter::~AudioFileWriter()
{
    // Destroying a std::thread that is still joinable would end the program, so an unfinished
    // writer is stopped and joined here.
    finish(nullptr);
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const QString &path, Kind kind, QString *error)
{
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter());
    LMFFMovieFileOutput &output = *writer->output_;
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.sample_rate = kSampleRate;
    format.channel_layout = lm_get_default_channel_layout(kChannels);
    if (kind == Kind::Wav) {
        format.audio_codec = AV_CODEC_ID_PCM_S32LE;
        format.audio_bitrate = 0;
    } else {
        format.audio_codec = AV_CODEC_ID_AAC;
        format.audio_bitrate = kAacBitRate;
    }
    LMFFAudioFormat input;
    input.sample_fmt = AV_SAMPLE_FMT_FLT;
    input.channel_layout = format.channel_layout;
    input.sample_rate = kSampleRate;
    output.setPath(path);
    // The kind decides the container, whatever the extension says.
    output.setContainerName(kind == Kind::Wav ? QStringLiteral("wav") : QStringLiteral("ipod"));
    output.setMovieFormat(format);
    output.setAudioInputFormat(input);
    output.openAudio();
    if (!output.isAudioOpen() || !output.startOutput()) {
        if (error)
            *error = QStringLiteral("cannot create the recording \"%1\": %2").arg(path, output.errorString());
        // The output never started and there is no thread, so the destructor's finish() must
        // return at once.
        writer->finished_ = true;
        return nullptr;
    }
    // The bare pointer stays valid because the object lives on the heap, wherever the unique_ptr
    // moves, and its destructor joins the thread.
    writer->thread_ = std::thread([w = writer.get()] { w->run(); });
    return writer;
}

void AudioFileWriter::run()
{
    while (!stopping_.load(std::memory_order_acquire)) {
        drain();
        std::this_thread::sleep_for(kPollInterval);
    }
    // Blocks published after the loop's last drain but before the stop flag was seen are still
    // written.
    drain();
}

void AudioFileWriter::drain()
{
    static const std::array<float, AudioBlock::kMaxFrames * AudioBlock::kChannels> silence{};
    while (AudioBlock *block = ring_.front()) {
        if (!block->silent) {
            output_->writeSample(block->samples.data(), int(block->frames));
        } else {
            // Silence may be longer than the zero array, so it is written in pieces: 2500 frames
            // go out as 1024, 1024 and 452.
            for (std::uint32_t left = block->frames; left > 0;) {
                const std::uint32_t n = std::min<std::uint32_t>(left, AudioBlock::kMaxFrames);
                output_->writeSample(silence.data(), int(n));
                left -= n;
            }
        }
        // Released only after the write, since the producer may refill the slot from then on.
        ring_.release();
    }
}

bool AudioFileWriter::finish(QString *error)
{
    // A repeated call returns true whatever the first one reported, so only the first result
    // counts.
    if (finished_)
        return true;
    finished_ = true;
    stopping_.store(true, std::memory_order_release);
    if (thread_.joinable())
        thread_.join();
    const QString path = output_->path();
    if (!output_->stopOutput()) {
        if (error)
            *error = QStringLiteral("writing the recording \"%1\" failed: %2").arg(path, output_->errorString());
        return false;
    }
    // Reached only when the file closed well; a write error is reported in preference to lost
    // blocks.
    if (const std::uint64_t dropped = dropped_.load()) {
        if (error)
            *error = QStringLiteral("the recording \"%1\" lost %2 blocks of sound").arg(path).arg(dropped);
        return false;
    }
    return true;
}
