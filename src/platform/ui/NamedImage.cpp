/*
 * Resolves an image name to a file in one folder and decodes it. image() calls pathFor(), which
 * tries the name through matchIn() and then, for TIFF names, the same name as PNG; a name without
 * a match gives an empty path and so a null image.
 */
#include "platform/ui/NamedImage.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace kv::ui {
namespace {

// Pictures of controls are small; anything larger than this is not one of ours.
constexpr int kMaxImageSide = 8192;

QString matchIn(const QDir &dir, const QString &name)
{
    // Only a plain file name is looked up, so the result lies directly in `dir`.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name == QLatin1String("."))
        return {};
    const QFileInfo exact(dir.filePath(name));
    if (exact.isFile())
        return exact.absoluteFilePath();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    }
    return {};
}

} // namespace

QString NamedImage::imageFolder()
{
    return QDir(kv::resourceDir()).filePath(QStringLiteral("images"));
}

QString NamedImage::pathFor(const QString &name, const QString &folder)
{
    const QDir dir(folder.isEmpty() ? imageFolder() : folder);
    QString path = matchIn(dir, name);
    if (!path.isEmpty())
        return path;
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        // "Play.TIFF" has a suffix of 4, so the first 5 of its 9 characters, "Play.", get "png".
        const QString png = name.left(name.size() - suffix.size()) + QStringLiteral("png");
        path = matchIn(dir, png);
    }
    return path;
}

QImage NamedImage::image(const QString &name, const QString &folder)
{
    const QString path = pathFor(name, folder);
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    const QSize size = reader.size();
    // The size is asked for before decoding, so an oversized picture is refused without reading
    // its pixels. A side of 8192 still passes; a file whose size the reader cannot tell gives a
    // null image.
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace kv::ui
