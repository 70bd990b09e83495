// A text card of the photo track: its words drawn on black. Cards come only from project
// archives (nothing makes new ones); a restored card draws its thumbnail again at once and
// answers every picture request of the photo track with its card picture, so it shows
// wherever a still image would.
#pragma once

#include "timeline/model/PhotoLineItem.h"
#include "timeline/model/TextItem.h"

class PhotoLineItemText : public PhotoLineItem
{
public:
    PhotoLineItemText(); // the state a restored card starts from
    static std::shared_ptr<PhotoLineItemText> itemWithText(const QString &text);

    QString className() const override { return QStringLiteral("PhotoLineItemText"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // The card at scale `ratio`: the text in its font at size x ratio, on black, one point
    // larger than the text each way. A font that is not installed falls back through fontconfig.
    QImage textImageOfResizeRatio(double ratio);
    QImage sourceImageAtTime(double time) override; // scale 10
    QImage smallImageAtTime(double time) override;  // scale 1
    void updateTextThumb();
    void makeMotionUpToDown();
    void makeMotionDownToUp();
    QImage smallFilterImageWith(qint32 rotationDegree);
    QImage sourceMotionImageAtTime(double time);
    QImage smallMotionImageAtTime(double time);

    // The card as a picture for the motion and slideshow renderers and the motion editor.
    kv::Picture smallFilterCIImageWith(qint32 rotationDegree) override;
    kv::Picture sourceMotionCIImageAtTime(double time) override;
    kv::Picture smallMotionCIImageAtTime(double time) override;
    kv::Picture sourceSlideshowCIImageAtTime(double time) override;
    kv::Picture smallSlideshowCIImageAtTime(double time) override;

    std::shared_ptr<TextItem> oTextItem() const;
    void setOTextItem(const std::shared_ptr<TextItem> &item);

    static constexpr double kSourceScale = 10;
    static constexpr double kSmallScale = 1;

private:
    kv::Picture cardPicture(double ratio);

    std::shared_ptr<TextItem> oTextItem_;
    // The last drawn card per scale, redrawn when the text record changes.
    struct CachedCard {
        TextValues values;
        QImage image;
        bool valid = false;
    };
    std::mutex cacheMutex_;
    CachedCard smallCard_;
    CachedCard sourceCard_;
};
