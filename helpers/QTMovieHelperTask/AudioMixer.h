// Mixes audio pieces into one audio file: each piece is a media file placed at a position
// (seconds) on the output's time line and played at a rate (1 = as recorded; another rate
// speeds it up or slows it down, pitch included). The pieces are decoded with the media
// engine, mixed as 32-bit float stereo at 44100 Hz (overlapping pieces add up, clipped to
// full scale) and encoded through the engine's movie file output, whose container and codec
// follow the output's extension (".m4a": AAC).
#pragma once

#include <QList>
#include <QString>

struct MixPiece {
    QString path;
    double position = 0;
    double rate = 1;
};

// Writes the mix to `partPath` and moves it to `outputPath` when it is complete. False, with
// a message in `error`, when nothing usable could be written; the output is then untouched.
// A piece that cannot be read is left out (logged), unless `requireEvery` is set.
bool mixPieces(const QList<MixPiece> &pieces, const QString &outputPath, const QString &partPath, QString *error,
               bool requireEvery = false);
