/*
 * Feeds a menu page to the video converter by splitting the work: pictures are drawn from the
 * page, while samples and sound settings go to the movie of the music clip. Repositioning,
 * flushing and the export flag also reach the titles behind the page's items, so their thumbnails
 * keep step with the clip. The page and the music are the only state; each operation fetches them
 * through the locked getters and copes with either being null.
 */
#include "export/DVDMenuVideo.h"

#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuItem.h"
#include "dvdmake/DVDTitleSource.h"
#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"
#include "platform/picture/BitmapContext.h"

DVDMenuVideo::~DVDMenuVideo() = default;

std::shared_ptr<DVDMenu> DVDMenuVideo::menu() const
{
    // The lock covers just the copying of the pointer; the caller's copy then keeps the page alive
    // even if setMenu() replaces it.
    std::lock_guard lock(lock_);
    return menu_;
}

void DVDMenuVideo::setMenu(const std::shared_ptr<DVDMenu> &menu)
{
    std::lock_guard lock(lock_);
    menu_ = menu;
}

std::shared_ptr<VCMovie> DVDMenuVideo::audioMovie() const
{
    std::lock_guard lock(lock_);
    return audioMovie_;
}

void DVDMenuVideo::setAudioMovie(const std::shared_ptr<VCMovie> &movie)
{
    std::lock_guard lock(lock_);
    audioMovie_ = movie;
}

std::shared_ptr<DVDMenuVideo> DVDMenuVideo::movie()
{
    // Locking the weak pointer gives null instead of throwing, as shared_from_this() would, when
    // no shared pointer owns the clip.
    return weak_from_this().lock();
}

QList<std::shared_ptr<VCMovieSource>> DVDMenuVideo::vcmovies()
{
    QList<std::shared_ptr<VCMovieSource>> list;
    if (auto self = movie())
        list.append(std::move(self));
    return list;
}

std::shared_ptr<VCMovieDecoder> DVDMenuVideo::movieDecoder()
{
    return movie();
}

int64_t DVDMenuVideo::trimDuration() const
{
    const auto page = menu();
    // The page's duration is in seconds and the time base is the number of units per second. No
    // page means a clip of length 0.
    return page ? int64_t(page->duration() * double(lm_default_time_base())) : 0;
}

std::shared_ptr<LMFFMovie> DVDMenuVideo::audio() const
{
    const auto music = audioMovie();
    return music ? music->movie() : nullptr;
}

QList<std::shared_ptr<DVDTitleSource>> DVDMenuVideo::titles() const
{
    QList<std::shared_ptr<DVDTitleSource>> list;
    if (const auto page = menu()) {
        for (const auto &item : page->titleItems()) {
            if (!item)
                continue;
            // Two items that jump to the same title put it in the list twice, so callers may reach
            // a title more than once.
            if (auto title = item->jumpTitle())
                list.append(std::move(title));
        }
    }
    return list;
}

void DVDMenuVideo::configOutputFormat(const LMFFAudioFormat &format)
{
    if (const auto sound = audio())
        sound->configOutputFormat(format);
}

void DVDMenuVideo::setDisableVideo(bool)
{
    if (const auto sound = audio())
        sound->setDisableVideo(true);
}

void DVDMenuVideo::setExportMovie(bool exportMovie)
{
    if (const auto sound = audio())
        sound->setExportMovie(exportMovie);
    // The titles need the flag too, as their own decoders supply the moving thumbnails.
    for (const auto &title : titles())
        title->setExportMovie(exportMovie);
}

void DVDMenuVideo::setCurrentTime(int64_t time)
{
    if (const auto sound = audio())
        sound->setCurrentTime(time);
    for (const auto &title : titles())
        title->setCurrentTime(time);
}

void DVDMenuVideo::flushOperation()
{
    if (const auto sound = audio())
        sound->flushOperation();
    for (const auto &title : titles())
        title->flushOperation();
}

int64_t DVDMenuVideo::currentVideoMediaMaxTime()
{
    return 3600 * lm_default_time_base();
}

bool DVDMenuVideo::readSample(float *sample, int frame)
{
    const auto sound = audio();
    return sound ? sound->readSample(sample, frame) : false;
}

int64_t DVDMenuVideo::currentTime() const
{
    const auto sound = audio();
    return sound ? sound->currentTime() : 0;
}

void DVDMenuVideo::decodeImageAtTime(int64_t time, VCImageBufferProvider *provider, bool)
{
    if (!provider)
        return;
    const auto page = menu();
    // The block holds its own reference to the page, so the page drawn is the one current at the
    // call. Without a page or picture the bitmap is left as the provider supplied it.
    provider->fillImageBufferWithBlock([page, time](kv::BitmapContext &context) {
        if (!page)
            return;
        const QImage picture = page->imageAtTime(time);
        if (picture.isNull())
            return;
        // The page (640 or 854 x 480 points) fills the whole DVD frame, proportions not kept.
        context.saveGState();
        context.drawImage(picture, QRectF(0, 0, context.width(), context.height()), kv::CompositeOp::SourceOver, 1.0);
        context.restoreGState();
    });
}
