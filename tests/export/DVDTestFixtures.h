// Fixtures of the DVD title and menu tests: clips whose pictures tell their own time, and
// reading colours back from pictures.
#pragma once

#include "support/MediaFixtures.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace dvdapptest {

// A clip of flat colour whose red is min(255, 40 x its time in seconds) and whose green and
// blue are fixed, so that a picture tells which clip and which time it came from.
inline QString timeCodedClip(const kvtest::FixtureDir &dir, const QString &name, double seconds, int green,
                             int blue, int fps = 25, int width = 64, int height = 48, bool withAudio = false)
{
    const QString out = dir.file(name);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,format=gbrp,geq=r='min(255,40*T)':g=%5:b=%6")
                         .arg(width)
                         .arg(height)
                         .arg(fps)
                         .arg(seconds)
                         .arg(green)
                         .arg(blue)};
    if (withAudio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    }
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
         << QStringLiteral("-crf") << QStringLiteral("4") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (withAudio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    args << out;
    return kvtest::runFfmpeg(args, out) ? out : QString();
}

// The time in seconds a time-coded picture shows (its red / 40).
inline double timeOfColor(QColor color)
{
    return color.red() / 40.0;
}

inline QColor colorAt(const QImage &image, double fx, double fy)
{
    return image.pixelColor(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

} // namespace dvdapptest
