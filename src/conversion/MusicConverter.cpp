/*
 * Pulls sound from a movie block by block, shapes it with the fades and pushes it into an audio
 * file output. startConverterMusic() drives the whole run: it opens a temporary file, agrees on a
 * sample format between movie and output, copies the trimmed range through readMovie(), appends
 * the silent gap and finally moves the file into place. Progress and cancel are atomics, while the
 * format and the error text share formatLock_. The trim range, fades and gap are all counted in
 * frames at the output sample rate.
 */
#include "conversion/MusicConverter.h"

#include "conversion/FileManagerExtention.h"
#include "conversion/VCVideoConverter.h"
#include "media/LMFFMovie.h"
#include "media/LMFFMovieFileOutput.h"
#include "platform/foundation/FileOps.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

MusicConverter::MusicConverter() : _movieFormat(defaultFormat()) {}

LMFFMovieFileOutputFormat MusicConverter::defaultFormat()
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.audio_bitrate = 192000;
    format.sample_rate = 44100;
    format.channel_layout = lm_get_channel_layout_by_name(QStringLiteral("stereo"));
    return format;
}

LMFFMovieFileOutputFormat MusicConverter::movieFormat() const
{
    std::lock_guard<std::mutex> lock(formatLock_);
    return _movieFormat;
}

// A running conversion works on the copy it took at its start, so a new format applies from the
// next one.
void MusicConverter::setMovieFormat(const LMFFMovieFileOutputFormat &format)
{
    std::lock_guard<std::mutex> lock(formatLock_);
    _movieFormat = format;
}

QString MusicConverter::errorString() const
{
    std::lock_guard<std::mutex> lock(formatLock_);
    return errorString_;
}

// The constant false lets callers log, store the reason and leave in a single return statement.
bool MusicConverter::fail(const QString &message)
{
    qWarning().noquote() << "MusicConverter:" << message;
    std::lock_guard<std::mutex> lock(formatLock_);
    errorString_ = message;
    return false;
}

bool MusicConverter::readMovie(LMFFMovie *movie, float *sample, int frame, int64_t hasRead, int64_t total,
                               int64_t fadeIn, int64_t fadeOut)
{
    // Without a usable buffer nothing is written, not even silence.
    if (!sample || frame < 1)
        return false;
    // Start from silence: a block that is not delivered must not repeat the previous one.
    std::fill(sample, sample + size_t(frame) * 2, 0.0f);
    if (!movie || !movie->readSample(sample, frame))
        return false;
    // The gain is given the number of floats, two per stereo frame, whereas the position, total
    // and fade lengths are in frames.
    VCVideoConverter::applyFadeGain(sample, size_t(frame) * 2, hasRead, total, fadeIn, fadeOut);
    return true;
}

bool MusicConverter::startConverterMusic(const std::shared_ptr<LMFFMovie> &movie, float leftTrimTime,
                                         float rightTrimTime, float fadeInTime, float fadeOutTime,
                                         const QString &exportPath)
{
    const QFileInfo target(exportPath);
    FileManagerExtention::createDirectoryAtPathIfCan(target.absolutePath());
    progress_.store(0);
    // Clears the flag left by an earlier run, so only a cancel() made after this point stops the
    // conversion.
    cancel_.store(false);
    {
        std::lock_guard<std::mutex> lock(formatLock_);
        errorString_.clear();
    }
    if (!movie || exportPath.isEmpty())
        return fail(QStringLiteral("nothing to convert"));

    QString error;
    const QString part = kv::makeTempFileBeside(exportPath, QStringLiteral("music"), &error);
    if (part.isEmpty())
        return fail(QStringLiteral("cannot write \"%1\": %2").arg(exportPath, error));
    // One copy serves the whole run, so the output and the frame arithmetic below use the same
    // sample rate and channels.
    const LMFFMovieFileOutputFormat format = movieFormat();
    LMFFMovieFileOutput output;
    output.setPath(part);
    output.setMovieFormat(format);
    output.openAudio();
    bool started = false;
    if (output.isAudioOpen()) {
        // The input format is taken from the opened output and differs only in the sample format,
        // which is set to the engine's default. It must be set before startOutput(), and the movie
        // is configured to the same format later.
        LMFFAudioFormat input = output.outputAudioFormat();
        input.sample_fmt = lm_get_default_sample_fmt();
        output.setAudioInputFormat(input);
        started = output.startOutput();
    }
    // Covers both an output without an audio stream and a failed start; the temporary file goes
    // before the reason is reported.
    if (!started) {
        QFile::remove(part);
        const QString reason = output.errorString();
        return fail(QStringLiteral("cannot write \"%1\": %2")
                        .arg(exportPath, reason.isEmpty() ? QStringLiteral("no sound stream in this format") : reason));
    }

    constexpr int F = 1024;
    const int channels = std::max(1, lm_get_channel_layout_nb_channels(format.channel_layout));
    // The movie delivers stereo; a buffer of at least two channels holds what it writes.
    std::vector<float> buffer(size_t(F) * size_t(std::max(channels, 2)));
    const int SR = format.sample_rate;
    movie->configOutputFormat(output.audioInputFormat());
    const int64_t fadeInFrames = int64_t(fadeInTime * float(SR));
    const int64_t fadeOutFrames = int64_t(fadeOutTime * float(SR));
    // Trimming from 10 s to 12 s at 44100 Hz gives 88200 frames. The loop writes whole blocks of
    // 1024, so it runs 87 times. A right trim at or before the left one gives no blocks at all.
    const int64_t total = int64_t((rightTrimTime - leftTrimTime) * float(SR));
    const int64_t gapFrames = int64_t(_gap * double(SR));
    // The movie's position is in microseconds: 10 s becomes 10000000.
    movie->setCurrentTime(int64_t(leftTrimTime * 1000000.0f));
    movie->flushOperation();
    // Four bytes for each float sample: a stereo block is 1024 * 4 * 2 = 8192 bytes.
    const QByteArray::size_type blockBytes = QByteArray::size_type(F) * 4 * channels;
    for (int64_t read = 0; !cancel_.load() && !output.hasFailed() && read < total;) {
        // The result is ignored on purpose of length: an undelivered block is already silence and
        // is still written, so later sound keeps its place in time.
        readMovie(movie.get(), buffer.data(), F, read, total, fadeInFrames, fadeOutFrames);
        // fromRawData() wraps the buffer without copying it, so the bytes must not be needed after
        // the next round overwrites them.
        output.writeAudioData(QByteArray::fromRawData(reinterpret_cast<const char *>(buffer.data()), blockBytes));
        read += F;
        _convertingTime.store(double(read / std::max(SR, 1)));
        progress_.store(double(read) / double(std::max<int64_t>(total, 1)));
    }
    // The buffer still holds the last block of sound and must be zeroed before it serves as the
    // gap. The gap is rounded down to whole blocks: 1 s at 44100 Hz is 44100 / 1024 = 43 blocks,
    // and under 1024 frames adds none.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    for (int64_t i = 0; !cancel_.load() && !output.hasFailed() && i < gapFrames / F; ++i)
        output.writeAudioData(QByteArray::fromRawData(reinterpret_cast<const char *>(buffer.data()), blockBytes));
    // The movie goes back to its start after a cancel or a failed write too, since both only end
    // the loops.
    movie->setCurrentTime(0);
    movie->flushOperation();
    // The output is stopped even after a cancel, so that it is finished with the temporary file
    // before that file is removed.
    const bool written = output.stopOutput();
    if (cancel_.load() || !written) {
        QFile::remove(part);
        // A cancel is not an error: it skips fail() and leaves the error text empty.
        if (cancel_.load())
            return false;
        const QString reason = output.errorString();
        return fail(QStringLiteral("cannot write \"%1\": %2")
                        .arg(exportPath, reason.isEmpty() ? QStringLiteral("the file could not be finished") : reason));
    }
    // This is the first step that touches exportPath itself; a cancel() arriving after the check
    // above no longer has an effect.
    if (!kv::commitTempFile(part, exportPath, &error))
        return fail(error);
    return true;
}
