// A video clip of the photo track: its frames come from its own clip decoder; its motion lasts
// as long as the clip. Apart from that it goes through the still image's picture steps.
#pragma once

#include "platform/picture/Filter.h"
#include "timeline/model/FilterItem.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/VideoDecoding.h"

class PhotoLineItemVideo : public PhotoLineItem
{
public:
    PhotoLineItemVideo(); // the state a restored record starts from
    static std::shared_ptr<PhotoLineItemVideo> itemWithVideoPath(const QString &path);

    QString className() const override { return QStringLiteral("PhotoLineItemVideo"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // The clip's frame at the time; none without a decoder.
    kv::Picture sourceCIImageAtTime(double time);
    kv::Picture smallCIImageAtTime(double time);

    void fixDuration() override;
    double videoLength() const override;
    void updateProjectPathAfterIniting(const QString &folder) override;
    QString mediaFilePath() const override { return strVideoPath(); }
    QString mediaFileProblem() const override;
    kv::Picture smallFilterCIImageWith(qint32 rotationDegree) override;
    kv::Picture sourceMotionCIImageAtTime(double time) override;
    kv::Picture smallMotionCIImageAtTime(double time) override;
    kv::Picture sourceSlideshowCIImageAtTime(double time) override;
    kv::Picture smallSlideshowCIImageAtTime(double time) override;

    KV_RECORD_PROPERTY(QString, strVideoPath, setStrVideoPath, strVideoPath_)
    KV_RECORD_PROPERTY(QString, strVideoName, setStrVideoName, strVideoName_)
    std::shared_ptr<VideoDecoding> oVideoDecoder() const;
    // Replaces the decoder (the record is then re-timed with fixDuration by the caller).
    void setOVideoDecoder(const std::shared_ptr<VideoDecoding> &decoder);
    // What opening the clip's file found wrong with it: a refusal, a clip cut short, or
    // nothing (ClipReadReport::message() is then empty). No decoder: nothing.
    ClipReadReport readReport() const;
    std::shared_ptr<FilterItem> oFilterItem() const;
    std::shared_ptr<kv::Filter> oFilter() const;

    // The motion panel's longest duration for a clip.
    static constexpr double kMaximumClipMotion = 120;

private:
    kv::Picture slideshowPicture(const kv::Picture &picture);
    void remakeThumbnail();

    QString strVideoPath_;
    QString strVideoName_;
    std::shared_ptr<VideoDecoding> oVideoDecoder_;
    std::shared_ptr<FilterItem> oFilterItem_;
    std::shared_ptr<kv::Filter> oFilter_;
};
