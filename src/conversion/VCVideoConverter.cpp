/*
 * Exports a list of clips into one media file on a worker thread. The worker opens an output on a
 * temporary file, reads the clips one after another, then closes the file and moves it to its
 * final path; the closing status and the delegate call are posted to the main thread. Pictures
 * circulate through a pool of bitmaps: a drawer fills a free one, the worker encodes it and gives
 * it back. One atomic status word carries running, paused and cancelled between the threads, while
 * path, format and output sit behind propertyLock_.
 */
#include "conversion/VCVideoConverter.h"

#include "conversion/FileManagerExtention.h"
#include "media/LMFFImageColorspaceConverter.h"
#include "media/LMFFMovieFileOutput.h"
#include "platform/foundation/FileOps.h"
#include "platform/foundation/MainThread.h"
#include "platform/picture/PictureThreads.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace {

double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Cut to whole microseconds, so 0.002 waits for 2000 of them.
void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(seconds * 1e6)));
}

} // namespace

VCVideoConverter::VCVideoConverter() : _imagePool(std::make_unique<VCImagePool>()) {}

// The worker uses this object's members, so it must have ended before they go. Clearing the
// delegate first keeps the cancel from calling it, and the final flag makes the block that the
// worker may have posted to the main thread do nothing.
VCVideoConverter::~VCVideoConverter()
{
    _delegate.store(nullptr);
    if (thread_.joinable()) {
        cancel();
        thread_.join();
    }
    *alive_ = false;
}

// Hands out a copy of the list, so the worker's loop goes on with the clips it started with even
// if setMovies is called meanwhile.
QList<std::shared_ptr<VCMovieSource>> VCVideoConverter::movies() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _movies;
}

void VCVideoConverter::setMovies(const QList<std::shared_ptr<VCMovieSource>> &movies)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _movies = movies;
}

std::shared_ptr<LMFFMovieFileOutput> VCVideoConverter::movieOutput() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _movieOutput;
}

QString VCVideoConverter::path() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _path;
}

void VCVideoConverter::setPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _path = path;
}

LMFFMovieFileOutputFormat VCVideoConverter::movieOutputFormat() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _movieOutputFormat;
}

void VCVideoConverter::setMovieOutputFormat(const LMFFMovieFileOutputFormat &format)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _movieOutputFormat = format;
}

// Sums the clip lengths for progress and finds out which streams are wanted. A single clip with
// sound or pictures is enough to ask for that stream in the whole file. The extensions "dvd" and
// "dv" ask for sound and pictures respectively, even when no clip has them.
void VCVideoConverter::updateConverterContent()
{
    const QString extension = QFileInfo(path()).suffix().toLower();
    int64_t duration = 0;
    for (const auto &movie : movies()) {
        if (!movie)
            continue;
        duration += std::max<int64_t>(0, movie->trimDuration());
        if (movie->hasAudio() || extension == QLatin1String("dvd"))
            _hasAudio.store(true);
        if (movie->hasVideo() || extension == QLatin1String("dv"))
            _hasVideo.store(true);
    }
    _duration.store(duration);
}

void VCVideoConverter::startConvert()
{
    // A paused conversion keeps its running bit, so starting it again lands here, and the plain
    // running value wipes the paused bit.
    if (_statusType.load() & StatusRunning) {
        _statusType.store(StatusRunning);
        return;
    }
    if (thread_.joinable())
        return; // a converter serves one conversion
    updateConverterContent();
    // The status is set before the thread exists; otherwise the worker could find itself not
    // running and sleep before its first picture.
    _statusType.store(StatusRunning);
    thread_ = std::thread([this] { startConvertHelper(); });
}

// A thread cannot join itself, so a call from the worker returns at once. The final status is set
// by a block on the main thread, so it may still be pending when this returns.
void VCVideoConverter::waitUntilDone()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// The output has to be open before clips are read, and closed and renamed before the end is
// reported, because a failure in any of these steps decides the final status.
void VCVideoConverter::startConvertHelper()
{
    startMovieOutput();
    startConverting();
    stopMovieOutput();
    // The block holds its own share of the flag, so it can ask whether the converter still exists
    // without touching the converter.
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    kv::performOnMainThread([this, alive] {
        if (alive->load())
            stopConvertHelper();
    });
}

void VCVideoConverter::converterDidFinished(VCVideoConverter *converter)
{
    // Asked for once and kept in a local, so a delegate cleared between the test and the call does
    // not lead to a call on null.
    if (VCVideoConverterDelegate *d = delegate())
        d->converterDidFinished(converter);
}

void VCVideoConverter::converterDidPaused(VCVideoConverter *converter)
{
    if (VCVideoConverterDelegate *d = delegate())
        d->converterDidPaused(converter);
}

void VCVideoConverter::converterDidResume(VCVideoConverter *converter)
{
    if (VCVideoConverterDelegate *d = delegate())
        d->converterDidResume(converter);
}

void VCVideoConverter::updateConverterStatus()
{
    const double now = nowSeconds();
    std::lock_guard<std::mutex> lock(estimateLock_);
    const double elapsed = now - _lastCalculateTime;
    if (elapsed > 2.0) {
        _lastCalculateTime = now;
        const double current = progress();
        const double done = current - _lastPercentCalculated;
        _lastPercentCalculated = current;
        // The lower bound keeps a stretch without progress from dividing by zero; it shows as a
        // very long time instead.
        _timeNeedUse = elapsed / std::max(done, 0.0001) * (1.0 - current);
        updateProgressDisplay();
    }
}

// The status is settled first, so the delegate already sees the outcome when it is called.
void VCVideoConverter::stopConvertHelper()
{
    stopConvert();
    converterDidFinished(this);
    updateConverterStatus();
}

void VCVideoConverter::stopConvert()
{
    int64_t expected = StatusRunning;
    // Replaces the status only if it is exactly the running value, so a cancel that came first
    // stays visible.
    _statusType.compare_exchange_strong(expected, outputFailed_.load() ? int64_t(StatusFailed) : int64_t(StatusFinished));
    updateConverterViewStatus();
}

// Sound is the measure when there is any: 60 seconds at 44100 make 2646000 frames, and 1323000 of
// them counted give 0.5. Otherwise picture time counts in units of 1 / framerate: at 30000 with a
// frame time of 1001, ten seconds are 300000 units. Sound is counted in whole blocks, so the
// result can end slightly above 1. With neither stream it is 1.
double VCVideoConverter::progress() const
{
    const double seconds = lm_ff_time_to_double(_duration.load());
    if (_hasAudio.load()) {
        int SR = 44100;
        if (const auto output = movieOutput())
            SR = output->audioInputFormat().sample_rate;
        return double(_convert_frames.load()) / double(std::max<int64_t>(int64_t(SR * seconds), 1));
    }
    if (_hasVideo.load()) {
        const int FR = movieOutputFormat().framerate;
        return double(_video_pts.load()) / double(std::max<int64_t>(int64_t(seconds * FR), 1));
    }
    return 1.0;
}

void VCVideoConverter::cancel()
{
    int64_t status = _statusType.load();
    // A failed exchange reloads the status, so the loop either puts the cancel in place or stops
    // because the conversion finished in the meantime.
    while (status != StatusFinished && !_statusType.compare_exchange_weak(status, StatusCanceled)) {
    }
    updateConverterViewStatus();
}

// Only adds a bit to a ready or running status. The worker's loops compare with the plain running
// value, so that bit alone makes them wait. The delegate is told even when the status did not
// change.
void VCVideoConverter::pause()
{
    int64_t status = _statusType.load();
    if ((status & StatusReady) || status == StatusRunning)
        _statusType.store(status | StatusPaused);
    updateConverterViewStatus();
    converterDidPaused(this);
}

// A status without the paused bit is left alone, yet the view and the delegate are told either
// way.
void VCVideoConverter::resume()
{
    const int64_t status = _statusType.load();
    if (status & StatusPaused)
        _statusType.store((status | StatusReady) & ~int64_t(StatusPaused));
    updateConverterViewStatus();
    converterDidResume(this);
}

// An empty result means that no file could be made; startMovieOutput turns it into a failure with
// a message.
QString VCVideoConverter::createTempFilePath() const
{
    // Beside the path: a full disk or an unwritable folder shows while writing, and the
    // finished file is renamed into place on the same file system.
    QString error;
    const QString temp = kv::makeTempFileBeside(path(), QStringLiteral("vc-video-converter-temp"), &error);
    if (temp.isEmpty())
        qWarning().noquote() << "VCVideoConverter:" << error;
    return temp;
}

QString VCVideoConverter::errorString() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return errorString_;
}

// The first failure is usually the cause of those that follow, so its text is kept and later ones
// are dropped. Takes propertyLock_, which therefore must not be held by the caller.
void VCVideoConverter::fail(const QString &message)
{
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        if (!errorString_.isEmpty())
            return;
        errorString_ = message;
    }
    // Set after the text is stored, so whoever sees the flag also finds a message.
    outputFailed_.store(true);
    qWarning().noquote() << "VCVideoConverter:" << message;
}

// Opens the output on a temporary file and leaves the target path alone until the end. The stream
// flags start as wishes and end as facts: after each attempt they hold whether the output really
// has that stream, and the worker's loop goes by them.
void VCVideoConverter::startMovieOutput()
{
    const QString target = path();
    FileManagerExtention::createDirectoryAtPathIfCan(QFileInfo(target).absolutePath());
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    auto output = std::make_shared<LMFFMovieFileOutput>();
    QString folderError;
    const QString temp = kv::checkWritableFolder(QFileInfo(target).absolutePath(), &folderError) ? createTempFilePath()
                                                                                                 : QString();
    output->setPath(temp);
    output->setMovieFormat(format);
    // A picture stream needs a time base; with a rate or frame time below 1 the pictures are left
    // out and the export may still go on with sound alone.
    if (format.framerate >= 1 && format.frameTime >= 1 && _hasVideo.load())
        output->openVideo();
    _hasVideo.store(output->isVideoOpen());
    if (format.sample_rate >= 1 && _hasAudio.load())
        output->openAudio();
    _hasAudio.store(output->isAudioOpen());
    const bool started = !temp.isEmpty() && (_hasVideo.load() || _hasAudio.load()) && output->startOutput();
    if (!started) {
        // The most specific reason wins: the folder's error, then the output's, then a general
        // sentence.
        QString reason = !folderError.isEmpty() ? folderError : output->errorString();
        if (reason.isEmpty())
            reason = temp.isEmpty() ? QStringLiteral("no file can be made beside it")
                                    : QStringLiteral("no stream can be written in this format");
        fail(QStringLiteral("cannot write \"%1\": %2").arg(target, reason));
        output.reset();
        _hasVideo.store(false);
        _hasAudio.store(false);
        if (!temp.isEmpty())
            QFile::remove(temp);
    }
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        _movieOutput = output;
    }
    // Comes after the output has been published, because the pool asks movieOutput for its bitmaps
    // and frames.
    if (_hasVideo.load())
        createImageContextPool();
}

// The output is stopped even after a cancel, so that the file is closed before it is renamed or
// removed. Only an export that was not cancelled, was written without error and is not empty
// replaces the target.
void VCVideoConverter::stopMovieOutput()
{
    const auto output = movieOutput();
    if (!output)
        return;
    const bool written = output->stopOutput();
    const QString temp = output->path();
    const QString target = path();
    if (_statusType.load() != StatusCanceled && !temp.isEmpty() && !target.isEmpty()) {
        QString error;
        if (!written || output->hasFailed()) {
            const QString reason = output->errorString();
            fail(QStringLiteral("cannot write \"%1\": %2")
                     .arg(target, reason.isEmpty() ? QStringLiteral("the file could not be finished") : reason));
        } else if (QFileInfo(temp).isFile() && QFileInfo(temp).size() == 0) {
            fail(QStringLiteral("cannot write \"%1\": nothing was written").arg(target));
        } else if (!kv::commitTempFile(temp, target, &error)) {
            fail(error);
        }
    }
    // After a rename nothing is left under the temporary name; otherwise the partial file goes.
    QFile::remove(temp);
}

void VCVideoConverter::createImageContextPool()
{
    const auto output = movieOutput();
    if (!output)
        return;
    // Made side by side: first touching each frame's pages is most of the cost, and the first
    // picture waits for it.
    constexpr int kContexts = 10;
    std::vector<VCImagePool::Context> made(kContexts);
    std::vector<AVFrame *> frames(kContexts, nullptr);
    // Each index writes to its own slots in vectors of fixed size, so the threads need no lock.
    // The table of frames is filled afterwards by this thread alone.
    kv::parallelFor(kContexts, 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            made[size_t(i)] = output->createCGContext();
            if (made[size_t(i)])
                frames[size_t(i)] = output->createConvertibleFrame();
        }
    });
    std::vector<VCImagePool::Context> contexts;
    // A bitmap that could not be made is simply left out. One without a frame stays in use; its
    // picture is then handed to the encoder as a bitmap.
    for (int i = 0; i < kContexts; ++i) {
        if (!made[size_t(i)])
            continue;
        ConvertedFrame &converted = convertedFrames_[made[size_t(i)].get()];
        converted.frame = {frames[size_t(i)], [](AVFrame *frame) { av_frame_free(&frame); }};
        contexts.push_back(std::move(made[size_t(i)]));
    }
    // Only now may drawers take contexts: the table above no longer changes.
    for (const auto &context : contexts)
        _imagePool->appendFreeImageContext(context);
}

void VCVideoConverter::movieMediaEffectImage(LMFFMovie *, const kv::Picture &image)
{
    fillImageBufferWithBlock([this, image](kv::BitmapContext &context) { drawImage(image, context); });
}

// Wrapping the block by reference is enough, since fillImageBuffer has finished with it before it
// returns. A null block stays null: a bitmap is then passed on without being drawn to.
void VCVideoConverter::fillImageBufferWithBlock(const DrawBlock &block)
{
    fillImageBuffer(block ? BandedDrawBlock([&block](kv::BitmapContext &context, const RowsDrawn &) { block(context); })
                          : BandedDrawBlock(),
                    false);
}

void VCVideoConverter::fillImageBufferWithCoveringBlock(const DrawBlock &block)
{
    fillImageBuffer(block ? BandedDrawBlock([&block](kv::BitmapContext &context, const RowsDrawn &) { block(context); })
                          : BandedDrawBlock(),
                    true);
}

// The block may report rows as soon as they are done. Reported rows must be final, as they are
// converted on the spot and not looked at again.
void VCVideoConverter::fillImageBufferWithCoveringBands(const BandedDrawBlock &block)
{
    fillImageBuffer(block, true);
}

// Takes a free bitmap, lets the block draw, converts the result into the bitmap's frame and queues
// it for encoding. Each call that gets a bitmap must queue it, even with nothing drawn, because
// the worker counts the pictures it has asked for and waits for that many.
void VCVideoConverter::fillImageBuffer(const BandedDrawBlock &block, bool covering)
{
    VCImagePool::Context context;
    for (;;) {
        // Tested again after each short wait, so a cancelled export does not leave a drawer
        // waiting for a bitmap that nobody will give back.
        if (abandoned() || !_hasVideo.load())
            return;
        context = covering && block ? _imagePool->getFreeImageContextToCover() : _imagePool->getFreeImageContext();
        if (context)
            break;
        _imagePool->waitForFreeImageContext(0.01);
    }
    const auto converted = convertedFrames_.find(context.get());
    AVFrame *frame = converted != convertedFrames_.end() ? converted->second.frame.get() : nullptr;
    // Made writable before drawing, so that finished rows can be converted as they come.
    const bool convertible = frame && LMFFImageColorspaceConverter::prepareFrameForContext(*context, frame);
    const int height = context->height();
    // One mark for each pair of rows, rounded up: 1080 rows have 540 pairs, 5 rows have 3. Bytes
    // are separate memory, so marking one band does not disturb another's marks, as packed bits
    // would.
    std::vector<uchar> pairsDone(convertible ? std::size_t(height + 1) / 2 : 0, 0);
    const RowsDrawn rowsDrawn = [&](int first, int count) {
        // The pairs wholly inside the rows (an odd height's last pair is its last row alone).
        const int begin = (first + 1) / 2;
        // Rows 3 to 8 (first 3, count 6) of a 1080-row picture give begin 2 and end 4, so pairs 2
        // and 3 are converted, which are rows 4 to 7. Rows 3 and 8 share pairs with rows not yet
        // reported and wait for convertRemainingPairs.
        const int end = first + count >= height ? (height + 1) / 2 : (first + count) / 2;
        if (begin >= end || first < 0)
            return;
        LMFFImageColorspaceConverter::convertContextRowPairs(*context, frame, begin, end - begin);
        std::fill(pairsDone.begin() + begin, pairsDone.begin() + end, uchar(1));
    };
    // Without a usable frame the block gets an empty RowsDrawn, so a banded block has to test it
    // before calling it.
    if (block)
        block(*context, convertible ? rowsDrawn : RowsDrawn());
    if (converted != convertedFrames_.end()) {
        if (convertible)
            convertRemainingPairs(*context, frame, pairsDone);
        // Written anew for each picture, since bitmaps are reused, and before the bitmap is
        // queued, because the worker reads it as soon as it takes the bitmap.
        converted->second.ready = convertible;
    }
    _imagePool->appendBufferedImageContext(context);
}

void VCVideoConverter::convertRemainingPairs(const kv::BitmapContext &context, AVFrame *frame,
                                             const std::vector<uchar> &pairsDone)
{
    if (std::find(pairsDone.begin(), pairsDone.end(), uchar(1)) == pairsDone.end()) {
        LMFFImageColorspaceConverter::convertContextToFrame(context, frame); // nothing told: all of it at once
        return;
    }
    // Joins neighbouring unmarked pairs into one call. Marks of 1, 0, 0, 1, 0 lead to two calls:
    // two pairs from 1 and one pair from 4.
    for (std::size_t j = 0; j < pairsDone.size();) {
        if (pairsDone[j]) {
            ++j;
            continue;
        }
        std::size_t end = j;
        while (end < pairsDone.size() && !pairsDone[end])
            ++end;
        LMFFImageColorspaceConverter::convertContextRowPairs(context, frame, int(j), int(end - j));
        j = end;
    }
}

void VCVideoConverter::drawImage(const kv::Picture &image, kv::BitmapContext &context)
{
    // A missing picture or one less than 1 wide is replaced by a black one, so that the output
    // gets black there. A picture without height passes this test and is stopped by the one below.
    kv::Picture picture = image;
    if (picture.isNull() || picture.extent().width() < 1)
        picture = kv::Picture::withColor(kv::Color::black()).cropped(QRectF(0, 0, 10, 10));
    if (!picture.extent().isEmpty())
        LMFFImageColorspaceConverter::drawImage(picture, context);
}

// With a total of 1000 and a fade-out of 200, position 900 gives 100 / 200 = 0.5; with a fade-in
// of 100, position 50 gives 0.5 as well. Where the two overlap the fade-in replaces the fade-out.
// Positions past the total would turn negative and are held at 0.
float VCVideoConverter::fadeGain(int64_t hasRead, int64_t total, int64_t fadeIn, int64_t fadeOut)
{
    float gain = 1.0f;
    if (hasRead + fadeOut > total)
        gain = float(total - hasRead) / float(std::max<int64_t>(fadeOut, 1));
    if (fadeIn > hasRead)
        gain = float(hasRead) / float(std::max<int64_t>(fadeIn, 1));
    return std::max(gain, 0.0f);
}

// The whole block gets the gain of its first frame, so a fade moves in steps of one block. The
// count is in single floats, not frames.
void VCVideoConverter::applyFadeGain(float *samples, size_t count, int64_t hasRead, int64_t total, int64_t fadeIn,
                                     int64_t fadeOut)
{
    const float gain = fadeGain(hasRead, total, fadeIn, fadeOut);
    if (gain >= 0.99f)
        return;
    for (size_t i = 0; i < count; ++i)
        samples[i] *= gain;
}

// The buffer must hold two floats per frame. On failure it is left silent, and since the caller
// encodes it anyway, the sound keeps its place in time.
bool VCVideoConverter::readMovie(VCMovieDecoder *decoder, float *sample, int frame, int64_t hasRead, int64_t total,
                                 int64_t fadeIn, int64_t fadeOut)
{
    if (!sample || frame < 1)
        return false;
    // Start from silence: a block the decoder cannot give must not repeat the previous one.
    std::fill(sample, sample + size_t(frame) * 2, 0.0f);
    if (!decoder || !decoder->readSample(sample, frame))
        return false;
    applyFadeGain(sample, size_t(frame) * 2, hasRead, total, fadeIn, fadeOut);
    return true;
}

// Reads the clips in order and keeps two clocks for each: T for pictures asked for and R for sound
// frames read. Each pass encodes at most one finished picture, then advances whichever clock is
// behind. Q counts pictures asked for but not yet encoded, and a clip ends only when both clocks
// are past its length and Q is back to 0.
void VCVideoConverter::startConverting()
{
    constexpr int F = 1024;
    constexpr int kMaxInFlight = 10;
    const auto output = movieOutput();
    const LMFFAudioFormat audioFormat = output ? output->audioInputFormat() : lm_get_default_audio_format();
    // The decoders deliver stereo; the buffer holds at least that.
    const int channels = std::max(2, lm_get_channel_layout_nb_channels(audioFormat.channel_layout));
    std::vector<float> buffer(size_t(F) * size_t(channels), 0.0f);
    const QByteArray::size_type blockBytes =
        QByteArray::size_type(F) * 4 * std::max(1, lm_get_channel_layout_nb_channels(audioFormat.channel_layout));
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    _currentMovieIndex.store(0);

    for (const auto &item : movies()) {
        _currentMovieIndex.fetch_add(1);
        if (!item)
            continue;
        const std::shared_ptr<VCMovieDecoder> decoder = item->movieDecoder();
        if (!decoder)
            continue;
        item->updateMovieWatermarkImageIfNeeded();
        // Without sound its clock still has to run, so it ticks 100 times a second and one block
        // of 1024 covers 10.24 seconds. Without pictures their clock moves a second per step.
        int SR = audioFormat.sample_rate;
        int64_t FR = format.framerate;
        int64_t FT = format.frameTime;
        if (_hasAudio.load())
            decoder->configOutputFormat(audioFormat);
        else
            SR = 100;
        if (!_hasVideo.load()) {
            FR = 1;
            FT = 1;
        }
        const int64_t trimStart = item->trimStart();
        const int64_t trimDuration = item->trimDuration();
        const double seconds = lm_ff_time_to_double(trimDuration);
        // Fades are compared with positions in sound frames, so their lengths are converted to the
        // same unit.
        const int64_t fadeInFrames = int64_t(lm_ff_time_to_double(item->fadeIn()) * SR);
        const int64_t fadeOutFrames = int64_t(lm_ff_time_to_double(item->fadeOut()) * SR);
        const int64_t total = int64_t(seconds * SR);
        int64_t R = 0;
        int64_t T = 0;
        int Q = 0;
        const bool converting = !abandoned();
        if (converting) {
            decoder->setDisableVideo(!_hasVideo.load());
            decoder->setExportMovie(true);
            decoder->setCurrentTime(trimStart);
            decoder->flushOperation();
        }
        // The item's time once `frames` frames of sound have been read.
        const auto soundTime = [&](int64_t frames) {
            // With a total of 480000 frames over 10 seconds, 96000 frames read stand for 2000000.
            return int64_t(double(frames) / double(std::max<int64_t>(total, 1)) * double(trimDuration));
        };
        // Reads and encodes the block of sound that starts after `frames` frames (past the
        // item's length the block is only counted).
        const auto writeSoundBlock = [&](int64_t frames, float *samples) {
            if (_hasAudio.load() && soundTime(frames) < trimDuration) {
                readMovie(decoder.get(), samples, F, frames, total, fadeInFrames, fadeOutFrames);
                // The byte array only wraps the samples without copying them, so the buffer must
                // outlive it.
                if (output)
                    output->writeAudioData(QByteArray::fromRawData(reinterpret_cast<const char *>(samples), blockBytes));
            }
            _convert_frames.fetch_add(F);
        };

        // Sound that the decoder reads apart from its pictures is encoded on a thread of its
        // own, kept within a second of the pictures asked for; otherwise this thread alternates.
        const bool soundApart = converting && trimDuration > 0 && _hasAudio.load() && _hasVideo.load()
                                && decoder->readsSoundApartFromPictures();
        // Shared with the sound thread: how far pictures have been asked for, and that no more
        // will come. Without the second flag the thread could wait for pictures forever and the
        // join below would not return.
        std::atomic<int64_t> pictureTime{0};
        std::atomic<bool> picturesDone{false};
        std::thread soundThread;
        if (soundApart) {
            soundThread = std::thread([&] {
                // A buffer of its own, as the other one belongs to the thread that handles
                // pictures.
                std::vector<float> samples(size_t(F) * size_t(channels), 0.0f);
                int64_t frames = 0;
                for (;;) {
                    const int64_t status = _statusType.load();
                    if (abandoned() || soundTime(frames) > trimDuration)
                        break;
                    if (status != StatusRunning
                        || (!picturesDone.load() && soundTime(frames) > pictureTime.load() + 1000000)) {
                        sleepSeconds(0.002);
                        continue;
                    }
                    writeSoundBlock(frames, samples.data());
                    frames += F;
                }
            });
        }

        // A clip without length has nothing to give: it ends at once.
        while (converting && trimDuration > 0 && !abandoned()) {
            if (output && output->hasFailed()) {
                fail(QStringLiteral("cannot write \"%1\": %2").arg(path(), output->errorString()));
                break;
            }
            if (_statusType.load() != StatusRunning) {
                sleepSeconds(1.0);
                continue;
            }
            updateConverterStatus();
            // The picture clock in microseconds: at 30000 with a frame time of 1001, thirty
            // pictures make T 30030 and V 1001000.
            const int64_t V = T * 1000000 / std::max<int64_t>(FR, 1);
            // With the sound on its own thread, this loop follows the pictures alone.
            const int64_t A = soundApart ? std::numeric_limits<int64_t>::max() / 2 : soundTime(R);
            bool encoded = false;
            if (const auto context = _imagePool->getBufferedImageContext()) {
                const auto converted = convertedFrames_.find(context.get());
                if (output && converted != convertedFrames_.end() && converted->second.ready)
                    output->writeConvertedFrame(converted->second.frame.get());
                else if (output)
                    output->writeCGContext(context.get());
                // Given back only after the encoder call has returned, so that no drawer can paint
                // over a picture being read.
                _imagePool->appendFreeImageContext(context);
                --Q;
                encoded = true;
            }
            // Both clocks have to be past the end. Pictures still being drawn are then collected
            // pass by pass, with a short wait when none was ready.
            if (std::min(A, V) > trimDuration) {
                if (Q > 0) {
                    if (!encoded)
                        _imagePool->waitForBufferedImageContext(0.02);
                    continue;
                }
                break;
            }
            const bool preferAudio = V + trimStart > decoder->currentVideoMediaMaxTime() && V > A;
            // When sound is due, pictures in flight are encoded first; each pass takes one until
            // none is left.
            if (preferAudio && Q > 0) {
                if (!encoded)
                    _imagePool->waitForBufferedImageContext(0.02);
                continue;
            }
            // Pictures may lead the sound by up to a second: with A at 2000000 a picture at
            // 3000000 is still asked for, while one at 3033366 lets a block of sound go first.
            if (!preferAudio && V <= A + 1000000) {
                bool held = false;
                if (_hasVideo.load() && V < trimDuration) {
                    if (Q < kMaxInFlight) {
                        decoder->decodeImageAtTime(V + trimStart, this, false);
                        ++Q;
                    } else {
                        // All ten places are taken, so T stays and the same picture is asked for
                        // on a later pass.
                        held = true;
                        if (!encoded)
                            _imagePool->waitForBufferedImageContext(0.02);
                    }
                }
                // The clock also advances when no picture was asked for, without a picture stream
                // or past the clip's end, since the loop can only end once V is past the length.
                if (!held) {
                    T += FT;
                    _video_pts.fetch_add(FT);
                    pictureTime.store(T * 1000000 / std::max<int64_t>(FR, 1));
                }
            } else {
                writeSoundBlock(R, buffer.data());
                R += F;
            }
        }
        picturesDone.store(true);
        // The sound thread uses the decoder and this pass's local variables by reference, so it
        // must have ended before the decoder is reset and they go out of scope.
        if (soundThread.joinable())
            soundThread.join();
        decoder->setDisableVideo(false);
        decoder->setExportMovie(false);
        decoder->setCurrentTime(trimStart);
        decoder->flushOperation();
        // Pictures that arrived after a cancel are not encoded.
        while (_imagePool->getBufferedImageContext()) {
        }
    }
    _imagePool->clearPool();
}
