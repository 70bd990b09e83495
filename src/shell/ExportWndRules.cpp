/*
 * Turns the choices made for one export into display texts, a free output path and reasons for
 * refusal, through plain functions that keep no state between calls. A destination code selects
 * the texts and the format list, and the position in that list later selects the resolution
 * advice. The name and folder checks return an empty string when they find nothing wrong; the path
 * functions do not repeat them, so the checks belong first. The size estimate is in bytes, the
 * unit in which burnStatus() compares it with the disc's space.
 */
#include "shell/ExportWndRules.h"

#include "dvdmake/DVDImageMake.h"
#include "platform/foundation/FileOps.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace ExportWndRules {
namespace {

// QFileInfo::exists() follows links and is false for a link whose target is gone, so the second
// test is what keeps such a name counted as taken.
bool existsOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The path without its last extension ("a/Trip.mp4" -> "a/Trip"; a leading dot is no extension).
QString withoutExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // For ".mov" the suffix is "mov" and the name holds nothing else, so the path stays whole. The
    // suffix comes from the file name alone, so a dot in a folder, as in "a.b/Trip", cuts nothing.
    if (suffix.isEmpty() || info.fileName() == QLatin1Char('.') + suffix)
        return path;
    return path.left(path.size() - suffix.size() - 1);
}

} // namespace

Destination destination(int code)
{
    switch (code) {
    case DVD:
        return {QStringLiteral("DVD"), {}, {}, {}, {}};
    case iTunes:
        return {QStringLiteral("iTunes"), QStringLiteral("iTunes.png"), QStringLiteral("iTunes:"),
                QStringLiteral("Export movie to iTunes, the software will auto load movie with iTunes."),
                {QStringLiteral("iTunes (H.264)")}};
    case Movie:
        // The order of these formats is the index resolutionText() works with (1 iPhone, 2 iPad, 3
        // Apple TV), so a reordering has to be made in both places.
        return {QStringLiteral("Movie"), QStringLiteral("Local.png"), QStringLiteral("Movie:"),
                QStringLiteral("Export video to local and share your video to iPad, iPhone or Apple TV ."),
                {QStringLiteral("MOV (Computer's Video format)"), QStringLiteral("iPhone (H.264)"),
                 QStringLiteral("iPad (H.264)"), QStringLiteral("Apple TV (H.264)")}};
    case Facebook:
        return {QStringLiteral("Facebook"), QStringLiteral("Facebook.png"), QStringLiteral("Facebook:"),
                QStringLiteral("Export movie to local, Facebook support the video format."),
                {QStringLiteral("Facebook (H.264)")}};
    case YouTube:
        return {QStringLiteral("YouTube"), QStringLiteral("Youtube.png"), QStringLiteral("YouTube:"),
                QStringLiteral("Export movie to local, YouTube support the video format."),
                {QStringLiteral("YouTube (H.264)")}};
    default:
        return {};
    }
}

QString movieOutputPath(const QString &folder, const QString &name, const std::function<bool(const QString &)> &exists)
{
    const auto there = exists ? exists : existsOnDisk;
    const QString base = withoutExtension(QStringLiteral("%1/%2").arg(folder, name));
    QString candidate = base + QStringLiteral(".mov");
    // With Trip.mov and Trip_1.mov present, the loop ends at Trip_2.mov. The number is put after
    // the base each time, so numbers do not pile up as in Trip_1_2.mov.
    for (int counter = 1; there(candidate); ++counter)
        candidate = QStringLiteral("%1_%2.mov").arg(base).arg(counter);
    return candidate;
}

QString dvdOutputPath(int kind, const QString &folder, const QString &name,
                      const std::function<bool(const QString &)> &exists)
{
    if (kind < 1 || kind > 3)
        return {};
    const auto there = exists ? exists : existsOnDisk;
    const QString base = withoutExtension(QStringLiteral("%1/%2").arg(folder, name));
    // Kind 1 is a folder and gets no extension, giving Trip, then Trip_1; for the other two the
    // number goes before the extension, as in Trip_1.iso.
    const QString extension = kind == 2 ? QStringLiteral(".dvdmedia") : kind == 3 ? QStringLiteral(".iso") : QString();
    QString candidate = base + extension;
    for (int counter = 1; there(candidate); ++counter)
        candidate = QStringLiteral("%1_%2%3").arg(base).arg(counter).arg(extension);
    return candidate;
}

int64_t totalUsedSpace(float seconds)
{
    // Megabytes per second at 8000 kbit/s, worked in single precision as the estimate always was.
    const float mebibytes = seconds * 8000.0f / 1000.0f / 8.0f * 1048576.0f;
    // For 60 seconds the product above is 62914560, and the factor 1.024 makes it 64424509.44,
    // returned as 64424509.
    return int64_t(double(mebibytes) * 1.024);
}

QString resolutionText(int code, int formatIndex, const QSizeF &size)
{
    if (code == DVD)
        return {};
    // int() cuts fractions off, so a size of 1279.9 by 720 is shown as "1279*720".
    const QString sizeText = QStringLiteral("%1*%2").arg(int(size.width())).arg(int(size.height()));
    if (code != Movie)
        return sizeText;
    switch (formatIndex) {
    case 1:
        return QStringLiteral("%1 , the best resolution for iPhone is 1280*720, 960*540 or 640*360 .").arg(sizeText);
    case 2:
        return QStringLiteral("%1 , the best resolution for iPad is 1280*720, 960*540 or 640*360 .").arg(sizeText);
    case 3:
        return QStringLiteral("%1 , the best resolution for Apple TV is 960*540 or 640*360 .").arg(sizeText);
    default:
        return sizeText;
    }
}

// The tests run from the missing drive to the space, so the first obstacle is the one reported.
// `canBurn` must not be null; it turns true only after the last test, and space exactly equal to
// `needed` is enough.
QString burnStatus(const DiscState &disc, int64_t needed, bool *canBurn)
{
    *canBurn = false;
    if (!disc.hasDevice)
        return QStringLiteral("NO Device.");
    if (!disc.present)
        return QStringLiteral("No disc, please insert a blank disc.");
    if (!disc.blank)
        return QStringLiteral("Disc not blank, please insert a blank disc.");
    if (disc.writableSpace < needed)
        return QStringLiteral("Disc space is not enough.");
    *canBurn = true;
    return kReadyToBurn;
}

QColor statusColor(const QString &status)
{
    // The text itself decides the colour, so the ready message must stay the shared constant; a
    // differently worded one would show in red.
    if (status == kReadyToBurn)
        return QColor::fromRgbF(75 / 255.0f, 139 / 255.0f, 1.0f, 1.0f);
    return QColor(Qt::red);
}

QString nameProblem(const QString &name, bool forDVD)
{
    // trimmed() serves this test alone: a name of blanks counts as empty, while " Trip " goes on
    // to the other checks with its blanks.
    if (name.trimmed().isEmpty())
        return forDVD ? QStringLiteral("Please input DVD name .") : QStringLiteral("Please input video name .");
    if (!kv::isSafeFileName(name) || name.contains(QLatin1Char('/')))
        return QStringLiteral("The name \"%1\" cannot be used: it must not contain \"/\", be \".\" or \"..\", or be "
                              "longer than 255 bytes.").arg(name);
    if (forDVD && DVDImageMake::volumeIdForName(name).isEmpty())
        return QStringLiteral("The DVD name \"%1\" cannot be used as the name of a disc.").arg(name);
    return {};
}

QString folderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return QStringLiteral("The folder \"%1\" does not exist.").arg(folder);
    // Making an entry in a directory takes both write and search permission, so both are asked
    // for.
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("The folder \"%1\" cannot be written.").arg(folder);
    return {};
}

} // namespace ExportWndRules
