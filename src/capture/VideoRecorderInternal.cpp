/*
 * Records a camera into an H.264 movie and shows its pictures in a preview on the way. start opens
 * the device and its decoder into a Session and gives it to a thread, whose run loop decodes each
 * picture, presents it and, while a path is set and nothing is paused, writes it as often as the
 * clock demands. setOutputPath may come before start or during a running session. Caller and
 * thread meet in shared_, guarded by lock_; stop raises the session's flag, waits for the movie to
 * be finished, joins the thread and resets that state.
 */
#include "capture/VideoRecorderInternal.h"

#include "capture/CameraChannel.h"
#include "capture/LMFFDeviceLibrary.h"
#include "media/LMFFImageColorspaceConverter.h"
#include "media/LMFFMovie.h"
#include "media/LMFFMovieFileOutput.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>

// What the session thread owns: the opened camera, its decoder and the movie being written.
struct VideoRecorderInternal::Session {
    AVFormatContext *input = nullptr;
    AVCodecContext *decoder = nullptr;
    int stream = -1;
    AVRational rate{30, 1};
    // Null until the first picture that is to be written, since the movie's size comes from that
    // picture.
    std::unique_ptr<LMFFMovieFileOutput> movie;
    QString moviePath;
    SwsContext *previewScaler = nullptr;
    // The one member that the caller's thread touches while the session thread runs.
    std::atomic<bool> stop{false};
    int64_t written = 0; // pictures in the movie, repeats included

    ~Session()
    {
        // These calls accept null, so a start() that fails halfway can simply drop its session.
        sws_freeContext(previewScaler);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
};

namespace {

int interruptWhenStopping(void *opaque)
{
    // A non-zero answer makes FFmpeg break off a blocking operation.
    return static_cast<std::atomic<bool> *>(opaque)->load() ? 1 : 0;
}

} // namespace

VideoRecorderInternal::VideoRecorderInternal()
{
    LMFFMovie::initialize();
    LMFFDeviceLibrary::functions(); // registers the camera inputs
}

VideoRecorderInternal::~VideoRecorderInternal()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    stop();
}

QList<CameraDevice> VideoRecorderInternal::videoInputDevices()
{
    QList<CameraDevice> devices;
    const LMFFDeviceFunctions *lib = LMFFDeviceLibrary::functions();
    const AVInputFormat *v4l2 = lib ? av_find_input_format("video4linux2") : nullptr;
    if (v4l2) {
        AVDeviceInfoList *list = nullptr;
        if (lib->avdevice_list_input_sources(v4l2, nullptr, nullptr, &list) >= 0 && list) {
            for (int i = 0; i < list->nb_devices; ++i) {
                const AVDeviceInfo *info = list->devices[i];
                const QString path = QString::fromUtf8(info->device_name);
                devices.append(CameraDevice{QString::fromUtf8(info->device_description), path,
                                            QStringLiteral("video4linux2"), path});
            }
        }
        lib->avdevice_free_list_devices(&list);
    }
    const QByteArray test = qgetenv(camerachannel::kTestSourceVariable);
    if (!test.isEmpty())
        devices.append(CameraDevice{QStringLiteral("Test Source"), QStringLiteral("test-source"), QStringLiteral("lavfi"),
                                    QString::fromUtf8(test)});
    return devices;
}

void VideoRecorderInternal::configVideoDevice(const CameraDevice *device)
{
    // A running session keeps the camera it opened; the new choice, or none, counts at the next
    // start().
    device_ = device ? std::make_unique<CameraDevice>(*device) : nullptr;
}

QString VideoRecorderInternal::outputPath() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return shared_.recording ? shared_.outputPath : QString();
}

bool VideoRecorderInternal::setOutputPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (QFile::exists(path) && !QFile::remove(path))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (shared_.recording)
        return false; // one file at a time: stop the current one first
    shared_.outputPath = path;
    // From here a running session opens the movie with its next decoded picture.
    shared_.recording = true;
    shared_.paused = false;
    shared_.fileRecordingCompleted = false;
    shared_.frames = 0;
    shared_.recordedBefore = 0;
    shared_.writingSince = std::chrono::steady_clock::now(); // again at start() when not started yet
    return true;
}

bool VideoRecorderInternal::start()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // While paused, start() means resume. The clock restarts from now and the time before the
        // pause is already in recordedBefore: 4 s recorded, a 10 s pause and 1 s more count as 5
        // s.
        if (shared_.paused) {
            shared_.paused = false;
            shared_.writingSince = std::chrono::steady_clock::now();
            return true;
        }
    }
    // A second start() is answered true without opening anything; with no device chosen the answer
    // is false.
    if (session_ || !device_)
        return session_ != nullptr;
    auto session = std::make_unique<Session>();
    const AVInputFormat *format = av_find_input_format(device_->inputFormat.toUtf8().constData());
    session->input = avformat_alloc_context();
    if (!format || !session->input)
        return false;
    // The flag's address stays valid when the unique_ptr is moved below, because the Session
    // itself does not move.
    session->input->interrupt_callback = AVIOInterruptCB{interruptWhenStopping, &session->stop};
    AVDictionary *options = nullptr;
    if (device_->inputFormat == QLatin1String("video4linux2"))
        av_dict_set(&options, "video_size", "640x480", 0);
    // On failure this call frees the context and nulls the pointer, so the Session's destructor
    // does not free it twice. Options it did not use stay in the dictionary, which is therefore
    // freed either way.
    const int opened = avformat_open_input(&session->input, device_->url.toUtf8().constData(), format, &options);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(session->input, nullptr) < 0)
        return false;
    session->stream = av_find_best_stream(session->input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (session->stream < 0)
        return false;
    const AVStream *stream = session->input->streams[session->stream];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    session->decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!session->decoder || avcodec_parameters_to_context(session->decoder, stream->codecpar) < 0
        || avcodec_open2(session->decoder, codec, nullptr) < 0)
        return false;
    // A stream that reports no usable average rate keeps the default of 30/1.
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        session->rate = stream->avg_frame_rate;
    session_ = std::move(session);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Opening time must not count as recorded time: with 2 s of it at 30 pictures a second,
        // copiesDue would write the first picture 61 times.
        shared_.writingSince = std::chrono::steady_clock::now(); // the device is open: the clock runs
    }
    // The thread holds a plain pointer, so session_ may be reset only after the join in stop().
    thread_ = std::thread([this, session = session_.get()] { run(session); });
    return true;
}

void VideoRecorderInternal::pause()
{
    std::lock_guard<std::mutex> guard(lock_);
    // A repeated pause does nothing, otherwise the same stretch would be added to recordedBefore
    // twice. Reading and preview go on while paused.
    if (shared_.recording && session_ && !shared_.paused) {
        shared_.paused = true;
        shared_.recordedBefore += std::chrono::duration<double>(std::chrono::steady_clock::now() - shared_.writingSince).count();
    }
}

bool VideoRecorderInternal::isStart() const
{
    // Stays true after the camera has gone and the loop has ended, until stop() is called.
    return session_ != nullptr;
}

bool VideoRecorderInternal::isPause() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return session_ && shared_.paused;
}

int64_t VideoRecorderInternal::framesWritten() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // Counts repeated pictures too. stop() resets it, so it has to be read before.
    return shared_.frames;
}

bool VideoRecorderInternal::stop()
{
    bool written = true;
    if (session_) {
        std::unique_lock<std::mutex> guard(lock_);
        const bool hadFile = shared_.recording;
        shared_.stopping = true;
        // The wait below gives up the lock while it sleeps, which lets the loop finish its picture
        // and set the completion flag. If the loop ended earlier, the flag is already set and the
        // wait returns at once.
        session_->stop = true; // also ends a read that waits for the camera
        // The finish is waited for, but not for ever: a session that does not finish in time
        // is reported as a failed recording.
        const bool done = finished_.wait_for(guard, std::chrono::milliseconds(kFinishTimeoutMs),
                                             [this] { return shared_.fileRecordingCompleted; });
        // A session that was only previewing has no file to lose and counts as success.
        written = !hadFile || (done && shared_.fileWritten);
        // The thread takes this lock for each picture, so joining while holding it could deadlock.
        guard.unlock();
        thread_.join();
        session_.reset();
    }
    std::lock_guard<std::mutex> guard(lock_);
    // The sink is carried over the reset, so the preview works again in the next session without
    // being set anew.
    CameraPreviewSink *sink = shared_.previewSink;
    shared_ = Shared{};
    shared_.previewSink = sink;
    return written;
}

void VideoRecorderInternal::setPreviewSink(CameraPreviewSink *sink)
{
    std::lock_guard<std::mutex> guard(lock_);
    shared_.previewSink = sink;
}

void VideoRecorderInternal::present(Session *session, const AVFrame *frame)
{
    {
        // Without a sink the conversion is skipped altogether.
        std::lock_guard<std::mutex> guard(lock_);
        if (!shared_.previewSink)
            return;
    }
    // Converted outside the lock; the sink is looked up again under it, so one that has been
    // taken away meanwhile is not called.
    session->previewScaler = sws_getCachedContext(session->previewScaler, frame->width, frame->height,
                                                  AVPixelFormat(frame->format), frame->width, frame->height,
                                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The size stays the same and only the pixel format changes; on a little-endian machine RGB32
    // has the byte order of BGRA.
    QImage picture(frame->width, frame->height, QImage::Format_RGB32);
    if (!session->previewScaler || picture.isNull())
        return;
    uint8_t *planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    if (sws_scale(session->previewScaler, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
        return;
    // The sink is called with the lock held, so once setPreviewSink has returned, the previous
    // sink is no longer in use. In return, presentFrame must not call recorder methods that take
    // this lock.
    std::lock_guard<std::mutex> guard(lock_);
    if (shared_.previewSink)
        shared_.previewSink->presentFrame(picture);
}

namespace {

// A movie for the camera's pictures: H.264 at the camera's frame rate, even sides.
std::unique_ptr<LMFFMovieFileOutput> openMovie(const QString &path, const AVFrame *frame, AVRational rate)
{
    auto movie = std::make_unique<LMFFMovieFileOutput>();
    LMFFMovieFileOutputFormat format = movie->movieFormat();
    lm_get_default_movie_file_ouput_format(&format);
    // Clearing the lowest bit rounds odd sides down, 641 to 640; a side of 1 becomes 0 and is
    // refused below.
    format.width = frame->width & ~1;
    format.height = frame->height & ~1;
    format.video_codec = AV_CODEC_ID_H264;
    format.video_bitrate = 4000000;
    // The rate is passed as a fraction, so 30000/1001 is not rounded to 30.
    format.framerate = rate.num;
    format.frameTime = rate.den;
    movie->setMovieFormat(format);
    movie->setPath(path);
    movie->openVideo();
    if (format.width < 2 || format.height < 2 || !movie->isVideoOpen() || !movie->startOutput())
        return nullptr;
    return movie;
}

} // namespace

int VideoRecorderInternal::copiesDue(Session *session, double recorded)
{
    // The pictures the movie should hold by now, this one included: a late picture is repeated
    // over the gap (a camera, or a busy machine, delivering fewer pictures than the rate would
    // otherwise give a movie shorter than the recording), an early one is left out.
    const double rate = av_q2d(session->rate) > 0 ? av_q2d(session->rate) : 30.0;
    // The 1 makes the first picture due at 0 s. At 30 a second, 0.5 s gives 15 + 1 = 16 due: with
    // 14 written this picture goes in twice, with 16 written it is left out.
    const int64_t due = int64_t(std::max(0.0, recorded) * rate) + 1;
    const int64_t copies = std::max<int64_t>(0, due - session->written);
    session->written += copies;
    return int(copies);
}

void VideoRecorderInternal::run(Session *session)
{
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // A failed allocation skips the loop but still reaches the end, so that stop() gets its
    // signal.
    bool failed = !packet || !frame;
    while (!failed && !session->stop.load()) {
        const int read = av_read_frame(session->input, packet);
        // No picture is ready yet. The short sleep avoids a busy loop, and the stop flag is looked
        // at again before the next read.
        if (read == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (read < 0)
            break; // the camera has gone, or the source ended
        // A packet the decoder refuses is dropped and reading goes on; an accepted one may yield
        // no picture or several.
        if (packet->stream_index == session->stream && avcodec_send_packet(session->decoder, packet) >= 0) {
            while (!failed && avcodec_receive_frame(session->decoder, frame) >= 0) {
                // Takes flags, path and time together, so that a pause or a new path cannot fall
                // between them. The time is read before preview and encoding, whose duration
                // therefore does not count for this picture.
                std::unique_lock<std::mutex> guard(lock_);
                const bool write = shared_.recording && !shared_.paused;
                const QString path = shared_.outputPath;
                const double recorded = shared_.recordedBefore
                    + std::chrono::duration<double>(std::chrono::steady_clock::now() - shared_.writingSince).count();
                // present takes the same lock, and encoding under it would hold up the caller's
                // thread.
                guard.unlock();
                present(session, frame);
                if (write && !session->movie) {
                    session->movie = openMovie(path, frame, session->rate);
                    failed = !session->movie;
                }
                if (write && session->movie) {
                    const int copies = copiesDue(session, recorded);
                    for (int i = 0; i < copies && !failed; ++i) {
                        session->movie->writeVideoFrame(frame);
                        failed = session->movie->hasFailed();
                    }
                    guard.lock();
                    shared_.frames += copies;
                }
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
    }
    // stopOutput runs even after a failed write, so the movie is still closed, but the result is
    // then false. It is also false when no picture was ever written.
    const bool written = session->movie ? session->movie->stopOutput() && !failed : false;
    session->movie.reset();
    av_frame_free(&frame);
    av_packet_free(&packet);
    {
        // Both flags change under the lock, and after the movie has been released, so a waiting
        // stop() sees the result together with the completion.
        std::lock_guard<std::mutex> guard(lock_);
        shared_.fileWritten = written;
        shared_.fileRecordingCompleted = true;
    }
    finished_.notify_all();
}
