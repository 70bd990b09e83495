// The DVD encoder's rate control, read back from a made MPEG-2 program stream: constant rate
// (minimum = maximum = the project's bit rate), the VBV buffer size, and the mux rate in every
// pack header, for both TV standards.
#include "dvdmake/DVDLibrary.h"
#include "export/DVDLibraryExtention.h"
#include "media/LMFFMovieFileOutput.h"
#include "platform/picture/BitmapContext.h"
#include "support/EncodeProbe.h"
#include "support/MediaFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Big-endian bit reader over a byte range.
class Bits {
public:
    Bits(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint32_t read(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            const size_t byte = bit_ / 8;
            value = (value << 1) | (byte < size_ ? (data_[byte] >> (7 - bit_ % 8)) & 1u : 0u);
        }
        return value;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t bit_ = 0;
};

// What the video elementary stream says about its rate control.
struct VideoRates {
    int64_t bitRate = -1;      // bits per second, sequence header with its extension
    int64_t vbvBits = -1;      // VBV buffer size in bits
    int pictures = 0;
    int unsetVbvDelays = 0;    // pictures whose vbv_delay is 0xFFFF (variable rate)
};

void scanVideo(const uint8_t *data, size_t size, VideoRates &rates)
{
    uint32_t rateValue = 0, vbvValue = 0;
    for (size_t i = 0; i + 4 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        Bits bits(data + i + 4, size - i - 4);
        if (data[i + 3] == 0xB3) { // sequence header
            bits.read(12 + 12 + 4 + 4);
            rateValue = bits.read(18);
            bits.read(1);
            vbvValue = bits.read(10);
        } else if (data[i + 3] == 0xB5 && (data[i + 4] >> 4) == 1) { // sequence extension
            bits.read(4 + 8 + 1 + 2 + 2 + 2);
            const uint32_t rateExtension = bits.read(12);
            bits.read(1);
            const uint32_t vbvExtension = bits.read(8);
            rates.bitRate = int64_t((rateExtension << 18) | rateValue) * 400;
            rates.vbvBits = int64_t((vbvExtension << 10) | vbvValue) * 16 * 1024;
        } else if (data[i + 3] == 0x00) { // picture header
            bits.read(10 + 3);
            ++rates.pictures;
            if (bits.read(16) == 0xFFFF)
                ++rates.unsetVbvDelays;
        }
    }
}

VideoRates readVideoRates(const QString &path)
{
    VideoRates rates;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return rates;
    avformat_find_stream_info(input, nullptr);
    AVPacket *packet = av_packet_alloc();
    while (packet && av_read_frame(input, packet) >= 0) {
        if (input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            scanVideo(packet->data, size_t(packet->size), rates);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return rates;
}

// The program_mux_rate of every pack header (packs are 2048 bytes), in bits per second.
QList<int64_t> muxRates(const QByteArray &file)
{
    QList<int64_t> rates;
    for (qsizetype at = 0; at + 14 <= file.size(); at += 2048) {
        const auto *pack = reinterpret_cast<const uint8_t *>(file.constData() + at);
        if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA)
            continue;
        Bits bits(pack + 4, 10);
        bits.read(2 + 3 + 1 + 15 + 1 + 15 + 1 + 9 + 1);
        rates.append(int64_t(bits.read(22)) * 50 * 8);
    }
    return rates;
}

} // namespace

TEST(DVDRateControl, ConstantRateBufferAndMuxRateAsWritten)
{
    kvtest::FixtureDir dir;
    for (const int64_t standard : {int64_t(0), int64_t(1)}) {
        SCOPED_TRACE(standard == 1 ? "PAL" : "NTSC");
        DVDLibrary dvd;
        dvd.setDvdBitrate(8000);
        dvd.setFormat(standard);
        const LMFFMovieFileOutputFormat format = DVDLibraryExtention::dvdVideoFormat(dvd);
        const QString path = dir.file(QStringLiteral("title%1.dvd").arg(standard));
        LMFFMovieFileOutput output;
        output.setPath(path);
        output.setMovieFormat(format);
        output.openVideo();
        output.openAudio();
        ASSERT_TRUE(output.startOutput());

        // The encoder's own settings, as it hands them to the muxer.
        const AVStream *video = nullptr;
        for (unsigned i = 0; i < output.formatContext()->nb_streams; ++i) {
            if (output.formatContext()->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                video = output.formatContext()->streams[i];
        }
        ASSERT_TRUE(video);
        size_t size = 0;
        const auto *cpb = reinterpret_cast<const AVCPBProperties *>(
            av_stream_get_side_data(video, AV_PKT_DATA_CPB_PROPERTIES, &size));
        ASSERT_TRUE(cpb);
        EXPECT_EQ(cpb->min_bitrate, 8000000);
        EXPECT_EQ(cpb->max_bitrate, 8000000);
        EXPECT_EQ(cpb->avg_bitrate, 8000000);
        EXPECT_EQ(cpb->buffer_size, 1835008);

        auto context = output.createCGContext();
        const std::vector<float> silence(2 * 2048, 0.0f);
        for (int i = 0; i < format.framerate / format.frameTime; ++i) {
            std::memset(context->data(), 40 + i * 4, size_t(context->byteCount()));
            output.writeCGContext(context.get());
            output.writeSample(silence.data(), 1600);
        }
        ASSERT_TRUE(output.stopOutput()) << output.errorString().toStdString();

        const VideoRates rates = readVideoRates(path);
        EXPECT_EQ(rates.bitRate, 8000000); // the sequence header carries the maximum rate
        EXPECT_EQ(rates.vbvBits, 1835008);
        EXPECT_GT(rates.pictures, 20);
        // A set vbv_delay in every picture: the encoder ran at constant rate (minimum = maximum).
        EXPECT_EQ(rates.unsetVbvDelays, 0);
        const QList<int64_t> mux = muxRates(encodetest::readFile(path));
        ASSERT_FALSE(mux.isEmpty());
        for (const int64_t rate : mux)
            EXPECT_EQ(rate, 10080000);
    }
}
