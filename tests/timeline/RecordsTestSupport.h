// Helpers for the timeline records' tests: archive round trips, small picture files and a
// movie stand-in for the clip decoder.
#pragma once

#include "platform/foundation/KeyedArchive.h"
#include "platform/picture/Picture.h"
#include "timeline/model/VideoDecoding.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace records_test {

inline QByteArray archive(const QVariant &root, QString *error = nullptr)
{
    return kv::KeyedArchiver::archivedDataWithRootObject(root, error);
}

template <class T>
QByteArray archive(const std::shared_ptr<T> &object, QString *error = nullptr)
{
    return archive(kv::objectVariant(object), error);
}

template <class T>
std::shared_ptr<T> unarchive(const QByteArray &data, QString *error = nullptr)
{
    return kv::objectFromVariant<T>(kv::KeyedUnarchiver::unarchiveObjectWithData(data, error));
}

template <class T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T> &object)
{
    QString error;
    const QByteArray data = archive(object, &error);
    if (data.isEmpty())
        return nullptr;
    return unarchive<T>(data, &error);
}

// A picture of one colour covering (0, 0, w, h).
inline kv::Picture plainPicture(double w, double h, const kv::Color &color = kv::Color::rgba(1, 0, 0))
{
    return kv::Picture::withColor(color).cropped(QRectF(0, 0, w, h));
}

// Writes a w x h picture file of one colour; returns its path.
inline QString writeImage(const QString &path, int w, int h, const QColor &color = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path) ? path : QString();
}

// A movie stand-in: a clip of the given length that records what it was asked.
class FakeMovie : public VideoDecoding::MovieSource
{
public:
    explicit FakeMovie(double seconds, bool video = true) : seconds_(seconds), video_(video) {}
    double durationSeconds() const override { return seconds_; }
    bool hasVideo() const override { return video_; }
    void setCurrentTime(int64_t time) override { seeks.push_back(time); }
    kv::Picture decodeImageAtTime(int64_t time) override
    {
        decodes.push_back(time);
        return plainPicture(64, 48);
    }
    std::vector<int64_t> seeks;
    std::vector<int64_t> decodes;

private:
    double seconds_;
    bool video_;
};

} // namespace records_test
