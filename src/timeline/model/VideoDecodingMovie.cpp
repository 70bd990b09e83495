// The clip decoder's movie: a file opened in the media engine's movie, in export mode, with the
// decoder's frame buffer lent to the picture pipeline.
#include "timeline/model/VideoDecoding.h"

#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"

#include <QDebug>
#include <QFileInfo>

#include <mutex>

namespace {

class MovieClipSource : public VideoDecoding::MovieSource, public MovieImageProvider
{
public:
    explicit MovieClipSource(std::shared_ptr<LMFFMovie> movie) : movie_(std::move(movie)) {}
    ~MovieClipSource() override
    {
        if (movie_)
            movie_->close();
    }

    double durationSeconds() const override { return lm_ff_time_to_double(movie_->duration()); }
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
    std::mutex mutex_;
    LMMutableData imageData_;
    kv::Picture frame_;
};

} // namespace

std::shared_ptr<VideoDecoding::MovieSource> VideoDecoding::movieWithPath(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    LMFFMovie::initialize();
    // The clip's own opening rules apply: no "vob", no protected file, audio or video present.
    const std::shared_ptr<VCMovie> clip = VCMovie::movieWithPath(path);
    std::shared_ptr<LMFFMovie> movie = clip ? clip->movie() : nullptr;
    if (!movie)
        return nullptr;
    movie->setExportMovie(true);
    return std::make_shared<MovieClipSource>(std::move(movie));
}
