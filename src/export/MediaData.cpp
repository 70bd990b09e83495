/*
 * Opens a media file into a source, a clip and a preview, and carries the clip's settings through
 * an archive. Saving copies the current values out of the clip into the dictionary before the keys
 * are written. Restoring goes the other way: keys, then loadWithPath(), then
 * updateMovieAttributesToMovie(), in that order because loading replaces the clip the settings go
 * to. The fields used here are guarded by one mutex that is not recursive, so code holding lock_
 * reads them directly and must not call the locking getters or setters.
 */
#include "export/MediaData.h"

#include "conversion/CommonFunction.h"
#include "export/DVDTitleData.h"
#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"
#include "media/LMMediaSource.h"
#include "media/MovieEffectKeys.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QtDebug>

#include <algorithm>
#include <cmath>

KV_REGISTER_CODING_CLASS(MediaData);

namespace {

// The first three strings are key names inside the archive; a changed one no longer matches
// archives already written. The font key has to equal the clip's own key, or the font conversion
// is skipped.
const QString kPath = QStringLiteral("path");
const QString kResourceName = QStringLiteral("resourceName");
const QString kMovieAttributes = QStringLiteral("movieAttributes");
const QString kWatermarkTextFont = QStringLiteral("watermarkTextFont");

// A font cannot go into a keyed archive as it is: the settings dictionary keeps its text form
// (QFont::toString), and the font is made again from it when the settings are applied.
QVariant storedFont(const QVariant &value)
{
    if (value.typeId() == QMetaType::QFont)
        return value.value<QFont>().toString();
    return value;
}

// Text that does not parse as a font gives an invalid value, which the clip receives like an
// absent setting. A value of another type passes through unchanged.
QVariant restoredFont(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        QFont font;
        if (font.fromString(value.toString()))
            return font;
        return QVariant();
    }
    return value;
}

// The display aspect a file's video asks for with non-square pixels, as the movie's aspect
// type: 1 (4:3) or 2 (16:9), e.g. for 720 x 576 MPEG-2 of a DVD; 0 (the picture's own shape)
// for square pixels or any other shape. Without it a DVD-shaped picture is shown squeezed or
// stretched in previews and menu thumbnails.
int64_t displayAspectTypeOf(const LMMediaSource *source)
{
    AVFormatContext *context = source ? source->formatContext() : nullptr;
    if (!context)
        return 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream *stream = context->streams[i];
        if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        // The ratio comes from the container or codec parameters, no frame being decoded. The
        // first video stream with parameters decides, later ones are not looked at.
        const AVRational sar = av_guess_sample_aspect_ratio(context, stream, nullptr);
        const int width = stream->codecpar->width;
        const int height = stream->codecpar->height;
        if (sar.num <= 0 || sar.den <= 0 || sar.num == sar.den || width <= 0 || height <= 0)
            return 0;
        // For 720 x 576 a pixel ratio of 16:15 gives 768 / 576 = 1.333, type 1, and 64:45 gives
        // 1024 / 576 = 1.778, type 2. The tolerance of 0.05 also takes in the slightly different
        // ratio 12:11, which gives 1.364 and still counts as 4:3.
        const double display = double(width) * av_q2d(sar) / double(height);
        if (std::fabs(display - 16.0 / 9.0) < 0.05)
            return 2;
        if (std::fabs(display - 4.0 / 3.0) < 0.05)
            return 1;
        return 0;
    }
    return 0;
}

} // namespace

MediaData::~MediaData() = default;

std::shared_ptr<MediaData> MediaData::mediaDataWithPath(const QString &path)
{
    auto media = std::make_shared<MediaData>();
    media->loadWithPath(path);
    return media;
}

QStringList MediaData::movieAttributesKeys()
{
    return {MovieEffectKey::hflip,      MovieEffectKey::vflip,          MovieEffectKey::rotate,
            MovieEffectKey::saturation, MovieEffectKey::brightness,     MovieEffectKey::contrast,
            MovieEffectKey::hue,        MovieEffectKey::effectName,     MovieEffectKey::zoomType,
            MovieEffectKey::cropRectString, MovieEffectKey::outputVideoSizeString};
}

QStringList MediaData::vcmovieAttributesKeys()
{
    return VCMovie::VCMovieEditKeys();
}

QImage MediaData::defaultImage()
{
    // Built once on first use; callers get implicitly shared copies, so drawing on one does not
    // change the placeholder.
    static const QImage image = [] {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor(64, 64, 64));
        return picture;
    }();
    return image;
}

// Opening the file and decoding the preview are slow, so they work on local variables and the lock
// is taken just to store the results together. When the file does not open, the path, a name made
// from the file name and the placeholder preview are still stored.
void MediaData::loadWithPath(const QString &path)
{
    const std::shared_ptr<LMMediaSource> source = LMMediaSource::mediaWithPath(path);
    const std::shared_ptr<VCMovie> clip = VCMovie::movieWithSource(source);
    if (const auto decoder = clip ? clip->movie() : nullptr) {
        // Pictures of non-square pixels are shown at their display shape, in a frame of it.
        const int64_t aspect = displayAspectTypeOf(source.get());
        decoder->setAspectType(aspect);
        const QSizeF stored = decoder->videoSize();
        // The stored height is kept and the width follows from the aspect, rounded up to a whole
        // pixel: 576 lines give 1024 or 768, and 480 lines at 16:9 give 853.33, so 854. This
        // precedes the thumbnail, which is taken from the same decoder.
        if (aspect != 0 && stored.height() > 0)
            decoder->setOutputVideoSize(QSizeF(std::ceil(stored.height() * (aspect == 2 ? 16.0 / 9.0 : 4.0 / 3.0)), stored.height()));
    }
    QImage preview = thumbnailForMovie(clip ? clip->movie() : nullptr);
    if (preview.isNull())
        preview = defaultImage();
    {
        std::lock_guard lock(lock_);
        _source = source;
        _movie = clip;
        // A resource name already set (e.g. restored from an archive) stays.
        if (_resourceName.isNull())
            _resourceName = CommonFunction::shaString(path);
        // The source's own path and name win over the argument once the file has opened.
        _path = source ? source->path() : path;
        _name = source ? source->name() : QFileInfo(path).completeBaseName();
        _previewImage = preview;
    }
    if (clip)
        clip->setThumbnailNSImage(preview);
}

std::shared_ptr<LMFFMovie> MediaData::ffmovie() const
{
    const auto clip = movie();
    return clip ? clip->movie() : nullptr;
}

int64_t MediaData::thumbnailTimeForDuration(int64_t duration)
{
    // For a 60 s movie this gives 5.5 s, for an 8 s one the middle at 4 s; the two rules meet at
    // 11 s. A duration of 0 gives time 0.
    const auto fiveAndAHalf = int64_t(5.5 * double(lm_default_time_base()));
    return std::min(fiveAndAHalf, duration / 2);
}

QImage MediaData::thumbnailForMovie(const std::shared_ptr<LMFFMovie> &movie)
{
    if (!movie)
        return {};
    const int64_t time = thumbnailTimeForDuration(movie->duration());
    QSizeF size = movie->videoSize();
    // A picture that exceeds either limit is scaled down into the box; a smaller one keeps its
    // size and is not enlarged.
    if (size.width() > 480 || size.height() > 320)
        size = CommonFunction::scaleRectIn(QRectF(QPointF(0, 0), size), QRectF(0, 0, 480, 320)).size();
    return movie->thumbnailAtTime(time, size);
}

QString MediaData::resourcePath() const
{
    std::lock_guard lock(lock_);
    // For the resource name "abc" and the path "/videos/a.mpg" this gives "/resource/abc/a.mpg".
    return QStringLiteral("/resource/%1/%2").arg(_resourceName, QFileInfo(_path).fileName());
}

QString MediaData::fullResourcePath() const
{
    // Media stay where the user keeps them: a restored media opens the file its archive names.
    // Only an absolute path is followed; a relative one would depend on the working folder.
    std::lock_guard lock(lock_);
    if (_path.isEmpty() || !QDir::isAbsolutePath(_path))
        return {};
    return _path;
}

// Without a decoder the dictionary stays as it is, so a media whose file did not open keeps its
// restored settings when archived again. Otherwise the dictionary is built afresh, and settings
// without a value are left out.
void MediaData::newMediaEditDic()
{
    const auto clip = movie();
    const auto decoder = clip ? clip->movie() : nullptr;
    if (!decoder)
        return;
    QVariantMap attributes;
    for (const QString &key : movieAttributesKeys()) {
        const QVariant value = decoder->valueForKey(key);
        if (value.isValid() && !value.isNull())
            attributes.insert(key, value);
    }
    for (const QString &key : vcmovieAttributesKeys()) {
        const QVariant value = clip->valueForKey(key);
        if (value.isValid() && !value.isNull())
            attributes.insert(key, key == kWatermarkTextFont ? storedFont(value) : value);
    }
    setMovieAttributes(attributes);
}

void MediaData::updateMovieAttributesToMovie()
{
    const QVariantMap attributes = movieAttributes();
    const auto clip = movie();
    const auto decoder = clip ? clip->movie() : nullptr;
    // An empty dictionary means nothing was stored: the clip then keeps the values it was opened
    // with instead of having them cleared by the second loop.
    if (attributes.isEmpty() || !decoder)
        return;
    // Unlike the clip settings below, an absent picture setting is skipped and the decoder keeps
    // its present value. One the decoder refuses is logged, and the rest are still applied.
    for (const QString &key : movieAttributesKeys()) {
        const auto it = attributes.constFind(key);
        if (it != attributes.constEnd() && !decoder->setValueForKey(it.value(), key))
            qWarning().noquote() << "MediaData: the stored setting" << key << "does not fit the movie";
    }
    // Every clip setting is set, present or not: an absent one takes its empty value.
    for (const QString &key : vcmovieAttributesKeys()) {
        const QVariant value = attributes.value(key);
        clip->setValueForKey(key == kWatermarkTextFont ? restoredFont(value) : value, key);
    }
    // Comes last, once the clip has its watermark settings, the font among them.
    clip->updateMovieWatermarkImageHelper();
}

QStringList MediaData::allCoderKeys() const
{
    return {kPath, kResourceName, kMovieAttributes};
}

// Unset fields are returned as invalid values, not as empty strings or an empty map, and
// setValueForKey() turns such values back into null strings or an empty map.
QVariant MediaData::valueForKey(const QString &key) const
{
    std::lock_guard lock(lock_);
    if (key == kPath)
        return _path.isNull() ? QVariant() : QVariant(_path);
    if (key == kResourceName)
        return _resourceName.isNull() ? QVariant() : QVariant(_resourceName);
    if (key == kMovieAttributes)
        return _movieAttributes.isEmpty() ? QVariant() : QVariant(_movieAttributes);
    return CodingBase::valueForKey(key);
}

// Takes no lock itself, because the setters it calls each take it.
void MediaData::setValueForKey(const QVariant &value, const QString &key)
{
    const bool nil = !value.isValid() || value.isNull();
    if (key == kPath)
        setPath(nil ? QString() : value.toString());
    else if (key == kResourceName)
        setResourceName(nil ? QString() : value.toString());
    else if (key == kMovieAttributes)
        setMovieAttributes(nil ? QVariantMap() : value.toMap());
    else
        CodingBase::setValueForKey(value, key);
}

// The dictionary can be older than the clip's current settings, so it is refreshed before the base
// class writes the keys.
void MediaData::encodeWithCoder(kv::KeyedArchiver &coder)
{
    newMediaEditDic();
    CodingBase::encodeWithCoder(coder);
}

// The path must be read before the file can be opened. A file that no longer opens does not fail
// the restore: the result is still true, with a null clip, and the owning title sorts such media
// out.
bool MediaData::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!CodingBase::initWithCoder(coder))
        return false;
    loadWithPath(fullResourcePath());
    updateMovieAttributesToMovie();
    return true;
}

DVDTitleData *MediaData::superData() const
{
    // The lock protects the pointer, not the title behind it; the caller has to know that the
    // title still lives.
    std::lock_guard lock(lock_);
    return _superData;
}

void MediaData::setSuperData(DVDTitleData *title)
{
    std::lock_guard lock(lock_);
    _superData = title;
}

std::shared_ptr<LMMediaSource> MediaData::source() const
{
    std::lock_guard lock(lock_);
    return _source;
}

QString MediaData::resourceName() const
{
    std::lock_guard lock(lock_);
    return _resourceName;
}

void MediaData::setResourceName(const QString &name)
{
    std::lock_guard lock(lock_);
    _resourceName = name;
}

QString MediaData::path() const
{
    std::lock_guard lock(lock_);
    return _path;
}

// Changes the stored path alone; source, clip, name and preview stay those of the file loaded
// before until loadWithPath() runs.
void MediaData::setPath(const QString &path)
{
    std::lock_guard lock(lock_);
    _path = path;
}

QString MediaData::name() const
{
    std::lock_guard lock(lock_);
    return _name;
}

void MediaData::setName(const QString &name)
{
    std::lock_guard lock(lock_);
    _name = name;
}

QImage MediaData::previewImage() const
{
    std::lock_guard lock(lock_);
    return _previewImage;
}

void MediaData::setPreviewImage(const QImage &image)
{
    std::lock_guard lock(lock_);
    _previewImage = image;
}

QVariantMap MediaData::movieAttributes() const
{
    std::lock_guard lock(lock_);
    return _movieAttributes;
}

// Stores the dictionary without touching the clip; updateMovieAttributesToMovie() applies it. With
// a decoder present, the next archiving replaces it with the clip's own values.
void MediaData::setMovieAttributes(const QVariantMap &attributes)
{
    std::lock_guard lock(lock_);
    _movieAttributes = attributes;
}

// The returned shared pointer keeps the clip alive for the caller even when another thread reloads
// the media meanwhile.
std::shared_ptr<VCMovie> MediaData::movie() const
{
    std::lock_guard lock(lock_);
    return _movie;
}

// Replaces the clip alone, so source, preview and settings dictionary are not brought in line with
// it.
void MediaData::setMovie(const std::shared_ptr<VCMovie> &movie)
{
    std::lock_guard lock(lock_);
    _movie = movie;
}
