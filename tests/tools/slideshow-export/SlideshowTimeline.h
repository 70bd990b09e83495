// The timeline slideshow-export renders: built from the command line as records behind the
// track interfaces of the timeline player (a photo track of slots, a text track of titles)
// and the audio clips of the main window's tracks (music from 0 looping to the end,
// voice-overs at their times, the clips' own sound). It answers the export controller as the
// main window does, so the export runs through the same orchestration.
#pragma once

#include "ExportOptions.h"

#include "shell/ExportHost.h"

#include "export/TimelineConverterDelegate.h"
#include "export/TimelineOutputMusicItem.h"
#include "timeline/model/RecordImageLoader.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/play/PlayControl.h"
#include "timeline/play/TextPlayControl.h"
#include "timeline/play/TextTrackSource.h"

#include <memory>

class RenderController;

class SlideshowTimeline : public TimelineConverterDelegate, public ExportHost, public PlayControlDelegate {
public:
    SlideshowTimeline();
    ~SlideshowTimeline() override;

    // Loads the template library, opens every file and builds the tracks. False with a
    // one-line reason for an unreadable file or an unknown template.
    bool build(const ExportOptions &options, QString *error);

    double duration() const { return duration_; }
    // What build() found wrong with files it kept (a clip cut short), one line each.
    QStringList warnings() const { return warnings_; }
    int slotCount() const { return int(photoTrack_->slots().size()); }

    // --- TimelineConverterDelegate ---------------------------------------------------------
    double videoDuration() override { return duration_; }
    kv::Picture getVideoImageAtTime(double time) override;
    // The pieces the export controller makes of the audio clips.
    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override;

    // --- ExportHost -------------------------------------------------------------------------
    float getVideoLength() override { return float(duration_); }
    kv::Picture getVideoImageAtTime(float time) override { return getVideoImageAtTime(double(time)); }
    ExportAudioTracks audioTracks() override { return tracks_; }

    // --- PlayControlDelegate: the title laid over the photo track's frame -------------------
    kv::Picture flushPlayImage(const kv::Picture &image) override;

private:
    // A sound clip of the whole file on a track, spanning [start, end) of the timeline (it
    // repeats while the span is longer than the file).
    static void addSoundClip(QList<ExportAudioClip> &track, const QString &path, double start, double end,
                             double mediaLength);

    std::shared_ptr<RenderController> library_;
    std::shared_ptr<PhotoTrackRecords> photoTrack_;
    std::shared_ptr<TextTrackRecords> textTrack_;
    std::unique_ptr<TextPlayControl> textPlay_;
    std::unique_ptr<PlayControl> play_;
    ExportAudioTracks tracks_;
    double duration_ = 0;
    QStringList warnings_;
};
