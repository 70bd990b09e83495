// Writes one output file from several media files placed on a common time line by copying
// their compressed packets (no decoding, no encoding): each piece's time stamps are rescaled to
// the output stream and shifted by where the piece starts. Packets reach the muxer in slices
// of one second of output time, piece after piece within each slice.
#pragma once

#include "media/LMMovieCompositionTrack.h"

#include <QList>
#include <QString>

#include <memory>

class LMMovieComposition {
public:
    // Appends a piece: the first stream of the file at `path`, starting at `position` seconds.
    void insert(const QString &path, double position, double rate);
    // Writes the output (muxer chosen from the file name). Pieces without a stream are left
    // out. The file is written under a hidden name beside the path and renamed onto it (mode
    // from the umask) only when every packet, the trailer and the close succeeded. True when
    // it was written; a failure leaves no partial output, any earlier file at the path as it
    // was, and errorString() naming the cause.
    bool exportToFile(const QString &path);
    QString errorString() const { return errorString_; }

    QList<std::shared_ptr<LMMovieCompositionTrack>> tracks() const { return _tracks; }
    void setTracks(const QList<std::shared_ptr<LMMovieCompositionTrack>> &tracks) { _tracks = tracks; }

private:
    bool fail(const QString &message);

    QList<std::shared_ptr<LMMovieCompositionTrack>> _tracks;
    QString errorString_;
};
