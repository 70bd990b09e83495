// Helpers for the template library tests: template folders written into a temporary folder,
// small compositions, captured log lines and pixel probes.
#pragma once

#include "platform/picture/Picture.h"
#include "platform/picture/RasterBoundary.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace templatefixtures {

// An XML property list of strings, numbers, booleans and nested dictionaries.
inline QByteArray plistXml(const QVariantMap &map)
{
    // The lambda calls itself for nested dictionaries, so it needs a named std::function type;
    // with auto it could not refer to itself. It captures itself by reference and must not outlive
    // this call.
    std::function<QByteArray(const QVariant &)> value = [&](const QVariant &v) -> QByteArray {
        switch (v.metaType().id()) {
        case QMetaType::QString:
            // Escaping keeps the XML well formed: a name such as "A & B" is written as "A &amp;
            // B".
            return "<string>" + v.toString().toHtmlEscaped().toUtf8() + "</string>";
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt:
            return "<integer>" + QByteArray::number(v.toLongLong()) + "</integer>";
        case QMetaType::Bool:
            return v.toBool() ? "<true/>" : "<false/>";
        // QVariantMap iterates in key order, so the same map gives the same bytes whatever the
        // order of insertion.
        case QMetaType::QVariantMap: {
            QByteArray out = "<dict>";
            const QVariantMap m = v.toMap();
            for (auto it = m.begin(); it != m.end(); ++it)
                out += "<key>" + it.key().toHtmlEscaped().toUtf8() + "</key>" + value(it.value());
            return out + "</dict>";
        }
        // Other types are written as reals, and one that has no numeric value becomes 0. Seventeen
        // significant digits let a double be read back exactly.
        default:
            return "<real>" + QByteArray::number(v.toDouble(), 'g', 17) + "</real>";
        }
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">"
           + value(map) + "</plist>\n";
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, because opening a file for writing does not create
    // them. A failure here shows up as the open failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write, or the -1 of a failed one, counts as failure.
    return f.write(bytes) == bytes.size();
}

// A composition file: the given inputs (JSON members) and layers (JSON array items).
inline QByteArray compositionJson(const QByteArray &inputs, const QByteArray &layers,
                                  const QByteArray &extra = QByteArray())
{
    // `extra` is pasted in just before "inputs", so when given it must end in its own comma, as
    // dissolveJson and indexJson do.
    return "{\"format\": \"korvane-composition\", \"version\": 1, " + extra + "\"inputs\": {" + inputs
           + "}, \"layers\": [" + layers + "]}";
}

// Compositions of each kind, small but complete.
inline QByteArray dissolveJson()
{
    // ImageB's opacity is Time clamped to 0..1: at Time 0 it is invisible, at 0.25 it has a
    // quarter of its strength, and at 1 it covers ImageA.
    return compositionJson(
        R"("Time": {"type": "number"}, "ImageA": {"type": "image"}, "ImageB": {"type": "image"},
           "BackgroundImage": {"type": "image"})",
        R"({"type": "image", "source": "ImageA", "fit": "stretch"},
           {"type": "image", "source": "ImageB", "fit": "stretch", "opacity": "=clamp(Time, 0, 1) * 1"})",
        R"("background": "#000000", )");
}

inline QByteArray titleJson()
{
    // With the defaults the opacity goes from 0 to 1 by Time 0.25, holds until 0.75 and is back at
    // 0 at Time 1. MoveIn and MoveOut shift the two inner keyframes.
    return compositionJson(
        R"("Time": {"type": "number"}, "Content": {"type": "string", "default": "Title"},
           "FontName": {"type": "string", "default": "DejaVu Sans"}, "FontSize": {"type": "number", "default": 36},
           "FontColor": {"type": "color", "default": "#FFFFFF"}, "MoveIn": {"type": "number", "default": 0.25},
           "MoveOut": {"type": "number", "default": 0.75}, "X": {"type": "number", "default": 0.5},
           "Y": {"type": "number", "default": 0.5})",
        R"({"type": "text", "text": "=Content", "font": "=FontName", "fontSize": "=FontSize",
            "color": "=FontColor", "placement": "title",
            "opacity": {"keyframes": [[0, 0], ["=MoveIn", 1], ["=MoveOut", 1], [1, 0]]}})");
}

// Photo sequence timing shared by slideshowJson and indexJson.
inline QByteArray sequenceTiming()
{
    // Both compositions must use one timing, or the index would name other photos than the
    // slideshow draws. Three photos last 3, 2 and 2.5 seconds, 7.5 in total. The text has no outer
    // commas; the callers add them.
    return R"("duration": 2, "firstRatio": 1.5, "lastRatio": 1.25, "lead": 0.5, "trail": 0.5)";
}

inline QByteArray slideshowJson()
{
    // Photo 0 is opaque throughout. A later photo fades in over one second centred on its start:
    // photo 1 starts at 1.5 * 2 = 3 and fades from 2.5 to 3.5, which fits the half second of
    // "lead".
    return compositionJson(
        R"("Time": {"type": "number"}, "Images": {"type": "imageList"}, "BackgroundImage": {"type": "image"})",
        R"({"type": "image", "source": "BackgroundImage", "fit": "cover"},
           {"type": "photoSequence", "images": "Images", )" + sequenceTiming() + R"(,
            "photo": {"type": "image", "source": "Photo", "fit": "stretch",
                      "opacity": "=Index == 0 ? 1 : linstep(Start - 0.5, Start + 0.5, Time) * 1"}})",
        R"("background": "#000000", )");
}

inline QByteArray indexJson()
{
    // The sequence has no images and no photo layer; its use is the "Indexs" output, worked out
    // from Time and Count.
    return compositionJson(R"("Time": {"type": "number"}, "Count": {"type": "integer"})",
                           R"({"type": "photoSequence", )" + sequenceTiming() + "}",
                           R"("outputs": ["Indexs"], )");
}

inline QImage solidImage(const QColor &c, int w = 32, int h = 24)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(c);
    return img;
}

// The result is an unencoded image, not PNG bytes.
inline QImage pngOf(const QColor &c) { return solidImage(c, 8, 6); }

inline QImage imageOf(const kv::Picture &p, int w, int h)
{
    return kv::qimageFromPicture(p, kv::PixelRect{0, 0, w, h});
}

using kvtest::LogCapture;

} // namespace templatefixtures
