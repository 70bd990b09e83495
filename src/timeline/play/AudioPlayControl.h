// Plays one audio file between a left and a right trim point, with a linear fade-in after the
// left trim, a linear fade-out before the right trim and a volume. The sound is mixed by the
// file's movie on its decode queue and handed to a playback graph of the player's own; the gain
// (volume times fade) is applied to every mixed buffer for the exact position of its frames,
// with the law of the music export, so preview and export sound the same, a volume above 1
// included. A 0.05 s timer on the main thread, running only while the file plays, detects the
// end of the file and reports the play position to the delegate.
//
// Main thread only (the audio itself is produced on the movie's decode queue and the sound
// device's thread).
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class LMFFMovie;
class QTimer;

class AudioPlayControlDelegate {
public:
    virtual ~AudioPlayControlDelegate() = default;
    // The position in the file and the file's duration (seconds): at every tick while playing
    // and after every position change by setAudioPlayTime.
    virtual void playTimeForAudio(float /*time*/, float /*audioLength*/) {}
    // Once when playing has passed the end of the file, after the player has paused.
    virtual void playEndForAudio() {}
};

class AudioPlayControl {
public:
    // The timer's interval.
    static constexpr int kTimerIntervalMs = 50;

    AudioPlayControl();
    virtual ~AudioPlayControl();
    AudioPlayControl(const AudioPlayControl &) = delete;
    AudioPlayControl &operator=(const AudioPlayControl &) = delete;

    // Forward to the delegate, when there is one.
    void playTimeForAudio(float time, float audioLength);
    void playEndForAudio();

    // End detection: past the file's duration the player pauses and tells the delegate.
    void updatePlayerPlaySegment();
    // Hands the current trims, fades and volume to the sound path (they apply from the next
    // mixed buffer; the setters do this already).
    void updatePlayerVolume();
    // The timer's tick: while playing, end detection, envelope, then the position report.
    void timerUpdateImageMethod();

    // The movie of a clip made for the path (null when it cannot be opened).
    static std::shared_ptr<LMFFMovie> movieWithPath(const QString &path);
    // Opens the file; keeps its movie only when it has sound. The previous file is dropped
    // either way; trims, fades and volume stay. True when a movie is now kept.
    bool openFilePath(const QString &path);
    // Seconds; each time becomes media time (microseconds, truncated).
    void setTrimLeftTime(float trimLeft, float fadeIn, float trimRight, float fadeOut, float volume);

    // Position in the file (seconds); 0 when nothing is open.
    float playTime() const;
    void play();
    void pause();
    // Stops and drops the movie.
    void stop();
    bool isPlay() const;
    // The file's duration (seconds); 0 when nothing is open.
    float audioLength() const;
    // Moves to the position (seconds) without changing the playing state, and reports it.
    void setAudioPlayTime(float time);
    // The duration of the file's sound in seconds; -1 when it has none or cannot be opened.
    static float getAudioLength(const QString &path);

    // The gain at file position `time` (media time): the volume (at least 0) times the fade.
    // Between the trims the fade follows the music export: steps of 1024 frames at 44100 Hz
    // counted from the left trim, the fade-in winning over the fade-out, and a fade of 0.99
    // or more counting as 1. Outside the trims the fade is 1 (the whole file can be heard in
    // the clip editor) unless `silentPastRight` is set, where past the right trim is silence.
    static float envelopeGain(int64_t time, int64_t trimLeft, int64_t trimRight, int64_t fadeIn, int64_t fadeOut,
                              float volume, bool silentPastRight = false);

    // While set, the sound past the right trim is silent (the timeline track never plays past
    // the used part of a clip; the clip editor plays on to the end of the file). Off at first.
    bool silentPastTrimRight() const { return silentPastTrimRight_; }
    void setSilentPastTrimRight(bool silent);

    // --- properties --------------------------------------------------------------------------
    float volume() const { return _volume; }
    void setVolume(float volume);
    AudioPlayControlDelegate *delegate() const { return delegate_; }
    void setDelegate(AudioPlayControlDelegate *delegate) { delegate_ = delegate; }
    std::shared_ptr<LMFFMovie> audio() const;
    // Plays this movie from now on (its sound through this player); null closes.
    void setAudio(const std::shared_ptr<LMFFMovie> &audio);
    int64_t trimLeft() const { return _trimLeft; }
    void setTrimLeft(int64_t time);
    int64_t trimRight() const { return _trimRight; }
    void setTrimRight(int64_t time);
    int64_t fadeIn() const { return _fadeIn; }
    void setFadeIn(int64_t time);
    int64_t fadeOut() const { return _fadeOut; }
    void setFadeOut(int64_t time);

    // Whether the 0.05 s timer runs (only while the file plays).
    bool isTimerActive() const;

    class Output;

private:
    void startTimer();
    void stopTimer();

    float _volume = 1.0f;
    AudioPlayControlDelegate *delegate_ = nullptr;
    std::shared_ptr<Output> _audio;
    int64_t _trimLeft = 0;
    int64_t _trimRight = 0;
    int64_t _fadeIn = 0;
    int64_t _fadeOut = 0;
    bool silentPastTrimRight_ = false;
    std::unique_ptr<QTimer> timer_;
};
