// The one step every picture tool shares: draw on a transparent, antialiased picture of a size
// and write it as PNG into a folder.
#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <functional>

namespace picturetools {

// False, with the path printed, when the file cannot be written.
inline bool writePicture(const QString &folder, const QString &name, const QSize &size,
                         const std::function<void(QPainter &, const QRectF &)> &draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace picturetools
