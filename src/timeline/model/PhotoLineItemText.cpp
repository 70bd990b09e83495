/*
 * Draws a text card and hands it out in the forms the photo track asks for. textImageOfResizeRatio
 * does the drawing and remembers the last card for each of two scales; cardPicture converts its
 * image, and the callers then turn it for motion or pad it for the slideshow. A card looks the
 * same at every moment, so time arguments have no effect. m_ guards the pointer to the text item,
 * while cacheMutex_ guards the remembered cards.
 */
#include "timeline/model/PhotoLineItemText.h"

#include "platform/picture/RasterBoundary.h"
#include "platform/picture/TextRaster.h"
#include "timeline/model/PictureSteps.h"

#include <cmath>

KV_REGISTER_CODING_CLASS(PhotoLineItemText);

namespace {
const QString kTextItem = QStringLiteral("TextItem");

// Decides whether a remembered card still fits. These are the values the drawing uses; a new one
// that affects the drawing must be compared here too, or an outdated card would be returned.
bool sameValues(const TextValues &a, const TextValues &b)
{
    return a.strContent == b.strContent && a.strFontName == b.strFontName && a.clFontColor == b.clFontColor
        && a.dFontSize == b.dFontSize;
}
} // namespace

PhotoLineItemText::PhotoLineItemText() : oTextItem_(TextItem::create())
{
    setEnumPhotoLineType(PhotoLineType_Text);
}

std::shared_ptr<PhotoLineItemText> PhotoLineItemText::itemWithText(const QString &text)
{
    auto card = std::make_shared<PhotoLineItemText>();
    card->oTextItem()->setStrContent(text);
    card->oTextItem()->setDFontSize(25);
    card->oMotionItem()->setDMaxDuration(20);
    // Comes after the text and font size are set, since the thumbnail is drawn from them.
    card->updateTextThumb();
    return card;
}

std::shared_ptr<TextItem> PhotoLineItemText::oTextItem() const
{
    std::lock_guard<std::mutex> lock(m_);
    return oTextItem_;
}

void PhotoLineItemText::setOTextItem(const std::shared_ptr<TextItem> &item)
{
    std::lock_guard<std::mutex> lock(m_);
    // Null is replaced by a fresh item, because other methods use oTextItem() without a check. The
    // thumbnail is not redrawn here; that takes a call to updateTextThumb.
    oTextItem_ = item ? item : TextItem::create();
}

QImage PhotoLineItemText::textImageOfResizeRatio(double ratio)
{
    // The same snapshot is compared, drawn and stored, so an edit during the drawing cannot file
    // an old image under new values.
    const TextValues values = oTextItem()->snapshot();
    // Exact comparison works because callers pass the constants themselves. Another ratio is drawn
    // afresh and not remembered.
    const bool small = ratio == kSmallScale;
    const bool source = ratio == kSourceScale;
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        const CachedCard &cached = small ? smallCard_ : sourceCard_;
        if ((small || source) && cached.valid && sameValues(cached.values, values))
            return cached.image;
    }

    kv::TextStyle style;
    const double size = values.dFontSize * ratio;
    // A size of 25 at scale 10 asks for 250. Zero, negative or non-finite sizes become 1.
    style.font = kv::fontWithName(values.strFontName, std::isfinite(size) && size > 0 ? size : 1.0);
    style.color = kv::Color::fromQColor(values.clFontColor);
    style.wrap = false;
    const QSizeF text = kv::measureText(values.strContent, style);
    // Rounded up after adding 1: a text of 120.3 by 30 gets a box of 122 by 31. Text that measures
    // nothing still gets 1 by 1.
    const QSizeF box(std::ceil(text.width() + 1), std::ceil(text.height() + 1));
    const kv::Picture black = kv::Picture::withColor(kv::Color::black());
    kv::Picture card = black.cropped(QRectF(QPointF(0, 0), box));
    const kv::Picture words = kv::textPicture(values.strContent, style, box);
    // Without a picture of the words the card stays plain black.
    if (!words.isNull())
        card = words.sourceOver(card);
    const QImage image = kv::qimageFromPicture(card, kv::PixelRect{0, 0, int(box.width()), int(box.height())});

    if (small || source) {
        // The lock is not held while drawing, so two threads may draw the same card; the later one
        // simply overwrites the entry.
        std::lock_guard<std::mutex> lock(cacheMutex_);
        CachedCard &cached = small ? smallCard_ : sourceCard_;
        cached = CachedCard{values, image, true};
    }
    return image;
}

QImage PhotoLineItemText::sourceImageAtTime(double)
{
    return textImageOfResizeRatio(kSourceScale);
}

QImage PhotoLineItemText::smallImageAtTime(double)
{
    return textImageOfResizeRatio(kSmallScale);
}

void PhotoLineItemText::updateTextThumb()
{
    setImgPhotoLineThumb(thumbnailsOfImage(smallImageAtTime(0)));
}

void PhotoLineItemText::makeMotionUpToDown()
{
    // Both items are changed together so that they describe the same direction.
    oMotionItem()->makeMotionUpToDown();
    oMotionStatusItem()->makeMotionUpToDown();
}

void PhotoLineItemText::makeMotionDownToUp()
{
    oMotionItem()->makeMotionDownToUp();
    oMotionStatusItem()->makeMotionDownToUp();
}

QImage PhotoLineItemText::smallFilterImageWith(qint32)
{
    // Ignores the rotation, unlike smallFilterCIImageWith, which turns the card.
    return smallImageAtTime(0);
}

QImage PhotoLineItemText::sourceMotionImageAtTime(double time)
{
    return sourceImageAtTime(time);
}

QImage PhotoLineItemText::smallMotionImageAtTime(double time)
{
    return smallImageAtTime(time);
}

kv::Picture PhotoLineItemText::cardPicture(double ratio)
{
    const QImage image = textImageOfResizeRatio(ratio);
    return image.isNull() ? kv::Picture() : kv::pictureFromQImage(image);
}

kv::Picture PhotoLineItemText::smallFilterCIImageWith(qint32 rotationDegree)
{
    return rotateCIImage(cardPicture(kSmallScale), rotationDegree);
}

kv::Picture PhotoLineItemText::sourceMotionCIImageAtTime(double)
{
    // Turned by the stored motion rotation; no colour filter is applied to a card.
    return rotateCIImage(cardPicture(kSourceScale), oMotionStatusItem()->enumRotationDegree());
}

kv::Picture PhotoLineItemText::smallMotionCIImageAtTime(double)
{
    return rotateCIImage(cardPicture(kSmallScale), oMotionStatusItem()->enumRotationDegree());
}

kv::Picture PhotoLineItemText::sourceSlideshowCIImageAtTime(double)
{
    // The words are never cut: the card is padded to the slideshow's proportion.
    return standardRatioFilledCIImage(cardPicture(kSourceScale), Qt::black, kStandardSlideshowRatio);
}

kv::Picture PhotoLineItemText::smallSlideshowCIImageAtTime(double)
{
    return standardRatioFilledCIImage(cardPicture(kSmallScale), Qt::black, kStandardSlideshowRatio);
}

void PhotoLineItemText::encodeWithCoder(kv::KeyedArchiver &coder)
{
    PhotoLineItem::encodeWithCoder(coder);
    coder.encodeObject(oTextItem(), kTextItem);
}

bool PhotoLineItemText::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!PhotoLineItem::initWithCoder(coder))
        return false;
    auto text = coder.decodeObjectOfClass<TextItem>(kTextItem);
    if (coder.failed())
        return false;
    // An archive may decode without a text item and not count as failed; the setter then supplies
    // a fresh one.
    setOTextItem(text);
    // Can be done already at this point, as the drawing needs no file from the project folder.
    updateTextThumb();
    return true;
}
