#include "timeline/play/AudioPlayControl.h"

#include "conversion/VCMovie.h"
#include "conversion/VCVideoConverter.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"
#include "media/LMFFMovieDecodeQueue.h"
#include "media/LMOutputAudioGraph.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr int kSampleRate = LMOutputAudioGraph::kSampleRate;
// Frames mixed at a time; the graph asks for more when fewer than this wait.
constexpr int kBlockFrames = LMFFMovie::kAudioBlockFrames;
// The export applies its fades in blocks of this many frames from the left trim.
constexpr int64_t kFadeBlockFrames = 1024;

// Media time (microseconds) to frames at the playback rate, rounded down.
int64_t timeToFrames(int64_t time)
{
    return int64_t(std::floor(double(time) * kSampleRate / 1000000.0));
}

int64_t secondsToMediaTime(float seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // Single-precision product truncated towards zero, kept inside the 64-bit range.
    const float product = seconds * float(lm_default_time_base());
    if (product >= 9.2e18f)
        return INT64_MAX;
    if (product <= -9.2e18f)
        return INT64_MIN;
    return int64_t(product);
}

float effectiveVolume(float volume)
{
    return std::isfinite(volume) ? std::max(volume, 0.0f) : 0.0f;
}

// The gain of the frame `rel` frames after the left trim (negative before it).
float gainAtFrame(int64_t rel, int64_t total, int64_t fadeIn, int64_t fadeOut, float volume, bool silentPastRight)
{
    const float v = effectiveVolume(volume);
    if (rel < 0)
        return v;
    if (rel >= total)
        return silentPastRight ? 0.0f : v;
    float fade = VCVideoConverter::fadeGain(rel / kFadeBlockFrames * kFadeBlockFrames, total, fadeIn, fadeOut);
    if (fade >= 0.99f)
        fade = 1.0f;
    return v * fade;
}

} // namespace

// The sound path of one open file: a playback graph of its own, fed from the movie. Each
// top-up mixes one block on the movie's decode queue (the movie's clock follows the mixing),
// applies the envelope frame by frame for the block's file positions and queues it for the
// device. The clock of what has been heard is the seek point plus the frames mixed since,
// less those still waiting in the graph.
class AudioPlayControl::Output : public LMOutputAudioGraphDelegate, public std::enable_shared_from_this<Output> {
public:
    struct Envelope {
        int64_t trimLeft = 0;
        int64_t trimRight = 0;
        int64_t fadeIn = 0;
        int64_t fadeOut = 0;
        float volume = 1.0f;
        bool silentPastRight = false;
    };

    explicit Output(std::shared_ptr<LMFFMovie> movie) : movie_(std::move(movie)), graph_(LMOutputAudioGraph::create())
    {
        graph_->setDelegate(this);
    }

    ~Output() override
    {
        // No render call may reach this object once it goes.
        graph_->stop();
        graph_->setDelegate(nullptr);
    }

    const std::shared_ptr<LMFFMovie> &movie() const { return movie_; }

    void setEnvelope(const Envelope &envelope)
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        envelope_ = envelope;
    }

    void play()
    {
        if (graph_->isStart())
            return;
        // The first block is on its way before the device asks.
        graph_->decodeMoreAudioDataToAudioOutput();
        graph_->start();
    }

    void pause() { graph_->stop(); }
    bool isPlay() const { return graph_->isStart(); }

    void seek(int64_t time)
    {
        // Waits for a block being mixed, so nothing of the old position reaches the graph and
        // nothing of the new one is lost.
        std::lock_guard<std::mutex> feed(feedMutex_);
        std::lock_guard<std::mutex> lock(stateMutex_);
        seekPoint_ = time;
        mixedFrames_ = 0;
        movie_->seek(time);
        graph_->clearBuffer();
        // While playing, the device gets sound of the new place without waiting for its next
        // request (a top-up already pending mixes from the new place).
        if (graph_->isStart())
            graph_->decodeMoreAudioDataToAudioOutput();
    }

    int64_t currentTime() const
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        const double heard = double(mixedFrames_) - double(graph_->bufferFrames());
        return seekPoint_ + int64_t(1000000.0 * heard / kSampleRate);
    }

    bool decodeMoreAudioDataToAudioOutput(LMOutputAudioGraph *graph) override
    {
        std::shared_ptr<Output> self = weak_from_this().lock();
        if (!self || graph != graph_.get())
            return false;
        LMFFMovieDecodeQueue *queue = movie_->decodeQueue();
        if (!queue)
            return false;
        std::shared_ptr<LMOutputAudioGraph> current = graph_;
        queue->addOperation([self = std::move(self), current = std::move(current)] {
            self->topUp();
            current->topUpFinished();
        });
        return true;
    }

private:
    void topUp()
    {
        std::lock_guard<std::mutex> feed(feedMutex_);
        if (graph_->bufferFrames() >= std::uint64_t(kBlockFrames))
            return;
        Envelope envelope;
        int64_t firstRel = 0;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            envelope = envelope_;
            firstRel = timeToFrames(seekPoint_ - envelope.trimLeft) + mixedFrames_;
        }
        std::vector<float> block(size_t(kBlockFrames) * 2, 0.0f);
        movie_->readSample(block.data(), kBlockFrames);
        const int64_t total = timeToFrames(envelope.trimRight - envelope.trimLeft);
        const int64_t fadeIn = timeToFrames(envelope.fadeIn);
        const int64_t fadeOut = timeToFrames(envelope.fadeOut);
        for (int i = 0; i < kBlockFrames; ++i) {
            const float gain
                = gainAtFrame(firstRel + i, total, fadeIn, fadeOut, envelope.volume, envelope.silentPastRight);
            for (int c = 0; c < 2; ++c) {
                float &s = block[size_t(i) * 2 + size_t(c)];
                // Clipped to full scale, as the export's mix does.
                s = std::clamp(s * gain, -1.0f, 1.0f);
            }
        }
        std::lock_guard<std::mutex> lock(stateMutex_);
        graph_->writeSample(block.data(), kBlockFrames);
        mixedFrames_ += kBlockFrames;
    }

    const std::shared_ptr<LMFFMovie> movie_;
    const std::shared_ptr<LMOutputAudioGraph> graph_;
    // One mix or seek at a time.
    std::mutex feedMutex_;
    // The clock and the envelope.
    mutable std::mutex stateMutex_;
    int64_t seekPoint_ = 0;
    int64_t mixedFrames_ = 0;
    Envelope envelope_;
};

// --- AudioPlayControl --------------------------------------------------------------------------

AudioPlayControl::AudioPlayControl() : timer_(std::make_unique<QTimer>())
{
    timer_->setInterval(kTimerIntervalMs);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { timerUpdateImageMethod(); });
}

AudioPlayControl::~AudioPlayControl()
{
    stopTimer();
    if (_audio)
        _audio->pause();
}

void AudioPlayControl::playTimeForAudio(float time, float audioLength)
{
    if (delegate_)
        delegate_->playTimeForAudio(time, audioLength);
}

void AudioPlayControl::playEndForAudio()
{
    if (delegate_)
        delegate_->playEndForAudio();
}

void AudioPlayControl::updatePlayerPlaySegment()
{
    if (!_audio)
        return;
    if (_audio->currentTime() > _audio->movie()->duration()) {
        pause();
        playEndForAudio();
    }
}

void AudioPlayControl::updatePlayerVolume()
{
    if (!_audio)
        return;
    Output::Envelope envelope;
    envelope.trimLeft = _trimLeft;
    envelope.trimRight = _trimRight;
    envelope.fadeIn = _fadeIn;
    envelope.fadeOut = _fadeOut;
    envelope.volume = _volume;
    envelope.silentPastRight = silentPastTrimRight_;
    _audio->setEnvelope(envelope);
}

void AudioPlayControl::timerUpdateImageMethod()
{
    if (!isPlay())
        return;
    updatePlayerPlaySegment();
    updatePlayerVolume();
    playTimeForAudio(playTime(), audioLength());
}

std::shared_ptr<LMFFMovie> AudioPlayControl::movieWithPath(const QString &path)
{
    const std::shared_ptr<VCMovie> clip = VCMovie::movieWithPath(path);
    return clip ? clip->movie() : nullptr;
}

bool AudioPlayControl::openFilePath(const QString &path)
{
    std::shared_ptr<LMFFMovie> movie = movieWithPath(path);
    if (movie && !movie->hasAudio())
        movie.reset();
    setAudio(movie);
    return _audio != nullptr;
}

void AudioPlayControl::setTrimLeftTime(float trimLeft, float fadeIn, float trimRight, float fadeOut, float volume)
{
    _trimLeft = secondsToMediaTime(trimLeft);
    _trimRight = secondsToMediaTime(trimRight);
    _fadeIn = secondsToMediaTime(fadeIn);
    _fadeOut = secondsToMediaTime(fadeOut);
    _volume = volume;
    updatePlayerVolume();
}

float AudioPlayControl::playTime() const
{
    return _audio ? float(lm_ff_time_to_double(_audio->currentTime())) : 0.0f;
}

void AudioPlayControl::play()
{
    if (!_audio)
        return;
    updatePlayerVolume();
    _audio->play();
    if (_audio->isPlay())
        startTimer();
}

void AudioPlayControl::pause()
{
    stopTimer();
    if (_audio)
        _audio->pause();
}

void AudioPlayControl::stop()
{
    setAudio(nullptr);
}

bool AudioPlayControl::isPlay() const
{
    return _audio && _audio->isPlay();
}

float AudioPlayControl::audioLength() const
{
    return _audio ? float(lm_ff_time_to_double(_audio->movie()->duration())) : 0.0f;
}

void AudioPlayControl::setAudioPlayTime(float time)
{
    if (!_audio)
        return;
    _audio->seek(secondsToMediaTime(time));
    playTimeForAudio(playTime(), audioLength());
}

float AudioPlayControl::getAudioLength(const QString &path)
{
    const std::shared_ptr<LMFFMovie> movie = movieWithPath(path);
    if (!movie || !movie->hasAudio())
        return -1.0f;
    return float(lm_ff_time_to_double(movie->duration()));
}

float AudioPlayControl::envelopeGain(int64_t time, int64_t trimLeft, int64_t trimRight, int64_t fadeIn,
                                     int64_t fadeOut, float volume, bool silentPastRight)
{
    return gainAtFrame(timeToFrames(time - trimLeft), timeToFrames(trimRight - trimLeft), timeToFrames(fadeIn),
                       timeToFrames(fadeOut), volume, silentPastRight);
}

void AudioPlayControl::setSilentPastTrimRight(bool silent)
{
    silentPastTrimRight_ = silent;
    updatePlayerVolume();
}

void AudioPlayControl::setVolume(float volume)
{
    _volume = volume;
    updatePlayerVolume();
}

std::shared_ptr<LMFFMovie> AudioPlayControl::audio() const
{
    return _audio ? _audio->movie() : nullptr;
}

void AudioPlayControl::setAudio(const std::shared_ptr<LMFFMovie> &audio)
{
    if (audio && _audio && _audio->movie() == audio)
        return;
    stopTimer();
    if (_audio)
        _audio->pause();
    _audio.reset();
    if (!audio)
        return;
    _audio = std::make_shared<Output>(audio);
    updatePlayerVolume();
    _audio->seek(0);
}

void AudioPlayControl::setTrimLeft(int64_t time)
{
    _trimLeft = time;
    updatePlayerVolume();
}

void AudioPlayControl::setTrimRight(int64_t time)
{
    _trimRight = time;
    updatePlayerVolume();
}

void AudioPlayControl::setFadeIn(int64_t time)
{
    _fadeIn = time;
    updatePlayerVolume();
}

void AudioPlayControl::setFadeOut(int64_t time)
{
    _fadeOut = time;
    updatePlayerVolume();
}

bool AudioPlayControl::isTimerActive() const
{
    return timer_->isActive();
}

void AudioPlayControl::startTimer()
{
    if (!timer_->isActive())
        timer_->start();
}

void AudioPlayControl::stopTimer()
{
    timer_->stop();
}
