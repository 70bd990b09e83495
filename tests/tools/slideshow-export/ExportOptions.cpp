/*
 * Turns the argument list into a filled ExportOptions, or into false and a one-line reason.
 * parseExportOptions walks the arguments once, checks each value as it meets it, and notes which
 * movie-only and DVD-only options it saw. Rules that tie several options together wait until the
 * loop has ended, so the order of the options does not matter to them: checkDVDOptions holds the
 * DVD rules and checkTitles the rule for title times. The values gather in a local ExportOptions
 * that is copied to the caller only on success.
 */
#include "ExportOptions.h"

#include "dvdmake/DVDImageMake.h"
#include "platform/disc/DiscDevice.h"
#include "platform/foundation/FileOps.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Reads a finite number of seconds, zero or more, with spaces around it allowed. *value is written
// only on success, so a failed parse leaves the caller's default alone.
bool parseSeconds(const QString &text, double *value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return false;
    *value = v;
    return true;
}

// Both bounds are inclusive. A number too large for an int makes toInt fail, so it is refused and
// not wrapped into the range. *value is written only on success.
bool parseInt(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

// The result is always false, so a check can report and leave in one statement: return fail(...).
// error may be null when the caller wants no reason.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Runs once the whole command line is read, and stops at the first broken rule. It also writes to
// o: dvdMenu is settled here from noMenu. The output kind is checked before the path, because what
// --out must look like depends on it.
bool checkDVDOptions(ExportOptions &o, const QStringList &movieOnly, bool noMenu, bool haveAspect, QString *error)
{
    using Output = ExportOptions::DVDOutput;
    if (!movieOnly.isEmpty())
        return fail(error, QStringLiteral("%1 does not go with --dvd (a DVD has its own frame size, rate and bit rate)")
                               .arg(movieOnly.first()));
    // A separate flag is needed because dvdAspect starts at 0, which is also the value for 4:3;
    // the field cannot show whether the option was given.
    if (!haveAspect)
        return fail(error, QStringLiteral("--dvd needs --aspect 16:9 or 4:3"));
    if (noMenu && !o.dvdMenuName.isEmpty())
        return fail(error, QStringLiteral("--menu and --no-menu exclude each other"));
    // The parser accepts only 1 to 120 seconds, so a value above 0 means that --menu-duration was
    // given.
    if (noMenu && o.dvdMenuDuration > 0)
        return fail(error, QStringLiteral("--menu-duration needs a menu"));
    o.dvdMenu = !noMenu;
    if (o.dvdOutput == Output::None)
        return fail(error, QStringLiteral("--dvd needs --dvd-output folder, package, iso or disc"));
    if (o.dvdName.isEmpty())
        return fail(error, QStringLiteral("--dvd needs --dvd-name NAME"));
    // A disc is addressed by its drive and has no output path. This branch returns early so that
    // the --out rules further down do not apply to it.
    if (o.dvdOutput == Output::Disc) {
        if (o.burnDevice.isEmpty())
            return fail(error, QStringLiteral("--dvd-output disc needs --burn-device ADDRESS"));
        if (!o.out.isEmpty())
            return fail(error, QStringLiteral("--out is not used with --dvd-output disc"));
        return true;
    }
    if (!o.burnDevice.isEmpty())
        return fail(error, QStringLiteral("--burn-device goes only with --dvd-output disc"));
    if (o.out.isEmpty())
        return fail(error, QStringLiteral("no output: --out PATH is required"));
    // The exporter makes an image exactly when the name ends in ".iso".
    const QString suffix = QFileInfo(o.out).suffix();
    // suffix() is the part after the last dot, and the comparison is case-sensitive: "Film.iso"
    // passes as an image, "Film.ISO" does not.
    if (o.dvdOutput == Output::Image && suffix != QLatin1String("iso"))
        return fail(error, QStringLiteral("the output \"%1\" must be a .iso file").arg(o.out));
    if (o.dvdOutput == Output::Package && suffix != QLatin1String("dvdmedia"))
        return fail(error, QStringLiteral("the output \"%1\" must be a .dvdmedia package").arg(o.out));
    // Any other name will do for a folder, with or without a suffix; only "iso" would turn the
    // result into an image.
    if (o.dvdOutput == Output::Folder && suffix == QLatin1String("iso"))
        return fail(error, QStringLiteral("a DVD folder cannot be named \"%1\" (use --dvd-output iso for an image)").arg(o.out));
    return true;
}

QString describeTitle(const ExportOptions::Title &t)
{
    return QStringLiteral("\"%1\" (%2-%3 s)").arg(t.text).arg(t.start).arg(t.end);
}

// The text track holds one title at a time: titles may touch but not overlap.
bool checkTitles(const QList<ExportOptions::Title> &titles, QString *error)
{
    // Sorts a copy, so the titles keep their command line order in the options.
    QList<ExportOptions::Title> sorted = titles;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        // Comparing neighbours is enough because the parser guarantees that each title ends after
        // it starts. Titles at 0-5 and 5-8 pass since 5 is not below 5; 0-5 and 4-8 fail, and so
        // do two titles with the same start.
        if (sorted[i].start < sorted[i - 1].end)
            return fail(error, QStringLiteral("the titles %1 and %2 overlap (the text track shows one title at a time)")
                                   .arg(describeTitle(sorted[i - 1]), describeTitle(sorted[i])));
    }
    return true;
}

} // namespace

QString exportUsage()
{
    // This text is kept by hand and must change along with the parser. The adjacent literals join
    // into one string, so a piece that continues a line has to end with a space.
    return QStringLiteral(
        "usage: slideshow-export [--size WxH] [--fps N] [--bitrate KBPS] [--motion NAME] [--transition NAME] "
        "[--slideshow NAME --group N] [--music FILE]... [--voice FILE@SECONDS]... [--title TEXT@START-END]... "
        "[--title-template NAME] --out FILE.mov MEDIA...\n"
        "       slideshow-export --dvd ntsc|pal --aspect 16:9|4:3 [--menu NAME [--menu-duration SECONDS] | --no-menu] "
        "--dvd-output folder|package|iso|disc --dvd-name NAME [--burn-device ADDRESS] [--force] [--out PATH] "
        "[slideshow options] MEDIA...\n"
        "       slideshow-export --project DIR [--size WxH] [--fps N] [--bitrate KBPS] [DVD options] --out PATH");
}

// On failure *options is left untouched. A single-value option given twice keeps its last value,
// while --music, --voice, --title and the media add up in the order given.
bool parseExportOptions(const QStringList &arguments, ExportOptions *options, QString *error)
{
    ExportOptions o;
    bool haveGroup = false;
    QStringList movieOnly; // options a DVD does not take (its format is fixed)
    QStringList dvdOnly;   // options that mean nothing without --dvd
    bool noMenu = false;
    bool haveAspect = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        // Everything after a bare "--" is media, which lets a file name itself begin with two
        // dashes.
        if (arg == QLatin1String("--")) {
            o.media += arguments.mid(i + 1);
            break;
        }
        // Only two dashes mark an option, so an argument such as "-1.jpg" counts as media.
        if (!arg.startsWith(QLatin1String("--"))) {
            o.media.append(arg);
            continue;
        }
        // Options without a value.
        if (arg == QLatin1String("--no-menu")) {
            noMenu = true;
            dvdOnly.append(arg);
            continue;
        }
        if (arg == QLatin1String("--force")) {
            o.force = true;
            dvdOnly.append(arg);
            continue;
        }
        if (i + 1 >= arguments.size())
            return fail(error, QStringLiteral("%1 needs a value").arg(arg));
        // Moves the loop index past the value. The next argument is taken whatever it looks like,
        // even if it begins with "--".
        const QString value = arguments[++i];
        if (arg == QLatin1String("--size")) {
            // At most five digits a side can match, and parseInt then narrows the range.
            // "1280x720" yields 1280 and 720 and passes; "1281x720" is in range but fails the even
            // test.
            static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
            const auto match = pattern.match(value);
            int w = 0, h = 0;
            // H.264 4:2:0 wants even sides; the picture layer and the encoder cap the size.
            if (!match.hasMatch() || !parseInt(match.captured(1), 16, 4096, &w) || !parseInt(match.captured(2), 16, 4096, &h)
                || w % 2 || h % 2)
                return fail(error, QStringLiteral("bad size \"%1\" (expected WxH, even numbers from 16 to 4096)").arg(value));
            o.size = QSize(w, h);
            // Tells a size that was asked for from the default, even when both are 1280x720.
            o.sizeGiven = true;
            movieOnly.append(arg);
        } else if (arg == QLatin1String("--fps")) {
            if (!parseInt(value, 1, 120, &o.fps))
                return fail(error, QStringLiteral("bad frame rate \"%1\" (expected 1 to 120)").arg(value));
            movieOnly.append(arg);
        } else if (arg == QLatin1String("--bitrate")) {
            if (!parseInt(value, 100, 100000, &o.bitrateKbps))
                return fail(error, QStringLiteral("bad bit rate \"%1\" (expected 100 to 100000 kbit/s)").arg(value));
            movieOnly.append(arg);
        } else if (arg == QLatin1String("--motion")) {
            o.motion = value;
        } else if (arg == QLatin1String("--transition")) {
            o.transition = value;
        } else if (arg == QLatin1String("--slideshow")) {
            o.slideshow = value;
        } else if (arg == QLatin1String("--title-template")) {
            o.titleTemplate = value;
        } else if (arg == QLatin1String("--group")) {
            if (!parseInt(value, 1, 1000, &o.group))
                return fail(error, QStringLiteral("bad group size \"%1\" (expected 1 to 1000)").arg(value));
            haveGroup = true;
        } else if (arg == QLatin1String("--music")) {
            o.music.append(value);
        } else if (arg == QLatin1String("--project")) {
            if (value.isEmpty())
                return fail(error, QStringLiteral("--project needs a folder"));
            o.project = value;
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
            // Only the part after the last "@" is split, so dashes in the text do no harm: "Part
            // 1-2@3-7.5" runs from 3 to 7.5. A minus sign in a time makes a third piece and fails
            // the size test. Without an "@" the list is empty and fails too.
            const QStringList span = at < 0 ? QStringList() : value.mid(at + 1).split(QLatin1Char('-'));
            if (at <= 0 || span.size() != 2 || !parseSeconds(span[0], &title.start) || !parseSeconds(span[1], &title.end)
                || title.end <= title.start)
                return fail(error, QStringLiteral("bad title \"%1\" (expected TEXT@START-END, START < END)").arg(value));
            title.text = value.left(at);
            o.titles.append(title);
        } else if (arg == QLatin1String("--out")) {
            o.out = value;
        } else if (arg == QLatin1String("--dvd")) {
            // Setting the standard is what makes isDVD() true, and that picks the set of rules
            // applied after the loop.
            if (value == QLatin1String("ntsc"))
                o.dvdStandard = ExportOptions::DVDStandard::NTSC;
            else if (value == QLatin1String("pal"))
                o.dvdStandard = ExportOptions::DVDStandard::PAL;
            else
                return fail(error, QStringLiteral("bad TV standard \"%1\" (expected ntsc or pal)").arg(value));
        } else if (arg == QLatin1String("--aspect")) {
            if (value == QLatin1String("4:3"))
                o.dvdAspect = 0;
            else if (value == QLatin1String("16:9"))
                o.dvdAspect = 1;
            else
                return fail(error, QStringLiteral("bad aspect \"%1\" (expected 16:9 or 4:3)").arg(value));
            haveAspect = true;
            dvdOnly.append(arg);
        } else if (arg == QLatin1String("--menu")) {
            if (value.trimmed().isEmpty())
                return fail(error, QStringLiteral("--menu needs a template name"));
            o.dvdMenuName = value;
            dvdOnly.append(arg);
        } else if (arg == QLatin1String("--menu-duration")) {
            // parseSeconds alone would accept 0, which the field reserves for the template's own
            // duration, hence the lower bound of 1.
            if (!parseSeconds(value, &o.dvdMenuDuration) || o.dvdMenuDuration < 1 || o.dvdMenuDuration > 120)
                return fail(error, QStringLiteral("bad menu duration \"%1\" (expected 1 to 120 seconds)").arg(value));
            dvdOnly.append(arg);
        } else if (arg == QLatin1String("--dvd-output")) {
            if (value == QLatin1String("folder"))
                o.dvdOutput = ExportOptions::DVDOutput::Folder;
            else if (value == QLatin1String("package"))
                o.dvdOutput = ExportOptions::DVDOutput::Package;
            else if (value == QLatin1String("iso"))
                o.dvdOutput = ExportOptions::DVDOutput::Image;
            else if (value == QLatin1String("disc"))
                o.dvdOutput = ExportOptions::DVDOutput::Disc;
            else
                return fail(error, QStringLiteral("bad DVD output \"%1\" (expected folder, package, iso or disc)").arg(value));
            dvdOnly.append(arg);
        } else if (arg == QLatin1String("--dvd-name")) {
            // The name becomes a file name in the work folder and the volume id.
            if (!kv::isSafeFileName(value) || DVDImageMake::volumeIdForName(value).isEmpty())
                return fail(error, QStringLiteral("bad DVD name \"%1\" (a plain name: not empty, no \"/\", not \".\" or "
                                                  "\"..\", at most 255 bytes)")
                                       .arg(value));
            o.dvdName = value;
            dvdOnly.append(arg);
        } else if (arg == QLatin1String("--burn-device")) {
            // The lookup serves only as a check here; the address is stored as it was typed.
            if (!kv::DiscDevice::deviceForAddress(value))
                return fail(error, QStringLiteral("bad burn device \"%1\" (expected a drive such as /dev/sr0 or stdio:PATH)")
                                       .arg(value));
            o.burnDevice = value;
            dvdOnly.append(arg);
        } else {
            return fail(error, QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (!o.isDVD()) {
        if (!dvdOnly.isEmpty())
            return fail(error, QStringLiteral("%1 needs --dvd ntsc|pal").arg(dvdOnly.first()));
        if (o.out.isEmpty())
            return fail(error, QStringLiteral("no output: --out FILE.mov is required"));
        // Lower-casing lets "Film.MOV" pass, unlike the DVD suffixes, which are compared as
        // written.
        if (QFileInfo(o.out).suffix().toLower() != QLatin1String("mov"))
            return fail(error, QStringLiteral("the output \"%1\" must be a .mov file").arg(o.out));
    } else if (!checkDVDOptions(o, movieOnly, noMenu, haveAspect, error)) {
        return false;
    }
    if (!o.project.isEmpty()) {
        // The project brings its own timeline.
        if (!o.media.isEmpty())
            return fail(error, QStringLiteral("--project takes no photos or clips"));
        // Size, frame rate and bit rate are absent from this list because they describe the output
        // and not the timeline, so they may go with a project.
        const bool slideshowOptions = !o.music.isEmpty() || !o.voices.isEmpty() || !o.titles.isEmpty() || !o.motion.isEmpty()
                                      || !o.transition.isEmpty() || !o.slideshow.isEmpty() || !o.titleTemplate.isEmpty();
        if (slideshowOptions)
            return fail(error, QStringLiteral("--project takes its music, titles and templates from the project"));
        *options = o;
        return true;
    }
    if (o.media.isEmpty())
        return fail(error, QStringLiteral("no photos or clips given"));
    // True when exactly one of the two was given. With --slideshow alone the sides are false and
    // true; with --group alone they are true and false.
    if (o.slideshow.isEmpty() != !haveGroup)
        return fail(error, QStringLiteral("--slideshow and --group go together"));
    // Titles are compared only here, once all of them are known; a project has returned earlier
    // and has none from the command line.
    if (!checkTitles(o.titles, error))
        return false;
    *options = o;
    return true;
}
