/*
 * Turns the list of pieces into one file in four stages: pair each usable piece with an output
 * stream, write the header, copy packets slice by slice, then flush and move the temporary file
 * into place. The tracks do the reading and hold the state the slicing depends on, namely the last
 * decoding time and whether the input has ended. Every failure inside the export ends in fail(),
 * after the output context has been freed where one was made.
 */
#include "media/LMMovieComposition.h"

#include "media/LMFFMovie.h"
#include "platform/foundation/FileOps.h"

#include <QDebug>
#include <QFile>

#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

// Borrowed pointers: the track is held by _tracks, `input` belongs to the source's demultiplexer
// and `output` to the muxer context, so a Piece must not be used once either context is freed.
struct Piece {
    LMMovieCompositionTrack *track;
    AVStream *input;
    AVStream *output;
    double offset; // position - startTime, seconds
};

} // namespace

// The path is not opened here, so an unreadable file shows up during the export, which leaves that
// piece out.
void LMMovieComposition::insert(const QString &path, double position, double rate)
{
    auto track = std::make_shared<LMMovieCompositionTrack>();
    track->setPath(path);
    track->setPosition(position);
    track->setRate(rate);
    QList<std::shared_ptr<LMMovieCompositionTrack>> tracks = _tracks;
    tracks.append(track);
    _tracks = tracks;
}

bool LMMovieComposition::fail(const QString &message)
{
    errorString_ = message;
    qWarning().noquote() << "LMMovieComposition:" << message;
    return false;
}

bool LMMovieComposition::exportToFile(const QString &path)
{
    LMFFMovie::initialize();
    errorString_.clear();
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, name.constData()) < 0 || !out)
        return fail(QStringLiteral("no container writes \"%1\"").arg(path));
    // Microseconds, so 0.7 s.
    out->max_delay = 700000;

    QList<Piece> pieces;
    for (const auto &track : std::as_const(_tracks)) {
        // avstream() also opens the source, so it has to come before the startTime() call further
        // down.
        AVStream *input = track ? track->avstream() : nullptr;
        if (!input || !input->codecpar)
            continue;
        AVStream *output = avformat_new_stream(out, nullptr);
        if (!output || avcodec_parameters_copy(output->codecpar, input->codecpar) < 0)
            continue;
        output->codecpar->codec_tag = 0; // the muxer chooses its own
        // Just a hint: avformat_write_header() may replace it. That is why the copy loop rescales
        // to the output stream's time base as it stands after the header.
        output->time_base = input->time_base;
        // The index can differ from the place in _tracks: if the first piece has no stream, the
        // second one gets output stream 0.
        track->setMap(output->index);
        // A piece placed at 10 s whose source starts at 2 s gets offset 8, so its packet at 2 s
        // lands at 10 s.
        pieces.append({track.get(), input, output, track->position() - track->startTime()});
    }
    if (pieces.isEmpty()) {
        avformat_free_context(out);
        return fail(QStringLiteral("nothing to write to \"%1\"").arg(path));
    }

    // Formats flagged AVFMT_NOFILE do their own output; for them `pb` and `temp` stay unset and
    // the file steps below are skipped.
    const bool ownFile = !(out->oformat->flags & AVFMT_NOFILE);
    QString temp;
    if (ownFile) {
        QString error;
        temp = kv::makeTempFileBeside(path, QStringLiteral("composition"), &error);
        if (temp.isEmpty()) {
            avformat_free_context(out);
            return fail(QStringLiteral("cannot write \"%1\": %2").arg(path, error));
        }
        // The "file:" prefix keeps FFmpeg from taking a colon in the name for a protocol.
        const int opened = avio_open(&out->pb, (QByteArrayLiteral("file:") + QFile::encodeName(temp)).constData(),
                                     AVIO_FLAG_WRITE);
        if (opened < 0) {
            QFile::remove(temp);
            avformat_free_context(out);
            return fail(QStringLiteral("cannot write \"%1\": %2").arg(path, lm_ff_error_text(opened)));
        }
    }
    // The first failing result of the muxer or the file, 0 while all went well.
    int failure = avformat_write_header(out, nullptr);
    const char *failedStep = "writing the header";

    AVPacket *packet = failure < 0 ? nullptr : av_packet_alloc();
    double sliceEnd = 1.0;
    while (packet && failure >= 0) {
        bool progressed = false;
        // Track times are source times, so the slice limit is moved back by the offset: with
        // offset 8 and a slice ending at 9, the piece is read while its own time is below 1 s.
        for (const Piece &piece : std::as_const(pieces)) {
            LMMovieCompositionTrack *track = piece.track;
            // The offset in output ticks: 8 s becomes 8000 in a time base of 1/1000.
            const int64_t shift = av_rescale_q(int64_t(piece.offset * 1000000.0), AVRational{1, 1000000},
                                               piece.output->time_base);
            // The packet that crosses the limit is still written.
            while (failure >= 0 && !track->finished() && track->dts() < sliceEnd - piece.offset) {
                // A false result has also marked the track finished, so later slices pass it by.
                if (!track->readFrame(packet))
                    break;
                progressed = true;
                packet->stream_index = track->map();
                // Both time stamps get the same shift, which keeps the distance between decoding
                // and presentation.
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts = av_rescale_q(packet->pts, piece.input->time_base, piece.output->time_base) + shift;
                else
                    qInfo("AV_NOPTS_VALUE");
                if (packet->dts != AV_NOPTS_VALUE)
                    packet->dts = av_rescale_q(packet->dts, piece.input->time_base, piece.output->time_base) + shift;
                // Zero means unknown. The value read counts in the input's time base and is not
                // rescaled.
                packet->duration = 0;
                // The byte position refers to the source file and means nothing in the output.
                packet->pos = -1;
                failure = av_interleaved_write_frame(out, packet); // takes the packet's data
                failedStep = "writing the file";
                av_packet_unref(packet);
            }
        }
        // Only pieces with a stream take part, so a piece without one cannot hold the end back.
        double nextStart = std::numeric_limits<double>::infinity();
        for (const Piece &piece : std::as_const(pieces)) {
            if (!piece.track->finished())
                nextStart = std::min(nextStart, piece.track->dts() + piece.offset);
        }
        // Still infinite means that every piece has finished.
        if (std::isinf(nextStart))
            break;
        // With one piece at offset 8, the first slice reads nothing, the limit becomes 2, and as
        // the next start is 8 it jumps to 9, where reading can begin.
        sliceEnd += 1.0;
        // A far time stamp would leave a long row of empty slices: go straight to its slice.
        if (!progressed && nextStart >= sliceEnd)
            sliceEnd = std::floor(nextStart) + 1.0;
    }
    av_packet_free(&packet);

    if (failure >= 0) {
        // A null packet drains the packets still held for interleaving; this must precede the
        // trailer.
        failure = av_interleaved_write_frame(out, nullptr);
        if (failure >= 0)
            failure = av_write_trailer(out);
        failedStep = "writing the end of the file";
    }
    if (ownFile && out->pb) {
        avio_flush(out->pb);
        // Buffered output can fail without a muxer call returning an error, so the context's own
        // error is checked after the flush.
        if (failure >= 0 && out->pb->error < 0) {
            failure = out->pb->error;
            failedStep = "writing the file";
        }
        // Closed after a failure too, so the file handle is released; an earlier error keeps its
        // place as the reported cause.
        const int closed = avio_closep(&out->pb);
        if (failure >= 0 && closed < 0) {
            failure = closed;
            failedStep = "closing the file";
        }
    }
    avformat_free_context(out);
    if (failure < 0) {
        if (!temp.isEmpty())
            QFile::remove(temp);
        return fail(QStringLiteral("cannot write \"%1\": %2 (while %3)").arg(path, lm_ff_error_text(failure), QLatin1String(failedStep)));
    }
    QString error;
    // The rename comes after the close, when the whole content has been handed to the system.
    if (!temp.isEmpty() && !kv::commitTempFile(temp, path, &error))
        return fail(error);
    return true;
}
