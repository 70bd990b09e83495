// The thread that owns a recording's file: it takes the blocks the capture call-back leaves in
// its ring and encodes them through the media engine's file output, so the call-back never
// touches the disk or an encoder.
#pragma once

#include "capture/AudioBlockRing.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class LMFFMovieFileOutput;

class AudioFileWriter {
public:
    enum class Kind { Wav, Aac };

    // The file's format: 44100 Hz stereo; WAV holds 32-bit integer PCM, M4A AAC at kAacBitRate.
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kAacBitRate = 192000;
    // Up to 12 s of capture at 44100 Hz (fewer when the server hands over small pieces) before
    // a stalled disk makes the call-back drop audio; 4 MB.
    static constexpr std::size_t kRingBlocks = 512;

    // Creates the file (erasing one at the path), writes its header and starts the thread; the
    // samples it takes are interleaved float at kSampleRate and kChannels. Null, with `error`
    // set, when the file cannot be made.
    static std::unique_ptr<AudioFileWriter> create(const QString &path, Kind kind, QString *error);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter &) = delete;
    AudioFileWriter &operator=(const AudioFileWriter &) = delete;

    // The producer's end; one thread (the capture call-back) fills it.
    AudioBlockRing &ring() { return ring_; }
    // Blocks the producer could not hand over because the ring was full.
    void noteDropped() { dropped_.fetch_add(1, std::memory_order_relaxed); }

    // Writes what waits, finishes and closes the file, ends the thread. False when a write
    // failed or audio was dropped, so the file is not the whole recording. Call once, after
    // the producer has stopped.
    bool finish(QString *error);

private:
    AudioFileWriter();
    void run();
    void drain();

    AudioBlockRing ring_;
    std::unique_ptr<LMFFMovieFileOutput> output_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> dropped_{0};
    bool finished_ = false;
};
