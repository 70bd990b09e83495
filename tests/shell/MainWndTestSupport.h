// Fake tracks for the main window's tests: each keeps a length in pixels at zoom 1, answers the
// time axis at 50 pixels per second times the zoom, logs the calls the window makes, and saves
// and restores one value under its own key. The photo track imports on a worker thread as the
// real one does: it reports start, one report per file and the end from that thread.
#pragma once

#include "shell/MainWndController.h"
#include "timeline/model/ProjectGlobals.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>

namespace mainwndtest {

// One log serves several tracks, so calls made on different tracks land in a single list in the
// order they happened. The mutex makes it possible to add from one thread while another takes.
struct CallLog {
    std::mutex mutex;
    QStringList calls;
    void add(const QString &call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls << call;
    }
    // Empties the log while returning it, so each call gives just the entries added since the one
    // before and a test can check the window step by step.
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        out.swap(calls);
        return out;
    }
};

// The name is both the prefix of the log lines and the key in the saved dictionary, so tracks that
// save into the same dictionary need different names.
template <class Base>
class FakeTrack : public Base
{
public:
    FakeTrack(QString name, std::shared_ptr<CallLog> log, QColor color = QColor(90, 90, 120))
        : name_(std::move(name)), log_(std::move(log))
    {
        view_ = new QWidget;
        view_->resize(200, 40);
        // Without this a child widget would not paint the palette's window colour and the track
        // would not stand out.
        view_->setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, color);
        view_->setPalette(palette);
    }
    QWidget *trackView() override { return view_; }
    // Reads the zoom at each call: a length of 300 at zoom 2 gives 600 pixels.
    float pixelLength() override { return lengthAtZoom1 * float(g_TimeLineRate.get()); }
    void flushZoomValue() override { log_->add(name_ + ":zoom"); }
    void saveAllDateIntoDic(QVariantMap &dictionary) override
    {
        log_->add(name_ + ":save");
        dictionary.insert(name_, value);
    }
    void readAllDateFromDic(const QVariantMap *dictionary) override
    {
        log_->add(name_ + ":read");
        // A null dictionary and one without this key both leave the value empty.
        value = dictionary ? dictionary->value(name_).toString() : QString();
    }
    void clearAllData() override
    {
        log_->add(name_ + ":clear");
        value.clear();
    }
    bool deleteChosenItem() override
    {
        log_->add(name_ + ":delete");
        // Nothing is removed here; the answer is whatever the test put in the flag, and it stays
        // set afterwards.
        return hasChosenItem;
    }
    void refreshItemTime() override { log_->add(name_ + ":refresh"); }

    float lengthAtZoom1 = 0;
    QString value;
    bool hasChosenItem = false;

protected:
    QString name_;
    std::shared_ptr<CallLog> log_;
    QWidget *view_;
};

// Its length comes from the seconds field, so lengthAtZoom1 has no effect on this track.
class FakePhotoTrack : public FakeTrack<MainWndPhotoTrack>
{
public:
    using FakeTrack::FakeTrack;
    static constexpr float kPixelsPerSecond = 50;
    // At zoom 2 this is 100 pixels per second, so 3 seconds take 300 pixels. The zoom must not be
    // zero, because the way back from pixels to time divides by this rate.
    float rate() const { return kPixelsPerSecond * float(g_TimeLineRate.get()); }
    float getScalePixelForTime(float seconds) override { return seconds * rate(); }
    float getTimeForScalePixel(float pixels) override { return pixels / rate(); }
    float getPhotoLineTimeLength() override { return seconds; }
    float pixelLength() override { return seconds * rate(); }
    void loadTemplateFromPaths(const QStringList &paths, int insertPort) override
    {
        log_->add(QStringLiteral("photo:import %1 at %2").arg(paths.size()).arg(insertPort));
        // With no controller set the import is just logged and no thread starts.
        if (!controller)
            return;
        // The count is copied because the caller's list may be gone while the thread still runs.
        // The thread reads the controller through this object, so both must outlive it.
        worker = std::thread([this, count = int(paths.size())] {
            controller->startLoadPhoto(count);
            for (int i = 0; i < count; ++i)
                controller->finishOneItemAdd();
            controller->endLoadPhoto();
        });
    }
    QImage projectImage() override { return QImage(); }
    std::shared_ptr<PhotoTrackSource> playSource() override { return slots; }
    ~FakePhotoTrack() override
    {
        // Joined here, before the members the thread uses are destroyed; a std::thread destroyed
        // while joinable would end the program. It is not joinable if no import started one.
        if (worker.joinable())
            worker.join();
    }

    float seconds = 0;
    MainWndController *controller = nullptr;
    // Once a test has joined it, all the reports of that import have been made. It must be joined
    // before another import assigns a new thread.
    std::thread worker;
    std::shared_ptr<PhotoTrackRecords> slots = std::make_shared<PhotoTrackRecords>();
};

class FakeAudioTrack : public FakeTrack<MainWndAudioTrack>
{
public:
    using FakeTrack::FakeTrack;
    void loadAudioItemFromPaths(const QStringList &paths, int pointX) override
    {
        // Several paths become one entry joined by commas, such as "music:load a.wav,b.wav at -1".
        log_->add(QStringLiteral("%1:load %2 at %3").arg(name_).arg(paths.join(",")).arg(pointX));
    }
    // Points into this track, so it is valid only while the track lives, unlike the shared sources
    // of the photo and text tracks.
    AudioTrackSource *playSource() override { return &clips; }
    AudioTrackRecords clips;
};

class FakeTextTrack : public FakeTrack<MainWndTextTrack>
{
public:
    using FakeTrack::FakeTrack;
    void addTextHere() override { log_->add(QStringLiteral("text:add")); }
    std::shared_ptr<TextTrackSource> playSource() override { return clips; }
    std::shared_ptr<TextTrackRecords> clips = std::make_shared<TextTrackRecords>();
};

// The four fake tracks and their shared log.
struct FakeTracks {
    // Must stay declared before the tracks: members are initialized in order of declaration, and
    // each track copies this pointer.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakePhotoTrack> photo = std::make_shared<FakePhotoTrack>("photo", log, QColor(70, 110, 160));
    std::shared_ptr<FakeTextTrack> text = std::make_shared<FakeTextTrack>("text", log, QColor(150, 110, 60));
    std::shared_ptr<FakeAudioTrack> music = std::make_shared<FakeAudioTrack>("music", log, QColor(60, 140, 90));
    std::shared_ptr<FakeAudioTrack> record = std::make_shared<FakeAudioTrack>("record", log, QColor(140, 70, 120));
    MainWndTracks tracks() const { return {photo, text, music, record}; }
};

} // namespace mainwndtest
