// The road of one voice-over recording once the recording window was closed with Start: the
// playback pauses, the project's sound is muted unless the user wants to hear it, the voice-over
// track's bar starts at the play-head, and the recorder and the playback start in the same
// step. Stopping ends both, puts the sound back, takes the bar away and places the finished
// file as a voice-over clip at the time where the recording started.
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
    // Ends the recording; the recorded file (for the recordings folder) when it was placed on
    // the track, else empty.
    QString stop();
    bool isRecording() const { return recording_; }

private:
    RecordAudioWndController &window_;
    RecordAudioLineViewController &track_;
    VoiceOverPlayback &playback_;
    bool recording_ = false;
};
