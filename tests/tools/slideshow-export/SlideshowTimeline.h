// The timeline slideshow-export renders: built from the command line as records behind the
// track interfaces of the timeline player (a photo track of slots, a text track of titles)
// and the sound pieces the main window would hand the converter (music from 0 looping to the
// end, voice-overs at their times, the clips' own sound). It answers the converter's delegate
// the way the main window does.
#pragma once

#include "ExportOptions.h"

#include "export/TimelineConverterDelegate.h"
#include "export/TimelineOutputMusicItem.h"
#include "timeline/model/RecordImageLoader.h"
#include "timeline/play/PhotoTrackSource.h"
#include "timeline/play/PlayControl.h"
#include "timeline/play/TextPlayControl.h"
#include "timeline/play/TextTrackSource.h"

#include <memory>

class RenderController;

class SlideshowTimeline : public TimelineConverterDelegate, public PlayControlDelegate {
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
    QList<std::shared_ptr<TimelineOutputMusicItem>> getMusicItemArrays() override { return pieces_; }

    // --- PlayControlDelegate: the title laid over the photo track's frame -------------------
    kv::Picture flushPlayImage(const kv::Picture &image) override;

private:
    // A sound clip of the timeline spanning [start, end): records of its used part, repeated
    // while the span is longer, the last one cut to the rest with a fade-out of at least 3 s.
    void addSoundClip(const QString &path, double start, double end, double mediaLength, bool fadeAtEnd);

    std::shared_ptr<RenderController> library_;
    std::shared_ptr<PhotoTrackRecords> photoTrack_;
    std::shared_ptr<TextTrackRecords> textTrack_;
    std::unique_ptr<TextPlayControl> textPlay_;
    std::unique_ptr<PlayControl> play_;
    QList<std::shared_ptr<TimelineOutputMusicItem>> pieces_;
    double duration_ = 0;
    QStringList warnings_;
};
