// Helpers for the renderers' and players' tests: a template library of the test compositions
// in tests/timeline/render-templates, photo records with generated pictures that count how
// often they are asked, a clip record over a time-coded movie stand-in, and pixel probes.
#pragma once

#include "support/MediaFixtures.h"

#include "platform/picture/Picture.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/PhotoLineItemVideo.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/model/VideoDecoding.h"
#include "timeline/render/RenderController.h"

#include <QColor>
#include <QSizeF>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace play_test {

inline QString templatesDir()
{
    return kvtest::sourceDir() + QStringLiteral("/tests/timeline/render-templates/");
}

// Publishes a library of the test templates as g_renderController and the output size as
// g_exportSize for the life of the scope; puts back what was there.
class LibraryScope
{
public:
    explicit LibraryScope(const QSizeF &size = QSizeF(320, 180))
        : savedLibrary_(g_renderController.get()), savedSize_(g_exportSize.get()),
          savedConverting_(g_isConverting.load()), savedAutoCrop_(g_AutoCrop.load())
    {
        library_ = RenderController::withResourcePath(templatesDir());
        g_renderController = library_;
        g_exportSize = size;
        g_isConverting = false;
        g_AutoCrop = true;
    }
    ~LibraryScope()
    {
        g_renderController = savedLibrary_;
        g_exportSize = savedSize_;
        g_isConverting = savedConverting_;
        g_AutoCrop = savedAutoCrop_;
    }
    const std::shared_ptr<RenderController> &library() const { return library_; }

private:
    std::shared_ptr<RenderController> library_;
    std::shared_ptr<RenderController> savedLibrary_;
    QSizeF savedSize_;
    bool savedConverting_;
    bool savedAutoCrop_;
};

// A picture of w x h: `left` on the left half, `right` on the right half.
inline kv::Picture halvesPicture(double w, double h, const kv::Color &left, const kv::Color &right)
{
    const kv::Picture a = kv::Picture::withColor(left).cropped(QRectF(0, 0, w / 2, h));
    const kv::Picture b = kv::Picture::withColor(right).cropped(QRectF(w / 2, 0, w / 2, h));
    return b.sourceOver(a);
}

inline kv::Picture plain(double w, double h, const kv::Color &color)
{
    return kv::Picture::withColor(color).cropped(QRectF(0, 0, w, h));
}

// A still image whose pictures are generated in memory; counts the pictures it hands out.
class TestPhoto : public PhotoLineItemImage
{
public:
    explicit TestPhoto(kv::Picture picture) : picture_(std::move(picture)) {}
    kv::Picture sourceMotionCIImageAtTime(double) override { return hand(source); }
    kv::Picture smallMotionCIImageAtTime(double) override { return hand(small); }
    kv::Picture sourceSlideshowCIImageAtTime(double) override { return hand(source); }
    kv::Picture smallSlideshowCIImageAtTime(double) override { return hand(small); }
    void setPicture(const kv::Picture &picture)
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        picture_ = picture;
    }

    std::atomic<int> source{0};
    std::atomic<int> small{0};

private:
    kv::Picture hand(std::atomic<int> &counter)
    {
        ++counter;
        std::lock_guard<std::mutex> lock(pictureMutex_);
        return picture_;
    }
    std::mutex pictureMutex_;
    kv::Picture picture_;
};

// A photo of one colour with a motion of `motion` seconds and, when `transition` > 0, the
// test transition of that length.
inline std::shared_ptr<TestPhoto> makePhoto(const kv::Color &color, double motion = 4, double transition = 0,
                                            double w = 400, double h = 300)
{
    auto photo = std::make_shared<TestPhoto>(plain(w, h, color));
    photo->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    photo->oMotionItem()->setDDuration(motion);
    photo->oMotionItem()->setDMotionEndAt(motion);
    photo->oMotionItem()->setDFadeInDuration(0);
    photo->oMotionItem()->setDFadeOutDuration(0);
    photo->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    photo->oTransitionItem()->setDDuration(transition);
    photo->oTransitionItem()->setBBeUsed(transition > 0);
    return photo;
}

// A movie stand-in whose frame at time t is grey with red = t / length (one colour per time).
class TimeCodedMovie : public VideoDecoding::MovieSource
{
public:
    explicit TimeCodedMovie(double seconds) : seconds_(seconds) {}
    double durationSeconds() const override { return seconds_; }
    bool hasVideo() const override { return true; }
    void setCurrentTime(int64_t) override {}
    kv::Picture decodeImageAtTime(int64_t time) override
    {
        const double t = double(time) / 1000000.0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            decodes.push_back(t);
        }
        return plain(160, 120, kv::Color::rgba(std::clamp(t / seconds_, 0.0, 1.0), 0.5, 0.5));
    }
    std::vector<double> decodeTimes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return decodes;
    }

private:
    double seconds_;
    std::mutex mutex_;
    std::vector<double> decodes;
};

inline std::shared_ptr<PhotoLineItemVideo> makeClip(const std::shared_ptr<TimeCodedMovie> &movie, double transition = 0)
{
    auto clip = std::make_shared<PhotoLineItemVideo>();
    auto decoder = std::make_shared<VideoDecoding>();
    decoder->setMovie(movie);
    clip->setOVideoDecoder(decoder);
    clip->fixDuration();
    clip->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    clip->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    clip->oTransitionItem()->setDDuration(transition);
    clip->oTransitionItem()->setBBeUsed(transition > 0);
    return clip;
}

// A slideshow slot of the test template "Cut.qtz" (4 s per photo at its own pace).
inline std::shared_ptr<SlideLineItem> makeSlideshow(const QList<std::shared_ptr<PhotoLineItem>> &photos,
                                                    double perPhoto = 4, double transition = 0)
{
    auto slide = SlideLineItem::create();
    auto show = slide->oSlideshowItem();
    show->setStrSlideshowName(QStringLiteral("Cut.qtz"));
    show->setDDuration(perPhoto);
    show->setDStandardDuration(4);
    show->setDFirstRatio(1);
    show->setDLastRatio(1);
    show->setDVideoStartRatio(0.5);
    slide->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    slide->oTransitionItem()->setDDuration(transition);
    slide->oTransitionItem()->setBBeUsed(transition > 0);
    slide->setMtAryPhotoLineItems(photos);
    return slide;
}

inline std::shared_ptr<TextLineItem> makeTitle(const QString &text, double seconds)
{
    auto title = TextLineItem::itemWithText(text);
    title->oTemplateItem()->setStrTemplateName(QStringLiteral("Title.qtz"));
    title->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
    title->setRenderDuration(seconds);
    return title;
}

// The colour of pixel (x, y) (y up) of a picture, premultiplied, 0..255; transparent outside.
inline QColor pixelAt(const kv::Picture &picture, int x, int y)
{
    uchar p[4] = {0, 0, 0, 0};
    picture.render(kv::PixelRect{x, y, 1, 1}, p, 4);
    return QColor(p[0], p[1], p[2], p[3]);
}

inline bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The picture drawn into a w x h image (y up turned into image rows).
inline QImage imageOf(const kv::Picture &picture, int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    if (!picture.isNull())
        picture.render(kv::PixelRect{0, 0, w, h}, image.bits(), image.bytesPerLine());
    return image;
}

} // namespace play_test
