// A clip: the application's handle on one media file for conversion and playback. It holds
// the engine's movie, the used range (trim start and stop) and fade lengths in media time, and
// an optional user watermark (a picture or a text with an opacity and a rectangle given as
// fractions of the output picture) that the movie lays over each of its output pictures.
// Geometry is y up with the origin at the lower-left corner.
#pragma once

#include "conversion/VCVideoConverter.h"
#include "media/LMFFMovie.h"
#include "platform/picture/Picture.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

class LMMediaSource;

class VCMovie : public VCMovieSource, public std::enable_shared_from_this<VCMovie> {
public:
    // An empty clip: no movie, trim and fades 0, the watermark defaults.
    VCMovie();
    ~VCMovie() override;

    // Opens a file; null for a ".vob" file, a copy-protected file or one without sound and
    // pictures, with the reason in `refusal` when given.
    static std::shared_ptr<VCMovie> movieWithPath(const QString &path, QString *refusal = nullptr);
    static std::shared_ptr<VCMovie> movieWithSource(const std::shared_ptr<LMMediaSource> &source,
                                                    QString *refusal = nullptr);

    // The settings stored by name, in order.
    static QStringList VCMovieEditKeys();

    void resetWatermark();
    int defaultZoomType() const;
    // The watermark text and its style (colour, font; lines clipped, not wrapped).
    QString watermarkAttributedText() const;
    void forceUpdateWatermarkImage();
    void updateWatermarkImage();
    // The watermark picture in output-picture coordinates, alpha times the opacity; null
    // without a built bitmap.
    kv::Picture watermark();
    void updateMovieWatermarkImageHelper();
    void updateMovieWatermarkImageIfNeeded() override;
    void updateMovieWatermarkImage() { updateMovieWatermarkImageHelper(); }

    int64_t trimDuration() const override;
    int64_t timeToMediaTime(int64_t time) const;
    bool hasAudio() const override;
    bool hasVideo() const override;
    void setHasAudio(bool) {}
    void setHasVideo(bool) {}
    QSizeF videoOutputSize() const;
    void setVideoOutputSize(const QSizeF &size);
    QRectF maxWatermarkRect() const;
    QPointF watermarkPoint() const;
    void setWatermarkPoint(const QPointF &point);
    QSizeF watermarkImageDisplaySize() const;
    void setWatermarkImageDisplaySize(const QSizeF &size);
    QSizeF watermarkTextDisplaySize() const;
    void setWatermarkTextDisplaySize(const QSizeF &size);
    QRectF realWatermarkRect() const;
    void setRealWatermarkRect(const QRectF &rect);
    QString watermarkRectString() const;
    void setWatermarkRectString(const QString &text);
    QString watermarkTextSizeString() const;
    void setWatermarkTextSizeString(const QString &text);

    void setThumbnailNSImage(const QImage &image);
    static kv::Picture sourceOverImage(const kv::Picture &image, const kv::Picture &background);
    static kv::Picture sourceInImage(const kv::Picture &image, const kv::Picture &background);

    // Settings by key name (the property names). A null value stores nil for an object and 0
    // for a number; for "watermarkRect" and "watermarkTextSize" it is refused (false).
    QVariant valueForKey(const QString &key) const;
    bool setValueForKey(const QVariant &value, const QString &key);
    bool setNilValueForKey(const QString &key) { return setValueForKey(QVariant(), key); }

    // --- VCMovieSource ---------------------------------------------------------------------
    std::shared_ptr<VCMovieDecoder> movieDecoder() override;
    int64_t trimStart() const override;
    int64_t fadeIn() const override;
    int64_t fadeOut() const override;

    // --- properties ------------------------------------------------------------------------
    std::shared_ptr<LMFFMovie> movie() const;
    void setMovie(const std::shared_ptr<LMFFMovie> &movie);
    void setTrimStart(int64_t time);
    int64_t trimStop() const;
    void setTrimStop(int64_t time);
    void setFadeIn(int64_t time);
    void setFadeOut(int64_t time);
    bool enableWatermark() const;
    void setEnableWatermark(bool enable);
    int watermarkType() const;
    void setWatermarkType(int type);
    float watermarkOpacity() const;
    void setWatermarkOpacity(float opacity);
    QString watermarkText() const;
    void setWatermarkText(const QString &text);
    QFont watermarkTextFont() const;
    void setWatermarkTextFont(const QFont &font);
    QColor watermarkTextColor() const;
    void setWatermarkTextColor(const QColor &color);
    QString watermarkImagePath() const;
    void setWatermarkImagePath(const QString &path);
    QImage watermarkImage() const;
    void setWatermarkImage(const QImage &image);
    kv::Picture watermarkCacheImage() const;
    kv::Picture thumbnail() const;
    QRectF watermarkRect() const;
    void setWatermarkRect(const QRectF &rect);
    QSizeF watermarkTextSize() const;
    void setWatermarkTextSize(const QSizeF &size);
    quint64 subtitleEncoding() const;
    void setSubtitleEncoding(quint64 encoding);
    QString subtitlePath() const;
    void setSubtitlePath(const QString &path);
    void *player() const { return _player; }
    void setPlayer(void *player) { _player = player; }

private:
    mutable std::recursive_mutex lock_;
    bool _enableWatermark = false;
    int _watermarkType = 0;
    float _watermarkOpacity = 1.0f;
    void *_player = nullptr;
    std::shared_ptr<LMFFMovie> _movie;
    kv::Picture _thumbnail;
    QString _watermarkText;
    QFont _watermarkTextFont;
    QColor _watermarkTextColor;
    QString _watermarkImagePath;
    QImage _watermarkImage;
    kv::Picture _watermarkCacheImage;
    int64_t _trimStart = 0;
    int64_t _trimStop = 0;
    int64_t _fadeIn = 0;
    int64_t _fadeOut = 0;
    quint64 _subtitleEncoding = 0;
    QString _subtitlePath;
    QSizeF _watermarkTextSize{0, 0};
    QRectF _watermarkRect{0, 0, 0.3, 0.3};
    std::shared_ptr<LMFFMovieDecoderAdapter> decoder_;
};

// Between seconds (double) and media time (signed 64-bit microseconds).
class Double2LMFFTimeTransformer {
public:
    static bool allowsReverseTransformation() { return true; }
    // Media time to seconds; no value reads as 0.
    static QVariant transformedValue(const QVariant &value);
    // Seconds to media time, truncated toward zero.
    static QVariant reverseTransformedValue(const QVariant &value);
};
