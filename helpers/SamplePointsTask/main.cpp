// The sample extractor helper.
//   SamplePointsTask <media> <result> [names joined with "-"]
// Writes the sound's peak levels, one number from 0 to 1 for every 1/100 s, as the top-level
// key "sample" of a keyed archive at <result>, and its progress ("%f", 0 to 1) to
// "<result>.progress" while it works. With names, only the audio streams of those names are
// read (all when none matches). Exit status 0 on success, 1 when the media has no sound or the
// result cannot be written, 2 for a bad command line.
#include "media/LMFFMedia.h"
#include "media/LMMediaSource.h"
#include "platform/foundation/FileOps.h"
#include "platform/foundation/KeyedArchive.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kWindow = 441; // 1/100 s at 44100 Hz
constexpr int kBlock = kWindow * 20;
constexpr int64_t kMaxWindows = 100LL * 3600 * 24;

void writeProgress(const QString &path, double value)
{
    kv::writeFileAtomically(path, QByteArray::number(value, 'f', 6));
}

} // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_FATAL);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: SamplePointsTask <media> <result> [names]\n");
        return 2;
    }
    const QString mediaPath = QString::fromLocal8Bit(argv[1]);
    const QString resultPath = QString::fromLocal8Bit(argv[2]);
    const QString progressPath = resultPath + QStringLiteral(".progress");
    QStringList names;
    if (argc == 4)
        names = QString::fromLocal8Bit(argv[3]).split(QLatin1Char('-'), Qt::SkipEmptyParts);

    std::shared_ptr<LMFFMedia> audio;
    if (QFileInfo(mediaPath).isFile()) {
        if (const auto source = LMMediaSource::mediaWithPath(mediaPath)) {
            for (const auto &media : source->createMedias()) {
                if (media && media->hasAudio()) {
                    audio = media;
                    break;
                }
            }
        }
    }
    if (!audio) {
        std::fprintf(stderr, "SamplePointsTask: no sound in \"%s\"\n", qPrintable(mediaPath));
        return 1;
    }
    if (!names.isEmpty()) {
        QSet<int> chosen;
        const QStringList available = audio->audioNames();
        for (int i = 0; i < available.size(); ++i) {
            if (names.contains(available[i]))
                chosen.insert(i);
        }
        if (!chosen.isEmpty()) {
            audio->setSelectAudios(chosen);
            audio->updateSelectStreams();
        }
    }
    audio->seek(0);
    const int64_t totalWindows = std::min<int64_t>(
        kMaxWindows, int64_t(std::ceil(double(audio->duration()) / 1e6 * 100.0)));
    QVariantList peaks;
    std::vector<float> buffer(size_t(kBlock) * 2);
    writeProgress(progressPath, 0);
    for (int64_t window = 0; window < totalWindows;) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        audio->readSample(buffer.data(), kBlock);
        for (int w = 0; w < kBlock / kWindow && window < totalWindows; ++w, ++window) {
            float peak = 0;
            for (int i = 0; i < kWindow * 2; ++i)
                peak = std::max(peak, std::fabs(buffer[size_t(w * kWindow * 2 + i)]));
            peaks.append(double(std::min(peak, 1.0f)));
        }
        writeProgress(progressPath, double(window) / double(std::max<int64_t>(totalWindows, 1)));
    }
    kv::KeyedArchiver archiver;
    archiver.encodeObject(QVariant(peaks), QStringLiteral("sample"));
    const QByteArray data = archiver.finishEncoding();
    QString error;
    if (data.isEmpty() || !kv::writeFileAtomically(resultPath, data, &error)) {
        std::fprintf(stderr, "SamplePointsTask: cannot write \"%s\": %s\n", qPrintable(resultPath), qPrintable(error));
        return 1;
    }
    writeProgress(progressPath, 1);
    return 0;
}
