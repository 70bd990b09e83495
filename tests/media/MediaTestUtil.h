// Small helpers shared by the media engine's tests.
#pragma once

#include "support/MediaFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace mediatest {

inline QString writeBytes(const kvtest::FixtureDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs ffmpeg with lavfi inputs and the given output options; the output path or empty.
inline QString ffmpeg(const kvtest::FixtureDir &dir, const QString &name, const QStringList &args)
{
    const QString out = dir.file(name);
    return kvtest::runFfmpeg(args + QStringList{out}, out) ? out : QString();
}

} // namespace mediatest
