// The timeline slideshow-export renders, held in the timeline editor's own tracks as the main
// window holds them: the photo track (PhotoLineViewController), the text track, the music and
// voice-over tracks, with the photo track's clips giving their sound as the window's hidden
// clip-sound track does. The tracks are filled either from a saved project (`--project DIR`)
// or from the command line, through the operations the window's editing uses (import, template
// drops, the slideshow merge, new titles and audio clips at a place). Either way the timeline
// answers the export controller as the main window does, so both exports run through the same
// orchestration.
//
// Main thread only (the players read the tracks from the frame thread through their sources).
#pragma once

#include "ExportOptions.h"

#include "shell/ExportHost.h"

#include "editor/EditorTrackDelegate.h"
#include "editor/TimelineTrackDelegate.h"
#include "timeline/model/TemplateDicInfo.h"
#include "timeline/play/PlayControl.h"

#include <QSize>
#include <QStringList>

#include <memory>

class MusicLineViewController;
class PhotoLineViewController;
class RenderController;
class TextLineViewController;
class TextPlayControl;

class EditorTimeline : public ExportHost,
                       public PlayControlDelegate,
                       public TimelineTrackDelegate,
                       public EditorTrackDelegate {
public:
    EditorTimeline();
    ~EditorTimeline() override;

    // Loads the template library and the project in `folder`, to be rendered at `renderSize`
    // (empty: the project's own output size). False with a one-line reason for a folder that
    // holds no readable project or a project with nothing to show.
    bool open(const QString &folder, const QSize &renderSize, QString *error);

    // Loads the template library and fills the tracks from the command line: the photos and
    // clips imported in order with the chosen motion and transition (else the library's first
    // ones), grouped into slideshows when asked, the titles on the text track, the music from 0
    // (one file after another, the last looping to the end) and the voice-overs at their times.
    // False with a one-line reason for an unreadable file or an unknown template. Needs
    // g_TempPath: the import copies the files there, as the window's does.
    bool build(const ExportOptions &options, QString *error);

    // What build() found wrong with files it kept (a clip cut short), one line each.
    QStringList warnings() const { return warnings_; }
    QSize resolution() const { return resolution_; }
    double duration() const { return duration_; }
    int slotCount() const;

    // --- ExportHost -------------------------------------------------------------------------
    float getVideoLength() override { return float(duration_); }
    void flushPhotoAudioPlay() override;
    void clearPlay() override;
    void readAheadForExport() override;
    kv::Picture getVideoImageAtTime(float time) override;
    ExportAudioTracks audioTracks() override;

    // --- PlayControlDelegate: the text track laid over the photo track's frame -------------
    kv::Picture flushPlayImage(const kv::Picture &image) override;

    // --- TimelineTrackDelegate: a video clip's own sound -----------------------------------
    void addPhotoLineMusicItem(const QString &path, float audioLength, float startTime, float endTime) override;

    // --- EditorTrackDelegate: the photo track's time axis for the other tracks -------------
    float getTimeForScalePixel(float x) override;
    float getScalePixelForTime(float seconds) override;
    float allSlideshowLength() override;

private:
    bool loadLibrary(QString *error);
    void makeTracks();
    // The players over the filled tracks; false when the photo track is empty.
    bool startPlayers();

    // Filling the tracks from the command line (EditorTimelineOptions.cpp).
    bool importMedia(const QStringList &paths, QString *error);
    void applyPhotoTemplates(const TemplateDicInfo &motion, const TemplateDicInfo *transition,
                             const TemplateDicInfo *slideshow, int group);
    void addTitles(const QList<ExportOptions::Title> &titles, const TemplateDicInfo &style);
    bool addMusic(const QStringList &paths, QString *error);
    bool addVoices(const QList<ExportOptions::Voice> &voices, QString *error);

    std::shared_ptr<RenderController> library_;
    std::shared_ptr<PhotoLineViewController> photo_;
    std::shared_ptr<TextLineViewController> text_;
    std::unique_ptr<MusicLineViewController> music_;
    std::unique_ptr<MusicLineViewController> voice_;
    std::unique_ptr<TextPlayControl> textPlay_;
    std::unique_ptr<PlayControl> play_;
    QList<ExportAudioClip> clipSound_;
    QSize resolution_;
    double duration_ = 0;
    QStringList warnings_;
};
