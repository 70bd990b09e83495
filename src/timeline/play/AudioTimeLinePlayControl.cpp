#include "timeline/play/AudioTimeLinePlayControl.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The current clip's repetition is not known (placed without a timeline time).
constexpr int64_t kUnknownLoop = INT64_MIN;

bool isPlayable(const AudioTrackClip &item)
{
    const float values[] = {item.itemStartTime_, item.itemEndTime_, item.trimStart_, item.trimEnd_};
    for (float v : values) {
        if (!std::isfinite(v))
            return false;
    }
    // A clip without a used part has nothing to play (and nothing to repeat).
    return item.audioLength_() > 0.0f;
}

bool covers(const AudioTrackClip &item, float time)
{
    return item.itemStartTime_ <= time && time <= item.itemEndTime_;
}

bool sameEnvelope(const AudioTrackClip &a, const AudioTrackClip &b)
{
    return a.trimStart_ == b.trimStart_ && a.trimEnd_ == b.trimEnd_ && a.fadeInTime_ == b.fadeInTime_
        && a.fadeOutTime_ == b.fadeOutTime_ && a.volumeValue == b.volumeValue;
}

// Seconds since the clip's start plus the lead, never before the clip's start.
double leadLocalTime(const AudioTrackClip &item, float time)
{
    return std::max(0.0, double(time) - double(item.itemStartTime_) + double(AudioTimeLinePlayControl::kLeadTime));
}

} // namespace

AudioTimeLinePlayControl::AudioTimeLinePlayControl() : audioPlayControl_(std::make_unique<AudioPlayControl>())
{
    // A timeline clip never sounds past its used part: the next repetition starts from the
    // timeline time instead.
    audioPlayControl_->setSilentPastTrimRight(true);
}

AudioTimeLinePlayControl::~AudioTimeLinePlayControl() = default;

int AudioTimeLinePlayControl::playState() const
{
    return delegate_ ? delegate_->playState() : 0;
}

void AudioTimeLinePlayControl::play()
{
    audioPlayControl_->play();
}

void AudioTimeLinePlayControl::pause()
{
    audioPlayControl_->pause();
}

void AudioTimeLinePlayControl::stop()
{
    audioPlayControl_->stop();
    currentMusicItem_.reset();
    currentLoopIndex_ = kUnknownLoop;
}

float AudioTimeLinePlayControl::filePositionForTime(const AudioTrackClip &item, float time)
{
    const double length = double(item.audioLength_());
    if (!(length > 0.0))
        return item.trimStart_;
    const double local = leadLocalTime(item, time);
    double within = std::fmod(local, length);
    if (within < 0.0 || within >= length)
        within = 0.0;
    return float(double(item.trimStart_) + within);
}

int64_t AudioTimeLinePlayControl::loopIndexForTime(const AudioTrackClip &item, float time)
{
    const double length = double(item.audioLength_());
    if (!(length > 0.0))
        return 0;
    const double index = std::floor(leadLocalTime(item, time) / length);
    return index < 9.0e18 ? int64_t(index) : INT64_MAX;
}

void AudioTimeLinePlayControl::flushPlaySource(float time)
{
    if (currentMusicItem_) {
        // The track may have changed since the clip was loaded: follow its record, and leave it
        // when it is gone.
        std::optional<AudioTrackClip> fresh;
        if (musicLineViewController_) {
            for (const AudioTrackClip &item : musicLineViewController_->aryMusicItems()) {
                if (item.isSameClip(*currentMusicItem_)) {
                    fresh = item;
                    break;
                }
            }
        }
        if (fresh && isPlayable(*fresh) && covers(*fresh, time)) {
            if (!sameEnvelope(*fresh, *currentMusicItem_))
                audioPlayControl_->setTrimLeftTime(fresh->trimStart_, fresh->fadeInTime_, fresh->trimEnd_,
                                                   fresh->fadeOutTime_, fresh->volumeValue);
            currentMusicItem_ = fresh;
            // A new repetition of the used part starts where the timeline time says, so the
            // sound does not drift from the picture from one repetition to the next.
            const int64_t loop = loopIndexForTime(*fresh, time);
            if (currentLoopIndex_ == kUnknownLoop) {
                currentLoopIndex_ = loop;
            } else if (loop != currentLoopIndex_) {
                currentLoopIndex_ = loop;
                audioPlayControl_->setAudioPlayTime(filePositionForTime(*fresh, time));
            }
            return;
        }
    }
    if (audioPlayControl_->isPlay() && currentMusicItem_)
        audioPlayControl_->pause();
    currentMusicItem_.reset();
    currentLoopIndex_ = kUnknownLoop;
    seekPlayTime(time);
}

void AudioTimeLinePlayControl::seekPlayTime(float time)
{
    if (!musicLineViewController_)
        return;
    for (const AudioTrackClip &item : musicLineViewController_->aryMusicItems()) {
        if (isPlayable(item) && covers(item, time)) {
            loadItem(item, filePositionForTime(item, time), loopIndexForTime(item, time));
            return;
        }
    }
}

void AudioTimeLinePlayControl::playAudioItem(const AudioTrackClip &item, float seekTime)
{
    loadItem(item, seekTime + kLeadTime, kUnknownLoop);
}

void AudioTimeLinePlayControl::loadItem(const AudioTrackClip &item, float position, int64_t loopIndex)
{
    if (currentMusicItem_ && currentMusicItem_->isSameClip(item)) {
        if (!sameEnvelope(item, *currentMusicItem_))
            audioPlayControl_->setTrimLeftTime(item.trimStart_, item.fadeInTime_, item.trimEnd_, item.fadeOutTime_,
                                               item.volumeValue);
        currentMusicItem_ = item;
    } else {
        audioPlayControl_->pause();
        currentMusicItem_ = item;
        // A file that cannot be opened leaves the clip current and silent.
        audioPlayControl_->openFilePath(item.audioPath);
        audioPlayControl_->setTrimLeftTime(item.trimStart_, item.fadeInTime_, item.trimEnd_, item.fadeOutTime_,
                                           item.volumeValue);
    }
    audioPlayControl_->setAudioPlayTime(position);
    currentLoopIndex_ = loopIndex;
    if (playState() == 1)
        audioPlayControl_->play();
}
