/*
 * Holds the media of one DVD title and draws its menu thumbnail, either a still or a moving
 * picture that runs through the title's clips and repeats. fillImageAtTime() maps the menu's time
 * to a clip and a time in it, and the clip's decoder hands the picture to a delegate that paints
 * it. The last clip and time played are remembered so the decoder is repositioned only when
 * needed; setCurrentTime() forgets them. The fields are guarded by one lock, and the title is
 * saved and restored through key-value coding.
 */
#include "export/DVDTitleData.h"

#include "dvdmake/DVDMenuItem.h"
#include "conversion/CommonFunction.h"
#include "export/MediaData.h"
#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "platform/picture/BitmapContext.h"
#include "platform/picture/RasterBoundary.h"

#include <QPaintDevice>
#include <QPainter>
#include <QVariantList>

#include <algorithm>
#include <cmath>

KV_REGISTER_CODING_CLASS(DVDTitleData);

namespace {

// These strings are the names under which values are archived, so changing one makes the value in
// existing archives unreachable.
const QString kMediaArray = QStringLiteral("mediaArray");
const QString kName = QStringLiteral("name");
const QString kUseFrame = QStringLiteral("useFrame");
const QString kUseStaticImage = QStringLiteral("useStaticImage");
const QString kMenuStaticImage = QStringLiteral("menuStaticImage");

QSize deviceSize(const QPainter *painter)
{
    const QPaintDevice *device = painter ? painter->device() : nullptr;
    // A missing painter or device gives an invalid size, for which isEmpty() is true, so callers
    // need just that one test.
    return device ? QSize(device->width(), device->height()) : QSize();
}

} // namespace

// --- DVDTitleMovieImageDelegate ----------------------------------------------------------------

void DVDTitleMovieImageDelegate::movieMediaEffectImage(LMFFMovie *, const kv::Picture &image)
{
    const QSize size = deviceSize(context_);
    if (image.isNull() || size.isEmpty())
        return;
    const QRectF extent = image.extent();
    // An unbounded picture has no finite extent and could not be scaled to the frame.
    if (extent.isEmpty() || !std::isfinite(extent.width()) || !std::isfinite(extent.height()))
        return;
    // Fitted and centred, so the title keeps its proportions in a frame of another shape (the
    // picture comes at the page's shape, a title frame may have its own). Sampled once at the
    // fitted size, then copied onto the painter.
    const QRectF target = CommonFunction::scaleRectIn(QRectF(QPointF(), extent.size()), QRectF(0, 0, size.width(), size.height()));
    // A very flat picture could round to 0: one of 4000 x 1 fitted into a width of 720 is 0.18
    // high. At least one pixel is kept so that the bitmap has an area.
    const int width = std::max(1, int(std::lround(target.width())));
    const int height = std::max(1, int(std::lround(target.height())));
    const auto bitmap = kv::BitmapContext::create(width, height, kv::BitmapContext::Format::RGBA);
    if (!bitmap)
        return;
    bitmap->drawPicture(image, QRectF(0, 0, width, height), extent);
    context_->drawImage(target, kv::qimageFromContext(*bitmap));
}

// --- DVDTitleData ------------------------------------------------------------------------------

DVDTitleData::DVDTitleData() = default;

DVDTitleData::~DVDTitleData()
{
    for (const auto &media : mediaArray_) {
        // The media point back with a raw pointer and may outlive the title. A medium that has
        // since been given to another title keeps that title's pointer.
        if (media && media->superData() == this)
            media->setSuperData(nullptr);
    }
}

QImage DVDTitleData::validStaticImage() const
{
    // Flag and image are read under one lock, so they belong together. A null result stands both
    // for the still being switched off and for no image being set.
    std::lock_guard lock(lock_);
    return useStaticImage_ ? menuStaticImage_ : QImage();
}

bool DVDTitleData::useVideoFrame() const
{
    // Without a usable still the answer is true whatever the flag says; the flag matters only when
    // there is one.
    return validStaticImage().isNull() || useFrame();
}

QList<std::shared_ptr<VCMovie>> DVDTitleData::vcmovies() const
{
    QList<std::shared_ptr<VCMovie>> clips;
    for (const auto &media : mediaArray()) {
        if (!media)
            continue;
        if (auto clip = media->movie())
            clips.append(std::move(clip));
    }
    return clips;
}

void DVDTitleData::addMediaData(const std::shared_ptr<MediaData> &media)
{
    if (!media)
        return;
    // Set outside the lock, so no call into the medium is made while it is held. The medium does
    // not own the title; the destructor clears the pointer.
    media->setSuperData(this);
    std::lock_guard lock(lock_);
    mediaArray_.append(media);
}

void DVDTitleData::fillImageAtTime(int64_t time, QPainter *context)
{
    const QSize size = deviceSize(context);
    if (size.isEmpty())
        return;
    // Keeps the remainder taken below from being negative.
    if (time < 0)
        time = 0;

    const QImage staticImage = validStaticImage();
    // The thumbnail time asks for a still even in a title with moving pictures; then the first
    // medium's preview stands in for a missing static image. A static image is used at every time.
    if (time == kDVDMenuThumbnailTime || !staticImage.isNull()) {
        QImage picture = staticImage;
        if (picture.isNull()) {
            const auto media = mediaArray();
            if (!media.isEmpty() && media.first())
                picture = media.first()->previewImage();
        }
        if (picture.isNull())
            return;
        // Centred, so the same rectangle in y-up and in the painter's y-down coordinates.
        const QRectF target = CommonFunction::scaleRectIn(QRectF(0, 0, picture.width(), picture.height()),
                                                          QRectF(0, 0, size.width(), size.height()));
        // The painter belongs to the caller, so its mode, opacity and hints are put back
        // afterwards.
        context->save();
        context->setCompositionMode(QPainter::CompositionMode_SourceOver);
        context->setOpacity(1.0);
        context->setRenderHint(QPainter::SmoothPixmapTransform);
        context->drawImage(target, picture);
        context->restore();
        return;
    }

    // The title plays from its beginning, clip after clip, and starts over every period.
    // A clip whose used range is empty or reversed takes no time.
    const QList<std::shared_ptr<VCMovie>> clips = vcmovies();
    int64_t length = 0;
    for (const auto &clip : clips)
        length += std::max<int64_t>(0, clip->trimDuration());
    // At least one second, so a title without playable clips does not divide by zero. If the clips
    // last less than that, nothing is drawn for the rest of the second.
    const int64_t period = std::max(length, lm_default_time_base());
    int64_t rest = time % period;
    std::shared_ptr<VCMovie> clip;
    // With clips of 4 s and 6 s the period is 10 s: a time of 25 s leaves 5 s, the first clip
    // takes 4 of them, and the second is shown at 1 s.
    for (const auto &candidate : clips) {
        const int64_t duration = std::max<int64_t>(0, candidate->trimDuration());
        // Strictly greater, so the exact end of a clip is already the start of the next, and clips
        // of length 0 are passed over.
        if (duration > rest) {
            clip = candidate;
            break;
        }
        rest -= duration;
    }
    if (!clip)
        return;
    // The remainder counts from the start of the clip's used range, while the decoder is asked in
    // the time of the media itself.
    const int64_t clipTime = clip->timeToMediaTime(rest);
    const std::shared_ptr<LMFFMovie> decoder = clip->movie();
    if (!decoder)
        return;

    bool reposition = false;
    {
        std::lock_guard lock(lock_);
        // While the same clip moves forward the decoder simply carries on. A new clip, or a time
        // before the last one as when the period starts over, needs a new position.
        if (clip != lastPlayMovie_ || lastPlayTime_ > clipTime) {
            lastPlayMovie_ = clip;
            reposition = true;
        }
    }
    // Done after the lock is released, so threads reading the title's fields do not wait for the
    // decoder.
    if (reposition) {
        decoder->setCurrentTime(std::max<int64_t>(clipTime, 0));
        decoder->flushOperation();
    }

    // The delegate lives on the stack and borrows the caller's painter, so the decoder has to
    // deliver the picture before the call below returns.
    DVDTitleMovieImageDelegate delegate;
    delegate.setContext(context);
    decoder->decodeImageAtTimeProvider(clipTime, &delegate);

    std::lock_guard lock(lock_);
    // Recorded once the decoder has been asked for this time, as the mark against which the next
    // call detects a step back.
    lastPlayTime_ = clipTime;
}

void DVDTitleData::setVideoSize(QSizeF size)
{
    for (const auto &clip : vcmovies())
        clip->setVideoOutputSize(size);
}

void DVDTitleData::setCurrentTime(int64_t)
{
    // The time itself is not used. With no last clip, the next moving picture differs from it and
    // so repositions its decoder, whichever clip that is.
    std::lock_guard lock(lock_);
    lastPlayMovie_.reset();
    lastPlayTime_ = kNoPlayTime;
}

void DVDTitleData::setExportMovie(bool exportMovie)
{
    for (const auto &clip : vcmovies()) {
        if (const auto decoder = clip->movie())
            decoder->setExportMovie(exportMovie);
    }
}

void DVDTitleData::flushOperation()
{
    for (const auto &clip : vcmovies()) {
        if (const auto decoder = clip->movie())
            decoder->flushOperation();
    }
}

QString DVDTitleData::outputTitleFile() const
{
    std::lock_guard lock(lock_);
    return outputTitleFile_;
}

void DVDTitleData::setOutputTitleFile(const QString &path)
{
    std::lock_guard lock(lock_);
    outputTitleFile_ = path;
}

QStringList DVDTitleData::allCoderKeys() const
{
    return {kMediaArray, kName, kUseFrame, kUseStaticImage, kMenuStaticImage};
}

QVariant DVDTitleData::valueForKey(const QString &key) const
{
    // The fields are read directly below because this lock is already held and the getters take
    // the same one.
    std::lock_guard lock(lock_);
    if (key == kMediaArray) {
        QVariantList list;
        for (const auto &media : mediaArray_) {
            if (media)
                list.append(kv::objectVariant(media));
        }
        return list;
    }
    // A null name gives an invalid variant, meaning no value, while an empty but non-null name is
    // kept as a string.
    if (key == kName)
        return name_.isNull() ? QVariant() : QVariant(name_);
    if (key == kUseFrame)
        return useFrame_;
    if (key == kUseStaticImage)
        return useStaticImage_;
    if (key == kMenuStaticImage)
        return menuStaticImage_.isNull() ? QVariant() : QVariant(menuStaticImage_);
    return CodingBase::valueForKey(key);
}

void DVDTitleData::setValueForKey(const QVariant &value, const QString &key)
{
    const bool nil = !value.isValid() || value.isNull();
    if (key == kMediaArray) {
        QList<std::shared_ptr<MediaData>> media;
        for (const QVariant &entry : value.toList()) {
            // Entries that do not hold a media object come back null and are left out, so the
            // array set here has no null entries.
            if (auto item = kv::objectFromVariant<MediaData>(entry))
                media.append(std::move(item));
        }
        setMediaArray(media);
    } else if (key == kName) {
        // A missing value resets the field to its default, so decoding does not leave an old name
        // in place. The flags fall back to false in the same way.
        setName(nil ? QString() : value.toString());
    } else if (key == kUseFrame) {
        setUseFrame(!nil && value.toBool());
    } else if (key == kUseStaticImage) {
        setUseStaticImage(!nil && value.toBool());
    } else if (key == kMenuStaticImage) {
        setMenuStaticImage(nil ? QImage() : value.value<QImage>());
    } else {
        CodingBase::setValueForKey(value, key);
    }
}

bool DVDTitleData::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!CodingBase::initWithCoder(coder))
        return false;
    QList<std::shared_ptr<MediaData>> kept;
    for (const auto &media : mediaArray()) {
        // Decoded media arrive through setMediaArray(), which sets no back pointer, so it is set
        // here, before the medium is asked for its clip.
        media->setSuperData(this);
        // A medium that can no longer supply a clip is dropped, so a restored title may hold fewer
        // media than were saved, or none.
        if (media->movie())
            kept.append(media);
    }
    setMediaArray(kept);
    return true;
}

bool DVDTitleData::useFrame() const
{
    std::lock_guard lock(lock_);
    return useFrame_;
}

void DVDTitleData::setUseFrame(bool useFrame)
{
    std::lock_guard lock(lock_);
    useFrame_ = useFrame;
}

bool DVDTitleData::useStaticImage() const
{
    std::lock_guard lock(lock_);
    return useStaticImage_;
}

void DVDTitleData::setUseStaticImage(bool useStaticImage)
{
    std::lock_guard lock(lock_);
    useStaticImage_ = useStaticImage;
}

QString DVDTitleData::name() const
{
    std::lock_guard lock(lock_);
    return name_;
}

void DVDTitleData::setName(const QString &name)
{
    std::lock_guard lock(lock_);
    name_ = name;
}

QList<std::shared_ptr<MediaData>> DVDTitleData::mediaArray() const
{
    std::lock_guard lock(lock_);
    // The caller gets its own list and can walk it without the lock while another thread replaces
    // the array; the media in it are shared.
    return mediaArray_;
}

void DVDTitleData::setMediaArray(const QList<std::shared_ptr<MediaData>> &media)
{
    std::lock_guard lock(lock_);
    mediaArray_ = media;
}

QImage DVDTitleData::menuStaticImage() const
{
    std::lock_guard lock(lock_);
    return menuStaticImage_;
}

void DVDTitleData::setMenuStaticImage(const QImage &image)
{
    std::lock_guard lock(lock_);
    menuStaticImage_ = image;
}

std::shared_ptr<VCMovie> DVDTitleData::lastPlayMovie() const
{
    std::lock_guard lock(lock_);
    // Null until a moving picture has been requested and again after setCurrentTime(); drawing a
    // still does not change it.
    return lastPlayMovie_;
}

int64_t DVDTitleData::lastPlayTime() const
{
    std::lock_guard lock(lock_);
    // Holds kNoPlayTime after setCurrentTime(), otherwise the media time of the last moving
    // picture, counted within its clip and not within the title.
    return lastPlayTime_;
}
