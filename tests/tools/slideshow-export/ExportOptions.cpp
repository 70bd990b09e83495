#include "ExportOptions.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

bool parseSeconds(const QString &text, double *value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return false;
    *value = v;
    return true;
}

bool parseInt(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

QString exportUsage()
{
    return QStringLiteral(
        "usage: slideshow-export [--size WxH] [--fps N] [--bitrate KBPS] [--motion NAME] [--transition NAME] "
        "[--slideshow NAME --group N] [--music FILE]... [--voice FILE@SECONDS]... [--title TEXT@START-END]... "
        "--out FILE.mov MEDIA...");
}

bool parseExportOptions(const QStringList &arguments, ExportOptions *options, QString *error)
{
    ExportOptions o;
    bool haveGroup = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        if (arg == QLatin1String("--")) {
            o.media += arguments.mid(i + 1);
            break;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            o.media.append(arg);
            continue;
        }
        if (i + 1 >= arguments.size())
            return fail(error, QStringLiteral("%1 needs a value").arg(arg));
        const QString value = arguments[++i];
        if (arg == QLatin1String("--size")) {
            static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
            const auto match = pattern.match(value);
            int w = 0, h = 0;
            // H.264 4:2:0 wants even sides; the picture layer and the encoder cap the size.
            if (!match.hasMatch() || !parseInt(match.captured(1), 16, 4096, &w) || !parseInt(match.captured(2), 16, 4096, &h)
                || w % 2 || h % 2)
                return fail(error, QStringLiteral("bad size \"%1\" (expected WxH, even numbers from 16 to 4096)").arg(value));
            o.size = QSize(w, h);
        } else if (arg == QLatin1String("--fps")) {
            if (!parseInt(value, 1, 120, &o.fps))
                return fail(error, QStringLiteral("bad frame rate \"%1\" (expected 1 to 120)").arg(value));
        } else if (arg == QLatin1String("--bitrate")) {
            if (!parseInt(value, 100, 100000, &o.bitrateKbps))
                return fail(error, QStringLiteral("bad bit rate \"%1\" (expected 100 to 100000 kbit/s)").arg(value));
        } else if (arg == QLatin1String("--motion")) {
            o.motion = value;
        } else if (arg == QLatin1String("--transition")) {
            o.transition = value;
        } else if (arg == QLatin1String("--slideshow")) {
            o.slideshow = value;
        } else if (arg == QLatin1String("--group")) {
            if (!parseInt(value, 1, 1000, &o.group))
                return fail(error, QStringLiteral("bad group size \"%1\" (expected 1 to 1000)").arg(value));
            haveGroup = true;
        } else if (arg == QLatin1String("--music")) {
            o.music.append(value);
        } else if (arg == QLatin1String("--voice")) {
            const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
            ExportOptions::Voice voice;
            if (at <= 0 || !parseSeconds(value.mid(at + 1), &voice.start))
                return fail(error, QStringLiteral("bad voice-over \"%1\" (expected FILE@SECONDS)").arg(value));
            voice.path = value.left(at);
            o.voices.append(voice);
        } else if (arg == QLatin1String("--title")) {
            const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
            ExportOptions::Title title;
            const QStringList span = at < 0 ? QStringList() : value.mid(at + 1).split(QLatin1Char('-'));
            if (at <= 0 || span.size() != 2 || !parseSeconds(span[0], &title.start) || !parseSeconds(span[1], &title.end)
                || title.end <= title.start)
                return fail(error, QStringLiteral("bad title \"%1\" (expected TEXT@START-END, START < END)").arg(value));
            title.text = value.left(at);
            o.titles.append(title);
        } else if (arg == QLatin1String("--out")) {
            o.out = value;
        } else {
            return fail(error, QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (o.out.isEmpty())
        return fail(error, QStringLiteral("no output: --out FILE.mov is required"));
    if (QFileInfo(o.out).suffix().toLower() != QLatin1String("mov"))
        return fail(error, QStringLiteral("the output \"%1\" must be a .mov file").arg(o.out));
    if (o.media.isEmpty())
        return fail(error, QStringLiteral("no photos or clips given"));
    if (o.slideshow.isEmpty() != !haveGroup)
        return fail(error, QStringLiteral("--slideshow and --group go together"));
    *options = o;
    return true;
}
