// The road of one voice-over recording once the recording window was closed with Start: the
// playback pauses, the project's sound is muted unless the user wants to hear it, the recorder
// and the playback start in the same step, and the voice-over track's bar starts at the
// play-head once the playback runs (a playback started near the end begins again at 0, and the
// recording starts there). Stopping ends both, puts the sound back, takes the bar away and
// places the finished file as a voice-over clip at the time where the recording started; a
// file that cannot be placed is still handed back, with the reason.
//
// The main window drives it and supplies the playback (VoiceOverPlayback). Main thread only.
#pragma once

#include <QString>

class RecordAudioLineViewController;
class RecordAudioWndController;

class VoiceOverPlayback {
public:
    virtual ~VoiceOverPlayback() = default;
    virtual void pausePlayback() = 0;
    virtual void setProjectAudioMuted(bool muted) = 0;
    virtual void startPlaybackFromPlayhead() = 0;
    virtual void stopPlayback() = 0;
};

class VoiceOverSession {
public:
    VoiceOverSession(RecordAudioWndController &window, RecordAudioLineViewController &track, VoiceOverPlayback &playback);

    // After the window was closed with Start; false (everything put back) when the recorder
    // did not start.
    bool start();
    struct Ending {
        QString path;      // the recorded file; empty when nothing was recorded
        bool placed = false; // the file is a clip on the voice-over track
        QString reason;    // why it is not, for the user
    };
    // Ends the recording and places the file on the track.
    Ending stop();
    bool isRecording() const { return recording_; }

private:
    RecordAudioWndController &window_;
    RecordAudioLineViewController &track_;
    VoiceOverPlayback &playback_;
    bool recording_ = false;
};
