/*
 * Turns an opened media source into a clip and keeps its trim, fade and watermark settings behind
 * one recursive lock. The factory functions refuse unusable sources before a clip exists; later a
 * setting is reached through a typed accessor or by name. The watermark passes through stages:
 * fractions of the output size become a pixel rectangle, its visible part is drawn into a cached
 * bitmap, and that bitmap, moved into place and faded, goes to the movie. Watermark setters only
 * store, so after a change call forceUpdateWatermarkImage, then updateMovieWatermarkImageHelper.
 */
#include "conversion/VCMovie.h"

#include "media/LMDVDSource.h"
#include "media/LMDVDTitleSet.h"
#include "media/LMMediaSource.h"
#include "platform/foundation/GeometryStrings.h"
#include "platform/picture/BitmapContext.h"
#include "platform/picture/TextRaster.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The numbers of a text form such as "{{x, y}, {w, h}}" or "{w, h}", in order.
QList<double> numbersIn(const QString &text)
{
    // Either side of the decimal point may be missing, so "1.", ".5" and "-2e-3" each count as one
    // number, while braces, commas and spaces merely separate. Being static, the pattern is
    // compiled once and shared by later calls.
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> values;
    auto it = number.globalMatch(text);
    while (it.hasNext())
        values.append(it.next().captured(0).toDouble());
    return values;
}

QString numberText(double value)
{
    return QString::number(value, 'g', 17);
}

} // namespace

VCMovie::VCMovie()
{
    // The member initialisers leave font and colour at Qt's defaults; the reset supplies the white
    // text and the font of size 80.
    resetWatermark();
}

VCMovie::~VCMovie() = default;

std::shared_ptr<VCMovie> VCMovie::movieWithPath(const QString &path, QString *refusal)
{
    return movieWithSource(LMMediaSource::mediaWithPath(path), refusal);
}

// The tests run from cheap to dear: a missing source and the file suffix are settled before a
// movie is created, copy protection and the lack of streams only once the medias are open. The
// clip itself is made last, so a refusal never leaves a half-filled one behind.
std::shared_ptr<VCMovie> VCMovie::movieWithSource(const std::shared_ptr<LMMediaSource> &source, QString *refusal)
{
    // Callers that want no explanation pass null for the refusal text, and the same helper also
    // supplies the null result.
    const auto refuse = [refusal](const char *reason) -> std::shared_ptr<VCMovie> {
        if (refusal)
            *refusal = QString::fromUtf8(reason);
        return nullptr;
    };
    if (!source)
        return refuse("the file cannot be opened");
    if (QFileInfo(source->path()).suffix().toLower() == QLatin1String("vob")) {
        qInfo("ignore vob");
        return refuse("DVD video files (.vob) are not opened as clips");
    }
    auto movie = LMFFMovie::create();
    movie->openMedias(source->createMedias());
    // From here on a refusal has to close the movie first, because its medias are already open.
    if (source->isDRM()) {
        qInfo("ignore drm");
        movie->close();
        return refuse("the file is copy-protected");
    }
    if (movie->audios().isEmpty() && movie->videos().isEmpty()) {
        movie->close();
        return refuse("the file holds no pictures or sound that can be decoded");
    }
    auto clip = std::make_shared<VCMovie>();
    clip->_movie = movie;
    // A new clip uses the whole file: for a movie of 90 seconds the range is 0 to 90000000.
    clip->_trimStart = 0;
    clip->_trimStop = movie->duration();
    return clip;
}

QStringList VCMovie::VCMovieEditKeys()
{
    return {QStringLiteral("trimStart"), QStringLiteral("trimStop"), QStringLiteral("fadeIn"), QStringLiteral("fadeOut"),
            QStringLiteral("enableWatermark"), QStringLiteral("watermarkType"), QStringLiteral("watermarkText"),
            QStringLiteral("watermarkTextFont"), QStringLiteral("watermarkTextColor"), QStringLiteral("watermarkImage"),
            QStringLiteral("watermarkRectString"), QStringLiteral("watermarkTextSizeString"),
            QStringLiteral("watermarkOpacity")};
}

// Dropping the cached bitmap is part of the reset, since updateWatermarkImage builds only when
// there is none and would otherwise keep showing the old look. The watermark already handed to the
// movie is not touched here.
void VCMovie::resetWatermark()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    _enableWatermark = false;
    _watermarkType = 0;
    _watermarkText.clear();
    _watermarkOpacity = 1.0f;
    _watermarkTextFont = kv::systemFont(80);
    _watermarkTextColor = QColor(Qt::white);
    _watermarkImagePath.clear();
    _watermarkImage = QImage();
    _watermarkCacheImage = kv::Picture();
    _watermarkRect = QRectF(0, 0, 0.3, 0.3);
}

// Without a movie, without pictures, or with a last video stream that is not from a DVD, the
// result is 5. A DVD gives 4 when its title set reports "4:3" and 3 in the other cases, including
// a DVD whose title set cannot be had.
int VCMovie::defaultZoomType() const
{
    const auto movie = this->movie();
    if (!movie || movie->videos().isEmpty())
        return 5;
    const auto source = movie->videos().last()->source();
    if (!source || !source->isDVD())
        return 5;
    const auto dvd = std::dynamic_pointer_cast<LMDVDSource>(source);
    const auto titleSet = dvd ? dvd->title_set() : nullptr;
    return titleSet && titleSet->display_aspect_ratio() == QLatin1String("4:3") ? 4 : 3;
}

QString VCMovie::watermarkAttributedText() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // A text that was never set is null; callers get an empty string that is not null instead.
    return _watermarkText.isNull() ? QString(QLatin1String("")) : _watermarkText;
}

// Redraws the cached bitmap from the present settings, whether or not one exists. While the
// watermark is disabled it returns at once and the cache stays as it was. The lock is held
// throughout, so text, style and rectangle belong together; the getters called here take it again,
// which only a recursive mutex allows.
void VCMovie::forceUpdateWatermarkImage()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!_enableWatermark)
        return;
    const QRectF frame = maxWatermarkRect();
    const bool isPicture = _watermarkType == 0;
    // The full rectangle in output pixels. With an output of 1920 by 1080 and the default
    // fractions of 0.3 a picture watermark measures 576 by 324.
    const QRectF r(watermarkPoint(), isPicture ? watermarkImageDisplaySize() : watermarkTextDisplaySize());
    // Only the part inside the output picture needs pixels. On an output 1000 wide, a rectangle
    // from 900 to 1200 is cut to 900 to 1000, so the bitmap is 100 wide; one wholly outside leaves
    // no bitmap at all.
    const QRectF v = r.intersected(frame);
    const int width = int(std::ceil(v.width()));
    const int height = int(std::ceil(v.height()));
    if (v.isEmpty() || width < 1 || height < 1) {
        _watermarkCacheImage = kv::Picture();
        return;
    }
    auto context = kv::BitmapContext::create(width, height, kv::BitmapContext::Format::RGBA);
    if (!context) {
        _watermarkCacheImage = kv::Picture();
        return;
    }
    if (isPicture) {
        if (!_watermarkImage.isNull()) {
            context->saveGState();
            // The image is drawn at its full rectangle, so the origin is shifted until the visible
            // part starts at the bitmap's corner; in the example of 900 to 1200, x = 900 lands on
            // 0.
            context->translateCTM(-v.x(), -v.y());
            context->drawImage(_watermarkImage, r, kv::CompositeOp::Copy);
            context->restoreGState();
        }
    } else {
        kv::TextStyle style;
        style.font = _watermarkTextFont;
        style.color = kv::Color::fromQColor(_watermarkTextColor);
        style.wrap = false;
        const QString text = watermarkAttributedText();
        const QSizeF natural = kv::measureText(text, style);
        // Text measuring 1 or less in either direction is not drawn, so an empty text leaves the
        // bitmap without any.
        if (natural.width() > 1 && natural.height() > 1) {
            // The text is stretched, independently in x and y, to the rectangle's size.
            const kv::Picture stretched = kv::stretchedTextPicture(text, style, r.size());
            context->drawPictureAt(stretched);
        }
    }
    _watermarkCacheImage = context->makePicture();
}

// Builds the bitmap only when none is cached. A changed text, colour or rectangle therefore does
// not show through this call until the cache has been cleared or forceUpdateWatermarkImage has
// run.
void VCMovie::updateWatermarkImage()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (_watermarkCacheImage.isNull())
        forceUpdateWatermarkImage();
}

kv::Picture VCMovie::watermark()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    updateWatermarkImage();
    if (_watermarkCacheImage.isNull())
        return {};
    const QPointF point = watermarkPoint();
    const kv::Picture moved = _watermarkCacheImage.translated(point.x(), point.y());
    // Source-in multiplies the picture by the alpha of what lies beneath, here a plain colour
    // whose alpha is the opacity: 0.5 halves the watermark's alpha. The white itself does not tint
    // the result.
    return moved.sourceIn(kv::Picture::withColor(kv::Color::rgba(1, 1, 1, double(_watermarkOpacity))));
}

void VCMovie::updateMovieWatermarkImageHelper()
{
    // The local shared pointer keeps the movie alive during the call even if another thread
    // replaces it through setMovie meanwhile.
    const auto movie = this->movie();
    if (movie)
        movie->setWatermark(watermark());
}

// Fills in a watermark only where the movie has none, so one that was set earlier is kept. The
// converter calls this for an item before reading it, and setVideoOutputSize relies on it by
// leaving the movie without a watermark.
void VCMovie::updateMovieWatermarkImageIfNeeded()
{
    const auto movie = this->movie();
    if (movie && movie->watermark().isNull() && enableWatermark())
        updateMovieWatermarkImageHelper();
}

// Both ends are read under one lock. Nothing here orders them, so a stop before the start gives a
// negative length, which the converter adds to its total as 0.
int64_t VCMovie::trimDuration() const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return _trimStop - _trimStart;
}

// Clip time starts at 0 where the used range starts: with a trim start of 5000000, the clip time
// 2000000 is 7000000 in the file.
int64_t VCMovie::timeToMediaTime(int64_t time) const
{
    return time + trimStart();
}

bool VCMovie::hasAudio() const
{
    const auto movie = this->movie();
    return movie && !movie->audios().isEmpty();
}

bool VCMovie::hasVideo() const
{
    const auto movie = this->movie();
    return movie && !movie->videos().isEmpty();
}

QSizeF VCMovie::videoOutputSize() const
{
    const auto movie = this->movie();
    return movie ? movie->outputVideoSize() : QSizeF();
}

// The watermark is stored in fractions, so a new output size changes its size in pixels and
// bitmaps made for the old size no longer fit. The size is set before both are dropped, so that a
// rebuild that follows already measures with the new one.
void VCMovie::setVideoOutputSize(const QSizeF &size)
{
    const auto movie = this->movie();
    if (movie)
        movie->setOutputVideoSize(size);
    {
        // The lock covers just the cache, so this method does not hold it while it calls into the
        // movie.
        std::lock_guard<std::recursive_mutex> lock(lock_);
        _watermarkCacheImage = kv::Picture();
    }
    if (movie)
        movie->setWatermark(kv::Picture());
}

QRectF VCMovie::maxWatermarkRect() const
{
    const QSizeF size = videoOutputSize();
    return QRectF(0, 0, size.width(), size.height());
}

QPointF VCMovie::watermarkPoint() const
{
    const QSizeF size = videoOutputSize();
    const QRectF rect = watermarkRect();
    return QPointF(rect.x() * size.width(), rect.y() * size.height());
}

// Pixels are stored as fractions of the output: x = 192 on a width of 1920 becomes 0.1. The floor
// of 1 avoids a division by zero for an empty output, and moveTo leaves the width and height
// alone.
void VCMovie::setWatermarkPoint(const QPointF &point)
{
    const QSizeF size = videoOutputSize();
    std::lock_guard<std::recursive_mutex> lock(lock_);
    _watermarkRect.moveTo(point.x() / double(std::max(float(size.width()), 1.0f)),
                          point.y() / double(std::max(float(size.height()), 1.0f)));
}

QSizeF VCMovie::watermarkImageDisplaySize() const
{
    const QSizeF size = videoOutputSize();
    const QRectF rect = watermarkRect();
    return QSizeF(rect.width() * size.width(), rect.height() * size.height());
}

void VCMovie::setWatermarkImageDisplaySize(const QSizeF &display)
{
    const QSizeF size = videoOutputSize();
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // setSize keeps the corner, so resizing does not move the watermark.
    _watermarkRect.setSize(QSizeF(display.width() / double(std::max(float(size.width()), 1.0f)),
                                  display.height() / double(std::max(float(size.height()), 1.0f))));
}

// A text has a size of its own apart from the rectangle's, while its position is shared with the
// picture. Switching the type thus keeps the place but may change the extent.
QSizeF VCMovie::watermarkTextDisplaySize() const
{
    const QSizeF size = videoOutputSize();
    const QSizeF text = watermarkTextSize();
    return QSizeF(text.width() * size.width(), text.height() * size.height());
}

void VCMovie::setWatermarkTextDisplaySize(const QSizeF &display)
{
    const QSizeF size = videoOutputSize();
    setWatermarkTextSize(QSizeF(display.width() / double(std::max(float(size.width()), 1.0f)),
                                display.height() / double(std::max(float(size.height()), 1.0f))));
}

QRectF VCMovie::realWatermarkRect() const
{
    return QRectF(watermarkPoint(), watermarkType() == 1 ? watermarkTextDisplaySize() : watermarkImageDisplaySize());
}

void VCMovie::setRealWatermarkRect(const QRectF &rect)
{
    // topLeft is the corner with the smallest x and y, which with y pointing up is the lower-left
    // one, as watermarkPoint expects. Point and size are stored in separate steps, each under its
    // own lock.
    setWatermarkPoint(rect.topLeft());
    if (watermarkType() == 1)
        setWatermarkTextDisplaySize(rect.size());
    else
        setWatermarkImageDisplaySize(rect.size());
}

QString VCMovie::watermarkRectString() const
{
    const QRectF r = watermarkRect();
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberText(r.x()), numberText(r.y()), numberText(r.width()), numberText(r.height()));
}

// Only the order of the numbers counts: x, y, width, height. Numbers after the fourth are ignored,
// and with fewer than four the rectangle becomes empty, so that no picture watermark is drawn.
void VCMovie::setWatermarkRectString(const QString &text)
{
    const QList<double> n = numbersIn(text);
    setWatermarkRect(n.size() >= 4 ? QRectF(n[0], n[1], n[2], n[3]) : QRectF(0, 0, 0, 0));
}

QString VCMovie::watermarkTextSizeString() const
{
    const QSizeF s = watermarkTextSize();
    return QStringLiteral("{%1, %2}").arg(numberText(s.width()), numberText(s.height()));
}

void VCMovie::setWatermarkTextSizeString(const QString &text)
{
    const QList<double> n = numbersIn(text);
    setWatermarkTextSize(n.size() >= 2 ? QSizeF(n[0], n[1]) : QSizeF(0, 0));
}

void VCMovie::setThumbnailNSImage(const QImage &image)
{
    kv::Picture picture;
    if (!image.isNull()) {
        // Format, layout and alpha mode have to agree, hence the conversion to premultiplied RGBA
        // first. The row length is passed along because QImage may pad its rows, and the pixels
        // must be copied because this image ends with the block.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        picture = kv::Picture::fromPixelsCopy(rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine(),
                                              kv::PixelLayout::RGBA, kv::AlphaMode::Premultiplied);
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    _thumbnail = picture;
}

kv::Picture VCMovie::sourceOverImage(const kv::Picture &image, const kv::Picture &background)
{
    return image.sourceOver(background);
}

kv::Picture VCMovie::sourceInImage(const kv::Picture &image, const kv::Picture &background)
{
    return image.sourceIn(background);
}

// Objects that are unset come back as an invalid QVariant, as does an unknown key, so the two
// cannot be told apart by the result. Numbers always yield a value.
QVariant VCMovie::valueForKey(const QString &key) const
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (key == QLatin1String("trimStart"))
        return qint64(_trimStart);
    if (key == QLatin1String("trimStop"))
        return qint64(_trimStop);
    if (key == QLatin1String("fadeIn"))
        return qint64(_fadeIn);
    if (key == QLatin1String("fadeOut"))
        return qint64(_fadeOut);
    if (key == QLatin1String("enableWatermark"))
        return _enableWatermark;
    if (key == QLatin1String("watermarkType"))
        return _watermarkType;
    if (key == QLatin1String("watermarkOpacity"))
        return _watermarkOpacity;
    if (key == QLatin1String("watermarkText"))
        return _watermarkText.isNull() ? QVariant() : QVariant(_watermarkText);
    if (key == QLatin1String("watermarkTextFont"))
        return _watermarkTextFont;
    if (key == QLatin1String("watermarkTextColor"))
        return _watermarkTextColor.isValid() ? QVariant(_watermarkTextColor) : QVariant();
    if (key == QLatin1String("watermarkImage"))
        return _watermarkImage.isNull() ? QVariant() : QVariant(_watermarkImage);
    if (key == QLatin1String("watermarkImagePath"))
        return _watermarkImagePath.isNull() ? QVariant() : QVariant(_watermarkImagePath);
    if (key == QLatin1String("watermarkRectString"))
        return watermarkRectString();
    if (key == QLatin1String("watermarkTextSizeString"))
        return watermarkTextSizeString();
    if (key == QLatin1String("watermarkRect"))
        return _watermarkRect;
    if (key == QLatin1String("watermarkTextSize"))
        return _watermarkTextSize;
    if (key == QLatin1String("subtitleEncoding"))
        return _subtitleEncoding;
    if (key == QLatin1String("subtitlePath"))
        return _subtitlePath.isNull() ? QVariant() : QVariant(_subtitlePath);
    return {};
}

// Fields are written directly under the lock, without rebuilding the watermark bitmap. A missing
// value is not the same as a reset: opacity becomes 0 here, whereas resetWatermark makes it 1. The
// two geometry keys test for a value in their own condition, so without one they fall through to
// the refusal at the end.
bool VCMovie::setValueForKey(const QVariant &value, const QString &key)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const bool nil = !value.isValid() || value.isNull();
    if (key == QLatin1String("trimStart"))
        _trimStart = nil ? 0 : value.toLongLong();
    else if (key == QLatin1String("trimStop"))
        _trimStop = nil ? 0 : value.toLongLong();
    else if (key == QLatin1String("fadeIn"))
        _fadeIn = nil ? 0 : value.toLongLong();
    else if (key == QLatin1String("fadeOut"))
        _fadeOut = nil ? 0 : value.toLongLong();
    else if (key == QLatin1String("enableWatermark"))
        _enableWatermark = !nil && value.toBool();
    else if (key == QLatin1String("watermarkType"))
        _watermarkType = nil ? 0 : value.toInt();
    else if (key == QLatin1String("watermarkOpacity"))
        _watermarkOpacity = nil ? 0.0f : value.toFloat();
    else if (key == QLatin1String("subtitleEncoding"))
        _subtitleEncoding = nil ? 0 : value.toULongLong();
    else if (key == QLatin1String("watermarkText"))
        _watermarkText = nil ? QString() : value.toString();
    else if (key == QLatin1String("watermarkTextFont"))
        _watermarkTextFont = nil ? QFont() : value.value<QFont>();
    else if (key == QLatin1String("watermarkTextColor"))
        _watermarkTextColor = nil ? QColor() : value.value<QColor>();
    else if (key == QLatin1String("watermarkImage"))
        _watermarkImage = nil ? QImage() : value.value<QImage>();
    else if (key == QLatin1String("watermarkImagePath"))
        _watermarkImagePath = nil ? QString() : value.toString();
    else if (key == QLatin1String("subtitlePath"))
        _subtitlePath = nil ? QString() : value.toString();
    else if (key == QLatin1String("watermarkRectString"))
        setWatermarkRectString(nil ? QString() : value.toString());
    else if (key == QLatin1String("watermarkTextSizeString"))
        setWatermarkTextSizeString(nil ? QString() : value.toString());
    else if (key == QLatin1String("watermarkRect") && !nil)
        _watermarkRect = value.toRectF();
    else if (key == QLatin1String("watermarkTextSize") && !nil)
        _watermarkTextSize = value.toSizeF();
    else
        return false;
    return true;
}

// Repeated calls share one adapter, so settings made on the decoder last from call to call. It is
// replaced only when setMovie has put another movie in place, and without a movie the result is
// null.
std::shared_ptr<VCMovieDecoder> VCMovie::movieDecoder()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!_movie)
        return nullptr;
    if (!decoder_ || decoder_->movie() != _movie)
        decoder_ = std::make_shared<LMFFMovieDecoderAdapter>(_movie);
    return decoder_;
}

// Returns a copy taken under the lock, so the caller's value does not change when another thread
// sets the field. The lock is recursive, so methods already holding it may call these getters.
#define VC_LOCKED_GETTER(type, name, field) \
    type VCMovie::name() const              \
    {                                       \
        std::lock_guard<std::recursive_mutex> lock(lock_); \
        return field;                       \
    }
// Stores and nothing else: ranges are not checked and cached pictures stay. The type argument may
// be a const reference, which saves one copy for strings, fonts and images.
#define VC_LOCKED_SETTER(type, name, field) \
    void VCMovie::name(type value)          \
    {                                       \
        std::lock_guard<std::recursive_mutex> lock(lock_); \
        field = value;                      \
    }

VC_LOCKED_GETTER(int64_t, trimStart, _trimStart)
VC_LOCKED_SETTER(int64_t, setTrimStart, _trimStart)
VC_LOCKED_GETTER(int64_t, trimStop, _trimStop)
VC_LOCKED_SETTER(int64_t, setTrimStop, _trimStop)
VC_LOCKED_GETTER(int64_t, fadeIn, _fadeIn)
VC_LOCKED_SETTER(int64_t, setFadeIn, _fadeIn)
VC_LOCKED_GETTER(int64_t, fadeOut, _fadeOut)
VC_LOCKED_SETTER(int64_t, setFadeOut, _fadeOut)
VC_LOCKED_GETTER(std::shared_ptr<LMFFMovie>, movie, _movie)
VC_LOCKED_SETTER(const std::shared_ptr<LMFFMovie> &, setMovie, _movie)
VC_LOCKED_GETTER(bool, enableWatermark, _enableWatermark)
VC_LOCKED_SETTER(bool, setEnableWatermark, _enableWatermark)
VC_LOCKED_GETTER(int, watermarkType, _watermarkType)
VC_LOCKED_SETTER(int, setWatermarkType, _watermarkType)
VC_LOCKED_GETTER(float, watermarkOpacity, _watermarkOpacity)
VC_LOCKED_SETTER(float, setWatermarkOpacity, _watermarkOpacity)
VC_LOCKED_GETTER(QString, watermarkText, _watermarkText)
VC_LOCKED_SETTER(const QString &, setWatermarkText, _watermarkText)
VC_LOCKED_GETTER(QFont, watermarkTextFont, _watermarkTextFont)
VC_LOCKED_SETTER(const QFont &, setWatermarkTextFont, _watermarkTextFont)
VC_LOCKED_GETTER(QColor, watermarkTextColor, _watermarkTextColor)
VC_LOCKED_SETTER(const QColor &, setWatermarkTextColor, _watermarkTextColor)
VC_LOCKED_GETTER(QString, watermarkImagePath, _watermarkImagePath)
VC_LOCKED_SETTER(const QString &, setWatermarkImagePath, _watermarkImagePath)
VC_LOCKED_GETTER(QImage, watermarkImage, _watermarkImage)
VC_LOCKED_SETTER(const QImage &, setWatermarkImage, _watermarkImage)
VC_LOCKED_GETTER(kv::Picture, watermarkCacheImage, _watermarkCacheImage)
VC_LOCKED_GETTER(kv::Picture, thumbnail, _thumbnail)
VC_LOCKED_GETTER(QRectF, watermarkRect, _watermarkRect)
VC_LOCKED_SETTER(const QRectF &, setWatermarkRect, _watermarkRect)
VC_LOCKED_GETTER(QSizeF, watermarkTextSize, _watermarkTextSize)
VC_LOCKED_SETTER(const QSizeF &, setWatermarkTextSize, _watermarkTextSize)
VC_LOCKED_GETTER(quint64, subtitleEncoding, _subtitleEncoding)
VC_LOCKED_SETTER(quint64, setSubtitleEncoding, _subtitleEncoding)
VC_LOCKED_GETTER(QString, subtitlePath, _subtitlePath)
VC_LOCKED_SETTER(const QString &, setSubtitlePath, _subtitlePath)

#undef VC_LOCKED_GETTER
#undef VC_LOCKED_SETTER

QVariant Double2LMFFTimeTransformer::transformedValue(const QVariant &value)
{
    return lm_ff_time_to_double(value.isValid() ? value.toLongLong() : 0);
}

QVariant Double2LMFFTimeTransformer::reverseTransformedValue(const QVariant &value)
{
    return qint64(std::trunc(value.toDouble() * double(lm_default_time_base())));
}
