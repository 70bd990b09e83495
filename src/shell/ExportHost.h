// What the export asks of the main window: the timeline's length, a save before the export,
// the composed frame at a time, the audio clips of its tracks and the player's reset. The main
// window owns the export controller and answers these; tests answer them with a fake window.
#pragma once

#include "platform/picture/Picture.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// One audio clip of a track as the export reads it (times in seconds, volume 1.0 = 100 %).
struct ExportAudioClip {
    QString audioPath;
    float trimStart_ = 0;     // into the file
    float trimEnd_ = 0;
    float itemStartTime_ = 0; // on the timeline
    float itemEndTime_ = 0;   // may lie past the trimmed length: the clip then repeats
    float fadeInTime_ = 0;
    float fadeOutTime_ = 0;
    float volumeValue = 1;
};

// The clips of the three audio tracks, in the order the export reads them.
struct ExportAudioTracks {
    QList<ExportAudioClip> music;
    QList<ExportAudioClip> clipSound; // the hidden track of the video clips' own sound
    QList<ExportAudioClip> voiceOver;
};

class ExportHost {
public:
    virtual ~ExportHost() = default;

    // The timeline's length in seconds (main thread).
    virtual float getVideoLength() = 0;
    // The window a dialog of the export is shown over (may be null).
    virtual QWidget *exportParentWindow() { return nullptr; }
    // Before the popover: pause playback when it plays, end a running voice-over recording.
    virtual void pauseForExport() {}
    virtual void saveProject() {}
    // Rebuild the hidden clip-sound track from the photo track (before an export).
    virtual void flushPhotoAudioPlay() {}
    // The timeline player drops its current item, so the next frame sets its renderers up afresh.
    virtual void clearPlay() {}
    // Once the export's size is set: the timeline player reads the first slot's picture ahead,
    // while the export prepares its sound.
    virtual void readAheadForExport() {}
    // The photo-track picture at that time with the text track composed over it; asked on the
    // frame thread while an export runs.
    virtual kv::Picture getVideoImageAtTime(float time) = 0;
    // The clips of the audio tracks (main thread; read once when the export starts).
    virtual ExportAudioTracks audioTracks() = 0;
    // The timeline's media files that cannot be found or read, one line each naming the file
    // and its item (main thread).
    virtual QStringList missingMediaFiles() { return {}; }
};
