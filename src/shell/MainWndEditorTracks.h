// The timeline editor's tracks as the main window sees them (MainWndTracks.h): the music and
// voice-over tracks and the text track, each answering the window through EditorTrackDelegate.
#pragma once

#include "editor/EditorTrackDelegate.h"
#include "editor/MusicLineViewController.h"
#include "editor/PhotoLineViewController.h"
#include "editor/TimelineTrackDelegate.h"
#include "editor/RecordAudioLineViewController.h"
#include "editor/TextLineViewController.h"
#include "shell/MainWndTracks.h"

#include <memory>

// Adapts a PhotoLineViewController to the window's photo track interface. Calls are passed
// straight on, except that reading a null dictionary clears the track.
class EditorPhotoTrack : public MainWndPhotoTrack
{
public:
    EditorPhotoTrack() : track_(std::make_shared<PhotoLineViewController>()) {}
    // The photo track reports to a TimelineTrackDelegate, not to the EditorTrackDelegate that the
    // audio and text tracks take. EditorTracks::setOwner has to serve both.
    void setOwner(TimelineTrackDelegate *owner) { track_->setDelegate(owner); }
    PhotoLineViewController &controller() { return *track_; }

    QWidget *trackView() override;
    float pixelLength() override { return track_->getPhotoLinePixelLength(); }
    void flushZoomValue() override { track_->flushZoomValue(); }
    void saveAllDateIntoDic(QVariantMap &dictionary) override { track_->saveAllDateIntoDic(dictionary); }
    void readAllDateFromDic(const QVariantMap *dictionary) override;
    void clearAllData() override { track_->clearAllData(); }
    bool deleteChosenItem() override { return track_->deleteChosenItem(); }
    float getScalePixelForTime(float seconds) override { return track_->getScalePixelForTime(seconds); }
    float getTimeForScalePixel(float pixels) override { return track_->getTimeForScalePixel(pixels); }
    float getPhotoLineTimeLength() override { return track_->getPhotoLineTimeLength(); }
    void loadTemplateFromPaths(const QStringList &paths, int insertPort) override
    {
        track_->loadTemplateFromPaths(paths, insertPort);
    }
    void waitForImports() override { track_->waitForImports(); }
    QImage projectImage() override { return track_->projectImage(); }
    QStringList missingMediaFiles() override { return track_->missingMediaFiles(); }
    // Shares ownership: whoever holds the source keeps the controller alive, even after this
    // adapter is gone.
    std::shared_ptr<PhotoTrackSource> playSource() override { return track_; }
    void flushPhotoLineAudioItem() override { track_->flushPhotoLineAudioItem(); }

private:
    std::shared_ptr<PhotoLineViewController> track_;
};

// One adapter for both audio tracks. They differ in the controller passed to the constructor and
// in the record flag set by EditorTracks::setAudioAndTextOwner.
class EditorAudioTrack : public MainWndAudioTrack
{
public:
    // `track` is the music track, or a RecordAudioLineViewController for the voice-over.
    explicit EditorAudioTrack(std::unique_ptr<MusicLineViewController> track);
    void setOwner(EditorTrackDelegate *owner) { track_->setDelegate(owner); }
    MusicLineViewController &controller() { return *track_; }

    QWidget *trackView() override { return track_->view(); }
    float pixelLength() override { return track_->getAudioLinePixelLength(); }
    void flushZoomValue() override { track_->flushZoomValue(); }
    void saveAllDateIntoDic(QVariantMap &dictionary) override { track_->saveAllDateIntoDic(dictionary); }
    void readAllDateFromDic(const QVariantMap *dictionary) override;
    void clearAllData() override { track_->clearAllData(); }
    bool deleteChosenItem() override { return track_->deleteChosenItem(); }
    void refreshItemTime() override { track_->refreshMusicItemTime(); }
    void loadAudioItemFromPaths(const QStringList &paths, int pointX) override { track_->loadAudioItemFromPaths(paths, pointX); }
    QStringList missingMediaFiles() override;
    bool importAudioItem(const QString &path) override { return track_->importAudioItemFromPath(path); }
    // Borrowed, unlike the photo and text sources: the pointer is valid only while this adapter
    // lives, so a holder must drop it before then.
    AudioTrackSource *playSource() override { return track_.get(); }

private:
    // Sole owner of the controller. It may really be a RecordAudioLineViewController, which
    // EditorTracks::voiceOver relies on.
    std::unique_ptr<MusicLineViewController> track_;
};

// Adapts a TextLineViewController to the window's text track interface, with the same null rule on
// reading as the other tracks.
class EditorTextTrack : public MainWndTextTrack
{
public:
    EditorTextTrack();
    void setOwner(EditorTrackDelegate *owner) { track_->setDelegate(owner); }
    TextLineViewController &controller() { return *track_; }

    QWidget *trackView() override { return track_->view(); }
    float pixelLength() override { return track_->getTextLinePixelLength(); }
    void flushZoomValue() override { track_->flushZoomValue(); }
    void saveAllDateIntoDic(QVariantMap &dictionary) override { track_->saveAllDateIntoDic(dictionary); }
    void readAllDateFromDic(const QVariantMap *dictionary) override;
    void clearAllData() override { track_->clearAllData(); }
    bool deleteChosenItem() override { return track_->deleteChosenItem(); }
    void refreshItemTime() override { track_->refreshTextItemTime(); }
    void addTextHere() override { track_->addTextHere(); }
    std::shared_ptr<TextTrackSource> playSource() override { return track_; }

private:
    // Shared rather than unique because playSource hands out the same controller as a
    // TextTrackSource.
    std::shared_ptr<TextLineViewController> track_;
};

// The editor's four tracks, answering `owner`.
struct EditorTracks {
    // The tracks are built with the struct, but no owner is set on them until setOwner runs.
    std::shared_ptr<EditorPhotoTrack> photo = std::make_shared<EditorPhotoTrack>();
    std::shared_ptr<EditorTextTrack> text = std::make_shared<EditorTextTrack>();
    std::shared_ptr<EditorAudioTrack> music =
        std::make_shared<EditorAudioTrack>(std::make_unique<MusicLineViewController>());
    // Must be built on a RecordAudioLineViewController, since voiceOver casts to that type without
    // a check.
    std::shared_ptr<EditorAudioTrack> record =
        std::make_shared<EditorAudioTrack>(std::make_unique<RecordAudioLineViewController>());
    // A template because the owner is needed as two types: it must convert to
    // TimelineTrackDelegate for the photo track and to EditorTrackDelegate for the others. One
    // object deriving from both fits. The audio and text part does not depend on Owner, so it is
    // an ordinary function in the source file.
    template <class Owner>
    void setOwner(Owner *owner)
    {
        photo->setOwner(owner);
        setAudioAndTextOwner(owner);
    }
    // Also marks which audio track is the voice-over, so setting the owners one by one on the
    // tracks is not a full replacement for it.
    void setAudioAndTextOwner(EditorTrackDelegate *owner);
    // The order counts: music and record have the same type, so the compiler would not notice if
    // they were swapped.
    MainWndTracks tracks() const { return {photo, text, music, record}; }
    // The cast holds because record is created above with a RecordAudioLineViewController. Putting
    // another kind of controller there would make this undefined behaviour.
    RecordAudioLineViewController &voiceOver() { return static_cast<RecordAudioLineViewController &>(record->controller()); }
};
