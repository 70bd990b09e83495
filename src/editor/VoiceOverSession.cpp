/*
 * Carries one recording from start to placed clip through three collaborators held by reference,
 * which must outlive the session. recording_ is the gate between the two calls: start sets it from
 * the recorder's answer, and stop acts when it is set.
 */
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
    recording_ = window_.beginRecording([this] {
        playback_.startPlaybackFromPlayhead();
        track_.startRecordVoiceover();
    });
    if (!recording_) {
        playback_.stopPlayback();
        playback_.setProjectAudioMuted(false);
        track_.stopRecordVoiceover();
    }
    return recording_;
}

VoiceOverSession::Ending VoiceOverSession::stop()
{
    Ending ending;
    // A second stop changes nothing: it returns an Ending with an empty path, placed false and no
    // reason.
    if (!recording_)
        return ending;
    recording_ = false;
    ending.path = window_.stopRecord();
    playback_.stopPlayback();
    playback_.setProjectAudioMuted(false);
    track_.stopRecordVoiceover();
    if (ending.path.isEmpty())
        ending.reason = QStringLiteral("Nothing was recorded.");
    else
        ending.placed = track_.loadRecordingAtStart(ending.path, &ending.reason);
    return ending;
}
