// What the main window asks of the four tracks of the timeline (photo, text, music, voice-over):
// their views, lengths, layout at the zoom, saving and restoring, emptying and deleting the
// chosen item. The timeline editor's track controllers answer it through small adapters, so the
// window depends on no more of them than this. A missing track leaves its row empty.
#pragma once

#include "timeline/play/AudioTrackSource.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/play/TextTrackSource.h"

#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QWidget;

class MainWndTrack
{
public:
    virtual ~MainWndTrack() = default;
    // The track's view, placed by the window in the timeline content view.
    virtual QWidget *trackView() = 0;
    // Width of the track's content in timeline pixels.
    virtual float pixelLength() = 0;
    // Lays the track out again at g_TimeLineRate.
    virtual void flushZoomValue() = 0;
    virtual void saveAllDateIntoDic(QVariantMap &dictionary) = 0;
    // Null: the project has no data; the track ends up empty.
    virtual void readAllDateFromDic(const QVariantMap *dictionary) = 0;
    virtual void clearAllData() = 0;
    // True when the track had a chosen item and deleted it.
    virtual bool deleteChosenItem() = 0;
    // The clips take the times now under their pixel places (text, music and voice-over).
    virtual void refreshItemTime() {}
    // The media files of the track's items that cannot be found or read, one line each for
    // the user, naming the file and the item.
    virtual QStringList missingMediaFiles() { return {}; }
};

class MainWndPhotoTrack : public MainWndTrack
{
public:
    // The time axis of every track and of the ruler.
    virtual float getScalePixelForTime(float seconds) = 0;
    virtual float getTimeForScalePixel(float pixels) = 0;
    // The whole timeline's length in seconds.
    virtual float getPhotoLineTimeLength() = 0;
    // Starts importing the files (insert -1: at the end) and returns at once.
    virtual void loadTemplateFromPaths(const QStringList &paths, int insertPort) = 0;
    // Main thread: returns once every running import has ended, serving the work the imports
    // hand to the main thread meanwhile.
    virtual void waitForImports() {}
    // The card picture of the project.
    virtual QImage projectImage() = 0;
    // The slots as the timeline player reads them (from any thread).
    virtual std::shared_ptr<PhotoTrackSource> playSource() = 0;
    // Reports the sound of each video clip back through the window's addPhotoLineMusicItem.
    virtual void flushPhotoLineAudioItem() {}
};

class MainWndAudioTrack : public MainWndTrack
{
public:
    // Loads files as clips at the timeline x (-1: after the last clip).
    virtual void loadAudioItemFromPaths(const QStringList &paths, int pointX) = 0;
    // Import Music: one file placed by the track's import rule; false when it was not added.
    virtual bool importAudioItem(const QString &path)
    {
        loadAudioItemFromPaths({path}, -1);
        return true;
    }
    virtual AudioTrackSource *playSource() = 0;
};

class MainWndTextTrack : public MainWndTrack
{
public:
    // A new title at the play-head.
    virtual void addTextHere() = 0;
    virtual std::shared_ptr<TextTrackSource> playSource() = 0;
};

struct MainWndTracks {
    std::shared_ptr<MainWndPhotoTrack> photo;
    std::shared_ptr<MainWndTextTrack> text;
    std::shared_ptr<MainWndAudioTrack> music;
    std::shared_ptr<MainWndAudioTrack> record;
};
