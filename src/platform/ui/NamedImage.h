// Named images: the pictures of the windows, looked up by file name among the application's
// image resources (<resource folder>/images), as the windows' drawing code names them
// ("PlayLine.png", "Time_%d.png", …).
//
// Names were written for a file system that ignores case, so a name that matches no file
// exactly is matched ignoring case ("facebook.png" finds "Facebook.png"; when both exist each
// name finds its own file). Qt here reads no TIFF, so the shipped pictures are PNG files: a name
// ending in ".tif" or ".tiff" that matches no file is looked up again with ".png".
#pragma once

#include <QImage>
#include <QString>

namespace kv::ui {

class NamedImage {
public:
    NamedImage() = delete;

    // The absolute path the name resolves to in `folder` (default: the image resources);
    // empty when nothing matches.
    static QString pathFor(const QString &name, const QString &folder = {});

    // The image the name resolves to (Format_ARGB32_Premultiplied), or a null image when
    // nothing matches or the file does not decode. Reads the file on every call: views load
    // their pictures once and keep them. Safe on any thread.
    static QImage image(const QString &name, const QString &folder = {});

    // The image resource folder.
    static QString imageFolder();
};

} // namespace kv::ui
