// The clip decoder's movie: a file opened in the media engine's movie, in export mode, with the
// decoder's frame buffer lent to the picture pipeline.
#include "timeline/model/VideoDecoding.h"

#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {

class MovieClipSource : public VideoDecoding::MovieSource, public MovieImageProvider
{
public:
    // `readable`: the seconds of the clip that can be read (its length for a whole file).
    MovieClipSource(std::shared_ptr<LMFFMovie> movie, double readable) : movie_(std::move(movie)), readable_(readable) {}
    ~MovieClipSource() override
    {
        if (movie_)
            movie_->close();
    }

    double durationSeconds() const override { return readable_; }
    bool hasVideo() const override { return movie_->hasVideo(); }
    void setCurrentTime(int64_t time) override { movie_->setCurrentTime(time); }

    kv::Picture decodeImageAtTime(int64_t time) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frame_ = kv::Picture();
        }
        // Returns when the frame has been delivered through the call-backs below.
        movie_->decodeImageAtTimeProvider(time, this);
        std::lock_guard<std::mutex> lock(mutex_);
        return frame_;
    }

    // --- image provider (called on the movie's decode queue while the request waits) -------
    bool answersMovieFormatSize() const override { return true; }
    bool answersMovieMediaImage() const override { return true; }
    bool answersMovieMediaEffectImage() const override { return true; }

    LMMutableData movieFormatSize(LMFFMovie *, LMFFVideoFormat, qsizetype size) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The buffer is reused while the frame size stays the same.
        if (!imageData_ || imageData_->size() != size)
            imageData_ = std::make_shared<QByteArray>(size, '\0');
        return imageData_;
    }
    void movieMediaImage(LMFFMovie *, const kv::Picture &) override {}
    void movieMediaEffectImage(LMFFMovie *, const kv::Picture &image) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = image;
    }

private:
    std::shared_ptr<LMFFMovie> movie_;
    const double readable_;
    std::mutex mutex_;
    LMMutableData imageData_;
    kv::Picture frame_;
};

} // namespace

std::shared_ptr<VideoDecoding::MovieSource> VideoDecoding::movieWithPath(const QString &path, ClipReadReport *report)
{
    ClipReadReport found;
    found.path = path;
    const auto finish = [&](std::shared_ptr<MovieSource> movie, const QString &refusal) {
        found.refusal = refusal;
        if (!refusal.isEmpty())
            qWarning("%s", qUtf8Printable(found.message()));
        if (report)
            *report = found;
        return refusal.isEmpty() ? movie : nullptr;
    };
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return finish(nullptr, QStringLiteral("the file does not exist"));
    LMFFMovie::initialize();
    // The clip's own opening rules apply: no "vob", no protected file, audio or video present.
    QString refusal;
    const std::shared_ptr<VCMovie> clip = VCMovie::movieWithPath(path, &refusal);
    std::shared_ptr<LMFFMovie> movie = clip ? clip->movie() : nullptr;
    if (!movie)
        return finish(nullptr, refusal.isEmpty() ? QStringLiteral("it is not a clip that can be read") : refusal);
    movie->setExportMovie(true);
    found.length = lm_ff_time_to_double(movie->duration());
    found.readable = found.length;
    if (!movie->hasVideo())
        return finish(std::make_shared<MovieClipSource>(std::move(movie), found.length), QString());

    // A file cut short still states its whole length: the clip is as long as what can be read.
    found.readable = std::min(found.length, lm_ff_time_to_double(movie->readableDuration()));
    auto source = std::make_shared<MovieClipSource>(std::move(movie), found.readable);
    if (!(found.readable > 0) || source->decodeImageAtTime(mediaTimeFor(0)).isNull())
        return finish(nullptr, QStringLiteral("none of its pictures could be read"));
    if (found.readable < found.length)
        qWarning("%s", qUtf8Printable(found.message()));
    return finish(source, QString());
}
