// One piece of a stream-copy composition: one stream of a source file, where it starts on the
// output time line (seconds) and its rate (kept and archived, not applied when copying).
#pragma once

#include "media/LMMediaSource.h"
#include "platform/foundation/KeyedArchive.h"

#include <QString>

#include <cstdint>
#include <memory>

struct AVCodecParameters;
struct AVPacket;
struct AVStream;

class LMMovieCompositionTrack : public kv::Coding {
public:
    LMMovieCompositionTrack();
    ~LMMovieCompositionTrack() override;

    // Opens the source file (probing it once).
    void open();
    // The source's start time, seconds.
    double startTime() const;
    // The copied stream's codec id, 0 without a stream.
    int32_t codecID();
    // The copied stream's codec parameters (FFmpeg's codec description of a stream), or null.
    AVCodecParameters *codecContext();
    // Opens the source and returns its stream at index `track`; null without one.
    AVStream *avstream();
    // The next packet of any stream of the source; false at the end or on an error.
    bool readSourceFrame(AVPacket *packet);
    // The next packet of stream `track`, its decoding time stored in `dts` (seconds); at the
    // end, sets `finished` and returns false.
    bool readFrame(AVPacket *packet);
    // FFmpeg's media type of the stream (-1 without one).
    int mediaType();
    bool isVideo() { return mediaType() == 0; }
    bool isAudio() { return mediaType() == 1; }

    QString className() const override { return QStringLiteral("LMMovieCompositionTrack"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    QString path() const { return _source ? _source->path() : QString(); }
    // A new, unopened source for the path.
    void setPath(const QString &path);

    bool finished() const { return _finished; }
    void setFinished(bool finished) { _finished = finished; }
    int32_t track() const { return _track; }
    void setTrack(int32_t track) { _track = track; }
    int32_t map() const { return _map; }
    void setMap(int32_t map) { _map = map; }
    std::shared_ptr<LMMediaSource> source() const { return _source; }
    void setSource(const std::shared_ptr<LMMediaSource> &source) { _source = source; }
    double position() const { return _position; }
    void setPosition(double position) { _position = position; }
    double rate() const { return _rate; }
    void setRate(double rate) { _rate = rate; }
    double dts() const { return _dts; }
    void setDts(double dts) { _dts = dts; }

private:
    bool _finished = false;
    int32_t _track = 0;
    int32_t _map = 0;
    std::shared_ptr<LMMediaSource> _source;
    double _position = 0.0;
    double _rate = 1.0;
    double _dts = 0.0;
};
