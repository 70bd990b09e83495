// One piece of sound the timeline plays (music, voice-over or a clip's own sound): the used
// range of a file, where it begins on the timeline, its gain and its fades. All times are
// seconds; a gain of 1.0 leaves the sound unchanged.
#pragma once

#include "media/CodingBase.h"

#include <QString>

#include <mutex>

class TimelineOutputMusicItem : public CodingBase {
public:
    TimelineOutputMusicItem() = default;

    QString className() const override { return QStringLiteral("TimelineOutputMusicItem"); }
    // "path", "mediaStart", "mediaDuration", "start", "volume", "fadeIn", "fadeOut".
    QStringList allCoderKeys() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

    QString path() const;
    void setPath(const QString &path);
    double mediaStart() const;
    void setMediaStart(double time);
    double mediaDuration() const;
    void setMediaDuration(double time);
    double start() const;
    void setStart(double time);
    float volume() const;
    void setVolume(float volume);
    double fadeIn() const;
    void setFadeIn(double time);
    double fadeOut() const;
    void setFadeOut(double time);

private:
    mutable std::mutex lock_;
    float _volume = 1.0f;
    QString _path;
    double _mediaStart = 0;
    double _mediaDuration = 0;
    double _start = 0;
    double _fadeIn = 0;
    double _fadeOut = 0;
};
