// Reading back encoded files in tests: ffprobe fields, frame types, decoded pixels and samples,
// all through the ffmpeg/ffprobe commands (an independent reader of what the engine wrote).
#pragma once

#include "support/MediaFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace encodetest {

// Runs a tool; its standard output, or an empty array when it failed.
inline QByteArray runTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QByteArray out;
    return kvtest::runTool(program, args, &out, exitCode, 120000) ? out : QByteArray();
}

// ffprobe's streams and format.
struct Probe {
    QJsonObject format;
    QJsonArray streams;
    bool ok() const { return !format.isEmpty(); }
    // The first stream of the type ("video", "audio"), or an empty object.
    QJsonObject stream(const QString &type) const
    {
        for (const auto &value : streams) {
            if (value.toObject().value(QStringLiteral("codec_type")).toString() == type)
                return value.toObject();
        }
        return {};
    }
};

inline Probe probe(const QString &path)
{
    const QJsonObject root = QJsonDocument::fromJson(kvtest::ffprobeJson(path)).object();
    return Probe{root.value(QStringLiteral("format")).toObject(), root.value(QStringLiteral("streams")).toArray()};
}

inline double number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// Picture types ("I", "P", "B") of the video frames in decoding order.
inline QStringList pictureTypes(const QString &path)
{
    const QByteArray out = runTool(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                    QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("frame=pict_type"),
                                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    QStringList types;
    for (const QByteArray &line : out.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty())
            types.append(QString::fromLatin1(t.left(1)));
    }
    return types;
}

// The decoded pictures as packed RGB (3 bytes a pixel), all frames one after another.
inline QByteArray decodeRgb(const QString &path, int maxFrames = 1000)
{
    return runTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"), path,
                    QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-frames:v"), QString::number(maxFrames), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
}

// The decoded sound as interleaved float stereo at 44100 Hz.
inline std::vector<float> decodeSamples(const QString &path)
{
    const QByteArray raw = runTool(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                    QStringLiteral("-i"), path, QStringLiteral("-vn"), QStringLiteral("-f"),
                                    QStringLiteral("f32le"), QStringLiteral("-ac"), QStringLiteral("2"),
                                    QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-")});
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// Mean square of the left channel over [from, to) seconds.
inline double energy(const std::vector<float> &stereo, double from, double to)
{
    const size_t a = size_t(from * 44100) * 2, b = std::min(stereo.size(), size_t(to * 44100) * 2);
    if (b <= a)
        return 0;
    double sum = 0;
    for (size_t i = a; i < b; i += 2)
        sum += double(stereo[i]) * stereo[i];
    return sum / double((b - a) / 2);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Packed pixels of one frame, row 0 on top (3 bytes a pixel for ffmpeg's RGB, 4 for RGBA).
struct PackedFrame {
    int width = 0;
    int height = 0;
    int step = 3;
    qsizetype stride = 0;
    QByteArray bytes;

    static PackedFrame rgb(const QByteArray &bytes, int width, int height)
    {
        return PackedFrame{width, height, 3, qsizetype(width) * 3, bytes};
    }
    bool complete() const { return width > 0 && height > 0 && bytes.size() >= stride * height; }
    const uchar *at(double fx, double fy) const
    {
        const int x = std::min(width - 1, int(fx * width));
        const int y = std::min(height - 1, int(fy * height));
        return reinterpret_cast<const uchar *>(bytes.constData()) + y * stride + x * step;
    }
};

// Whether two frames of the same size show the same colours on a 5 x 5 grid (a coarse layout:
// where coloured patches are), within what a codec changes.
inline ::testing::AssertionResult sameColoursOnGrid(const PackedFrame &expected, const PackedFrame &actual)
{
    if (actual.width != expected.width || actual.height != expected.height || !actual.complete()
        || !expected.complete())
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                             << expected.width << "x" << expected.height;
    for (double fy : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        for (double fx : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const uchar *e = expected.at(fx, fy);
            const uchar *a = actual.at(fx, fy);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(e[c]) - int(a[c])) > 40)
                    return ::testing::AssertionFailure() << "colour at (" << fx << ", " << fy << ") channel " << c
                                                         << ": " << int(a[c]) << ", expected " << int(e[c]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The numbers the frames of a movie show (frames of kvtest::makeNumberedVideo), in order.
inline QList<int> frameNumbers(const QString &path, int width, int height)
{
    const QByteArray rgb = decodeRgb(path, 100000);
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    QList<int> numbers;
    for (qsizetype offset = 0; offset + frameBytes <= rgb.size(); offset += frameBytes)
        numbers << kvtest::frameNumberIn(reinterpret_cast<const uchar *>(rgb.constData()) + offset, width, height, 3,
                                         qsizetype(width) * 3);
    return numbers;
}

} // namespace encodetest
