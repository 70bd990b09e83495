#include "editor/PhotoItemLoader.h"

#include "platform/foundation/FileOps.h"
#include "timeline/model/PhotoLineItemImage.h"
#include "timeline/model/ProjectGlobals.h"
#include "timeline/model/RecordImageLoader.h"
#include "timeline/model/VideoDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace {

// The points a picture states: its pixels at its resolution (72 dpi when it states none).
QSizeF statedSize(const QImage &image)
{
    const double dpiX = image.dotsPerMeterX() * 0.0254, dpiY = image.dotsPerMeterY() * 0.0254;
    return QSizeF(dpiX > 1 ? image.width() * 72.0 / dpiX : image.width(),
                  dpiY > 1 ? image.height() * 72.0 / dpiY : image.height());
}

// The writer format for a file name; JPEG for a name Qt cannot write.
QByteArray formatForName(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray("jpg");
}

// Writes `image` atomically to a free copy name of `path` in its own format; the path, or
// empty on any failure (the reservation is then removed).
QString writeCopy(const QImage &image, const QString &path, const QString &folder)
{
    QString source = path;
    const QByteArray format = formatForName(path);
    if (format == "jpg" && !QStringList{"jpg", "jpeg"}.contains(QFileInfo(path).suffix().toLower()))
        source = QFileInfo(path).completeBaseName() + QStringLiteral(".jpg");
    const QString target = PhotoItemLoader::getHandleCopyPath(source, folder);
    if (target.isEmpty())
        return {};
    QSaveFile file(target);
    QImageWriter writer(&file, format);
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        qWarning().noquote() << "\nError In: " << target << "\nWrite Photo Copy\n" << writer.errorString();
        QFile::remove(target);
        return {};
    }
    return target;
}

// Copies `from` over the reserved `to`; a failure removes `to`.
bool copyOver(const QString &from, const QString &to)
{
    QFile in(from);
    QSaveFile out(to);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    ok = ok && in.error() == QFile::NoError && out.commit();
    if (!ok)
        QFile::remove(to);
    return ok;
}

// Hard-links `from` over the reserved `to` (a link beside it, then a rename), else copies.
bool linkOrCopyOver(const QString &from, const QString &to)
{
    const QByteArray link = QFile::encodeName(to + QStringLiteral(".link"));
    if (::link(QFile::encodeName(from).constData(), link.constData()) == 0) {
        if (::rename(link.constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        ::unlink(link.constData());
    }
    return copyOver(from, to);
}

} // namespace

QString PhotoItemLoader::getHandleCopyPath(const QString &path, const QString &folder)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty())
        return {};
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    // The stem and extension split at the last dot, as a name's extension is.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    for (int n = 0; n < 100000; ++n) {
        bool taken = false;
        if (kv::reserveFileName(candidate, 0644, &taken))
            return candidate;
        if (!taken)
            return {};
        candidate = dir.filePath(QStringLiteral("%1_%2.%3").arg(stem).arg(n).arg(extension));
    }
    return {};
}

QString PhotoItemLoader::verifyErrorPhoto(const QString &path, const QString &folder, QList<PhotoLoadWarning> *warnings)
{
    const QImage image = RecordImageLoader::loadImage(path, nullptr, 1.0, warnings);
    if (image.isNull())
        return {};
    const QSizeF stated = statedSize(image);
    const double pw = image.width(), ph = image.height();
    const bool disagree = pw - 1 > stated.width() || ph - 1 > stated.height() || stated.width() > pw + 1 ||
                          stated.height() > ph + 1;
    if (!disagree)
        return {};
    QImage rendered = image;
    rendered.setDotsPerMeterX(2835);
    rendered.setDotsPerMeterY(2835);
    return writeCopy(rendered, path, folder);
}

QString PhotoItemLoader::smallBigPhoto(const QString &path, const QString &folder)
{
    const QSize size = RecordImageLoader::uprightSize(path);
    if (size.isEmpty() || (size.width() <= kSmallWidth && size.height() <= kSmallHeight))
        return {};
    const QSizeF fitted = QSizeF(size).scaled(kSmallWidth, kSmallHeight, Qt::KeepAspectRatio);
    const QSize target(qRound(fitted.width()), qRound(fitted.height()));
    if (target.width() < 1 || target.height() < 1)
        return {};
    const double scale = std::max(fitted.width() / size.width(), fitted.height() / size.height());
    const QImage image = RecordImageLoader::loadImage(path, nullptr, scale);
    if (image.isNull())
        return {};
    return writeCopy(image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), path, folder);
}

std::unique_ptr<PhotoItemData> PhotoItemLoader::loadImageFromPath(const QString &path, QString *error, QString *warning)
{
    if (path.isEmpty())
        return nullptr;
    const QString folder = g_TempPath.get();
    QList<PhotoLoadWarning> warnings; // the user's file read in part, or its copy
    QString source = verifyErrorPhoto(path, folder, &warnings);
    if (source.isEmpty()) {
        source = getHandleCopyPath(path, folder);
        if (source.isEmpty() || !copyOver(path, source)) {
            if (error)
                *error = QStringLiteral("cannot copy %1 into %2").arg(path, folder);
            return nullptr;
        }
    }
    QString small = smallBigPhoto(source, folder);
    if (small.isEmpty())
        small = source;
    // The picture is decoded once here: a header that promises a picture the data cannot give
    // is refused, not kept as an empty item.
    QString reason;
    auto data = std::make_unique<PhotoItemData>();
    data->record = PhotoLineItemImage::importedPhoto(source, small, &reason, &warnings);
    // The messages name the user's file, not its copy.
    const QString name = QFileInfo(path).fileName();
    const auto userWords = [&](QString text) {
        if (text.startsWith(QLatin1String("Image: ")))
            text.remove(0, 7);
        text.replace(source, name).replace(small, name).replace(path, name);
        // The report puts the name in front: "photo.jpg: it is cut short …".
        const QString quoted = QLatin1Char('"') + name + QStringLiteral("\" ");
        return text.startsWith(quoted) ? QStringLiteral("it ") + text.mid(quoted.size()) : text;
    };
    if (!data->record) {
        QFile::remove(source);
        if (small != source)
            QFile::remove(small);
        if (error)
            *error = userWords(reason);
        return nullptr;
    }
    if (warning && !warnings.isEmpty())
        *warning = userWords(warnings.first().message);
    data->record->setStrProjectPath(g_ProjectPath.get());
    return data;
}

std::unique_ptr<PhotoItemData> PhotoItemLoader::loadVideoFromPath(const QString &path, float length, QString *error)
{
    const QString folder = g_TempPath.get();
    const QString target = getHandleCopyPath(path, folder);
    if (target.isEmpty() || !linkOrCopyOver(path, target)) {
        if (error)
            *error = QStringLiteral("cannot copy %1 into %2").arg(path, folder);
        return nullptr;
    }
    auto data = std::make_unique<PhotoItemData>();
    data->record = PhotoLineItem::itemWithVideoPath(target);
    if (!data->record)
        return nullptr;
    data->record->setStrProjectPath(g_ProjectPath.get());
    data->isVideo = true;
    data->videoLength = length;
    return data;
}

std::unique_ptr<PhotoItemData> PhotoItemLoader::loadFromPath(const QString &path, QString *error, QString *warning)
{
    if (RecordImageLoader::isPhotoFile(path))
        return loadImageFromPath(path, error, warning);
    if (RecordImageLoader::hasPhotoName(path)) {
        if (error)
            *error = QFileInfo(path).size() == 0 ? QStringLiteral("the picture file is empty")
                                                  : QStringLiteral("a damaged picture: its header cannot be read");
        return nullptr;
    }
    ClipReadReport report;
    const auto movie = VideoDecoding::movieWithPath(path, &report);
    if (!movie || !movie->hasVideo()) {
        if (error)
            *error = movie ? QStringLiteral("a sound without pictures: sounds go on the music track")
                           : report.refused() ? QStringLiteral("neither a picture nor a clip (%1)").arg(report.refusal)
                                              : QStringLiteral("neither a picture nor a clip");
        return nullptr;
    }
    if (warning && report.partial()) // the message without the file's name in front
        *warning = report.message().mid(QFileInfo(path).fileName().size() + 2);
    return loadVideoFromPath(path, float(movie->durationSeconds()), error);
}
