/*
 * Converts decoded frames to upright RGBA with an FFmpeg filter graph and composes the output
 * picture from them. writeFrameDataProvider feeds the graph and keeps the result in imageFrame,
 * and in a provided buffer if there is one; currentCIImage wraps that as a picture, and
 * currentEffectImage adds crop, aspect, zoom, filters, watermark and subtitle. frameMutex_ guards
 * the graph and the converted frame, mutex_ the settings and the subtitle cache. Where both are
 * held, frameMutex_ is taken first; taking it while holding mutex_ could deadlock.
 */
#include "media/LMFFEffectVideoStream.h"

#include "media/EffectManager.h"
#include "media/LMFFFilterLibrary.h"
#include "media/LMFFMedia.h"
#include "platform/picture/TextRaster.h"

#include <QDebug>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

// One consistent reading of the settings, taken once per picture.
struct LMFFEffectVideoStream::Settings {
    bool hflip = false;
    bool vflip = false;
    float rotate = 0.0f;
    float saturation = kDefaultSaturation;
    float brightness = kDefaultBrightness;
    float contrast = kDefaultContrast;
    float hue = kDefaultHue;
    int zoomType = kDefaultZoomType;
    // A fraction of the output height, counted up from the bottom edge.
    float subtitlePosition = 0.0f;
    // 1 shows the picture as 4:3 and 2 as 16:9; other values keep its own shape.
    qint64 aspectType = 0;
    QString effectName;
    kv::Picture watermark;
    kv::Picture mediaSubtitleImage;
    LMFFVideoFormat outputFormat;
    // In the source picture's coordinates, before the aspect is applied; an empty rectangle means
    // the whole picture.
    QRectF cropRect;
};

namespace {

// The pipeline's pictures are packed RGBA whatever the output format names.
constexpr AVPixelFormat kPicturePixelFormat = AV_PIX_FMT_RGBA;

// The filters that turn a picture clockwise by `rotation` degrees, as FFmpeg's player turns it.
QList<std::pair<const char *, const char *>> turnFilters(int rotation)
{
    switch (rotation) {
    case 90:
        return {{"transpose", "dir=clock"}};
    case 180:
        return {{"hflip", nullptr}, {"vflip", nullptr}};
    case 270:
        // A clockwise turn by 270 degrees equals a counter-clockwise one by 90, so a single
        // transpose does it. Angles not listed here add no filter, and the picture stays unturned.
        return {{"transpose", "dir=cclock"}};
    default:
        return {};
    }
}

bool sameFormat(const LMFFVideoFormat &a, const LMFFVideoFormat &b)
{
    return a.pix_fmt == b.pix_fmt && a.width == b.width && a.height == b.height;
}

// Maps the settings to Core Image style ranges: saturation 0.5 gives 1, brightness 0.5 gives 0 and
// contrast 0.25 gives 1, the values at which such a filter changes nothing. Returns null if the
// filter cannot be had, so callers test the result.
std::shared_ptr<kv::Filter> colorControls(float saturation, float brightness, float contrast)
{
    auto filter = kv::Filter::withName(QStringLiteral("CIColorControls"));
    if (!filter)
        return nullptr;
    filter->setValue(QVariant::fromValue(2.0f * saturation), QStringLiteral("inputSaturation"));
    filter->setValue(QVariant::fromValue(2.0f * (brightness - 0.5f)), QStringLiteral("inputBrightness"));
    filter->setValue(QVariant::fromValue(4.0f * contrast), QStringLiteral("inputContrast"));
    return filter;
}

std::shared_ptr<kv::Filter> hueAdjust(float hue)
{
    auto filter = kv::Filter::withName(QStringLiteral("CIHueAdjust"));
    if (!filter)
        return nullptr;
    // The range 0 to 1 spans about one full turn in radians, centred on 0.5: 0.5 gives 0 and 0.75
    // gives 1.57, a quarter turn.
    filter->setValue(QVariant::fromValue((hue - 0.5f) * 6.28f), QStringLiteral("inputAngle"));
    return filter;
}

// Cleanup callback for a QImage made by imageForFrame. It frees the cloned frame, and with it that
// clone's hold on the pixels, once the last image sharing them is gone.
void releaseFrame(void *info)
{
    AVFrame *frame = static_cast<AVFrame *>(info);
    av_frame_free(&frame);
}

void releaseBytes(void *info)
{
    delete static_cast<QByteArray *>(info);
}

} // namespace

// The frame is allocated once and lives as long as the object; between pictures only its content
// is released.
LMFFEffectVideoStream::LMFFEffectVideoStream() : imageFrame(av_frame_alloc()) {}

LMFFEffectVideoStream::~LMFFEffectVideoStream()
{
    freeGraph();
    av_frame_free(&imageFrame);
}

// --- converter ---------------------------------------------------------------------------------

void LMFFEffectVideoStream::freeGraph()
{
    // Both filter contexts belong to the graph and are freed with it, so the pointers are only
    // dropped here. Elsewhere a null buffersrc or buffersink means there is no converter.
    buffersrc = nullptr;
    buffersink = nullptr;
    // A graph was only made through the filter library, so its table is there to free it.
    if (graph)
        LMFFFilterLibrary::functions()->avfilter_graph_free(&graph);
}

// Replaces the current graph by one for this input format, output pixel format and turn. On
// failure no graph is left, and false is returned.
bool LMFFEffectVideoStream::buildGraph(const LMFFVideoFormat &input, int outputPixelFormat, int rotation)
{
    freeGraph();
    // Recorded before anything can fail. writeFrameDataProvider compares against these values, so
    // a format that cannot be converted is tried once and not again for each frame.
    graphInput_ = input;
    graphOutput_ = outputPixelFormat;
    graphRotation_ = rotation;
    if (input.width <= 0 || input.height <= 0 || input.pix_fmt < 0)
        return false;
    QString reason;
    const LMFFFilterFunctions *lib = LMFFFilterLibrary::functions(&reason);
    if (!lib) {
        qWarning("picture pipeline: no converter for %dx%d pictures: %s", input.width, input.height,
                 qPrintable(reason));
        return false;
    }
    graph = lib->avfilter_graph_alloc();
    if (!graph)
        return false;
    // Pixel format conversion with bilinear chroma scaling, and the turn that shows the
    // picture upright; never a change of size.
    graph->scale_sws_opts = av_strdup("flags=bilinear");

    char args[256];
    // The source filter needs the picture's size and pixel format up front, which is why another
    // format needs another graph. The time base is a fixed 1/25, and a pixel aspect of 0/1 means
    // unknown.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", input.width,
                  input.height, input.pix_fmt, 1, 25, 0, 1);
    const AVFilter *source = lib->avfilter_get_by_name("buffer");
    const AVFilter *sink = lib->avfilter_get_by_name("buffersink");
    bool ok = source && sink
        && lib->avfilter_graph_create_filter(&buffersrc, source, "buffersrc", args, nullptr, graph) >= 0
        && lib->avfilter_graph_create_filter(&buffersink, sink, "buffersink", nullptr, nullptr, graph) >= 0;
    if (ok) {
        // Restricting the sink to one pixel format makes FFmpeg insert the conversion when the
        // graph is configured, so this has to be set before that. AV_PIX_FMT_NONE ends the list.
        const AVPixelFormat formats[] = {AVPixelFormat(outputPixelFormat), AV_PIX_FMT_NONE};
        ok = av_opt_set_int_list(buffersink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) >= 0;
    }
    AVFilterContext *last = buffersrc;
    // Each turn filter is linked behind the previous one; for 180 degrees the chain is buffersrc,
    // hflip, vflip, buffersink. After a failure ok stays false and its short circuit keeps a null
    // filter from being linked.
    for (const auto &[name, options] : turnFilters(rotation)) {
        AVFilterContext *turn = nullptr;
        const AVFilter *filter = lib->avfilter_get_by_name(name);
        ok = ok && filter && lib->avfilter_graph_create_filter(&turn, filter, name, options, nullptr, graph) >= 0
            && lib->avfilter_link(last, 0, turn, 0) == 0;
        last = turn;
    }
    // Configuring comes last, since it checks the links and settles the formats over the complete
    // chain.
    ok = ok && lib->avfilter_link(last, 0, buffersink, 0) == 0 && lib->avfilter_graph_config(graph, nullptr) >= 0;
    if (!ok) {
        qWarning("picture pipeline: no converter for %dx%d pictures of pixel format %d", input.width, input.height,
                 input.pix_fmt);
        // Frees a half-built graph, so that its contexts cannot be mistaken for a working
        // converter.
        freeGraph();
    }
    return ok;
}

// Builds the graph ahead of the first frame from the media's declared format. Frames that turn out
// different make writeFrameDataProvider rebuild it.
void LMFFEffectVideoStream::updateConverter()
{
    // Without media this format fails buildGraph's check, so the call just drops the old graph.
    LMFFVideoFormat source{-1, 0, 0};
    if (const auto media = this->media())
        source = media->videoFormat();
    const int rotation = displayRotation();
    std::lock_guard<std::recursive_mutex> lock(frameMutex_);
    buildGraph(source, kPicturePixelFormat, rotation);
}

// Runs one frame through the graph and stores the result for the readers. The frame is fed with
// AV_BUFFERSRC_FLAG_KEEP_REF, so the caller keeps its own reference. Without a usable frame
// nothing is fed, and the picture is left empty once the sink has nothing to give.
void LMFFEffectVideoStream::writeFrameDataProvider(AVFrame *frame, const DataProvider &provider)
{
    std::lock_guard<std::recursive_mutex> lock(frameMutex_);
    // The results of the previous frame go first, so no early return below can leave an old
    // picture paired with a new frame.
    currentPicture_.reset();
    _dataBuffer.reset();

    if (frame && frame->data[0] && frame->width > 0 && frame->height > 0) {
        const LMFFVideoFormat input{frame->format, frame->width, frame->height};
        const int rotation = displayRotation();
        // A frame of another size or pixel format needs a graph made for it.
        if (!sameFormat(input, graphInput_) || graphOutput_ != kPicturePixelFormat || graphRotation_ != rotation)
            buildGraph(input, kPicturePixelFormat, rotation);
        // A graph's filters exist only when the filter library's table does.
        if (buffersrc
            && LMFFFilterLibrary::functions()->av_buffersrc_add_frame_flags(buffersrc, frame,
                                                                            AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
            qWarning("picture pipeline: a frame could not be converted");
    }

    // av_buffersink_get_frame expects an empty frame; whatever it still held would leak. It also
    // leaves the frame empty when there is no converter.
    av_frame_unref(imageFrame);
    if (buffersink && LMFFFilterLibrary::functions()->av_buffersink_get_frame(buffersink, imageFrame) < 0)
        av_frame_unref(imageFrame);
    // Kept even after the frame itself is gone, so videoSize() has an answer when the media gives
    // no size. It is the size after the turn: a 1920x1080 frame turned by 90 degrees gives
    // 1080x1920.
    if (imageFrame->data[0])
        lastFrameSize_ = QSizeF(imageFrame->width, imageFrame->height);

    // Counts whole rows including any padding: 1080 rows of 7680 bytes need 8294400. The copy
    // keeps the frame's linesize, so readers use the same stride for the buffer and the frame.
    const qsizetype size
        = imageFrame->data[0] && imageFrame->linesize[0] > 0 ? qsizetype(imageFrame->height) * imageFrame->linesize[0] : 0;
    // Having no buffer is not a failure: imageFrame still holds the picture, and the readers take
    // references to it instead.
    if (size <= 0 || !provider)
        return;
    LMMutableData buffer = provider(size);
    if (!buffer)
        return;
    if (buffer->size() < size) {
        // Pictures read whole rows from the buffer: a short one cannot hold the picture.
        qWarning("picture pipeline: the provider's buffer holds %lld bytes, the picture needs %lld; not used",
                 static_cast<long long>(buffer->size()), static_cast<long long>(size));
        return;
    }
    // data() detaches the buffer from pictures made of its earlier content, which keep it.
    std::memcpy(buffer->data(), imageFrame->data[0], size_t(size));
    _dataBuffer = std::move(buffer);
}

// Wraps the frame's pixels without copying them. The image holds a cloned reference that
// releaseFrame frees, so it may outlive the frame passed in. The format is not checked: the frame
// has to be packed RGBA.
QImage LMFFEffectVideoStream::imageForFrame(const AVFrame *frame)
{
    if (!frame || !frame->data[0] || frame->linesize[0] <= 0 || frame->width <= 0 || frame->height <= 0)
        return {};
    AVFrame *reference = av_frame_clone(frame);
    if (!reference)
        return {};
    return QImage(reference->data[0], reference->width, reference->height, reference->linesize[0],
                  QImage::Format_RGBA8888, releaseFrame, reference);
}

QImage LMFFEffectVideoStream::currentImage()
{
    std::lock_guard<std::recursive_mutex> lock(frameMutex_);
    if (!imageFrame->data[0] || imageFrame->linesize[0] <= 0)
        return {};
    if (!_dataBuffer)
        return imageForFrame(imageFrame);
    // Copying a QByteArray only shares its content. The copy stays as it is when the buffer is
    // later written, because that write detaches first; constData() below avoids a needless detach
    // here.
    auto *snapshot = new QByteArray(*_dataBuffer);
    return QImage(reinterpret_cast<const uchar *>(snapshot->constData()), imageFrame->width, imageFrame->height,
                  imageFrame->linesize[0], QImage::Format_RGBA8888, releaseBytes, snapshot);
}

// Makes the picture on the first request after a frame and hands out the same one until
// writeFrameDataProvider resets it.
kv::Picture LMFFEffectVideoStream::currentCIImage()
{
    std::lock_guard<std::recursive_mutex> lock(frameMutex_);
    if (currentPicture_)
        return *currentPicture_;
    kv::Picture picture;
    if (imageFrame->data[0] && imageFrame->linesize[0] > 0) {
        const int width = imageFrame->width;
        const int height = imageFrame->height;
        const int stride = imageFrame->linesize[0];
        if (_dataBuffer) {
            // Shares the buffer's content as it is now; a later copy into the buffer detaches.
            picture = kv::Picture::fromPixels(QByteArray(*_dataBuffer), width, height, stride, kv::PixelLayout::RGBA,
                                              kv::AlphaMode::Straight);
        } else if (AVFrame *reference = av_frame_clone(imageFrame)) {
            // A reference keeps the converted frame's buffer out of the pool while pictured.
            std::shared_ptr<const void> owner(reference, [](const void *p) {
                // The owner is typed as const void, but av_frame_free needs a writable pointer,
                // hence the cast. The clone is freed when the last picture using it lets go.
                AVFrame *f = static_cast<AVFrame *>(const_cast<void *>(p));
                av_frame_free(&f);
            });
            picture = kv::Picture::fromPixels(owner, reference->data[0], width, height, stride, kv::PixelLayout::RGBA,
                                              kv::AlphaMode::Straight);
        }
    }
    // An empty result is cached too, so having no picture is also worked out just once per frame.
    currentPicture_ = picture;
    return picture;
}

LMFFVideoFormat LMFFEffectVideoStream::outputDataFormat() const
{
    std::lock_guard<std::recursive_mutex> lock(frameMutex_);
    if (imageFrame->data[0])
        return LMFFVideoFormat{kPicturePixelFormat, imageFrame->width, imageFrame->height};
    // videoSize() may lock frameMutex_ again on this thread, which works because that mutex is
    // recursive.
    const QSizeF size = videoSize();
    return LMFFVideoFormat{kPicturePixelFormat, int(size.width()), int(size.height())};
}

LMMutableData LMFFEffectVideoStream::dataBuffer() const
{
    std::lock_guard<std::recursive_mutex> lock(frameMutex_);
    // Hands out the shared buffer itself, not a copy. It is null until a provider's buffer has
    // been filled for the current frame.
    return _dataBuffer;
}

// --- effect picture ------------------------------------------------------------------------------

LMFFEffectVideoStream::Settings LMFFEffectVideoStream::settings() const
{
    // The lock covers just the copying, so setters never wait for the slow picture work that
    // follows.
    std::lock_guard<std::mutex> lock(mutex_);
    Settings s;
    s.hflip = _hflip;
    s.vflip = _vflip;
    s.rotate = _rotate;
    s.saturation = _saturation;
    s.brightness = _brightness;
    s.contrast = _contrast;
    s.hue = _hue;
    s.zoomType = _zoomType;
    s.subtitlePosition = _subtitlePosition;
    s.aspectType = _aspectType;
    s.effectName = _effectName;
    s.watermark = _watermark;
    s.mediaSubtitleImage = _mediaSubtitleImage;
    s.outputFormat = _outputFormat;
    s.cropRect = _cropRect;
    return s;
}

// Composes the output picture from the current frame and one reading of the settings. The bitmap
// subtitle goes on first and so is cropped, turned and filtered with the picture; the watermark
// and text subtitle go on last and keep their own colours and place. Returns an empty picture
// without a frame or an output size.
kv::Picture LMFFEffectVideoStream::currentEffectImage()
{
    const kv::Picture source = currentCIImage();
    if (source.isNull())
        return {};
    const Settings s = settings();
    const QRectF output(0, 0, s.outputFormat.width, s.outputFormat.height);
    if (output.isEmpty())
        return {};

    // The whole source picture; a bitmap subtitle stays inside it.
    const QRectF extent = source.extent();
    kv::Picture picture = source;
    if (!s.mediaSubtitleImage.isNull())
        picture = s.mediaSubtitleImage.cropped(extent).sourceOver(picture);

    // Crop, with the crop's centre moved to the origin (no crop set: the whole picture).
    const QRectF crop = s.cropRect.isEmpty() ? extent : s.cropRect;
    // A crop of 400x200 at (100, 50) has its centre at (300, 150), so it is moved by (-300, -150)
    // and then reaches from -200 to 200 and from -100 to 100.
    picture = picture.cropped(crop).translated(-(crop.x() + crop.width() / 2), -(crop.y() + crop.height() / 2));

    // Display aspect.
    if (!extent.isEmpty()) {
        // The factors come from the whole picture, not the crop, so a crop is stretched just as
        // the full picture would be. For 720x576 shown as 16:9 the width becomes 1024, a factor of
        // 1.42, and a crop 360 wide becomes 512 wide.
        const QSizeF display = displaySize(extent.size(), s.aspectType);
        picture = picture.scaled(display.width() / extent.width(), display.height() / extent.height());
    }

    // Mirrored first, rotated second, both about the crop's centre (y up: counter-clockwise).
    if (s.hflip || s.vflip || s.rotate != 0.0f) {
        const double radians = double(s.rotate) * M_PI / 180.0;
        const double c = std::cos(radians);
        const double sn = std::sin(radians);
        const QTransform rotation(c, sn, -sn, c, 0, 0);
        const QTransform mirror = QTransform::fromScale(s.hflip ? -1 : 1, s.vflip ? -1 : 1);
        // In a QTransform product the left operand is applied first. Swapping the two would
        // reverse the direction of the turn whenever exactly one mirror is on.
        picture = picture.transformed(mirror * rotation);
    }

    // Has to follow the turn, because turning changes the extent that is fitted into the output.
    picture = imageZoomTypeInRect(picture, s.zoomType, output);

    // Colour controls at their neutral values leave the picture as it is: skip their pixel work.
    QList<std::shared_ptr<kv::Filter>> filters;
    if (s.saturation != kDefaultSaturation || s.brightness != kDefaultBrightness || s.contrast != kDefaultContrast) {
        if (auto filter = colorControls(s.saturation, s.brightness, s.contrast))
            filters << filter;
    }
    if (s.hue != kDefaultHue) {
        if (auto filter = hueAdjust(s.hue))
            filters << filter;
    }
    // The named effect comes last in the list, so it works on colours that are already adjusted.
    if (!s.effectName.isEmpty()) {
        if (auto filter = EffectManager::filterWithName(s.effectName))
            filters << filter;
    }
    picture = imageApplyEffectFilter(picture, filters);

    // Black fills what the zoom left uncovered and shows through transparent parts. It is added
    // after the filters, so they do not tint the bars.
    picture = sourceOverImageBackground(picture, kv::Picture::withColor(kv::Color::black()));
    if (!s.watermark.isNull())
        picture = sourceOverImageBackground(s.watermark, picture);
    const kv::Picture subtitle = subtitleImageFor(s);
    if (!subtitle.isNull())
        picture = sourceOverImageBackground(subtitle, picture);
    // Cuts off what reaches beyond the output, such as the overhang of zoom type 6.
    return picture.cropped(output);
}

QSizeF LMFFEffectVideoStream::videoSize() const
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The media's size takes precedence over that of the last converted frame. The inner block
        // releases mutex_ before frameMutex_ is taken, which keeps the lock order.
        if (!mediaSize_.isEmpty())
            return mediaSize_;
    }
    std::lock_guard<std::recursive_mutex> lock(frameMutex_);
    return lastFrameSize_;
}

// Keeps the height and derives the width from it: 480 rows at 16:9 give 853.33, rounded up to 854,
// and at 4:3 they give 640.
QSizeF LMFFEffectVideoStream::displaySize(const QSizeF &source, qint64 aspectType)
{
    double width = source.width();
    const double height = source.height();
    if (aspectType == 2)
        width = height / 9 * 16;
    else if (aspectType == 1)
        width = height / 3 * 4;
    // The rectangle (0, 0, width, height) made integral, outward.
    return QSizeF(std::ceil(width), std::ceil(height));
}

QSizeF LMFFEffectVideoStream::displayVideoSize() const
{
    return displaySize(videoSize(), aspectType());
}

// Fits a rectangle's shape into the bounds and centres it; its position plays no part. The larger
// ratio decides, so both sides fit: 16x9 in 1280x960 gives a ratio of 0.0125, hence 1280x720 with
// 120 rows free above and below. The floor of 0.001 prevents a division by zero and limits
// enlargement to 1000 times.
QRectF LMFFEffectVideoStream::scaleRectIn(const QRectF &rect, const QRectF &bounds)
{
    const float s = std::max({float(rect.width() / bounds.width()), float(rect.height() / bounds.height()), 0.001f});
    const double width = rect.width() / s;
    const double height = rect.height() / s;
    return QRectF(bounds.x() + (bounds.width() - width) / 2, bounds.y() + (bounds.height() - height) / 2, width, height);
}

// Fits the width alone, so the height may exceed the bounds: 640x480 in 1280x720 becomes 1280x960
// starting at y = -120. currentEffectImage crops the excess.
QRectF LMFFEffectVideoStream::scaleRectPanscan(const QRectF &rect, const QRectF &bounds)
{
    const float s = std::max(float(rect.width() / bounds.width()), 0.001f);
    const double width = rect.width() / s;
    const double height = rect.height() / s;
    return QRectF(bounds.x() + (bounds.width() - width) / 2, bounds.y() + (bounds.height() - height) / 2, width, height);
}

QRectF LMFFEffectVideoStream::scaleRectXScaleYScale(const QRectF &rect, float xScale, float yScale)
{
    return QRectF(rect.x() * xScale, rect.y() * yScale, rect.width() * xScale, rect.height() * yScale);
}

// Centres the picture on the origin, picks a target rectangle by zoom type, then scales and moves
// the picture onto it. With the centre at the origin, scaling does not shift it, and one move to
// the target's centre is enough.
kv::Picture LMFFEffectVideoStream::imageZoomTypeInRect(const kv::Picture &image, int zoomType, const QRectF &rect)
{
    if (image.isNull())
        return image;
    const QRectF extent = image.extent();
    const kv::Picture centred
        = image.translated(-(extent.x() + extent.width() / 2), -(extent.y() + extent.height() / 2));
    const double width = extent.width();
    const double height = extent.height();
    QRectF target;
    switch (zoomType) {
    case 1:
        // Fills the whole output, stretching the picture if the shapes differ.
        target = rect;
        break;
    case 2:
    case 5:
        // Keeps the picture's own shape and shows all of it, with bars where needed.
        target = scaleRectIn(QRectF(-width / 2, -height / 2, width, height), rect);
        break;
    case 3:
        // Here and in the next case only the ratio of the sides matters. The picture is stretched
        // to that shape whatever its own is.
        target = scaleRectIn(QRectF(0, 0, 16, 9), rect);
        break;
    case 4:
        target = scaleRectIn(QRectF(0, 0, 4, 3), rect);
        break;
    case 6:
        target = scaleRectPanscan(QRectF(-width / 2, -height / 2, width, height), rect);
        break;
    default:
        break; // nothing of the picture remains
    }
    // Width and height are scaled separately: 640x480 with zoom type 3 in 1280x720 gives factors
    // of 2 and 1.5. The lower limit of 1 avoids dividing by zero. An unknown zoom type leaves the
    // target empty, so both factors are 0.
    const float sx = float(target.width()) / std::max(float(width), 1.0f);
    const float sy = float(target.height()) / std::max(float(height), 1.0f);
    return centred.scaled(sx, sy).translated(target.x() + target.width() / 2, target.y() + target.height() / 2);
}

// Builds both filters even at neutral values, unlike currentEffectImage, which leaves neutral ones
// out.
QList<std::shared_ptr<kv::Filter>> LMFFEffectVideoStream::colorFilter() const
{
    const Settings s = settings();
    QList<std::shared_ptr<kv::Filter>> filters;
    if (auto filter = colorControls(s.saturation, s.brightness, s.contrast))
        filters << filter;
    if (auto filter = hueAdjust(s.hue))
        filters << filter;
    return filters;
}

// Puts the named effect behind the colour filters, the order currentEffectImage uses as well.
QList<std::shared_ptr<kv::Filter>> LMFFEffectVideoStream::effectFilter() const
{
    QList<std::shared_ptr<kv::Filter>> filters = colorFilter();
    const QString name = effectName();
    if (!name.isEmpty()) {
        if (auto filter = EffectManager::filterWithName(name))
            filters << filter;
    }
    return filters;
}

// Chains the filters: each one's output is the next one's input, so the order of the list matters.
// An empty list returns the image unchanged.
kv::Picture LMFFEffectVideoStream::imageApplyEffectFilter(const kv::Picture &image,
                                                          const QList<std::shared_ptr<kv::Filter>> &filters)
{
    kv::Picture current = image;
    for (const auto &filter : filters) {
        if (!filter)
            continue;
        filter->setInputImage(current);
        const kv::Picture output = filter->outputImage();
        // A filter that gives nothing is passed over rather than blanking the picture.
        if (!output.isNull())
            current = output;
    }
    return current;
}

// The size is used as an offset: its width moves the picture along x, its height along y.
kv::Picture LMFFEffectVideoStream::translateImageSize(const kv::Picture &image, const QSizeF &size)
{
    return image.translated(size.width(), size.height());
}

// The size is a pair of factors, not a target size: QSizeF(2, 2) doubles the picture.
kv::Picture LMFFEffectVideoStream::scaleImageSize(const kv::Picture &image, const QSizeF &size)
{
    return image.scaled(size.width(), size.height());
}

// Both inputs must be set before the output is asked for. An unknown filter name gives an empty
// picture, not the background.
kv::Picture LMFFEffectVideoStream::compositionImageBackground(const QString &filterName, const kv::Picture &image,
                                                              const kv::Picture &background)
{
    auto filter = kv::Filter::withName(filterName);
    if (!filter)
        return {};
    filter->setValue(QVariant::fromValue(background), kv::kInputBackgroundImageKey);
    filter->setInputImage(image);
    return filter->outputImage();
}

kv::Picture LMFFEffectVideoStream::sourceOverImageBackground(const kv::Picture &image, const kv::Picture &background)
{
    return compositionImageBackground(QStringLiteral("CISourceOverCompositing"), image, background);
}

// Keeps the image only where the background is opaque; the background's own colours do not appear.
kv::Picture LMFFEffectVideoStream::sourceInImageBackground(const kv::Picture &image, const kv::Picture &background)
{
    return compositionImageBackground(QStringLiteral("CISourceInCompositing"), image, background);
}

kv::Picture LMFFEffectVideoStream::imagewithColor(const kv::Color &color)
{
    return kv::Picture::withColor(color);
}

// --- text subtitle -----------------------------------------------------------------------------

kv::Picture LMFFEffectVideoStream::currentSubtitleImage()
{
    return subtitleImageFor(settings());
}

// Returns the text subtitle placed for the output, drawn anew only when needed. mutex_ is held
// throughout and is not recursive, so the settings must be read before the call, and nothing in
// here may use a locking getter.
kv::Picture LMFFEffectVideoStream::subtitleImageFor(const Settings &s)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (_subtitleCurrentString.isEmpty())
        return {};
    // The text alone decides whether the cached picture is reused. After a change of font, colour,
    // position or output size, updateSubtitle() has to be called for the same text to be redrawn.
    if (_subtitleCurrentString == _subtitleImageString)
        return _subtitleImage;
    // Noted before drawing, with the picture emptied, so a text that gives no picture is not
    // measured and drawn again on each call.
    _subtitleImageString = _subtitleCurrentString;
    _subtitleImage = kv::Picture();

    kv::TextStyle style;
    style.font = _subtitleFont.value_or(kv::systemFont(80));
    style.color = _subtitleColor.value_or(kv::Color::white());
    style.alignment = Qt::AlignHCenter;
    style.wrap = true;
    style.truncateLastLine = true;
    const QString text = _subtitleCurrentString.trimmed();
    const double outputWidth = s.outputFormat.width;
    const double outputHeight = s.outputFormat.height;
    if (text.isEmpty() || outputWidth <= 0 || outputHeight <= 0)
        return {};
    // Measured within the output's size, so long lines wrap at the output's width.
    const QSizeF measured = kv::measureText(text, style, QSizeF(outputWidth, outputHeight));
    // The room above the text's bottom edge, in whole pixels: single-precision noise
    // (240 x (1 - 0.9f) = 24.000006) must not add a row beyond it.
    const float room = std::floor(float(outputHeight) * (1.0f - s.subtitlePosition) + 1e-3f);
    // Text taller than the room is drawn at the room's height and truncated: at position 0.9 of
    // 1080 rows, 108 rows remain.
    const float height = std::min(float(measured.height()), room);
    if (measured.width() <= 0 || height <= 0)
        return {};
    const kv::Picture drawn = kv::textPicture(text, style, QSizeF(measured.width(), height));
    if (drawn.isNull())
        return {};
    const QRectF extent = drawn.extent();
    // Centres the text by its real extent, which need not start at x = 0.
    const double dx = outputWidth / 2 - (extent.x() + extent.width() / 2);
    // With y pointing up, this lifts the text from the bottom edge: position 0.1 of 1080 rows
    // moves it up by 108.
    _subtitleImage = drawn.translated(dx, double(s.subtitlePosition) * outputHeight);
    return _subtitleImage;
}

// Emptying the remembered text makes the next request for a non-empty subtitle differ from it,
// which forces a redraw with the current font, colour, position and output size.
void LMFFEffectVideoStream::updateSubtitle()
{
    std::lock_guard<std::mutex> lock(mutex_);
    _subtitleImageString.clear();
    _subtitleImage = kv::Picture();
}

void LMFFEffectVideoStream::setMediaSubtitleImage(const kv::Picture &image)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _mediaSubtitleImage = image;
}

kv::Picture LMFFEffectVideoStream::mediaSubtitleImage() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _mediaSubtitleImage;
}

void LMFFEffectVideoStream::setSubtitleCurrentString(const QString &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Just stores the text; the next request for the subtitle picture notices the difference and
    // draws it.
    _subtitleCurrentString = text;
}

QString LMFFEffectVideoStream::subtitleCurrentString() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _subtitleCurrentString;
}

// --- settings ------------------------------------------------------------------------------------

#define LM_EFFECT_PROPERTY(Type, getter, setter, field)                                                                \
    Type LMFFEffectVideoStream::getter() const                                                                         \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(mutex_);                                                                      \
        return field;                                                                                                  \
    }                                                                                                                  \
    void LMFFEffectVideoStream::setter(Type value)                                                                     \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(mutex_);                                                                      \
        field = value;                                                                                                 \
    }

// Each use defines a getter and a setter that hold mutex_ for one copy. The setters store the
// value unchecked and do not touch the subtitle cache, so a new subtitlePosition needs
// updateSubtitle() to move a text already drawn.
LM_EFFECT_PROPERTY(bool, hflip, setHflip, _hflip)
LM_EFFECT_PROPERTY(bool, vflip, setVflip, _vflip)
LM_EFFECT_PROPERTY(float, rotate, setRotate, _rotate)
LM_EFFECT_PROPERTY(float, saturation, setSaturation, _saturation)
LM_EFFECT_PROPERTY(float, brightness, setBrightness, _brightness)
LM_EFFECT_PROPERTY(float, contrast, setContrast, _contrast)
LM_EFFECT_PROPERTY(float, hue, setHue, _hue)
LM_EFFECT_PROPERTY(int, zoomType, setZoomType, _zoomType)
LM_EFFECT_PROPERTY(float, subtitlePosition, setSubtitlePosition, _subtitlePosition)
LM_EFFECT_PROPERTY(qint64, aspectType, setAspectType, _aspectType)

#undef LM_EFFECT_PROPERTY

std::shared_ptr<LMFFMedia> LMFFEffectVideoStream::media() const
{
    // Returns a shared pointer, so the media stays alive for the caller even if setMedia replaces
    // it meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    return _media;
}

void LMFFEffectVideoStream::setMedia(const std::shared_ptr<LMFFMedia> &media)
{
    // The media's size and turn are read once here, where nothing else is reading the media.
    const LMFFVideoFormat format = media ? media->displayVideoFormat() : LMFFVideoFormat{0, 0, 0};
    // Both values are fetched before mutex_ is taken, so no media call runs under the lock. Null
    // media gives no turn and an empty size, and videoSize() then falls back to the last frame.
    // The graph is not rebuilt here; the next frame or updateConverter() does that.
    const int rotation = media ? media->displayRotation() : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    _media = media;
    mediaSize_ = format.width > 0 && format.height > 0 ? QSizeF(format.width, format.height) : QSizeF();
    displayRotation_ = rotation;
}

// Reads the stored turn without asking the media. writeFrameDataProvider calls it while holding
// frameMutex_, which fits the lock order.
int LMFFEffectVideoStream::displayRotation() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return displayRotation_;
}

QString LMFFEffectVideoStream::effectName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _effectName;
}

void LMFFEffectVideoStream::setEffectName(const QString &name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _effectName = name;
}

kv::Picture LMFFEffectVideoStream::watermark() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _watermark;
}

void LMFFEffectVideoStream::setWatermark(const kv::Picture &watermark)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _watermark = watermark;
}

QFont LMFFEffectVideoStream::subtitleFont() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // This fallback has to stay the same as the one in subtitleImageFor, or the reported font
    // would differ from the drawn one.
    return _subtitleFont.value_or(kv::systemFont(80));
}

// Passing no font returns to the system font at 80. Text already drawn keeps its look until
// updateSubtitle() is called.
void LMFFEffectVideoStream::setSubtitleFont(const std::optional<QFont> &font)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _subtitleFont = font;
}

kv::Color LMFFEffectVideoStream::subtitleColor() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _subtitleColor.value_or(kv::Color::white());
}

// Passing no colour returns to white; as with the font, cached text needs updateSubtitle().
void LMFFEffectVideoStream::setSubtitleColor(const std::optional<kv::Color> &color)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _subtitleColor = color;
}

LMFFVideoFormat LMFFEffectVideoStream::outputFormat() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _outputFormat;
}

// The width and height set the canvas of currentEffectImage and the wrapping width of the
// subtitle. While either is zero, no effect picture is made. The pixel format is stored but does
// not change the RGBA pictures made here.
void LMFFEffectVideoStream::setOutputFormat(const LMFFVideoFormat &format)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _outputFormat = format;
}

QRectF LMFFEffectVideoStream::cropRect() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return _cropRect;
}

// Takes effect with the next effect picture; the rectangle is not clipped or checked here.
void LMFFEffectVideoStream::setCropRect(const QRectF &rect)
{
    std::lock_guard<std::mutex> lock(mutex_);
    _cropRect = rect;
}
