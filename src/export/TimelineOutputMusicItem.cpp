/*
 * Keeps the values of one timeline sound and offers each through a typed accessor and through a
 * string key, so generic code can list the keys, read the values and set them on another item.
 * Both routes reach the same fields under the same lock. The lock covers a single call, so a
 * reader that fetches start and then volume may see values from two different edits. No range is
 * checked on either route.
 */
#include "export/TimelineOutputMusicItem.h"

KV_REGISTER_CODING_CLASS(TimelineOutputMusicItem);

namespace {
const QString kPath = QStringLiteral("path");
const QString kMediaStart = QStringLiteral("mediaStart");
const QString kMediaDuration = QStringLiteral("mediaDuration");
const QString kStart = QStringLiteral("start");
const QString kVolume = QStringLiteral("volume");
const QString kFadeIn = QStringLiteral("fadeIn");
const QString kFadeOut = QStringLiteral("fadeOut");
} // namespace

// A new field needs its key here and a branch in both valueForKey and setValueForKey; without them
// it would read as an invalid QVariant and be dropped when set.
QStringList TimelineOutputMusicItem::allCoderKeys() const
{
    return {kPath, kMediaStart, kMediaDuration, kStart, kVolume, kFadeIn, kFadeOut};
}

QVariant TimelineOutputMusicItem::valueForKey(const QString &key) const
{
    // The fields are read directly because lock_ is not recursive: calling path() here would lock
    // it twice on one thread.
    std::lock_guard<std::mutex> lock(lock_);
    // A null path gives an invalid QVariant, an empty but non-null one gives a string.
    if (key == kPath)
        return _path.isNull() ? QVariant() : QVariant(_path);
    if (key == kMediaStart)
        return _mediaStart;
    if (key == kMediaDuration)
        return _mediaDuration;
    if (key == kStart)
        return _start;
    // Widened to double, so 0.1f reads as about 0.1000000015; toFloat in setValueForKey brings
    // back the same float.
    if (key == kVolume)
        return double(_volume);
    if (key == kFadeIn)
        return _fadeIn;
    if (key == kFadeOut)
        return _fadeOut;
    return {};
}

// Values are converted, not checked: text that is no number becomes 0, for the volume too. An
// invalid QVariant makes the path null again, and an unknown key changes nothing.
void TimelineOutputMusicItem::setValueForKey(const QVariant &value, const QString &key)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (key == kPath)
        _path = value.toString();
    else if (key == kMediaStart)
        _mediaStart = value.toDouble();
    else if (key == kMediaDuration)
        _mediaDuration = value.toDouble();
    else if (key == kStart)
        _start = value.toDouble();
    else if (key == kVolume)
        _volume = value.toFloat();
    else if (key == kFadeIn)
        _fadeIn = value.toDouble();
    else if (key == kFadeOut)
        _fadeOut = value.toDouble();
}

#define KV_MUSIC_ITEM_ACCESSORS(Type, getter, setter, field)                                                          \
    Type TimelineOutputMusicItem::getter() const                                                                       \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(lock_);                                                                       \
        return field;                                                                                                  \
    }                                                                                                                  \
    void TimelineOutputMusicItem::setter(Type value)                                                                   \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(lock_);                                                                       \
        field = value;                                                                                                 \
    }

KV_MUSIC_ITEM_ACCESSORS(double, mediaStart, setMediaStart, _mediaStart)
KV_MUSIC_ITEM_ACCESSORS(double, mediaDuration, setMediaDuration, _mediaDuration)
KV_MUSIC_ITEM_ACCESSORS(double, start, setStart, _start)
KV_MUSIC_ITEM_ACCESSORS(float, volume, setVolume, _volume)
KV_MUSIC_ITEM_ACCESSORS(double, fadeIn, setFadeIn, _fadeIn)
KV_MUSIC_ITEM_ACCESSORS(double, fadeOut, setFadeOut, _fadeOut)

#undef KV_MUSIC_ITEM_ACCESSORS

QString TimelineOutputMusicItem::path() const
{
    // The copy is made under the lock, so it stays valid when another thread sets a new path.
    std::lock_guard<std::mutex> lock(lock_);
    return _path;
}

void TimelineOutputMusicItem::setPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(lock_);
    _path = path;
}
