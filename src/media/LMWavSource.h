// A three-hour silent WAV stream (32-bit float stereo, 44100 Hz) made up in memory.
#pragma once

#include "media/LMCustomSource.h"

class LMWavSource : public LMCustomSource {
public:
    static constexpr int headerSize = 56;
    static constexpr int64_t datasize = 3810240000LL;

    static std::shared_ptr<LMWavSource> make() { return std::make_shared<LMWavSource>(); }

    QString path() const override { return QStringLiteral("filename.wav"); }
    int64_t filesize() const override { return datasize + headerSize; }
    int read(uint8_t *buffer, int size) override;
    int readData(uint8_t *buffer, int size);
    int readData(uint8_t *buffer, int64_t offset, int size);

    // The 56-byte header served before the silence.
    static const uint8_t *header();

protected:
    std::shared_ptr<LMMediaSource> makeEmpty() const override;
};
