// The keys of a movie's stored picture settings, in the order in which the application lists
// them. Each is a setting of LMFFMovie readable and writable through valueForKey() and
// setValueForKey(); scalar values travel as numbers, the rectangle and size as their text form.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class LMFFMovie;

namespace MovieEffectKey {
inline const QString hflip = QStringLiteral("hflip");
inline const QString vflip = QStringLiteral("vflip");
inline const QString rotate = QStringLiteral("rotate");
inline const QString saturation = QStringLiteral("saturation");
inline const QString brightness = QStringLiteral("brightness");
inline const QString contrast = QStringLiteral("contrast");
inline const QString hue = QStringLiteral("hue");
inline const QString effectName = QStringLiteral("effectName");
inline const QString zoomType = QStringLiteral("zoomType");
inline const QString cropRectString = QStringLiteral("cropRectString");
inline const QString outputVideoSizeString = QStringLiteral("outputVideoSizeString");
} // namespace MovieEffectKey

// All keys, in order.
const QStringList &MovieEffectKeys();

// The movie's value of every key (a missing effect name is left out).
QVariantMap movieEffectSettings(const LMFFMovie &movie);
// Sets every key the dictionary holds; keys it does not hold keep the movie's values.
// Returns false when a value could not be set (that key keeps its value; the others are set).
bool applyMovieEffectSettings(LMFFMovie &movie, const QVariantMap &settings);
