// The picture pipeline of one movie. Each decoded frame is converted to RGBA by an FFmpeg
// filter graph (pixel format, and the turn of the stream's display matrix so that a clip filmed
// upright shows upright; never scaled), optionally copied into a buffer that the
// movie's image provider supplies, and offered as two pictures: the plain source picture and
// the effect picture, in which the clip's picture settings are applied in a fixed order (crop,
// display aspect, flips then rotation, placement by zoom type, colour controls, named effect,
// black background, watermark, text subtitle), exactly the output frame's size.
//
// Frames are written on the movie's decode queue; the settings may be changed from any thread
// (they live behind a lock, and each picture reads one consistent snapshot of them).
// Pictures handed out keep their own pixels: a later frame never changes them.
#pragma once

#include "media/LMFFCommon.h"
#include "platform/picture/Filter.h"
#include "platform/picture/Picture.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;
class LMFFMedia;

// A mutable data buffer shared between an image provider and the pipeline.
using LMMutableData = std::shared_ptr<QByteArray>;

class LMFFEffectVideoStream {
public:
    // Called with the converted picture's byte count; returns the buffer that receives its
    // pixels, or none.
    using DataProvider = std::function<LMMutableData(qsizetype size)>;

    // The defaults of a freshly made pipeline.
    static constexpr float kDefaultSaturation = 0.5f;
    static constexpr float kDefaultBrightness = 0.5f;
    static constexpr float kDefaultContrast = 0.25f;
    static constexpr float kDefaultHue = 0.5f;
    static constexpr int kDefaultZoomType = 5;

    LMFFEffectVideoStream();
    ~LMFFEffectVideoStream();
    LMFFEffectVideoStream(const LMFFEffectVideoStream &) = delete;
    LMFFEffectVideoStream &operator=(const LMFFEffectVideoStream &) = delete;

    // --- converter and frames (decode queue) -----------------------------------------------

    // Builds a new conversion graph from the media's video format to the output pixel format.
    // Without a usable format the pipeline has no converter until a frame brings one.
    void updateConverter();
    // Converts the frame (kept the caller's) and, with a provider, copies the pixels into the
    // provider's buffer. A frame of another size or pixel format than the graph's input
    // rebuilds the graph first. A null frame pushes nothing; the pictures are then none.
    void writeFrameDataProvider(AVFrame *frame, const DataProvider &provider);
    void writeFrame(AVFrame *frame) { writeFrameDataProvider(frame, nullptr); }

    // The converted picture as an image (RGBA, 8 bits, straight alpha), or a null image. The
    // image shares the pixels it was made from and keeps them alive.
    QImage currentImage();
    // The same as a picture, or the null picture.
    kv::Picture currentCIImage();
    // The effect picture, exactly the output frame's size, or the null picture.
    kv::Picture currentEffectImage();
    // The bitmap image of a frame's first plane (RGBA), sharing the frame's pixels (the image
    // holds a reference to them); null for a missing frame or plane.
    static QImage imageForFrame(const AVFrame *frame);

    void setMediaSubtitleImage(const kv::Picture &image);
    kv::Picture mediaSubtitleImage() const;
    void setSubtitleCurrentString(const QString &text);
    QString subtitleCurrentString() const;
    // Forgets the cached text subtitle picture, so the next picture renders the text again.
    void updateSubtitle();

    // The format of the converted picture (output pixel format, the picture's width and
    // height), as handed to an image provider.
    LMFFVideoFormat outputDataFormat() const;
    // The buffer that received the last frame's pixels, or none.
    LMMutableData dataBuffer() const;

    // --- geometry ----------------------------------------------------------------------------

    // The source picture's size as shown (turned upright): the media's displayed format, else
    // the last frame's size.
    QSizeF videoSize() const;
    // The clockwise turn the converter gives every frame so that it shows upright (the media's
    // display matrix): 0, 90, 180 or 270.
    int displayRotation() const;
    // The size after the display aspect.
    QSizeF displayVideoSize() const;
    static QSizeF displaySize(const QSizeF &source, qint64 aspectType);

    // Fits `rect` into `bounds` keeping its proportions, centred.
    static QRectF scaleRectIn(const QRectF &rect, const QRectF &bounds);
    // Fits the width of `rect` to `bounds`, centred (the height may exceed the bounds').
    static QRectF scaleRectPanscan(const QRectF &rect, const QRectF &bounds);
    static QRectF scaleRectXScaleYScale(const QRectF &rect, float xScale, float yScale);
    // Places the picture into `rect` by zoom type (1 stretch, 2 and 5 fit, 3 largest 16:9,
    // 4 largest 4:3, 6 fill the width; any other value leaves nothing).
    static kv::Picture imageZoomTypeInRect(const kv::Picture &image, int zoomType, const QRectF &rect);

    // The colour controls for the current settings (CIColorControls, then CIHueAdjust).
    QList<std::shared_ptr<kv::Filter>> colorFilter() const;
    // The colour controls followed by the named effect's filter, when there is one.
    QList<std::shared_ptr<kv::Filter>> effectFilter() const;
    // Runs the picture through the filters in order; the picture itself for none.
    static kv::Picture imageApplyEffectFilter(const kv::Picture &image,
                                              const QList<std::shared_ptr<kv::Filter>> &filters);

    static kv::Picture translateImageSize(const kv::Picture &image, const QSizeF &size);
    static kv::Picture scaleImageSize(const kv::Picture &image, const QSizeF &size);
    static kv::Picture compositionImageBackground(const QString &filterName, const kv::Picture &image,
                                                  const kv::Picture &background);
    static kv::Picture sourceOverImageBackground(const kv::Picture &image, const kv::Picture &background);
    static kv::Picture sourceInImageBackground(const kv::Picture &image, const kv::Picture &background);
    static kv::Picture imagewithColor(const kv::Color &color);

    // The text subtitle picture for the current text (cached per text), or the null picture.
    kv::Picture currentSubtitleImage();

    // --- settings (any thread) -----------------------------------------------------------------

    bool hflip() const;
    void setHflip(bool hflip);
    bool vflip() const;
    void setVflip(bool vflip);
    float rotate() const;
    void setRotate(float rotate);
    float saturation() const;
    void setSaturation(float saturation);
    float brightness() const;
    void setBrightness(float brightness);
    float contrast() const;
    void setContrast(float contrast);
    float hue() const;
    void setHue(float hue);
    int zoomType() const;
    void setZoomType(int zoomType);
    float subtitlePosition() const;
    void setSubtitlePosition(float position);
    std::shared_ptr<LMFFMedia> media() const;
    void setMedia(const std::shared_ptr<LMFFMedia> &media);
    qint64 aspectType() const;
    void setAspectType(qint64 aspectType);
    QString effectName() const;
    void setEffectName(const QString &name);
    kv::Picture watermark() const;
    void setWatermark(const kv::Picture &watermark);
    // Font and colour of text subtitles: the system font of size 80 and white unless set.
    QFont subtitleFont() const;
    void setSubtitleFont(const std::optional<QFont> &font);
    kv::Color subtitleColor() const;
    void setSubtitleColor(const std::optional<kv::Color> &color);
    LMFFVideoFormat outputFormat() const;
    void setOutputFormat(const LMFFVideoFormat &format);
    QRectF cropRect() const;
    void setCropRect(const QRectF &rect);

private:
    struct Settings;
    Settings settings() const;
    kv::Picture subtitleImageFor(const Settings &s);
    void freeGraph();
    bool buildGraph(const LMFFVideoFormat &input, int outputPixelFormat, int rotation);

    // Converter and the current frame (decode queue).
    mutable std::recursive_mutex frameMutex_;
    AVFilterGraph *graph = nullptr;
    AVFilterContext *buffersink = nullptr;
    AVFilterContext *buffersrc = nullptr;
    AVFrame *imageFrame = nullptr;
    LMFFVideoFormat graphInput_{-1, 0, 0};
    int graphOutput_ = -1;
    int graphRotation_ = 0;
    LMMutableData _dataBuffer;
    std::optional<kv::Picture> currentPicture_;
    QSizeF lastFrameSize_;

    // Settings and the subtitle cache.
    mutable std::mutex mutex_;
    bool _hflip = false;
    bool _vflip = false;
    float _rotate = 0.0f;
    float _saturation = kDefaultSaturation;
    float _brightness = kDefaultBrightness;
    float _contrast = kDefaultContrast;
    float _hue = kDefaultHue;
    int _zoomType = kDefaultZoomType;
    float _subtitlePosition = 0.0f;
    std::shared_ptr<LMFFMedia> _media;
    QSizeF mediaSize_;
    int displayRotation_ = 0;
    qint64 _aspectType = 0;
    QString _effectName;
    kv::Picture _watermark;
    kv::Picture _mediaSubtitleImage;
    kv::Picture _subtitleImage;
    std::optional<QFont> _subtitleFont;
    std::optional<kv::Color> _subtitleColor;
    QString _subtitleImageString;
    QString _subtitleCurrentString;
    LMFFVideoFormat _outputFormat{0, 0, 0};
    QRectF _cropRect;
};
