/*
 * Places several opened medias on one microsecond time line and turns them into mixed audio and
 * processed pictures. The clock is a seek point plus the audio frames mixed since, so producing
 * audio is what moves time forward. A seek changes the clock at once under a new generation
 * number, and the medias follow later, either on the decode queue or when readSample() is called
 * first. Three kinds of lock divide the state: one for the clock, one for the media lists and
 * graph, and one per media, held while it is read. Playback and picture requests run as operations
 * on the serial decode queue, while readSample() mixes on its caller's thread.
 */
#include "media/LMFFMovie.h"

#include "media/LMFFMovieDecodeQueue.h"
#include "media/LMMediaSource.h"
#include "media/LMSubtitleSource.h"
#include "platform/picture/BitmapContext.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

namespace {

constexpr double kSampleRate = 44100.0; // the interchange format's rate

} // namespace

// Holds one media for the current scope. The mutex pointer is declared before the lock because
// members are destroyed in reverse order: the lock is released first, while this reference still
// keeps the mutex alive, even if close() has emptied the lock table.
struct LMFFMovie::MediaGuard {
    std::shared_ptr<std::recursive_mutex> mutex;
    std::unique_lock<std::recursive_mutex> lock;
};

// --- life ----------------------------------------------------------------------------------------

void LMFFMovie::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // FFmpeg registers its formats, codecs and filters itself; H.264 encoding is there
        // only when this build of libavcodec carries libx264.
        if (!avcodec_find_encoder_by_name("libx264"))
            qInfo("media: the libx264 encoder is not available");
        // This level is global to the process: messages below fatal, including FFmpeg's ordinary
        // errors and warnings, are not printed for other users of the library either.
        av_log_set_level(AV_LOG_FATAL);
    });
}

std::shared_ptr<LMFFMovie> LMFFMovie::create()
{
    // Ownership by a shared pointer is what makes weak_from_this() work in retainSelf(), so that
    // queued operations can keep the movie alive.
    return std::make_shared<LMFFMovie>();
}

LMFFMovie::LMFFMovie()
    : _videoEffectStream(std::make_shared<LMFFEffectVideoStream>()), _decodeQueue(std::make_unique<LMFFMovieDecodeQueue>())
{
    initialize();
}

// The graph is detached and stopped first so that it stops asking for audio. The last reference
// may be dropped by an operation on the decode queue; the destructor then runs on that queue, and
// waiting for the queue there would wait for itself.
LMFFMovie::~LMFFMovie()
{
    if (auto graph = audioOutputGraph()) {
        graph->setDelegate(nullptr);
        graph->stop();
    }
    // Operations hold the movie, so none can be waiting here unless the movie was not made by
    // create(); then they must finish before the members go.
    if (!_decodeQueue->isCurrent())
        _decodeQueue->waitUntilAllOperationsAreFinished();
    close();
}

// The fallback pointer has an empty deleter and owns nothing. It only lets the same lambdas serve
// a movie that no shared pointer owns, and does not extend its life.
std::shared_ptr<LMFFMovie> LMFFMovie::retainSelf()
{
    if (auto self = weak_from_this().lock())
        return self;
    // Not owned by a shared pointer: the destructor waits for the queue instead.
    return std::shared_ptr<LMFFMovie>(this, [](LMFFMovie *) {});
}

// The members are moved out under mediasMutex_ and dealt with after it is released. lockMedia()
// takes the same non-recursive mutex, so calling it inside the first block would deadlock. The
// local copies also keep the medias and the graph alive until the function ends.
void LMFFMovie::close()
{
    QList<MediaRef> medias;
    MediaRef subtitle;
    std::shared_ptr<LMOutputAudioGraph> graph;
    {
        std::lock_guard<std::mutex> lock(mediasMutex_);
        medias = _medias;
        subtitle = _subtitle;
        graph = _audioOutputGraph;
        _medias.clear();
        _subtitle.reset();
        _audioOutputGraph.reset();
    }
    if (graph) {
        graph->setDelegate(nullptr);
        graph->stop();
    }
    // A media kept elsewhere no longer asks this movie anything.
    for (const MediaRef &media : medias) {
        MediaGuard guard = lockMedia(media);
        media->setMovie(nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(mediasMutex_);
        mediaLocks_.clear();
    }
    duration_.store(0);
}

// A null media gives an empty guard that holds nothing, which decodeImageOperation() relies on
// when no video is current. The mutex is recursive, so a thread that already holds a media may
// lock it again.
LMFFMovie::MediaGuard LMFFMovie::lockMedia(const MediaRef &media) const
{
    MediaGuard guard;
    if (!media)
        return guard;
    {
        // Held only to find or create the entry, and released before waiting for the media itself.
        // A long decode on one media therefore does not block access to the lists or to other
        // medias.
        std::lock_guard<std::mutex> lock(mediasMutex_);
        // Keyed by address, and kept until close(). A media later created at the same address
        // reuses the existing mutex.
        auto &entry = mediaLocks_[media.get()];
        if (!entry)
            entry = std::make_shared<std::recursive_mutex>();
        guard.mutex = entry;
    }
    guard.lock = std::unique_lock<std::recursive_mutex>(*guard.mutex);
    return guard;
}

// --- information ---------------------------------------------------------------------------------

float LMFFMovie::framerate() const
{
    const MediaRef media = videoMedia();
    return media ? media->framerate() : 0.0f;
}

int LMFFMovie::videoBitrate() const
{
    const MediaRef media = videoMedia();
    return media ? media->videoBitrate() : 0;
}

// With several medias the last one that has audio answers, not the one being played; fileBitrate()
// likewise asks the last media of the list.
int LMFFMovie::audioBitrate() const
{
    const QList<MediaRef> list = audios();
    return list.isEmpty() ? 0 : list.last()->audioBitrate();
}

int64_t LMFFMovie::fileBitrate() const
{
    const QList<MediaRef> list = medias();
    return list.isEmpty() ? 0 : list.last()->fileBitrate();
}

int64_t LMFFMovie::duration() const
{
    return duration_.load();
}

int64_t LMFFMovie::readableDuration() const
{
    // Audio counts only when no media has video. A video at 2,000,000 with 3,000,000 readable
    // gives 5,000,000, even if a sound media runs longer.
    QList<MediaRef> list = videos();
    if (list.isEmpty())
        list = audios();
    int64_t end = 0;
    for (const MediaRef &media : list) {
        MediaGuard guard = lockMedia(media);
        end = std::max(end, media->movie_position() + media->readableDuration());
    }
    return end;
}

int64_t LMFFMovie::getMaxMediaDuration() const
{
    int64_t end = 0;
    for (const MediaRef &media : medias())
        end = std::max(end, media->movie_position() + media->duration());
    return end;
}

// --- time ----------------------------------------------------------------------------------------

int64_t LMFFMovie::currentTime() const
{
    // Fetched before timeMutex_ is taken, so that mediasMutex_ is not locked inside it.
    const std::shared_ptr<LMOutputAudioGraph> graph = audioOutputGraph();
    std::lock_guard<std::recursive_mutex> lock(timeMutex_);
    // Read under the same lock that decodeAudioToAudioOutput() holds while it counts and writes a
    // block. Otherwise a block could be counted but not yet seen as waiting, and the time would
    // jump ahead by its length.
    const double waiting = graph ? double(graph->bufferFrames()) : 0.0;
    // Example: seek point 10,000,000, 4096 frames mixed and 2048 still waiting leaves 2048 frames
    // heard, or 46,439 microseconds after truncation, so the result is 10,046,439.
    return seek_point_ + int64_t(1000000.0 * (decode_samples_ - waiting) / kSampleRate);
}

void LMFFMovie::forwardAudioDecodeTime(double frames)
{
    std::lock_guard<std::recursive_mutex> lock(timeMutex_);
    decode_samples_ += frames;
}

void LMFFMovie::updateCurrentMedias(bool force)
{
    const int64_t now = currentTime();
    for (const MediaRef &media : medias()) {
        MediaGuard guard = lockMedia(media);
        const int64_t position = media->movie_position();
        // The end is exclusive, so of two medias placed end to end only the second is current at
        // the joint.
        const bool inRange = position <= now && now < position + media->duration();
        // A media that stays current is not repositioned and simply reads on. For one at 5,000,000
        // that becomes current at 6,500,000, the seek goes to 1,500,000 in its own time.
        if (inRange && (!media->isCurrentSynced() || force))
            media->seek(now - position);
        // Set after the test above, which needs the previous state. Clearing the mark when a media
        // leaves the range makes it seek again if the time comes back to it.
        media->setIsCurrentSynced(inRange);
    }
}

int64_t LMFFMovie::currentVideoMediaMaxTime() const
{
    const MediaRef media = currentVideoMedia();
    return media ? media->movie_position() + media->duration() : 0;
}

// The time, the frame count and the generation change under one lock, so no reader can pair the
// new seek point with the old count. The operation carries its generation and can tell when a
// later seek has replaced it.
void LMFFMovie::seek(int64_t time)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(timeMutex_);
        seek_point_ = time;
        decode_samples_ = 0;
        generation = ++seekGeneration_;
    }
    // Audio of the old position must not count against the new one.
    if (const auto graph = audioOutputGraph())
        graph->clearBuffer();
    std::shared_ptr<LMFFMovie> self = retainSelf();
    _decodeQueue->addOperation([self, generation] { self->applySeek(generation); });
}

void LMFFMovie::applySeek(std::uint64_t generation)
{
    // The decode queue and a readSample() caller may both try to apply the same seek. Whoever
    // comes second waits here, then finds the generation already applied and returns.
    std::lock_guard<std::mutex> applyLock(seekApplyMutex_);
    {
        std::lock_guard<std::recursive_mutex> lock(timeMutex_);
        if (generation != seekGeneration_ || appliedSeekGeneration_ == generation)
            return;
    }
    // updateCurrentMedias() places the medias by currentTime(), which subtracts waiting frames.
    // With 2048 left in the buffer they would be placed about 46 ms before the requested time.
    if (const auto graph = audioOutputGraph())
        graph->clearBuffer();
    updateCurrentMedias(true);
    if (const MediaRef subtitle = this->subtitle()) {
        MediaGuard guard = lockMedia(subtitle);
        subtitle->seek(0); // its text is read forward from the start
    }
    {
        std::lock_guard<std::recursive_mutex> lock(timeMutex_);
        // A seek may have arrived while the medias were being moved. The generation then stays
        // unapplied, and the newer seek's operation positions them again.
        if (generation == seekGeneration_)
            appliedSeekGeneration_ = generation;
    }
    ++appliedSeekCount_;
    // While playing, the device gets audio of the new position without waiting for its next
    // request.
    if (_decodeQueue->isCurrent()) {
        // Must come after the generation is marked as applied, since decodeAudioToAudioOutput()
        // refuses to mix while a seek is pending. seekApplyMutex_ is still held here and is not
        // recursive, so nothing on this path may call applyPendingSeek().
        if (const auto graph = audioOutputGraph(); graph && graph->isStart())
            decodeMoreAudioDataToAudioOutputHelper();
    }
}

// Applies the newest seek on the caller's thread instead of waiting for the queue. The operation
// still queued for that generation later finds it done and does nothing.
void LMFFMovie::applyPendingSeek()
{
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(timeMutex_);
        if (appliedSeekGeneration_ == seekGeneration_)
            return;
        generation = seekGeneration_;
    }
    applySeek(generation);
}

void LMFFMovie::flushOperation()
{
    _decodeQueue->waitUntilAllOperationsAreFinished();
}

// --- streams and medias --------------------------------------------------------------------------

QList<LMFFMovie::MediaRef> LMFFMovie::medias() const
{
    // Returns a copy taken under the lock, so callers can loop over it and lock single medias
    // without holding mediasMutex_.
    std::lock_guard<std::mutex> lock(mediasMutex_);
    return _medias;
}

// Neither opens the medias nor updates the stored duration; openMedias() does both. The entries
// must not be null, because loops such as the one in updateCurrentMedias() use them without a
// check.
void LMFFMovie::setMedias(const QList<MediaRef> &medias)
{
    std::lock_guard<std::mutex> lock(mediasMutex_);
    _medias = medias;
}

LMFFMovie::MediaRef LMFFMovie::subtitle() const
{
    std::lock_guard<std::mutex> lock(mediasMutex_);
    return _subtitle;
}

void LMFFMovie::setSubtitle(const MediaRef &subtitle)
{
    std::lock_guard<std::mutex> lock(mediasMutex_);
    _subtitle = subtitle;
}

std::shared_ptr<LMOutputAudioGraph> LMFFMovie::audioOutputGraph() const
{
    std::lock_guard<std::mutex> lock(mediasMutex_);
    return _audioOutputGraph;
}

QStringList LMFFMovie::audioStreams() const
{
    const QList<MediaRef> list = medias();
    if (list.isEmpty())
        return {};
    MediaRef media = list.first();
    // A DVD source answers with its own names even if hasAudio() is false. For other sources
    // without audio, the first media that has some answers instead.
    const bool dvd = media->source() && media->source()->isDVD();
    if (!dvd && !media->hasAudio()) {
        const QList<MediaRef> withAudio = audios();
        if (!withAudio.isEmpty())
            media = withAudio.first();
    }
    return media->audioNames();
}

QStringList LMFFMovie::subtitleStreams() const
{
    const QList<MediaRef> list = medias();
    return list.isEmpty() ? QStringList() : list.first()->subtitleNames();
}

LMIndexSet LMFFMovie::selectAudioStreams() const
{
    const QList<MediaRef> list = medias();
    return list.isEmpty() ? LMIndexSet() : list.first()->selectAudios();
}

// The same indexes go to every media, while selectAudioStreams() reads back only the first media's
// selection. The subtitle selection works the same way.
void LMFFMovie::setSelectAudioStreams(const LMIndexSet &streams)
{
    for (const MediaRef &media : medias()) {
        MediaGuard guard = lockMedia(media);
        media->setSelectAudios(streams);
        media->updateSelectStreams();
    }
}

LMIndexSet LMFFMovie::selectSubtitleStreams() const
{
    const QList<MediaRef> list = medias();
    return list.isEmpty() ? LMIndexSet() : list.first()->selectSubtitles();
}

void LMFFMovie::setSelectSubtitleStreams(const LMIndexSet &streams)
{
    for (const MediaRef &media : medias()) {
        MediaGuard guard = lockMedia(media);
        media->setSelectSubtitles(streams);
        media->updateSelectStreams();
    }
}

bool LMFFMovie::hasAudio() const
{
    return !audios().isEmpty();
}

bool LMFFMovie::hasVideo() const
{
    return !videos().isEmpty();
}

bool LMFFMovie::hasSubtitle() const
{
    if (subtitle())
        return true;
    return !filterMedias([](const LMFFMedia &media) { return media.hasSubtitle(); }).isEmpty();
}

// An empty filter keeps every media; null entries are dropped in either case, so filters may take
// a reference.
QList<LMFFMovie::MediaRef> LMFFMovie::mediasFilter(const QList<MediaRef> &medias, const MediaFilter &filter)
{
    QList<MediaRef> result;
    for (const MediaRef &media : medias) {
        if (media && (!filter || filter(*media)))
            result.append(media);
    }
    return result;
}

QList<LMFFMovie::MediaRef> LMFFMovie::filterMedias(const MediaFilter &filter) const
{
    return mediasFilter(medias(), filter);
}

QList<LMFFMovie::MediaRef> LMFFMovie::audios() const
{
    return filterMedias([](const LMFFMedia &media) { return media.hasAudio(); });
}

QList<LMFFMovie::MediaRef> LMFFMovie::videos() const
{
    return filterMedias([](const LMFFMedia &media) { return media.hasVideo(); });
}

LMFFMovie::MediaRef LMFFMovie::videoMedia() const
{
    return _videoEffectStream->media();
}

// Relies on the marks left by the last updateCurrentMedias(), whereas videoMediaAtTime() compares
// positions itself and can answer for a time the movie is not at.
LMFFMovie::MediaRef LMFFMovie::currentVideoMedia() const
{
    for (const MediaRef &media : medias()) {
        if (media->isCurrentSynced() && media->hasVideo())
            return media;
    }
    return nullptr;
}

LMFFMovie::MediaRef LMFFMovie::videoMediaAtTime(int64_t time) const
{
    for (const MediaRef &media : medias()) {
        const int64_t position = media->movie_position();
        if (media->hasVideo() && position <= time && time < position + media->duration())
            return media;
    }
    return nullptr;
}

// Null entries are skipped. The list is published before the steps at the end because the duration
// and the picture pipeline are both worked out from the stored medias.
void LMFFMovie::openMedias(const QList<MediaRef> &medias)
{
    QList<MediaRef> opened;
    for (const MediaRef &media : medias) {
        if (!media)
            continue;
        MediaGuard guard = lockMedia(media);
        media->setMovie(this);
        media->open();
        opened.append(media);
    }
    const QList<MediaRef> previous = this->medias();
    setMedias(opened);
    // Medias this movie lets go of no longer ask it anything.
    for (const MediaRef &media : previous) {
        // A media present in both lists must keep the link it was just given, so only those
        // missing from the new list are detached.
        if (!opened.contains(media)) {
            MediaGuard guard = lockMedia(media);
            media->setMovie(nullptr);
        }
    }
    duration_.store(getMaxMediaDuration());
    openAudioOutput();
    configVideoEffectStream();
}

bool LMFFMovie::openSubtitle(const QString &path)
{
    // The old subtitle goes first, so a file without a subtitle stream leaves the movie with none
    // rather than with the previous one.
    setSubtitle(nullptr);
    auto media = std::make_shared<LMFFMedia>();
    media->setSource(LMSubtitleSource::mediaWithPath(path));
    media->open();
    if (!media->hasSubtitle())
        return false;
    setSubtitle(media);
    return true;
}

// Uses the first media with video. Without one, the pipeline gets a null media and a size of 0 by
// 0. The stream's crop is reset to the whole picture, so an earlier crop does not carry over to
// newly opened medias.
void LMFFMovie::configVideoEffectStream()
{
    const QList<MediaRef> list = videos();
    const MediaRef media = list.isEmpty() ? nullptr : list.first();
    LMFFVideoFormat format{0, 0, 0};
    if (media) {
        MediaGuard guard = lockMedia(media);
        // As shown: a clip turned by its display matrix is placed and cropped upright.
        format = media->displayVideoFormat();
    }
    _videoEffectStream->setMedia(media);
    _videoEffectStream->setOutputFormat(LMFFVideoFormat{AV_PIX_FMT_RGBA, format.width, format.height});
    _videoEffectStream->setCropRect(QRectF(0, 0, format.width, format.height));
    _videoEffectStream->updateConverter();
}

void LMFFMovie::openAudioOutput()
{
    // Held through the creation as well, so two callers cannot each make a graph. A graph that
    // already exists is kept, which makes repeated calls harmless.
    std::lock_guard<std::mutex> lock(mediasMutex_);
    if (_audioOutputGraph)
        return;
    // Only the graph's set-up: the sound device is opened by play().
    _audioOutputGraph = LMOutputAudioGraph::create();
    _audioOutputGraph->setDelegate(this);
    _audioOutputGraph->setVolume(float(playVolume_.load()));
}

LMFFAudioFormat LMFFMovie::defaultOutputFormat() const
{
    return lm_get_default_audio_format();
}

// --- audio ---------------------------------------------------------------------------------------

void LMFFMovie::mixSamples(float *buffer, int frames)
{
    // Which medias take part is decided once per block, so one that begins inside the block joins
    // at the next one, positioned to match the clock.
    updateCurrentMedias();
    const size_t count = size_t(frames) * 2;
    std::fill(buffer, buffer + count, 0.0f);
    // This gain is part of the mixed samples and so affects both exported and played audio; the
    // play volume is applied by the graph alone.
    const float gain = float(volume());
    std::vector<float> scratch(count);
    for (const MediaRef &media : audios()) {
        MediaGuard guard = lockMedia(media);
        if (!media->isCurrentSynced())
            continue;
        // Cleared for each media, so that samples a media leaves unwritten add silence and not the
        // previous media's sound.
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        media->readSample(scratch.data(), frames);
        // Medias are summed in float without limiting: two samples of 0.8 at gain 1.0 give 1.6.
        for (size_t i = 0; i < count; ++i)
            buffer[i] += scratch[i] * gain;
    }
}

bool LMFFMovie::readSample(float *buffer, int frame)
{
    if (!buffer || frame <= 0)
        return true;
    // A caller reading right after a seek reads from the new position.
    applyPendingSeek();
    mixSamples(buffer, frame);
    forwardAudioDecodeTime(frame);
    return true;
}

void LMFFMovie::decodeAudioToAudioOutput()
{
    // During an export the caller pulls audio through readSample(), which advances the same clock.
    // Playback blocks would advance it a second time.
    if (exportMovie())
        return;
    const std::shared_ptr<LMOutputAudioGraph> graph = audioOutputGraph();
    if (!graph)
        return;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(timeMutex_);
        // A seek is on its way: its operation repositions the medias first.
        if (appliedSeekGeneration_ != seekGeneration_)
            return;
        generation = seekGeneration_;
    }
    // Two floats per frame, so 4096 values for a block. Mixing happens outside timeMutex_, leaving
    // the clock readable and seeks possible during a slow decode; the generation is therefore
    // checked again afterwards.
    std::vector<float> samples(size_t(kAudioBlockFrames) * 2);
    mixSamples(samples.data(), kAudioBlockFrames);
    std::lock_guard<std::recursive_mutex> lock(timeMutex_);
    // Mixed for a position that a seek has left meanwhile: dropped.
    if (generation != seekGeneration_)
        return;
    // Counting and writing stay under one lock so that currentTime() sees both or neither, and a
    // seek falls either before or after the whole block.
    decode_samples_ += kAudioBlockFrames;
    graph->writeSample(samples.data(), kAudioBlockFrames);
}

void LMFFMovie::decodeMoreAudioDataToAudioOutputHelper()
{
    const std::shared_ptr<LMOutputAudioGraph> graph = audioOutputGraph();
    // With 2047 frames waiting one more block is mixed, bringing the buffer to 4095; with 2048
    // nothing is done.
    if (!graph || graph->bufferFrames() >= std::uint64_t(kAudioBlockFrames))
        return;
    decodeAudioToAudioOutput();
}

// Does no decoding itself, so the render thread does not wait for a media. It returns false when
// the asking graph is no longer the movie's, for example after close(); true means topUpFinished()
// will follow, even if the operation found nothing to mix.
bool LMFFMovie::decodeMoreAudioDataToAudioOutput(LMOutputAudioGraph *graph)
{
    std::shared_ptr<LMFFMovie> self = weak_from_this().lock();
    if (!self)
        self = retainSelf();
    std::shared_ptr<LMOutputAudioGraph> current = audioOutputGraph();
    if (!current || current.get() != graph)
        return false;
    // Moved into the operation, so the render thread never holds the last reference.
    _decodeQueue->addOperation([self = std::move(self), current = std::move(current)] {
        self->decodeMoreAudioDataToAudioOutputHelper();
        current->topUpFinished();
    });
    return true;
}

void LMFFMovie::play()
{
    // Makes playing possible before openMedias() or after close(), when the movie has no graph.
    openAudioOutput();
    if (const auto graph = audioOutputGraph()) {
        // The first block is on its way before the device asks.
        graph->decodeMoreAudioDataToAudioOutput();
        graph->start();
    }
}

void LMFFMovie::pause()
{
    if (const auto graph = audioOutputGraph())
        graph->stop();
}

// Does not rewind: the current time is left as pause() leaves it.
void LMFFMovie::stop()
{
    pause();
}

bool LMFFMovie::isPlay() const
{
    const auto graph = audioOutputGraph();
    return graph && graph->isStart();
}

void LMFFMovie::setRate(float rate)
{
    if (const auto graph = audioOutputGraph())
        graph->setRate(rate);
    else if (rate != 1.0f)
        qWarning("media: playback rate %g is not supported; playing at 1.0", double(rate));
}

float LMFFMovie::rate() const
{
    const auto graph = audioOutputGraph();
    return graph ? graph->rate() : 1.0f;
}

double LMFFMovie::playVolume() const
{
    const auto graph = audioOutputGraph();
    return graph ? double(graph->volume()) : playVolume_.load();
}

// Stored even without a graph, so that openAudioOutput() can hand the value to the graph it makes
// later.
void LMFFMovie::setPlayVolume(double volume)
{
    playVolume_.store(volume);
    if (const auto graph = audioOutputGraph())
        graph->setVolume(float(volume));
}

// --- pictures ------------------------------------------------------------------------------------

QRectF LMFFMovie::scaleRect(const QRectF &rect, const QRectF &container)
{
    // The larger ratio decides, so both sides fit: 1920x1080 in 400x300 gives 4.8 and 3.6, hence
    // 400x225 placed 37.5 from the top. Smaller rectangles are enlarged, but at most 100 times
    // because of the 0.01 floor: 2x2 in 400x400 becomes 200x200.
    const float s
        = std::max({float(rect.width() / container.width()), float(rect.height() / container.height()), 0.01f});
    const double width = rect.width() / s;
    const double height = rect.height() / s;
    return QRectF(container.x() + (container.width() - width) / 2, container.y() + (container.height() - height) / 2,
                  width, height);
}

kv::Picture LMFFMovie::subtitlePicture(const LMSubtitlePicture &subtitle)
{
    if (subtitle.isNull())
        return {};
    // Brings any image format to the byte order and unmultiplied alpha declared in the next call.
    // The pixels are copied there, since this image ends with the function.
    const QImage image = subtitle.image.convertToFormat(QImage::Format_RGBA8888);
    return kv::Picture::fromPixelsCopy(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                                       kv::PixelLayout::RGBA, kv::AlphaMode::Straight)
        .translated(subtitle.origin.x(), subtitle.origin.y());
}

void LMFFMovie::decodeImageOperation(int64_t time, MovieImageProvider *provider)
{
    // The media is chosen by the movie's clock, not by `time`, which only selects the frame and
    // subtitle within it. A caller wanting another position has to seek first.
    updateCurrentMedias();
    const MediaRef media = currentVideoMedia();

    QString text;
    if (const MediaRef subtitle = this->subtitle()) {
        MediaGuard guard = lockMedia(subtitle);
        text = subtitle->subtitleStringAtTime(time - subtitle->movie_position());
    }
    // Also set when the text is empty, so that a line from an earlier picture does not stay on
    // this one.
    _videoEffectStream->setSubtitleCurrentString(text);

    const bool answersFormat = provider && provider->answersMovieFormatSize();
    LMFFEffectVideoStream::DataProvider dataProvider;
    if (answersFormat) {
        dataProvider = [this, provider](qsizetype size) {
            return provider->movieFormatSize(this, _videoEffectStream->outputDataFormat(), size);
        };
    }
    {
        // With no current video the guard is empty and the frame null. The write below still runs,
        // and the subtitle image of the previous picture is replaced by none.
        MediaGuard guard = lockMedia(media);
        AVFrame *frame = nullptr;
        kv::Picture mediaSubtitle;
        if (media) {
            const int64_t mediaTime = time - media->movie_position();
            frame = media->videoFrameAtTime(mediaTime);
            mediaSubtitle = subtitlePicture(media->subtitleAtTime(mediaTime));
        }
        _videoEffectStream->setMediaSubtitleImage(mediaSubtitle);
        // The frame belongs to the media's stream: it is converted while the media is held.
        _videoEffectStream->writeFrameDataProvider(frame, dataProvider);
    }

    kv::Picture image = _videoEffectStream->currentCIImage();
    kv::Picture effectImage = _videoEffectStream->currentEffectImage();
    // The provider was asked for a buffer but the stream has none in use, so both call-backs
    // receive null pictures instead of images without the promised backing.
    if (answersFormat && !_videoEffectStream->dataBuffer()) {
        image = kv::Picture();
        effectImage = kv::Picture();
    }
    if (provider && provider->answersMovieMediaImage())
        provider->movieMediaImage(this, image);
    if (provider && provider->answersMovieMediaEffectImage())
        provider->movieMediaEffectImage(this, effectImage);
}

void LMFFMovie::decodeImageAtTimeProviderWaitUntilDone(int64_t time, MovieImageProvider *provider, bool waitUntilDone)
{
    // Already on the queue, the work runs directly: waiting for a ticket queued behind the running
    // operation would never end.
    if (_decodeQueue->isCurrent()) {
        decodeImageOperation(time, provider);
        return;
    }
    std::shared_ptr<LMFFMovie> self = retainSelf();
    const std::uint64_t ticket
        = _decodeQueue->addOperation([self, time, provider] { self->decodeImageOperation(time, provider); });
    if (waitUntilDone)
        _decodeQueue->waitUntilFinished(ticket);
}

QImage LMFFMovie::thumbnailAtTime(int64_t time, const QSizeF &size)
{
    const MediaRef media = videoMediaAtTime(time);
    if (!media)
        return {};
    QImage result;
    // Runs on the decode queue because it writes into the same effect stream as normal pictures;
    // there, no other picture operation can replace the frame before it is read back.
    auto operation = [this, media, time, size, &result] {
        MediaGuard guard = lockMedia(media);
        const int64_t position = media->movie_position();
        // Written without a provider: the thumbnail shows its own frame.
        media->thumbnailAtTime(time - position, [this](AVFrame *frame) { _videoEffectStream->writeFrame(frame); });
        const kv::Picture picture = _videoEffectStream->currentEffectImage();
        const QRectF extent = picture.extent();
        if (!picture.isNull() && !extent.isEmpty()) {
            // Only the fitted size is used, not its position: 1920x1080 for a 160x160 request
            // gives a 160x90 image without borders.
            const QRectF fitted = scaleRect(extent, QRectF(0, 0, size.width(), size.height()));
            // Whole pixels, without letting rounding noise add one.
            const int width = int(std::ceil(fitted.width() - 1e-6));
            const int height = int(std::ceil(fitted.height() - 1e-6));
            if (width > 0 && height > 0) {
                if (auto context = kv::BitmapContext::create(width, height, kv::BitmapContext::Format::RGBA)) {
                    context->drawPicture(picture, QRectF(0, 0, width, height), extent);
                    // This QImage constructor only refers to the context's memory, which goes away
                    // with the context, so a deep copy is returned.
                    result = QImage(context->data(), width, height, context->bytesPerRow(),
                                    QImage::Format_RGBA8888_Premultiplied)
                                 .copy();
                }
            }
        }
        // Reading the thumbnail may have moved the media, so it is put back to the movie's current
        // time before the guard lets another reader in.
        media->seek(currentTime() - position);
    };
    if (_decodeQueue->isCurrent()) {
        operation();
    } else {
        // The caller waits, so the operation may use its references.
        std::shared_ptr<LMFFMovie> self = retainSelf();
        const std::uint64_t ticket = _decodeQueue->addOperation([self, &operation] { operation(); });
        _decodeQueue->waitUntilFinished(ticket);
    }
    return result;
}
