// The audio joiner helper.
//   QTMovieHelperTask joiner <job archive>       mixes the job's tracks into the job's path
//   QTMovieHelperTask rater <source> <output> <rate>   writes the source's sound at the rate
// Exit status 0 when the output was written; 1 when it could not be; 2 for a bad command line.
#include "AudioMixer.h"

#include "media/VideoJoiner.h"
#include "platform/foundation/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Returning the status lets a caller print the text and end with it in one statement, as rater()
// and main() do.
int usage()
{
    std::fprintf(stderr, "usage: QTMovieHelperTask joiner <job archive>\n"
                         "       QTMovieHelperTask rater <source> <output> <rate>\n");
    return 2;
}

int joiner(const QString &archivePath)
{
    const auto job = VideoJoiner::joinerWithPath(archivePath);
    if (!job) {
        std::fprintf(stderr, "joiner: cannot read the job \"%s\"\n", qPrintable(archivePath));
        return 1;
    }
    // Checked before any mixing, because the part file's name is derived from the job's path as
    // well as from the archive's.
    if (job->path().isEmpty()) {
        std::fprintf(stderr, "joiner: the job names no output\n");
        return 1;
    }
    QList<MixPiece> pieces;
    for (const auto &track : job->tracks())
        pieces.append(MixPiece{track->path(), track->position(), track->rate()});
    QString error;
    // requireEvery keeps its default of false here, so a job with an unreadable track still ends
    // with status 0 if the mix can be written, and the gap shows only on stderr.
    if (!mixPieces(pieces, job->path(), VideoJoiner::partFilePath(archivePath, job->path()), &error)) {
        std::fprintf(stderr, "joiner: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

int rater(const QString &source, const QString &output, const QString &rateText)
{
    bool ok = false;
    const double rate = rateText.toDouble(&ok);
    // Text that is no number counts as a bad command line (2). A number out of range, such as
    // 0.005, passes here and is refused when mixPieces opens the piece, which ends with 1.
    if (!ok)
        return usage();
    const QFileInfo info(output);
    // The part file lies in the output's own folder and keeps its extension, since the encoder
    // picks the container by it: "song.m4a" gives the prefix ".song.m4a-rating-" and the suffix
    // ".m4a".
    const QString part = kv::makeTempFile(info.absolutePath(), QStringLiteral(".") + info.fileName() + QStringLiteral("-rating-"),
                                          info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix());
    if (part.isEmpty()) {
        std::fprintf(stderr, "rater: cannot write beside \"%s\"\n", qPrintable(output));
        return 1;
    }
    QString error;
    if (!mixPieces({MixPiece{source, 0.0, rate}}, output, part, &error, true)) {
        // An unreadable source makes mixPieces return before it touches the part file, so the
        // temporary file has to be removed here.
        QFile::remove(part);
        std::fprintf(stderr, "rater: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_FATAL);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.size() == 2 && args[0] == QLatin1String("joiner"))
        return joiner(args[1]);
    if (args.size() == 4 && args[0] == QLatin1String("rater"))
        return rater(args[1], args[2], args[3]);
    return usage();
}
