/*
 * Gathers helpers for windows, rectangles, time texts, file and disc checks, media probes and
 * pictures; no results are kept between calls. The rectangle functions only calculate, and the
 * picture functions use them in y-up coordinates and flip the result just before drawing. The DRM
 * check and the file description run external tools through kv::Process and read their output as
 * UTF-8. Failures show in the return value, as 0, false, an empty text or a null image, so callers
 * often cannot tell a failure from a plain "no" or an empty file.
 */
#include "shell/ToolControl.h"

#include "conversion/VCMovie.h"
#include "media/LMFFCommon.h"
#include "media/LMFFMovie.h"
#include "platform/foundation/Process.h"
#include "platform/ui/FileRevealService.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/UiGeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QStringDecoder>
#include <QWidget>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

namespace {

// "%d", prefixed by "0" when the text is shorter than two characters (7 -> 07, 123 -> 123).
QString twoDigits(int64_t value)
{
    // A minus sign counts as a character, so -5 stays "-5".
    const QString text = QString::number(value);
    return text.size() < 2 ? QStringLiteral("0") + text : text;
}

int64_t itemSize(const std::filesystem::path &path)
{
    struct stat info {};
    // lstat measures a symbolic link itself, so a link met in a directory walk does not add the
    // size of its target.
    return ::lstat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : 0;
}

const QString kFileTool = QStringLiteral("/usr/bin/file");
const QString kFindTool = QStringLiteral("/usr/bin/find");

// A relative path that begins with '-' would be read as an option by the tools.
QString toolSafePath(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

// Child output as UTF-8; null when it is not valid UTF-8.
QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    // Keeps valid but empty output apart from a failed decode, which callers detect with isNull().
    return text.isNull() ? QStringLiteral("") : text;
}

QImage blankImage(const QSizeF &size, const QColor &fill)
{
    // Rounded up so that a fractional size loses nothing: 10.2 gives 11 pixels. A zero or negative
    // side gives a null image.
    const QSize pixels(std::max(0, int(std::ceil(size.width()))), std::max(0, int(std::ceil(size.height()))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

} // namespace

void ToolControl::showWindowNib(QWidget *window)
{
    if (!window)
        return;
    // Any widget inside the window will do; the rest acts on its top-level window.
    window = window->window();
    // A window that is already visible is not raised or activated, but it is centred again below
    // like a new one.
    if (window->isVisible()) {
        window->show();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame includes the title bar, and move() places the frame's corner, so the window is
        // centred with its decoration.
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

QRectF ToolControl::sizeInMidSourceRect(const QRectF &s, const QSizeF &d)
{
    // d keeps its size even where it is larger than s: s 100 x 50 and d 200 x 20 give offsets of
    // -50 and 15.
    return QRectF((s.width() - d.width()) / 2 + s.x(), (s.height() - d.height()) / 2 + s.y(), d.width(), d.height());
}

QRectF ToolControl::sizeMaxInSourceRect(const QRectF &s, const QSizeF &d)
{
    // When d is the wider shape, the width limits it: s 100 x 100 and d 200 x 100 give a height of
    // 50, placed 25 from the edge. Otherwise the height limits it. The sizes must not be zero,
    // since a d of 0 x 0 makes the result NaN.
    if (d.width() / d.height() > s.width() / s.height()) {
        const double h = s.width() / d.width() * d.height();
        return QRectF(s.x(), s.y() + (s.height() - h) / 2, s.width(), h);
    }
    const double w = s.height() / d.height() * d.width();
    return QRectF(s.x() + (s.width() - w) / 2, s.y(), w, s.height());
}

QRectF ToolControl::sizeCenterFillSourceRect(const QRectF &s, const QSizeF &d)
{
    double w, h;
    // The opposite choice to sizeMaxInSourceRect(): s is covered completely and d sticks out
    // evenly on two sides. s 100 x 100 and d 200 x 100 give 200 x 100 at x -50.
    if (d.width() / d.height() > s.width() / s.height()) {
        h = s.height();
        w = s.height() / d.height() * d.width();
    } else {
        w = s.width();
        h = s.width() / d.width() * d.height();
    }
    return QRectF(s.x() + (s.width() - w) / 2, s.y() + (s.height() - h) / 2, w, h);
}

QString ToolControl::getHourTimeString(int64_t s)
{
    return twoDigits(s / 3600);
}

QString ToolControl::getMinTimeString(int64_t s)
{
    // Takes the whole hours off first: 3725 leaves 125 seconds, which gives "02".
    return twoDigits((s - 3600 * (s / 3600)) / 60);
}

QString ToolControl::getSecTimeString(int64_t s)
{
    return twoDigits(s - 60 * (s / 60));
}

QString ToolControl::getTimeStringForMin(int64_t s)
{
    // The hours are dropped here, so 3725 gives "02:05", while getTimeString() lets the minutes
    // run on to "62:05".
    return getMinTimeString(s) + QLatin1Char(':') + getSecTimeString(s);
}

QString ToolControl::getTimeString(int64_t s)
{
    return twoDigits(s / 60) + QLatin1Char(':') + getSecTimeString(s);
}

QString ToolControl::getTimeStringMinute(int64_t s)
{
    return getTimeString(s);
}

QString ToolControl::getTimeStringForLineScale(float seconds)
{
    // Cut toward zero into 32 bits; out-of-range values saturate instead of being undefined.
    const int n = std::isnan(seconds) ? 0
                  : seconds >= 2147483520.0f ? INT32_MAX
                  : seconds <= -2147483648.0f ? INT32_MIN
                                              : int(seconds);
    // Negative values also take this branch. From 60 on the minutes are neither padded nor turned
    // into hours: 75 gives "1:15s" and 3725 gives "62:05s".
    if (n < 60)
        return QStringLiteral("%1s").arg(n);
    const int rest = n - 60 * (n / 60);
    return QStringLiteral("%1:%2s").arg(n / 60).arg(rest < 10 ? QStringLiteral("0%1").arg(rest) : QString::number(rest));
}

bool ToolControl::isImageFromPath(const QString &path)
{
    static const QStringList movieExtensions{
        QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("3gp"),
        QStringLiteral("m4v"), QStringLiteral("mpg"), QStringLiteral("f4v"), QStringLiteral("MOV"),
        QStringLiteral("MP4"), QStringLiteral("AVI"), QStringLiteral("3GP"), QStringLiteral("M4V"),
        QStringLiteral("MPG"), QStringLiteral("F4V")};
    // Turns movies away by name before the file is opened. Only all-lower and all-upper spellings
    // are listed, so "Mov" goes on to the image reader.
    if (movieExtensions.contains(QFileInfo(path).suffix(), Qt::CaseSensitive))
        return false;
    QImageReader reader(path);
    if (!reader.canRead())
        return false;
    // Decoding a small version proves the file is a picture without the cost of a full one.
    const QSize size = reader.size();
    // A long strip of 10000 x 20 would scale to 64 x 0; expandedTo keeps each side at 1 or more.
    if (size.isValid() && (size.width() > 64 || size.height() > 64))
        reader.setScaledSize(size.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return !reader.read().isNull();
}

bool ToolControl::isAllNumber(const QString &text)
{
    // An empty text counts as all digits; a sign, a decimal point or a digit from another script
    // does not.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

int64_t ToolControl::getFileSize(const QString &path)
{
    struct stat info {};
    // Follows symbolic links, unlike itemSize(). A file that cannot be examined gives 0, the same
    // as an empty one.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int64_t(info.st_size) : 0;
}

int ToolControl::getDirectorySize(const QString &path)
{
    namespace fs = std::filesystem;
    int64_t total = 0;
    const fs::path root(QFile::encodeName(path).toStdString());
    std::error_code error;
    // The added slash makes the test succeed for directories and links to them, but not for plain
    // files.
    if (QFileInfo::exists(path + QLatin1Char('/'))) {
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
        // Unreadable directories are skipped; another error ends the walk and keeps the sum so
        // far. The entries of subdirectories themselves are counted too.
        for (; !error && it != end; it.increment(error))
            total += itemSize(it->path());
    } else {
        total = getFileSize(path);
    }
    // The result is in whole units of 1000 x 1000 bytes, cut down. This case lifts 11 to 999999
    // bytes to 1, so that a small item does not look empty; 10 bytes or fewer still give 0.
    if (total > 10 && total < 1000000)
        return 1;
    return int(total / 1000 / 1000);
}

int ToolControl::getLocalSize(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Counts in units of 1024 x 1024 bytes, not the 1000 x 1000 of getDirectorySize(): 262144 free
    // blocks of 4096 bytes give 1024. The 64-bit product keeps large volumes from overflowing.
    return int(uint64_t(info.f_bfree) * (uint64_t(info.f_frsize) / 1024) / 1024);
}

QString ToolControl::isVIDEO_TS(const QString &path)
{
    // A path with this name is returned without checking that it exists; otherwise the folder is
    // looked for one level down.
    if (QFileInfo(path).fileName() == QLatin1String("VIDEO_TS"))
        return path;
    const QString inside = QDir(path).filePath(QStringLiteral("VIDEO_TS"));
    return QFileInfo::exists(inside) ? inside : QString();
}

QString ToolControl::isISO(const QString &path)
{
    // The path itself means yes and an empty string means no, which is how getFirstImageFile()
    // reads it. Only the suffix is tested, not the content.
    return QFileInfo(path).suffix().compare(QLatin1String("iso"), Qt::CaseInsensitive) == 0 ? path : QString();
}

QString ToolControl::isDMG(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("dmg"), Qt::CaseInsensitive) == 0 ? path : QString();
}

QString ToolControl::getFirstImageFile(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!isISO(path).isEmpty() || !isDMG(path).isEmpty())
            return path;
    }
    return {};
}

bool ToolControl::isDVDpath(const QString &path)
{
    return path.startsWith(QLatin1String("/Volumes"), Qt::CaseSensitive);
}

bool ToolControl::isAvailable(const QString &name)
{
    // An empty name passes.
    return !name.contains(QLatin1Char(':')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
}

void ToolControl::openFile(const QString &path)
{
    kv::FileRevealService::current()->selectFile(path);
}

QString ToolControl::getFileInfoForFileCMD(const QString &path)
{
    const kv::Process::Result result = kv::Process::execute(kFileTool, {toolSafePath(path)});
    if (!result.started)
        return QStringLiteral("");
    const QString text = decodeUtf8(result.standardOutput);
    if (text.isNull())
        return {};
    // The tool prints the path, a colon and the description; the text returned keeps the spaces
    // after the colon. Empty means that the tool did not start or printed no colon, null that its
    // output was not UTF-8.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringLiteral("") : text.mid(colon + 1);
}

bool ToolControl::hasDRMFile(const QString &path)
{
    static const QStringList probed{QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("m4p"),
                                    QStringLiteral("mp4"), QStringLiteral("m4v")};
    const QString extension = QFileInfo(path).suffix();
    // A file with another suffix is answered without starting a process. A path without a suffix,
    // such as a plain folder name, goes on to the search, which runs find once per kind until one
    // matches.
    if (!extension.isEmpty() && !probed.contains(extension, Qt::CaseSensitive))
        return false;
    for (const QString &kind : probed) {
        if (findDRMForExtension(path, QStringLiteral("*.") + kind))
            return true;
    }
    return false;
}

bool ToolControl::findDRMForExtension(const QString &path, const QString &pattern)
{
    // find searches the whole tree below the path and runs the file tool on each match. The
    // arguments go over as a list, so the pattern and the ";" carry no shell quoting.
    const kv::Process::Result result = kv::Process::execute(
        kFindTool, {toolSafePath(path), QStringLiteral("-name"), pattern, QStringLiteral("-exec"), kFileTool,
                    QStringLiteral("{}"), QStringLiteral(";")});
    if (!result.started)
        return false;
    const QString text = decodeUtf8(result.standardOutput);
    const qsizetype at = text.isNull() ? -1 : text.indexOf(QLatin1String(" iTunes "));
    // Only the first hit is looked at, and it has to begin within the first 20000 characters of
    // the joined output.
    return at >= 0 && at < 20000;
}

float ToolControl::getAudioMediaLength(const QString &path)
{
    const auto clip = VCMovie::movieWithPath(path);
    return clip ? float(lm_ff_time_to_double(clip->trimDuration())) : 0.0f;
}

bool ToolControl::haveAudioTrackFromPath(const QString &path)
{
    const auto clip = VCMovie::movieWithPath(path);
    // A clip of 4 seconds or less answers false even when it has sound, and the movie's tracks are
    // then not looked at.
    if (!clip || lm_ff_time_to_double(clip->trimDuration()) <= 4.0)
        return false;
    const auto movie = clip->movie();
    return movie && !movie->audios().isEmpty();
}

QImage ToolControl::creatorImageFromStr(const QString &text, const QFont &font, const QColor &color)
{
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    QImage image = blankImage(size, Qt::transparent);
    // An empty text has no width and so no pixels; it is returned before a painter is opened on
    // it.
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(color);
    // drawText places the baseline, so the ascent moves the text down until its top meets the
    // image's top.
    painter.drawText(QPointF(0, metrics.ascent()), text);
    return image;
}

QImage ToolControl::createImageForImage(const QImage &image, const QSizeF &size)
{
    if (image.isNull())
        return {};
    QImage out = blankImage(size, Qt::black);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole picture stays visible: 200 x 100 in a size of 100 x 100 is drawn 50 high, with
    // black strips of 25 above and below.
    const QRectF fit = sizeMaxInSourceRect(QRectF(QPointF(0, 0), size), image.size());
    painter.drawImage(kv::ui::flipRect(fit, size.height()), image);
    return out;
}

QImage ToolControl::createResetAllBtnImage(const QSizeF &size)
{
    QImage out = blankImage(size, Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage back = kv::ui::NamedImage::image(QStringLiteral("BtnBack.png"));
    if (!back.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), size), back);
    QFont font(QStringLiteral("Lucida Grande"));
    font.setPointSizeF(14);
    const QString title = QStringLiteral("  Reset  ");
    // Measured with the font that draws the title, so the text stays centred even if Qt
    // substitutes another family.
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(title), metrics.height());
    const QRectF place = kv::ui::flipRect(sizeInMidSourceRect(QRectF(QPointF(0, 0), size), textSize), size.height());
    painter.setFont(font);
    painter.setPen(kv::ui::grey(0.8));
    painter.drawText(QPointF(place.left(), place.top() + metrics.ascent()), title);
    return out;
}

QImage ToolControl::rotateImage(int degrees, const QImage &image)
{
    // Other angles, -90 and 360 among them, give a null image. 90 and 270 swap width and height.
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return QImage(0, 0, QImage::Format_ARGB32_Premultiplied);
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Qt's y axis points down, so a turn that looks counter-clockwise is a negative angle here.
    return degrees == 0 ? source : source.transformed(QTransform().rotate(-degrees));
}

QImage ToolControl::imageFromCGImageRefForQuickTime(const QImage &bitmap)
{
    if (bitmap.isNull())
        return {};
    const QSizeF size = bitmap.size();
    QImage out = blankImage(size, Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn larger than the canvas, so the edges are cut off: 36 on the left and right, 45 at the
    // bottom and 30 at the top. A 640 x 480 bitmap is stretched to 712 x 555.
    const QRectF yUp(-36, -45, size.width() + 72, size.height() + 75);
    painter.drawImage(kv::ui::flipRect(yUp, size.height()), bitmap);
    return out;
}

QList<int> ToolControl::sequAryByFrame(const QList<int> &indices)
{
    QList<int> sorted = indices;
    std::stable_sort(sorted.begin(), sorted.end());
    return sorted;
}

QVariantList ToolControl::sequAryByFrame(const QVariantList &numbers)
{
    QVariantList sorted = numbers;
    // Compares whole parts only: 2.9 and 2.1 count as equal and keep their order, which is why the
    // sort has to be stable. A value that is not a number counts as 0.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QVariant &a, const QVariant &b) { return int(a.toDouble()) < int(b.toDouble()); });
    return sorted;
}
