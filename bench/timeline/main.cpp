// Timeline frame benchmark: ms to render one 1280x720 frame of a timeline (a photo slot with a
// transition and a pan and zoom, a slideshow slot with a transition, a title over both) through
// the timeline player, on one core and on all cores: median and 95th percentile over frames
// taken every 1/10 s from start to end, as a preview or export would take them in order (slot
// set-ups included). The reference, measured in the same run, is Qt's raster engine (QPainter
// with smooth scaling) drawing a 1600x1200 photo scaled over black with a line of text into a
// 1280x720 QImage.
//
// Usage: bench_timeline <resource folder holding Template/> (the test templates by default).
#include "platform/picture/Picture.h"
#include "platform/picture/PictureThreads.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/play/PlayControl.h"
#include "timeline/play/TextPlayControl.h"
#include "timeline/play/TextTrackSource.h"
#include "timeline/render/RenderController.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 720;

struct Figures {
    double median = 0, p95 = 0;
};

// Takes a copy, so sorting leaves the caller's times in order. An even count takes the upper of
// the two middle values as the median, and p95 is the nearest rank: for 60 reference frames the
// indices are 30 and 57 - 1 = 56.
Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    Figures f;
    // Without this return, size() - 1 would wrap around on an empty vector and the reads below
    // would be out of bounds.
    if (times.empty())
        return f;
    f.median = times[times.size() / 2];
    f.p95 = times[std::min(times.size() - 1, size_t(std::ceil(times.size() * 0.95)) - 1)];
    return f;
}

// A photo-like picture: smooth gradients plus fine detail, written as a JPEG file.
QString writePhoto(const QString &folder, int index, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The index shifts the waves and the blue ramp, so each photo differs. Values fit a byte:
        // red peaks at 228 + 15 = 243, and blue for index 7 at (1599 + 1199 + 280) * 255 / 3200 =
        // 245.
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(int(128 + 100 * std::sin(x * 0.01 + index)) + ((x ^ y) & 15),
                          int(128 + 100 * std::cos(y * 0.013 + index)), (x + y + index * 40) * 255 / (w + h + 400));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(index));
    image.save(path, "JPEG", 90);
    return path;
}

// The 4 s of motion and the 1 s transition make up the 5 s of a photo slot, a length that
// timeFrames relies on when it splits its times by slot.
std::shared_ptr<PhotoLineItem> photoItem(const QString &path)
{
    auto item = PhotoLineItemImage::itemWithSourceImagePath(path, path);
    item->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    item->oMotionItem()->setDDuration(4);
    item->oMotionItem()->setDMotionEndAt(4);
    item->oMotionStatusItem()->setSMotionStatusStart({-0.2, 0.1, 0.6});
    item->oMotionStatusItem()->setSMotionStatusEnd({0.2, -0.1, 0.9});
    item->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    item->oTransitionItem()->setDDuration(1);
    item->oTransitionItem()->setBBeUsed(true);
    return item;
}

// What the main window composes: the title laid over the photo track, drawn into a frame.
class Timeline
{
public:
    // Writes eight photos: 0 and 7 go into the single slots, 1 to 6 into the slideshow between
    // them. The folder must already exist, and main sets the render controller and export size
    // before constructing this.
    explicit Timeline(const QString &folder)
    {
        auto track = std::make_shared<PhotoTrackRecords>();
        auto first = photoItem(writePhoto(folder, 0, 1600, 1200));
        QList<std::shared_ptr<PhotoLineItem>> shown;
        for (int i = 1; i <= 6; ++i)
            shown.append(photoItem(writePhoto(folder, i, 1600, 1200)));
        auto slide = SlideLineItem::create();
        slide->oSlideshowItem()->setStrSlideshowName(QStringLiteral("Cut.qtz"));
        slide->oSlideshowItem()->setDDuration(2);
        slide->oSlideshowItem()->setDStandardDuration(4);
        slide->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
        slide->oTransitionItem()->setDDuration(1);
        slide->oTransitionItem()->setBBeUsed(true);
        slide->setMtAryPhotoLineItems(shown);
        track->setSlots({PhotoTemplateSlot::singlePhoto(first), PhotoTemplateSlot::slideshow(slide),
                         PhotoTemplateSlot::singlePhoto(photoItem(writePhoto(folder, 7, 1600, 1200)))});
        // Read after setSlots, because the title clip below takes this length to cover the whole
        // track.
        length_ = track->totalDuration();
        auto title = TextLineItem::itemWithText(QStringLiteral("A summer by the sea"));
        title->oTemplateItem()->setStrTemplateName(QStringLiteral("Title.qtz"));
        title->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
        texts_ = std::make_shared<TextTrackRecords>();
        texts_->setClips({TextTrackClip::withItem(title, 0, float(length_))});
        player_.setPhotoLineViewController(track);
        titles_.setTextTimeLineViewController(texts_);
    }
    double length() const { return length_; }
    // Renders the frame at `time` into `pixels`; true when there was a picture.
    bool drawFrame(float time, std::vector<uchar> &pixels)
    {
        const kv::Picture photo = player_.getVideoImageAtTime(time);
        const kv::Picture title = titles_.getImageForTextAtTime(time);
        const kv::Picture frame = title.isNull() ? photo : title.sourceOver(photo);
        // The row stride is 1280 * 4 = 5120 bytes, so the buffer must hold 5120 * 720 = 3,686,400
        // bytes, which is what timeFrames allocates.
        return frame.render(kv::PixelRect{0, 0, kW, kH}, pixels.data(), kW * 4);
    }
    void restart()
    {
        player_.clearPlay();
        titles_.clearPlay();
    }

private:
    double length_ = 0;
    std::shared_ptr<TextTrackRecords> texts_;
    PlayControl player_;
    TextPlayControl titles_;
};

// Adds each frame's time to the returned vector and to one of the two given ones. It does not
// empty those first, so the caller has to clear them between passes.
std::vector<double> timeFrames(Timeline &timeline, std::vector<double> *motion, std::vector<double> *slideshow)
{
    std::vector<uchar> pixels(size_t(kW) * kH * 4);
    std::vector<double> all;
    timeline.restart();
    timeline.drawFrame(0, pixels); // warm-up: first set-up, caches
    // Clears the players again after the warm-up frame, so that slot set-ups fall inside the timed
    // loop while first-use costs stay outside it.
    timeline.restart();
    for (float t = 0; t < timeline.length(); t += 0.1f) {
        const auto a = std::chrono::steady_clock::now();
        if (!timeline.drawFrame(t, pixels)) {
            std::fprintf(stderr, "no frame at %.1f s: are the templates there?\n", double(t));
            std::exit(1);
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
        // The split that follows has fixed bounds. A change to the durations set in photoItem or
        // Timeline must be matched there, or times would be counted under the wrong kind of slot.
        all.push_back(ms);
        // Slots: [0, 5) photo, [5, 18) slideshow, [18, 23) photo.
        ((t >= 5 && t < 18) ? slideshow : motion)->push_back(ms);
    }
    return all;
}

Figures referenceFrames()
{
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            photo.setPixel(x, y, qRgb((x ^ y) & 255, y & 255, (x + y) & 255));
    QImage frame(kW, kH, QImage::Format_RGBA8888_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        const auto a = std::chrono::steady_clock::now();
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // Grows from 1.1 to 1.1 + 0.002 * 59 = 1.218, so each of the 60 frames scales the photo to
        // a different size.
        const double scale = 1.1 + 0.002 * i;
        // Centres the photo. In the first frame it is 1600 * 0.6 * 1.1 = 1056 wide and 792 high,
        // which puts its corner at (112, -36): black shows at the sides, while top and bottom are
        // cut off.
        painter.drawImage(QRectF(-(1600 * 0.6 * scale - kW) / 2, -(1200 * 0.6 * scale - kH) / 2, 1600 * 0.6 * scale,
                                 1200 * 0.6 * scale),
                          photo);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(78);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, kW, kH), Qt::AlignCenter, QStringLiteral("A summer by the sea"));
        // Ended by hand so that finishing the drawing is timed too; the painter's destructor would
        // run only after the clock is read.
        painter.end();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    return figuresOf(times);
}

void report(const char *what, const Figures &f, const Figures &reference)
{
    std::printf("  %-30s median %7.2f ms   p95 %7.2f ms   (x%.2f of the reference median)\n", what, f.median, f.p95,
                reference.median > 0 ? f.median / reference.median : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application object, which chooses its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString resources = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tests/timeline/render-templates"))
                                  .absolutePath()
                              + QLatin1Char('/');
    g_renderController = RenderController::withResourcePath(resources);
    g_exportSize = QSizeF(kW, kH);
    // Declared before the timeline and so destroyed after it, which keeps the photo files on disk
    // for as long as the timeline exists.
    QTemporaryDir folder;
    Timeline timeline(folder.path());
    std::printf("timeline frame 1280x720 (photo + transition + pan/zoom, slideshow, title over all), %.1f s every 0.1 s\n",
                timeline.length());

    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (int threads : {1, int(cores)}) {
        kv::setPictureThreadCount(threads);
        std::vector<double> motion, slideshow;
        // Best of three passes per figure: the machine is shared with other work.
        Figures all{1e9, 1e9}, fm{1e9, 1e9}, fs{1e9, 1e9};
        Figures reference{1e9, 1e9};
        for (int pass = 0; pass < 3; ++pass) {
            motion.clear();
            slideshow.clear();
            // Median and p95 are taken together from the pass with the lowest median, so the p95
            // printed belongs to that pass and need not be the lowest of the three.
            const Figures a = figuresOf(timeFrames(timeline, &motion, &slideshow));
            if (a.median < all.median)
                all = a;
            const Figures m = figuresOf(motion), s = figuresOf(slideshow);
            if (m.median < fm.median)
                fm = m;
            if (s.median < fs.median)
                fs = s;
            // Measured within each pass, close to the frames it is compared with, so that both
            // meet a similar load from other work.
            const Figures r = referenceFrames();
            if (r.median < reference.median)
                reference = r;
        }
        std::printf("%d thread%s:\n", threads, threads == 1 ? "" : "s");
        report("all frames", all, reference);
        report("photo slots (motion, transition)", fm, reference);
        report("slideshow slot", fs, reference);
        std::printf("  %-30s median %7.2f ms   p95 %7.2f ms\n", "reference (QPainter)", reference.median, reference.p95);
        // Both limits are checked against the figures of one pass. A miss is only printed; the
        // exit status stays 0.
        if (threads == 1)
            std::printf("  target on one core: median <= 20 ms, p95 <= 33 ms: %s\n",
                        all.median <= 20 && all.p95 <= 33 ? "met" : "NOT met");
    }
    return 0;
}
