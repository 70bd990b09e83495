/*
 * Copies a movie's picture settings into a dictionary and back, going through one fixed key list
 * in both directions. A setting therefore takes part only if its key is in that list.
 */
#include "media/MovieEffectKeys.h"

#include "media/LMFFMovie.h"

const QStringList &MovieEffectKeys()
{
    static const QStringList keys{
        MovieEffectKey::hflip,          MovieEffectKey::vflip,    MovieEffectKey::rotate,
        MovieEffectKey::saturation,     MovieEffectKey::brightness, MovieEffectKey::contrast,
        MovieEffectKey::hue,            MovieEffectKey::effectName, MovieEffectKey::zoomType,
        MovieEffectKey::cropRectString, MovieEffectKey::outputVideoSizeString,
    };
    return keys;
}

QVariantMap movieEffectSettings(const LMFFMovie &movie)
{
    QVariantMap settings;
    for (const QString &key : MovieEffectKeys()) {
        const QVariant value = movie.valueForKey(key);
        if (value.isValid())
            settings.insert(key, value);
    }
    return settings;
}

bool applyMovieEffectSettings(LMFFMovie &movie, const QVariantMap &settings)
{
    bool ok = true;
    // Walking the list rather than the map, which sorts by key, sets values in the listed order
    // and ignores foreign keys. One failure does not stop the rest.
    for (const QString &key : MovieEffectKeys()) {
        const auto found = settings.constFind(key);
        if (found != settings.constEnd() && !movie.setValueForKey(found.value(), key))
            ok = false;
    }
    return ok;
}
