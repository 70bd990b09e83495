#include "editor/VoiceOverSession.h"

#include "editor/RecordAudioLineViewController.h"
#include "editor/RecordAudioWndController.h"

VoiceOverSession::VoiceOverSession(RecordAudioWndController &window, RecordAudioLineViewController &track,
                                   VoiceOverPlayback &playback)
    : window_(window), track_(track), playback_(playback)
{
}

bool VoiceOverSession::start()
{
    playback_.pausePlayback();
    playback_.setProjectAudioMuted(!window_.isPlayProjectAudio_());
    track_.startRecordVoiceover();
    recording_ = window_.beginRecording([this] { playback_.startPlaybackFromPlayhead(); });
    if (!recording_) {
        playback_.stopPlayback();
        playback_.setProjectAudioMuted(false);
        track_.stopRecordVoiceover();
    }
    return recording_;
}

QString VoiceOverSession::stop()
{
    if (!recording_)
        return QString();
    recording_ = false;
    const QString path = window_.stopRecord();
    playback_.stopPlayback();
    playback_.setProjectAudioMuted(false);
    track_.stopRecordVoiceover();
    if (path.isEmpty() || !track_.loadRecordingAtStart(path))
        return QString();
    return path;
}
