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

#include <cmath>

namespace {

const QSize kThumbnailBox(PhotoLineItem::kThumbnailWidth, PhotoLineItem::kThumbnailHeight);

// A resolution in dots per inch from Qt's dots per metre. Qt truncates a file's whole dpi to
// whole dots per metre (72 dpi reads as 2834, 71.98 dpi): within that of a whole dpi it is taken
// as that, or a 72 dpi photo over 2800 pixels wide would state a point more than its pixels.
double dotsPerInch(int dotsPerMetre)
{
    const double dpi = dotsPerMetre * 0.0254;
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) <= 0.0254 ? whole : dpi;
}

// The points a picture of `pixels` states at the resolution its file gave `read` (a read of it
// at any scale), 72 dpi when the file states none: the reader then leaves the resolution every
// new picture starts with.
QSizeF statedSize(const QSize &pixels, const QImage &read)
{
    const QImage fresh(1, 1, QImage::Format_RGB32);
    if (read.dotsPerMeterX() == fresh.dotsPerMeterX() && read.dotsPerMeterY() == fresh.dotsPerMeterY())
        return QSizeF(pixels);
    const double dpiX = dotsPerInch(read.dotsPerMeterX()), dpiY = dotsPerInch(read.dotsPerMeterY());
    return QSizeF(dpiX > 1 ? pixels.width() * 72.0 / dpiX : pixels.width(),
                  dpiY > 1 ? pixels.height() * 72.0 / dpiY : pixels.height());
}

// Whether a picture of `pixels` read as `read` states a size more than a point off its pixels.
bool statedSizeDisagrees(const QSize &pixels, const QImage &read)
{
    const QSizeF stated = statedSize(pixels, read);
    const double pw = pixels.width(), ph = pixels.height();
    return pw - 1 > stated.width() || ph - 1 > stated.height() || stated.width() > pw + 1 || stated.height() > ph + 1;
}

// The preview's size for a photo of `whole` pixels: inside 1000 x 700 with its proportions, or
// an empty size when it needs none.
QSize previewSize(const QSize &whole)
{
    if (whole.isEmpty() || (whole.width() <= PhotoItemLoader::kSmallWidth && whole.height() <= PhotoItemLoader::kSmallHeight))
        return QSize();
    const QSizeF fitted = QSizeF(whole).scaled(PhotoItemLoader::kSmallWidth, PhotoItemLoader::kSmallHeight, Qt::KeepAspectRatio);
    const QSize target(qRound(fitted.width()), qRound(fitted.height()));
    return target.width() < 1 || target.height() < 1 ? QSize() : target;
}

// The fraction of each side of `whole` that the largest picture made from it needs.
double neededScale(const QSize &whole, const QSize &needed)
{
    return std::max(double(needed.width()) / whole.width(), double(needed.height()) / whole.height());
}

// `picture` as `size` (a smooth scale unless it has that size already).
QImage scaledTo(const QImage &picture, const QSize &size)
{
    return picture.size() == size ? picture : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

// The photo re-rendered at its pixel size, stating 72 dpi, written to a free copy name.
QString rerenderedCopy(QImage whole, const QString &path, const QString &folder)
{
    whole.setDotsPerMeterX(2835);
    whole.setDotsPerMeterY(2835);
    return writeCopy(whole, path, folder);
}

// A loader's message in the user's words: it names the user's file, not its copies, and leaves
// out the quoted name in front that the report puts there itself ("photo.jpg: it is cut short …").
QString userWords(QString text, const QString &path, const QStringList &copies)
{
    const QString name = QFileInfo(path).fileName();
    if (text.startsWith(QLatin1String("Image: ")))
        text.remove(0, 7);
    for (const QString &copy : copies)
        text.replace(copy, name);
    text.replace(path, name);
    const QString quoted = QLatin1Char('"') + name + QStringLiteral("\" ");
    return text.startsWith(quoted) ? QStringLiteral("it ") + text.mid(quoted.size()) : text;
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
    const QSize whole = RecordImageLoader::uprightSize(path);
    if (whole.isEmpty())
        return {};
    // Any read carries the file's resolution: the thumbnail's is the cheapest.
    const QImage read = RecordImageLoader::loadImage(path, nullptr, neededScale(whole, kThumbnailBox), warnings);
    if (read.isNull() || !statedSizeDisagrees(whole, read))
        return {};
    return rerenderedCopy(RecordImageLoader::loadImage(path), path, folder);
}

QString PhotoItemLoader::smallBigPhoto(const QString &path, const QString &folder)
{
    const QSize whole = RecordImageLoader::uprightSize(path);
    const QSize preview = previewSize(whole);
    if (preview.isEmpty())
        return {};
    const QImage image = RecordImageLoader::loadImage(path, nullptr, neededScale(whole, preview));
    if (image.isNull())
        return {};
    return writeCopy(scaledTo(image, preview), path, folder);
}

std::unique_ptr<PhotoItemData> PhotoItemLoader::loadImageFromPath(const QString &path, QString *error, QString *warning)
{
    if (path.isEmpty())
        return nullptr;
    const QString folder = g_TempPath.get();
    // One decode serves every picture the import makes: at the scale the preview needs (the
    // thumbnail's for a photo that needs none), upright; its resolution tells the stated size.
    // A header that promises a picture the data cannot give is refused here, before any copy.
    const QSize whole = RecordImageLoader::uprightSize(path);
    const QSize preview = previewSize(whole);
    const double scale = whole.isEmpty() ? 1.0 : neededScale(whole, preview.isEmpty() ? kThumbnailBox : preview);
    QList<PhotoLoadWarning> warnings; // the user's file read in part
    QString reason;
    QImage picture = RecordImageLoader::loadImage(path, &reason, scale, &warnings);
    if (picture.isNull()) {
        if (error)
            *error = userWords(reason, path, {});
        return nullptr;
    }
    QString source;
    if (!whole.isEmpty() && statedSizeDisagrees(whole, picture)) {
        // The re-rendered copy holds every pixel: only this road decodes the whole photo.
        const QImage full = picture.size() == whole ? picture : RecordImageLoader::loadImage(path);
        if (!full.isNull()) {
            source = rerenderedCopy(full, path, folder);
            picture = full;
        }
    }
    if (source.isEmpty()) {
        source = getHandleCopyPath(path, folder);
        if (source.isEmpty() || !copyOver(path, source)) {
            if (error)
                *error = QStringLiteral("cannot copy %1 into %2").arg(path, folder);
            return nullptr;
        }
    }
    QString small;
    if (!preview.isEmpty()) {
        picture = scaledTo(picture, preview);
        small = writeCopy(picture, source, folder);
    }
    if (small.isEmpty())
        small = source;
    auto data = std::make_unique<PhotoItemData>();
    data->record = PhotoLineItemImage::itemWithPreview(source, small, picture);
    if (!data->record)
        return nullptr;
    if (warning && !warnings.isEmpty())
        *warning = userWords(warnings.first().message, path, {source, small});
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
