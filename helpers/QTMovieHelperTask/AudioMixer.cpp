#include "AudioMixer.h"

#include "media/LMFFCommon.h"
#include "media/LMFFMedia.h"
#include "media/LMFFMovieFileOutput.h"
#include "media/LMMediaSource.h"
#include "platform/foundation/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBlock = 4096;
// A mix longer than a day is a damaged job, not a soundtrack.
constexpr double kMaxSeconds = 24.0 * 3600.0;

// One piece being read: its decoded source frames are fetched on demand and resampled by
// linear interpolation to the piece's rate.
class PieceReader {
public:
    bool open(const MixPiece &piece, QString *why)
    {
        if (!std::isfinite(piece.position) || !std::isfinite(piece.rate) || piece.rate < 0.01 || piece.rate > 100.0) {
            *why = QStringLiteral("bad position or rate");
            return false;
        }
        if (!QFileInfo(piece.path).isFile()) {
            *why = QStringLiteral("no such file");
            return false;
        }
        const auto source = LMMediaSource::mediaWithPath(piece.path);
        if (!source) {
            *why = QStringLiteral("cannot open");
            return false;
        }
        for (const auto &media : source->createMedias()) {
            if (media && media->hasAudio()) {
                media_ = media;
                break;
            }
        }
        if (!media_) {
            *why = QStringLiteral("no sound");
            return false;
        }
        media_->seek(0);
        rate_ = piece.rate;
        const int64_t start = std::llround(piece.position * kSampleRate);
        const double sourceFrames = std::max<double>(0.0, double(media_->duration()) * kSampleRate / 1e6);
        // Output frames the piece lasts, from its start on the output's time line.
        const double outFrames = sourceFrames / rate_;
        if (start < 0) {
            // A piece that begins before the output: skip what lies before 0.
            sourcePos_ = double(-start) * rate_;
            start_ = 0;
            length_ = int64_t(std::max(0.0, outFrames + double(start)));
        } else {
            start_ = start;
            length_ = int64_t(outFrames);
        }
        return true;
    }

    int64_t start() const { return start_; }
    int64_t end() const { return start_ + length_; }

    // Adds the piece's frames for output frames [from, from + count) into `mix` (stereo).
    void addTo(float *mix, int64_t from, int count)
    {
        const int64_t first = std::max(from, start_);
        const int64_t last = std::min(from + count, end());
        for (int64_t out = first; out < last; ++out) {
            const double pos = sourcePos_;
            const int64_t index = int64_t(pos);
            const double frac = pos - double(index);
            if (!ensure(index + 1))
                break;
            const float *a = &buffer_[size_t(index - bufferStart_) * 2];
            const float *b = a + 2;
            float *target = mix + size_t(out - from) * 2;
            target[0] += float(a[0] + (b[0] - a[0]) * frac);
            target[1] += float(a[1] + (b[1] - a[1]) * frac);
            sourcePos_ += rate_;
        }
        // Frames behind the read position are no longer needed.
        const int64_t keepFrom = int64_t(sourcePos_) - 1;
        if (keepFrom - bufferStart_ > kBlock * 4) {
            const size_t drop = size_t(keepFrom - bufferStart_);
            buffer_.erase(buffer_.begin(), buffer_.begin() + drop * 2);
            bufferStart_ += int64_t(drop);
        }
    }

private:
    // Makes source frame `index` available in the buffer.
    bool ensure(int64_t index)
    {
        while (bufferStart_ + int64_t(buffer_.size() / 2) <= index) {
            const size_t old = buffer_.size();
            buffer_.resize(old + size_t(kBlock) * 2, 0.0f);
            media_->readSample(buffer_.data() + old, kBlock);
        }
        return true;
    }

    std::shared_ptr<LMFFMedia> media_;
    double rate_ = 1;
    int64_t start_ = 0;
    int64_t length_ = 0;
    double sourcePos_ = 0;
    std::vector<float> buffer_;
    int64_t bufferStart_ = 0;
};

} // namespace

bool mixPieces(const QList<MixPiece> &pieces, const QString &outputPath, const QString &partPath, QString *error,
               bool requireEvery)
{
    std::vector<std::unique_ptr<PieceReader>> readers;
    int64_t total = 0;
    for (const MixPiece &piece : pieces) {
        auto reader = std::make_unique<PieceReader>();
        QString why;
        if (!reader->open(piece, &why)) {
            if (requireEvery) {
                *error = QStringLiteral("cannot read \"%1\": %2").arg(piece.path, why);
                return false;
            }
            // A piece that cannot be read is left out; the others are still mixed.
            std::fprintf(stderr, "joiner: leaving out \"%s\": %s\n", qPrintable(piece.path), qPrintable(why));
            continue;
        }
        total = std::max(total, reader->end());
        readers.push_back(std::move(reader));
    }
    if (double(total) > kMaxSeconds * kSampleRate) {
        *error = QStringLiteral("the mix would last more than a day");
        return false;
    }

    QFile::remove(partPath);
    LMFFMovieFileOutput output;
    output.setPath(partPath);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.sample_rate = kSampleRate;
    format.channel_layout = lm_get_default_channel_layout(2);
    format.audio_bitrate = 192000;
    // The export's own joins are QuickTime files that are read once more and encoded at the
    // end: they hold float PCM, which costs no encoding time and loses nothing.
    if (QFileInfo(outputPath).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0)
        format.audio_codec = lm_get_codec_id_by_name(QStringLiteral("pcm_f32le"));
    output.setMovieFormat(format);
    output.setAudioInputFormat(lm_get_default_audio_format());
    output.openAudio();
    if (!output.isAudioOpen() || !output.startOutput()) {
        *error = QStringLiteral("cannot write \"%1\"").arg(partPath);
        QFile::remove(partPath);
        return false;
    }
    std::vector<float> mix(size_t(kBlock) * 2);
    for (int64_t from = 0; from < total; from += kBlock) {
        const int count = int(std::min<int64_t>(kBlock, total - from));
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (auto &reader : readers) {
            if (reader->end() > from && reader->start() < from + count)
                reader->addTo(mix.data(), from, count);
        }
        for (int i = 0; i < count * 2; ++i)
            mix[size_t(i)] = std::clamp(mix[size_t(i)], -1.0f, 1.0f);
        output.writeSample(mix.data(), count);
    }
    output.stopOutput();
    if (!QFileInfo(partPath).isFile() || QFileInfo(partPath).size() == 0) {
        *error = QStringLiteral("nothing was written");
        QFile::remove(partPath);
        return false;
    }
    QString moveError;
    if (!kv::moveFile(partPath, outputPath, &moveError)) {
        *error = moveError;
        QFile::remove(partPath);
        return false;
    }
    return true;
}
