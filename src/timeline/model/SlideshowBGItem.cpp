#include "timeline/model/SlideshowBGItem.h"

#include "platform/picture/RasterBoundary.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/ProjectMediaFiles.h"
#include "timeline/model/RecordImageLoader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

KV_REGISTER_CODING_CLASS(SlideshowBGItem);

std::atomic<qint64> SlideshowBGItem::Static_Background_Save_Index{0};
std::atomic<qint64> SlideshowBGItem::s_saveGeneration{0};

namespace {
const QString kBackgroundType = QStringLiteral("SBG_BackgroundType");
const QString kColorType = QStringLiteral("SBG_ColorType");
const QString kSingleColor = QStringLiteral("SBG_SingleColor");
const QString kGradientFrom = QStringLiteral("SBG_GradientColorFrom");
const QString kGradientTo = QStringLiteral("SBG_GradientColorTo");
const QString kImagePath = QStringLiteral("SBG_ImagePath");

QVariant colorVariant(const QColor &color)
{
    return color.isValid() ? QVariant(color) : QVariant();
}

bool isNumberedBackgroundName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^Background[0-9]+$"));
    return pattern.match(name).hasMatch();
}

// The premultiplied colour a fraction t of the way from `first` to `last`.
QRgb mixedColor(QRgb first, QRgb last, double t)
{
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return qRgba(channel(qRed(first), qRed(last)), channel(qGreen(first), qGreen(last)),
                 channel(qBlue(first), qBlue(last)), channel(qAlpha(first), qAlpha(last)));
}

// Whole pixels for a size given in points; 0 below one pixel.
int pixels(double value)
{
    return std::isfinite(value) && value >= 1 ? int(std::min(std::lround(value), 1l << 20)) : 0;
}
} // namespace

SlideshowBGItem::SlideshowBGItem()
{
    kv::NotificationCenter::defaultCenter().addObserver(
        this, kSavingProjectNotification, nullptr,
        [this](const kv::Notification &n) { updateProjectPathAfterSaving(n); });
}

SlideshowBGItem::~SlideshowBGItem()
{
    kv::NotificationCenter::defaultCenter().removeObserver(this);
}

void SlideshowBGItem::prepareToSave()
{
    Static_Background_Save_Index = 0;
    ++s_saveGeneration;
}

void SlideshowBGItem::updateProjectPathAfterSaving(const kv::Notification &notification)
{
    const QString folder = notification.userInfo.value(kNewProjectPathKey).toString();
    {
        std::lock_guard<std::mutex> lock(m_);
        // Only a record whose picture this save placed follows the project folder.
        if (folder.isEmpty() || strImageName_.isEmpty() || placedGeneration_ != s_saveGeneration.load())
            return;
    }
    updateProjectPathAfterIniting(folder);
}

void SlideshowBGItem::updateProjectPathAfterIniting(const QString &folder)
{
    std::lock_guard<std::mutex> lock(m_);
    if (!strImageName_.isEmpty()) {
        strProjectPath_ = folder;
        strImagePath_ = QDir(folder).filePath(strImageName_);
        return;
    }
    // Older archives hold the full path the picture had while the project was being saved.
    // When that file is gone but a numbered picture of the same name lies in the project
    // folder, the project's own copy is meant.
    if (!strImagePath_.isEmpty() && !folder.isEmpty() && !QFileInfo::exists(strImagePath_)) {
        const QString name = QFileInfo(strImagePath_).fileName();
        const QString candidate = QDir(folder).filePath(name);
        if (isNumberedBackgroundName(name) && QFileInfo::exists(candidate)) {
            strProjectPath_ = folder;
            strImageName_ = name;
            strImagePath_ = candidate;
        }
    }
}

QImage SlideshowBGItem::colorImageOfSize(const QSizeF &size) const
{
    qint32 colorType;
    QColor single, from, to;
    {
        std::lock_guard<std::mutex> lock(m_);
        colorType = enumColorType_;
        single = clSingleColor_;
        from = clGradientColorFrom_;
        to = clGradientColorTo_;
    }
    if (colorType == ColorType_None)
        return QImage();
    const int w = pixels(size.width());
    const int h = pixels(size.height());
    if (w < 1 || h < 1)
        return QImage();
    if (colorType == ColorType_Single)
        from = to = single;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    // Drawn with plain loops rather than QPainter: Qt's raster fills may split the work over
    // its own thread pool, which gains nothing at these sizes and hides the pixels' writer.
    // Pixel i of n along the gradient takes the colour at its centre, (i + 0.5) / n, as a
    // linear gradient over the whole image does; raster rows run top down, so a vertical
    // gradient starts at row 0 (the top).
    const QRgb first = qPremultiply(from.rgba());
    const QRgb last = qPremultiply(to.rgba());
    if (colorType == ColorType_Vertical) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            std::fill_n(row, w, mixedColor(first, last, (y + 0.5) / h));
        }
        return image;
    }
    std::vector<QRgb> line(size_t(w), first);
    if (colorType != ColorType_Single)
        for (int x = 0; x < w; ++x)
            line[size_t(x)] = mixedColor(first, last, (x + 0.5) / w);
    for (int y = 0; y < h; ++y)
        std::copy(line.begin(), line.end(), reinterpret_cast<QRgb *>(image.scanLine(y)));
    return image;
}

QImage SlideshowBGItem::pathImageOfSize(const QSizeF &size) const
{
    const QString path = strImagePath();
    if (path.isEmpty())
        return QImage();
    const QImage picture = RecordImageLoader::loadImage(path);
    if (picture.isNull()) {
        qWarning().noquote() << QStringLiteral("Error With Image Path:%1").arg(path);
        return QImage();
    }
    if (!(size.width() > 0) || !(size.height() > 0))
        return QImage();
    const double t = size.width() / size.height();
    const double W = picture.width();
    const double H = picture.height();
    const double p = W / H;
    if (p == t)
        return picture;
    double cw, ch;
    if (p > t) {
        cw = H * t;
        ch = H;
    } else {
        cw = W;
        ch = W / t;
    }
    const int iw = pixels(cw);
    const int ih = pixels(ch);
    if (iw < 1 || ih < 1)
        return QImage();
    QImage canvas(iw, ih, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF((iw - W) / 2, (ih - H) / 2), picture);
    painter.end();
    return canvas;
}

kv::Picture SlideshowBGItem::backgroundImageOfSize(const QSizeF &size)
{
    QImage image;
    switch (enumBackgroundType()) {
    case BackgroundType_Color:
        image = colorImageOfSize(size);
        break;
    case BackgroundType_Image:
        image = pathImageOfSize(size);
        break;
    default:
        break;
    }
    return image.isNull() ? kv::Picture() : kv::pictureFromQImage(image);
}

void SlideshowBGItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    const qint64 number = ++Static_Background_Save_Index;
    qint32 backgroundType, colorType;
    QColor single, from, to;
    QString folder, path;
    {
        std::lock_guard<std::mutex> lock(m_);
        strImageName_.clear();
        backgroundType = enumBackgroundType_;
        colorType = enumColorType_;
        single = clSingleColor_;
        from = clGradientColorFrom_;
        to = clGradientColorTo_;
        folder = strProjectPath_;
        path = strImagePath_;
    }

    QVariant archivedPath = path.isEmpty() ? QVariant() : QVariant(path);
    // A missing picture keeps its path (the user's own file may come back).
    if (backgroundType == BackgroundType_Image && !path.isEmpty() && project_media::isMissing(path))
        qWarning().noquote() << project_media::missingFileMessage(QStringLiteral("Background"), path);
    else if (backgroundType == BackgroundType_Image && !path.isEmpty()) {
        const QString name = project_media::numberedName("Background%ld", number);
        QString error;
        if (!project_media::placeFile(path, folder, name, &error)) {
            const QString message = project_media::copyErrorMessage(QStringLiteral("SourceImage"), error);
            qWarning().noquote() << message;
            coder.failWithError(message);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            strImageName_ = name;
            placedGeneration_ = s_saveGeneration.load();
        }
        // The name, not a path: the path is rebuilt from the folder the project is opened from.
        archivedPath = name;
    }

    coder.encodeInt(backgroundType, kBackgroundType);
    coder.encodeInt(colorType, kColorType);
    coder.encodeObject(colorVariant(single), kSingleColor);
    coder.encodeObject(colorVariant(from), kGradientFrom);
    coder.encodeObject(colorVariant(to), kGradientTo);
    coder.encodeObject(archivedPath, kImagePath);
}

bool SlideshowBGItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    const qint64 backgroundType = coder.decodeInt(kBackgroundType);
    const qint64 colorType = coder.decodeInt(kColorType);
    const QColor single = coder.decodeColor(kSingleColor);
    const QColor from = coder.decodeColor(kGradientFrom);
    const QColor to = coder.decodeColor(kGradientTo);
    const QString stored = coder.decodeString(kImagePath);
    if (coder.failed())
        return false;

    QString path, name;
    if (!stored.isEmpty()) {
        if (project_media::isPlainFileName(stored))
            name = stored; // a numbered file of the project folder
        else if (QDir::isAbsolutePath(stored))
            path = stored; // the user's own file, or an older archive's full path
        else
            qWarning().noquote() << QStringLiteral("SlideshowBGItem: ignoring the background path \"%1\"").arg(stored);
    }

    std::lock_guard<std::mutex> lock(m_);
    enumBackgroundType_ = qint32(backgroundType);
    enumColorType_ = qint32(colorType);
    clSingleColor_ = single;
    clGradientColorFrom_ = from;
    clGradientColorTo_ = to;
    strImagePath_ = path;
    strImageName_ = name;
    placedGeneration_ = s_saveGeneration.load();
    return true;
}
