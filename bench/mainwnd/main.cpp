// Main window benchmark.
//  1. Start-up: ms from making the main window controller (template library, players, panels,
//     project list, opening the last project) until its window has been shown and painted.
//  2. Preview while playing: a 60 s slideshow of 12 photos (pan and zoom, dissolves) with a title
//     over it and a music clip, 1280x720, played in real time through the main window. Per shown
//     frame: ms from the player handing the frame to the window until the composed frame's
//     pixels exist (title laid over the photo track, rendered as the preview paints it); median
//     and 95th percentile, and the frames dropped against 30 per second.
// The reference, measured in the same run, is Qt's raster engine drawing a scaled photo with a
// line of text into a 1280x720 image.
//
// Usage: bench_mainwnd <resource folder holding Template/> (the test templates by default).
#include "../common/BenchTiming.h"

#include "platform/picture/Picture.h"
#include "shell/MainWndController.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/TextLineItem.h"
#include "timeline/render/RenderController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 720;
constexpr int kPhotos = 12;
// Each photo shows for kSlot seconds and the 11 dissolves take 1 s each: 12 x 49/12 + 11 = 60 s.
constexpr double kSlot = 49.0 / 12.0;

struct Figures {
    double median = 0, p95 = 0;
};

Figures figuresOf(std::vector<double> times)
{
    Figures f;
    if (times.empty())
        return f;
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.p95 = times[std::min(times.size() - 1, size_t(std::ceil(times.size() * 0.95)) - 1)];
    return f;
}

QString writePhoto(const QString &folder, int index)
{
    const QString path = QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(index));
    bench::photo(1600, 1200, index).save(path, "JPEG", 90);
    return path;
}

// A 16-bit stereo sine tone as a WAV file.
QString writeTone(const QString &folder, double seconds)
{
    const int rate = 44100, frames = int(rate * seconds);
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
    wav.append("data");
    u32(pcm.size());
    wav.append(pcm);
    const QString path = QDir(folder).filePath(QStringLiteral("music.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

// A track that keeps no project data and has no view of its own: only its records play.
template <class Base>
class RecordTrack : public Base
{
public:
    QWidget *trackView() override { return nullptr; }
    void flushZoomValue() override {}
    void saveAllDateIntoDic(QVariantMap &) override {}
    void readAllDateFromDic(const QVariantMap *) override {}
    void clearAllData() override {}
    bool deleteChosenItem() override { return false; }
};

// The tracks as the window sees them, over records (the slots, the title, the music clip).
class Track : public RecordTrack<MainWndPhotoTrack>
{
public:
    float pixelLength() override { return float(slots_->totalDuration() * 50 * g_TimeLineRate.get()); }
    float getScalePixelForTime(float s) override { return s * 50 * float(g_TimeLineRate.get()); }
    float getTimeForScalePixel(float p) override { return p / (50 * float(g_TimeLineRate.get())); }
    float getPhotoLineTimeLength() override { return float(slots_->totalDuration()); }
    void loadTemplateFromPaths(const QStringList &, int) override {}
    QImage projectImage() override { return {}; }
    std::shared_ptr<PhotoTrackSource> playSource() override { return slots_; }
    std::shared_ptr<PhotoTrackRecords> slots_ = std::make_shared<PhotoTrackRecords>();
};

class Titles : public RecordTrack<MainWndTextTrack>
{
public:
    float pixelLength() override { return 0; }
    void addTextHere() override {}
    std::shared_ptr<TextTrackSource> playSource() override { return clips_; }
    std::shared_ptr<TextTrackRecords> clips_ = std::make_shared<TextTrackRecords>();
};

class Music : public RecordTrack<MainWndAudioTrack>
{
public:
    float pixelLength() override { return 0; }
    void loadAudioItemFromPaths(const QStringList &, int) override {}
    AudioTrackSource *playSource() override { return &clips_; }
    AudioTrackRecords clips_;
};

// The window, timing each preview frame it is handed.
class TimedWindow : public MainWndController
{
public:
    using MainWndController::MainWndController;
    kv::Picture flushPlayImage(const kv::Picture &image) override
    {
        const auto a = std::chrono::steady_clock::now();
        const kv::Picture shown = MainWndController::flushPlayImage(image);
        shown.render(kv::PixelRect{0, 0, kW, kH}, pixels_.data(), kW * 4); // what the preview paints
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
        playTimes.push_back(playControl().playTime());
        return shown;
    }
    std::vector<double> times;
    std::vector<float> playTimes;

private:
    std::vector<uchar> pixels_ = std::vector<uchar>(size_t(kW) * kH * 4);
};

Figures referenceFrames()
{
    const QImage photo = bench::photo(1600, 1200, 3);
    QImage frame(kW, kH, QImage::Format_RGBA8888_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        const auto a = std::chrono::steady_clock::now();
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double scale = 0.66 + 0.002 * i;
        painter.drawImage(QRectF((kW - 1600 * scale) / 2, (kH - 1200 * scale) / 2, 1600 * scale, 1200 * scale), photo);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(64);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, kW, kH), Qt::AlignCenter, QStringLiteral("A summer by the sea"));
        painter.end();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    return figuresOf(times);
}

std::shared_ptr<PhotoLineItem> photoItem(const QString &path, int index)
{
    auto item = PhotoLineItemImage::itemWithSourceImagePath(path, path);
    item->oMotionItem()->setStrMotionName(QStringLiteral("ZoomIn.qtz"));
    item->oMotionItem()->setDDuration(kSlot);
    item->oMotionItem()->setDMotionEndAt(kSlot);
    item->oMotionStatusItem()->setSMotionStatusStart({-0.2 + 0.03 * index, 0.1, 0.6});
    item->oMotionStatusItem()->setSMotionStatusEnd({0.2, -0.1, 0.9});
    item->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    item->oTransitionItem()->setDDuration(1);
    item->oTransitionItem()->setBBeUsed(index > 0);
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString resources = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tests/timeline/render-templates"))
                                  .absolutePath() + QLatin1Char('/');
    QTemporaryDir folder;
    g_TempPath = folder.path();
    g_exportSize = QSizeF(kW, kH);

    auto photos = std::make_shared<Track>();
    auto titles = std::make_shared<Titles>();
    auto music = std::make_shared<Music>();
    QList<std::shared_ptr<PhotoTemplateSlot>> slots;
    for (int i = 0; i < kPhotos; ++i)
        slots << PhotoTemplateSlot::singlePhoto(photoItem(writePhoto(folder.path(), i), i));
    photos->slots_->setSlots(slots);
    auto title = TextLineItem::itemWithText(QStringLiteral("A summer by the sea"));
    title->oTemplateItem()->setStrTemplateName(QStringLiteral("Title.qtz"));
    title->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
    title->setRenderDuration(60);
    titles->clips_->setClips({TextTrackClip::withItem(title, 0, 60)});
    AudioTrackClip song;
    song.itemId = 1;
    song.audioPath = writeTone(folder.path(), 60);
    song.itemEndTime_ = song.trimEnd_ = 60;
    music->clips_.setMusicItems({song});

    MainWndController::Options options;
    options.dataFolder = QDir(folder.path()).filePath(QStringLiteral("data"));
    options.mediaRoots = {folder.path() + "/none", folder.path() + "/none", folder.path() + "/none"};
    options.renderController = RenderController::withResourcePath(resources);

    QElapsedTimer startUp;
    startUp.start();
    TimedWindow window({photos, titles, music, nullptr}, options);
    window.showWindow();
    window.window()->repaint();
    QCoreApplication::processEvents();
    const double startMs = startUp.nsecsElapsed() / 1e6;
    std::printf("start-up to the window shown: %.1f ms\n", startMs);

    const double length = photos->slots_->totalDuration();
    std::printf("preview while playing: %d photos, %.0f s, title and music, %dx%d\n", kPhotos, length, kW, kH);
    // The opened project's re-placing (0.05 s) and its change notice (0.2 s later) pause
    // playback: let them pass first, as a user would.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    window.playMovie();
    QElapsedTimer playing;
    playing.start();
    while (window.isPlaying() && playing.elapsed() < (length + 5) * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double seconds = playing.elapsed() / 1000.0;
    const Figures f = figuresOf(window.times);
    // A frame is dropped when consecutive shown frames lie more than 1.5 frame times apart;
    // each drop is listed with its play time, to find what held the frame up.
    int dropped = 0;
    for (size_t i = 1; i < window.playTimes.size(); ++i) {
        const float gap = window.playTimes[i] - window.playTimes[i - 1];
        const int missed = std::max(0, int(std::floor(gap * 30 + 0.5)) - 1);
        dropped += missed;
        if (missed > 0)
            std::printf("  dropped %d before the frame at %.3f s (%.1f ms after the one before)\n", missed,
                        window.playTimes[i], gap * 1000);
    }
    const Figures reference = referenceFrames();
    std::printf("  frames shown %zu in %.1f s (%.1f per second), dropped at 30 fps: %d\n", window.times.size(), seconds,
                window.times.size() / seconds, dropped);
    std::printf("  frame time   median %7.2f ms   p95 %7.2f ms   (x%.2f of the reference median)\n", f.median, f.p95,
                reference.median > 0 ? f.median / reference.median : 0.0);
    std::printf("  reference (QPainter) median %7.2f ms   p95 %7.2f ms\n", reference.median, reference.p95);
    std::printf("  goal: median <= 20 ms, p95 <= 33 ms, no frame dropped: %s\n",
                f.median <= 20 && f.p95 <= 33 && dropped == 0 ? "met" : "NOT met");
    return 0;
}
