// A still WebP photo decoded smaller than it is stored, by libwebp itself: its decoder scales
// the rows as it makes them (an area average), so a reduced read never holds the whole picture.
// Qt's WebP reader decodes whole and cannot do this.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace webp_reduced {

// The size a reduced read makes of a picture of `stored` pixels when at least `scale` of each
// side is needed: each side scaled and rounded up, at least 1 and at most the stored side.
QSize sizeFor(const QSize &stored, double scale);

// The file's picture decoded at `size` (in its stored orientation), 32-bit (ARGB32 when it has
// alpha, else RGB32). A null image for an animation (*still = false: read it another way), or
// for a damaged or cut-short file (*still = true, reason in *reason).
QImage decode(const QByteArray &file, const QSize &size, bool *still, QString *reason);

} // namespace webp_reduced
