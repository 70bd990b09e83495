/*
 * Turns a timeline into a movie file by encoding and mixing its sound first and its pictures
 * afterwards. exportToFile checks the request and starts runAudioPhase on a worker, which builds
 * the joined sound, hands it to the picture clip and posts to the main thread, where the video
 * converter starts or the export ends. Finished, failed and cancelled runs that got past the start
 * meet in converterDidFinished, which clears the workers and temporary files. propertyLock_ guards
 * the worker objects and error text, progressLock_ the time counters; isCancel_ and failed_ are
 * atomic flags read between steps.
 */
#include "export/TimelineConverter.h"

#include "conversion/CommonFunction.h"
#include "conversion/FileManagerExtention.h"
#include "conversion/MusicConverter.h"
#include "export/TimelineOutputMovie.h"
#include "export/TimelineOutputMusicItem.h"
#include "conversion/VCMovie.h"
#include "media/LMFFMovie.h"
#include "media/MovieHelperTask.h"
#include "media/VideoJoiner.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileOps.h"
#include "platform/foundation/MainThread.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <tuple>
#include <cmath>

namespace {

// Past this many tracks the joiner's pieces are mixed into one file first.
constexpr int kMaxWaitingTracks = 20;

// Sound pieces and partial mixes: QuickTime files holding float PCM.
const QString kPieceExtension = QStringLiteral("mov");

} // namespace

TimelineConverter::TimelineConverter()
    : _musicConverter(std::make_shared<MusicConverter>()), _format(lm_get_default_movie_file_ouput_format())
{
    // The sound pieces are read again by the joiner and the joined sound once more by the
    // picture encoder: float PCM in QuickTime files keeps them exact and costs no encoding.
    LMFFMovieFileOutputFormat pieces = MusicConverter::defaultFormat();
    pieces.audio_codec = lm_get_codec_id_by_name(QStringLiteral("pcm_f32le"));
    _musicConverter->setMovieFormat(pieces);
}

TimelineConverter::~TimelineConverter()
{
    // An owner letting go during an export: stop the pictures before this object goes, so no
    // frame request or end notice reaches it afterwards.
    std::shared_ptr<VCVideoConverter> converter;
    {
        // Moving the pointer out under the lock lets the waiting below happen without it;
        // converterDidFinished takes the same lock.
        std::lock_guard<std::mutex> lock(propertyLock_);
        converter = std::move(_videoConverter);
    }
    if (converter) {
        // Both delegate links are cut before cancel(): the converter's for the end notice, the
        // clip's for frame requests. Cancelling first could still let a call through to a
        // half-destroyed object.
        converter->setDelegate(nullptr);
        for (const auto &item : converter->movies()) {
            if (auto movie = std::dynamic_pointer_cast<TimelineOutputMovie>(item))
                movie->setDelegate(nullptr);
        }
        converter->cancel();
        converter->waitUntilDone();
    }
}

// --- delegate forwarding ---------------------------------------------------------------------

double TimelineConverter::videoDuration()
{
    // The atomic pointer is read once into a local, so a setDelegate() from another thread cannot
    // turn it null between the test and the call. The two forwarders below do the same.
    TimelineConverterDelegate *d = delegate();
    return d ? d->videoDuration() : 0.0;
}

kv::Picture TimelineConverter::getVideoImageAtTime(double time)
{
    TimelineConverterDelegate *d = delegate();
    return d ? d->getVideoImageAtTime(time) : kv::Picture();
}

QList<std::shared_ptr<TimelineOutputMusicItem>> TimelineConverter::getMusicItemArrays()
{
    TimelineConverterDelegate *d = delegate();
    return d ? d->getMusicItemArrays() : QList<std::shared_ptr<TimelineOutputMusicItem>>();
}

// --- progress --------------------------------------------------------------------------------

float TimelineConverter::currentAudioProgress() const
{
    // Gives seconds, not a share: a piece of 8 s that is a quarter encoded counts as 2. The test
    // below is written as !(p < 1.0) so that NaN also becomes 0.
    const auto music = musicConverter();
    double p = music ? music->progress() : 0.0;
    // The music converter's progress reaches 1 only at the end of a piece; until the next
    // piece starts it still shows the last one's, which must not count for the new piece.
    if (!(p < 1.0))
        p = 0.0;
    if (changingRateState_.load() == 2)
        p += 1.0;
    const double k = needChangeRate_.load() ? 0.33 : 1.0;
    std::lock_guard<std::mutex> lock(progressLock_);
    return float(convertingAudioTime * p * k);
}

double TimelineConverter::audioProgress() const
{
    // Taken before the lock because currentAudioProgress() locks progressLock_ itself, and a
    // std::mutex cannot be locked twice by one thread.
    const double current = currentAudioProgress();
    std::lock_guard<std::mutex> lock(progressLock_);
    // With 20 s in all, 5 s converted and 2.5 s of the current piece done this is 7.5 / 20 =
    // 0.375. The floor of 0.1 avoids a division by zero before the total is known or when there
    // are no pieces.
    const double value = (convertedAudioTime + current) / std::max(allAudioTime, 0.1);
    return std::clamp(value, 0.0, 1.0);
}

double TimelineConverter::progress() const
{
    if (isConvertFinished())
        return 1.0;
    double video = 0.0;
    if (const auto converter = videoConverter())
        video = std::clamp(converter->progress(), 0.0, 1.0);
    // The weights add up to 0.99, so a running export stays below 1.0 and that value is left to
    // the finished state above. Sound done and pictures half way give 0.445 + 0.1 = 0.545.
    const double value = 0.89 * video + 0.1 * audioProgress();
    std::lock_guard<std::mutex> lock(progressLock_);
    // The highest value so far is kept because the parts are read at different moments and may
    // briefly fall, for instance between two pieces. exportToFile sets it back to 0.
    lastProgress_ = std::max(lastProgress_, value);
    return lastProgress_;
}

bool TimelineConverter::isConvertFinished() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    // _audioJoiner marks an export as running from exportToFile onwards, before any video
    // converter is stored. converterDidFinished empties both under one lock, so no poll sees a gap
    // between the two phases.
    return !_audioJoiner && !_videoConverter;
}

QString TimelineConverter::errorString() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return errorString_;
}

QList<int> TimelineConverter::joinerTrackCounts() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return joinerTrackCounts_;
}

// Keeps the first message, since later failures tend to follow from it. The text is stored before
// failed_ is raised, so whoever sees isFailed() finds a reason. The constant false lets callers
// write "return fail(...)".
bool TimelineConverter::fail(const QString &message)
{
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        if (errorString_.isEmpty())
            errorString_ = message;
    }
    failed_.store(true);
    qWarning().noquote() << "TimelineConverter:" << message;
    return false;
}

// --- cancel ----------------------------------------------------------------------------------

void TimelineConverter::cancel()
{
    std::shared_ptr<VCVideoConverter> converter;
    std::shared_ptr<MovieHelperTask> rateTask;
    std::shared_ptr<MusicConverter> music;
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        // Set under the lock that joinerExportToFile holds while it tests the flag and registers
        // its joiner. Either that job sees the cancel and does not start, or it is registered here
        // and gets killed.
        isCancel_.store(true);
        // The joiner job in hand is killed (it would otherwise run to its end).
        if (runningJoiner_)
            runningJoiner_->cancel();
        converter = _videoConverter;
        rateTask = _audioRateTask;
        music = _musicConverter;
    }
    // The local copies keep the workers alive while they are stopped, and the lock is already
    // released so that other methods needing it are not held up.
    if (music)
        music->cancel();
    if (converter)
        converter->cancel();
    if (rateTask)
        rateTask->terminate();
}

// --- joiner ----------------------------------------------------------------------------------

void TimelineConverter::addAudio(const QString &path, VideoJoiner &joiner, double start)
{
    addMovie(path, joiner, start);
}

void TimelineConverter::addMovie(const QString &path, VideoJoiner &joiner, double start)
{
    joiner.join(path, start, 1.0);
}

bool TimelineConverter::changeMovie(const QString &source, const QString &destination, float rate)
{
    if (isCancel_.load())
        return false;
    // The helper takes its arguments as text: a rate of 1.5 is passed as "1.500000".
    const auto task = MovieHelperTask::launchMovieHelperTask(
        QStringLiteral("rater"), {source, destination, QString::asprintf("%f", double(rate))});
    if (!task)
        return false;
    setAudioRateTask(task);
    // Tested again because a cancel() between the first test and setAudioRateTask() found no task
    // to terminate.
    if (isCancel_.load())
        task->terminate();
    const kv::Process::Result result = task->waitUntilExit();
    setAudioRateTask(nullptr);
    // A clean exit is not enough; the destination must exist as a file too.
    return result.ok() && QFileInfo(destination).isFile();
}

bool TimelineConverter::joinerExportToFile(VideoJoiner &joiner)
{
    // The silence is added to partial mixes and to the final join alike. It also gives the joiner
    // a track when the timeline has no sound, so the picture phase still gets a file. A missing
    // resource is logged and the join goes on.
    const QString silence = kv::resourcePath(QStringLiteral("sounds/slient_audio_fill_start.wav"));
    if (silence.isEmpty())
        qWarning() << "TimelineConverter: the sound resource slient_audio_fill_start.wav is missing";
    else
        addAudio(silence, joiner, 0.0);
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        if (isCancel_.load())
            return false;
        // A plain pointer is enough: the caller's joiner outlives exportMovie(), and the pointer
        // is cleared under the lock before this method returns, so cancel() cannot reach a joiner
        // that is gone.
        runningJoiner_ = &joiner;
        joinerTrackCounts_.append(int(joiner.tracks().size()));
    }
    const bool ok = joiner.exportMovie();
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        runningJoiner_ = nullptr;
    }
    return ok;
}

// --- the sound phase -------------------------------------------------------------------------

QString TimelineConverter::encodeMusicPiece(const TimelineOutputMusicItem &item, MusicConverter &music)
{
    const QString source = item.path();
    const double mediaStart = item.mediaStart();
    const double mediaDuration = item.mediaDuration();
    const auto clip = VCMovie::movieWithPath(source);
    const std::shared_ptr<LMFFMovie> movie = clip ? clip->movie() : nullptr;
    if (!movie) {
        fail(QStringLiteral("cannot read the sound file \"%1\"").arg(source));
        return QString();
    }
    const QString piecePath = FileManagerExtention::tempFilePath(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX),
                                                                 kPieceExtension);
    if (piecePath.isEmpty()) {
        fail(QStringLiteral("cannot make a temporary file for the sound"));
        return QString();
    }
    {
        // Set before encoding starts, because currentAudioProgress() multiplies the music
        // converter's share by this length.
        std::lock_guard<std::mutex> lock(progressLock_);
        convertingAudioTime = mediaDuration;
    }
    needChangeRate_.store(false);
    changingRateState_.store(0);
    movie->setVolume(item.volume());
    movie->setPlayVolume(1.0);
    // The range is given as start and end, not start and length: a piece starting at 12 s and
    // lasting 5 s is passed as 12 and 17. The gain set above is put back to 1.0 afterwards,
    // whether or not the writing succeeded.
    const bool written = music.startConverterMusic(movie, float(mediaStart), float(mediaStart + mediaDuration),
                                                   float(item.fadeIn()), float(item.fadeOut()), piecePath);
    movie->setVolume(1.0);
    if (!written) {
        // A cancel also returns an empty path but records no error, so the export does not count
        // as failed.
        if (!isCancel_.load()) {
            const QString reason = music.errorString();
            fail(reason.isEmpty() ? QStringLiteral("cannot encode the sound of \"%1\"").arg(source)
                                  : QStringLiteral("cannot encode the sound of \"%1\": %2").arg(source, reason));
        }
        return QString();
    }
    return piecePath;
}

bool TimelineConverter::extractAudioFromTimeline(const QString &path)
{
    auto joiner = std::make_shared<VideoJoiner>();
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        allAudioTime = 0;
        convertedAudioTime = 0;
    }
    // Null entries are dropped here because the sort and both loops below dereference each item.
    QList<std::shared_ptr<TimelineOutputMusicItem>> items;
    for (const auto &item : getMusicItemArrays()) {
        if (item)
            items.append(item);
    }
    // Ascending start, whatever order the tracks gave them in (equal starts keep theirs).
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a->start() < b->start(); });
    // The total leaves out pieces without a usable length, which the encoding loop skips too; one
    // NaN would otherwise spoil the whole sum.
    double all = 0;
    for (const auto &item : items) {
        if (std::isfinite(item->mediaDuration()) && item->mediaDuration() > 0)
            all += item->mediaDuration();
    }
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        allAudioTime = all;
    }
    qInfo().noquote() << QStringLiteral("count %1").arg(items.size());

    const auto music = musicConverter();
    bool ok = music != nullptr;
    if (!ok)
        fail(QStringLiteral("no music converter"));
    // Pieces cut alike from the same file (a song looped to the end) are encoded once; every
    // piece still joins at its own place.
    using PieceKey = std::tuple<QString, double, double, double, double, double>;
    // The timeline start is left out of the key. A 10 s song placed at 0, 10 and 20 s with equal
    // trim, gain and fades is encoded once and joined three times. The numbers are compared
    // exactly, so the slightest difference makes a new piece.
    std::map<PieceKey, QString> encodedPieces;
    for (const auto &item : items) {
        if (!ok || isCancel_.load())
            break;
        const QString source = item->path();
        const double mediaStart = item->mediaStart();
        const double mediaDuration = item->mediaDuration();
        const double start = item->start();
        if (!std::isfinite(mediaStart) || !std::isfinite(mediaDuration) || !std::isfinite(start) || mediaDuration <= 0) {
            qWarning().noquote() << "TimelineConverter: a piece of" << source << "has no usable times; left out";
            continue;
        }
        const PieceKey key{source, mediaStart, mediaDuration, double(item->volume()), double(item->fadeIn()),
                           double(item->fadeOut())};
        QString piecePath;
        if (const auto encoded = encodedPieces.find(key); encoded != encodedPieces.end()) {
            piecePath = encoded->second;
        } else {
            piecePath = encodeMusicPiece(*item, *music);
            if (piecePath.isEmpty()) {
                ok = false;
                break;
            }
            encodedPieces.emplace(key, piecePath);
        }
        addAudio(piecePath, *joiner, start);
        {
            // A reused piece counts as well, since the total holds each occurrence. Both fields
            // change under one lock, so a poll cannot count the piece twice or miss it.
            std::lock_guard<std::mutex> lock(progressLock_);
            convertedAudioTime += mediaDuration;
            convertingAudioTime = 0;
        }
        // The 21st track triggers a mix, and the silence makes that job 22 tracks. With 50 pieces,
        // mixes follow pieces 21 and 41, and the final joiner holds the last mix, nine pieces and
        // the silence.
        if (joiner->tracks().size() > kMaxWaitingTracks && !isCancel_.load()) {
            // Mix what waits into one file, which then stands for those pieces.
            const QString mixPath = FileManagerExtention::tempFilePath(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX),
                                                                       kPieceExtension);
            if (mixPath.isEmpty()) {
                ok = fail(QStringLiteral("cannot make a temporary file for the sound"));
                break;
            }
            joiner->setPath(mixPath);
            if (!joinerExportToFile(*joiner)) {
                // After a cancel ok stays true; the isCancel_ test behind the loop then returns
                // false without an error text.
                if (!isCancel_.load())
                    ok = fail(QStringLiteral("cannot join the sound pieces (the joiner helper failed)"));
                break;
            }
            // A fresh joiner is needed because the old one still holds the tracks just mixed. The
            // mix goes in at 0.0 since its pieces already sit at their timeline times inside it.
            joiner = std::make_shared<VideoJoiner>();
            addAudio(mixPath, *joiner, 0.0);
        }
    }
    {
        // One of one makes audioProgress() return 1 for the rest of the export, even for a
        // timeline without sound or with skipped pieces.
        std::lock_guard<std::mutex> lock(progressLock_);
        allAudioTime = 1;
        convertedAudioTime = 1;
        convertingAudioTime = 0;
    }
    if (!ok || isCancel_.load())
        return false;
    joiner->setPath(path);
    if (!joinerExportToFile(*joiner)) {
        if (!isCancel_.load())
            fail(QStringLiteral("cannot join the sound pieces (the joiner helper failed)"));
        return false;
    }
    return true;
}

// Runs on the worker thread. However the sound turns out, it posts one closing step to the main
// thread, so an export that was started also reaches its end.
void TimelineConverter::runAudioPhase(const QString &audioPath, const std::shared_ptr<TimelineOutputMovie> &movie,
                                      const std::shared_ptr<VCVideoConverter> &converter)
{
    bool ok = true;
    if (hasAudio.load())
        ok = extractAudioFromTimeline(audioPath);
    // The joined file is opened again and must really hold sound before the clip gets it;
    // otherwise the export fails instead of going on to a silent movie.
    if (ok && !isCancel_.load()) {
        const auto clip = VCMovie::movieWithPath(audioPath);
        if (clip && clip->hasAudio() && clip->movie())
            movie->setAudio(clip->movie());
        else
            fail(QStringLiteral("the joined sound cannot be read"));
    }
    // The strong reference keeps this object alive until the posted step has run, even if the
    // owner lets go meanwhile.
    auto self = shared_from_this();
    kv::performOnMainThread([self, movie, converter] {
        {
            // Testing the flags, starting and storing the converter happen under one lock. A
            // cancel() therefore either comes first and prevents the start, or finds
            // _videoConverter and stops it.
            std::lock_guard<std::mutex> lock(self->propertyLock_);
            if (!self->isCancel_.load() && !self->failed_.load()) {
                converter->setMovies({movie});
                converter->startConvert();
                self->_videoConverter = converter;
                return;
            }
        }
        // Cancelled or failed before any picture: the export ends here.
        self->converterDidFinished(converter.get());
    });
}

// Checks run from cheap to costly, and the joiner that marks the export as running is set after
// the last of them, so a refused request leaves isConvertFinished() true. A dangling symbolic link
// counts as an occupied destination: exists() follows links and alone would miss it.
bool TimelineConverter::exportToFile(const QString &path)
{
    auto self = weak_from_this().lock();
    if (!self) {
        qWarning() << "TimelineConverter: exportToFile needs a converter owned by a shared_ptr";
        return false;
    }
    // Returns before anything is reset and without fail(), so the running export keeps its flags,
    // error text and progress.
    if (!isConvertFinished()) {
        qWarning() << "TimelineConverter: an export is already running";
        return false;
    }
    isCancel_.store(false);
    failed_.store(false);
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        errorString_.clear();
        joinerTrackCounts_.clear();
        destination_ = path;
    }
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        allAudioTime = 0;
        convertedAudioTime = 0;
        convertingAudioTime = 0;
        lastProgress_ = 0;
    }
    videoGenerateProgress.store(0);

    if (path.isEmpty())
        return fail(QStringLiteral("no destination for the movie"));
    // The caller chooses a free destination; whatever lies there is not ours to replace.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return fail(QStringLiteral("a file already exists at \"%1\"").arg(path));
    // Found now rather than after the whole render: the movie is written beside its place
    // (whose folder the video converter makes when missing).
    QString folderError;
    if (!kv::checkWritableFolder(QFileInfo(path).absolutePath(), &folderError, true))
        return fail(QStringLiteral("cannot write the movie \"%1\": %2").arg(path, folderError));
    if (!delegate())
        return fail(QStringLiteral("nothing to export (no timeline)"));
    const double duration = videoDuration();
    if (!std::isfinite(duration) || duration <= 0)
        return fail(QStringLiteral("the timeline is empty"));

    auto movie = std::make_shared<TimelineOutputMovie>();
    movie->setDuration(duration);
    // The clip asks this object for pictures, not the owner's delegate directly;
    // getVideoImageAtTime() passes each request on, and the destructor can cut the link.
    movie->setDelegate(this);
    auto converter = std::make_shared<VCVideoConverter>();
    converter->setDelegate(this);
    converter->setPath(path);
    // The format is copied here, so a later setFormat() affects the next export.
    converter->setMovieOutputFormat(format());
    const QString audioPath = FileManagerExtention::tempFilePath(QLatin1String(CONVERT_TEMP_PATH_PREFIX), QStringLiteral("mov"));
    if (audioPath.isEmpty())
        return fail(QStringLiteral("cannot make a temporary file for the sound"));
    // Set before the worker starts, so isConvertFinished() is already false when this method
    // returns and a second call is refused.
    setAudioJoiner(std::make_shared<VideoJoiner>());
    hasAudio.store(true);
    hasVideo.store(true);
    CommonFunction::object([self, audioPath, movie, converter] { self->runAudioPhase(audioPath, movie, converter); });
    return true;
}

// Called by the video converter at its end, and by runAudioPhase when no picture was started. In
// that second case _videoConverter is empty and held stays null.
void TimelineConverter::converterDidFinished(VCVideoConverter *converter)
{
    QString destination;
    std::shared_ptr<VCVideoConverter> held;
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        destination = destination_;
        held = std::move(_videoConverter);
        _audioJoiner.reset();
    }
    // A cancel outranks a failure: the finished file is removed and no error is added. Without a
    // cancel, an earlier failure is kept and the converter's own result is not looked at.
    if (isCancel_.load()) {
        // A cancel that came after the picture thread had moved the movie into place: the
        // movie is this export's own (the destination was free when it began).
        if (!destination.isEmpty() && QFileInfo(destination).isFile() && QFile::remove(destination))
            qInfo().noquote() << "TimelineConverter: removed the cancelled movie" << destination;
    } else if (!failed_.load()) {
        if (converter && converter->isFailed()) {
            const QString reason = converter->errorString();
            fail(reason.isEmpty() ? QStringLiteral("cannot write the movie \"%1\"").arg(destination)
                                  : reason);
        }
        else if (!QFileInfo(destination).isFile())
            fail(QStringLiteral("the movie \"%1\" was not produced").arg(destination));
    }
    // Done for each outcome, once both phases are over: the joined sound is read during the
    // picture phase and has to stay until then.
    clearTempResource();
    // The video converter is inside its own end notice right now: let it go afterwards.
    if (held)
        kv::performOnMainThread([held] {});
}

void TimelineConverter::clearTempResource()
{
    // The first prefix covers encoded pieces and partial mixes, the second the joined sound.
    FileManagerExtention::removeTempFile(QLatin1String(CONVERT_AUDIO_TEMP_PATH_PREFIX));
    FileManagerExtention::removeTempFile(QLatin1String(CONVERT_TEMP_PATH_PREFIX));
}

// --- properties ------------------------------------------------------------------------------

LMFFMovieFileOutputFormat TimelineConverter::format() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _format;
}

void TimelineConverter::setFormat(const LMFFMovieFileOutputFormat &format)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _format = format;
}

std::shared_ptr<MusicConverter> TimelineConverter::musicConverter() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _musicConverter;
}

// A running sound phase keeps the converter it began with, while cancel() and the progress look at
// the one stored here, so replace it between exports. The float PCM format is set by the
// constructor on its own converter; a replacement brings its own.
void TimelineConverter::setMusicConverter(const std::shared_ptr<MusicConverter> &converter)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _musicConverter = converter;
}

std::shared_ptr<VCVideoConverter> TimelineConverter::videoConverter() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _videoConverter;
}

// A stored converter makes isConvertFinished() false until converterDidFinished takes it out
// again.
void TimelineConverter::setVideoConverter(const std::shared_ptr<VCVideoConverter> &converter)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _videoConverter = converter;
}

std::shared_ptr<VideoJoiner> TimelineConverter::audioJoiner() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _audioJoiner;
}

void TimelineConverter::setAudioJoiner(const std::shared_ptr<VideoJoiner> &joiner)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _audioJoiner = joiner;
}

std::shared_ptr<MovieHelperTask> TimelineConverter::audioRateTask() const
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    return _audioRateTask;
}

// changeMovie() stores its task for the length of the wait so that cancel() can terminate it, then
// stores null.
void TimelineConverter::setAudioRateTask(const std::shared_ptr<MovieHelperTask> &task)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    _audioRateTask = task;
}
