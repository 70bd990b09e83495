// The timeline of a saved project, for `slideshow-export --project DIR`: the project folder's
// "ProjectInfo" (its output size) and "ProjectData" read back into the timeline editor's own
// tracks (photo, text, music, voice-over), with the photo track's clips giving their sound as
// the main window's hidden clip-sound track does. It answers the export controller as the main
// window does.
#pragma once

#include "shell/ExportHost.h"

#include "editor/TimelineTrackDelegate.h"
#include "timeline/play/PlayControl.h"

#include <QSize>

#include <memory>

class MusicLineViewController;
class PhotoLineViewController;
class RenderController;
class TextLineViewController;
class TextPlayControl;

class ProjectTimeline : public ExportHost, public PlayControlDelegate, public TimelineTrackDelegate {
public:
    ProjectTimeline();
    ~ProjectTimeline() override;

    // Loads the template library and the project in `folder`, to be rendered at `renderSize`
    // (empty: the project's own output size). False with a one-line reason for a folder that
    // holds no readable project or a project with nothing to show.
    bool open(const QString &folder, const QSize &renderSize, QString *error);

    QSize resolution() const { return resolution_; }
    double duration() const { return duration_; }
    int slotCount() const;

    // --- ExportHost -------------------------------------------------------------------------
    float getVideoLength() override { return float(duration_); }
    void flushPhotoAudioPlay() override;
    void clearPlay() override;
    kv::Picture getVideoImageAtTime(float time) override;
    ExportAudioTracks audioTracks() override;

    // --- PlayControlDelegate: the text track laid over the photo track's frame -------------
    kv::Picture flushPlayImage(const kv::Picture &image) override;

    // --- TimelineTrackDelegate: a video clip's own sound -----------------------------------
    void addPhotoLineMusicItem(const QString &path, float audioLength, float startTime, float endTime) override;

private:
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
};
