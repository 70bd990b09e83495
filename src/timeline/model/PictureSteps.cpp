/*
 * Builds the geometry and colour steps as functions that keep no state, so a caller can chain them
 * by passing one result to the next. A null picture is answered with a log line and another null
 * picture, so a failure early in a chain reaches its end without checks in between.
 */
#include "timeline/model/PictureSteps.h"

#include <QDebug>

namespace {

bool sizeIsValid(const kv::Picture &image)
{
    const QRectF extent = image.extent();
    return extent.width() >= 0.01 && extent.height() >= 0.01;
}

void logLine(const char *message)
{
    qWarning("%s", message);
}

} // namespace

kv::Picture rotateCIImage(const kv::Picture &image, qint32 rotationDegree)
{
    if (image.isNull()) {
        logLine("RotateCIImage: Image is nil");
        return kv::Picture();
    }
    if (!sizeIsValid(image)) {
        logLine("RotateCIImage: Imagesize isn't valid");
        return kv::Picture();
    }
    if (rotationDegree == 0)
        return image;

    kv::Picture picture = image;
    QRectF extent = picture.extent();
    // A 400 x 301 picture is cut to 400 x 300 here and so ends as 300 x 400.
    if (rotationDegree == 1 || rotationDegree == 3) {
        // One row less, as the turn of an odd number of quarters has always done.
        picture = picture.cropped(QRectF(extent.x(), extent.y(), extent.width(), extent.height() - 1));
        extent = picture.extent();
    }
    // Puts the middle of a picture lying at (0, 0) on the origin before the turn.
    picture = picture.translated(-extent.width() * 0.5, -extent.height() * 0.5);
    const float angle = float(double(rotationDegree) * 0.5 * 3.1415926);
    picture = picture.rotated(double(angle));
    // The turn moves the extent, so it is measured again and its corner brought to (0, 0),
    // wherever the picture lay before.
    const QRectF turned = picture.extent();
    return picture.translated(-turned.x(), -turned.y());
}

kv::Picture filterCIImage(const kv::Picture &image, const FilterValues &filterItem,
                          const std::shared_ptr<kv::Filter> &filter)
{
    if (image.isNull()) {
        logLine("FilterCIImage: Image is nil");
        return kv::Picture();
    }
    if (!sizeIsValid(image)) {
        logLine("FilterCIImage: Imagesize isn't valid");
        return kv::Picture();
    }
    if (filterItem.isNeutral())
        return image;
    std::shared_ptr<kv::Filter> work = filter ? filter->copy() : kv::Filter::withName(QStringLiteral("CIColorControls"));
    if (!work)
        return kv::Picture();
    // These four inputs are set on every call, so values left in the caller's filter do not reach
    // the result.
    work->setValue(QVariant::fromValue(image), kv::kInputImageKey);
    work->setValue(filterItem.dSaturation, QStringLiteral("inputSaturation"));
    work->setValue(filterItem.dBrightness, QStringLiteral("inputBrightness"));
    work->setValue(filterItem.dContrast, QStringLiteral("inputContrast"));
    return work->outputImage();
}

// Takes one snapshot of the record, so the neutral test and the filter's inputs work from the same
// values.
kv::Picture filterCIImage(const kv::Picture &image, const FilterItem &filterItem,
                          const std::shared_ptr<kv::Filter> &filter)
{
    return filterCIImage(image, filterItem.snapshot(), filter);
}

kv::Picture cropCIImage(const kv::Picture &image, const CropValues &cropItem)
{
    if (image.isNull()) {
        logLine("CropCIImage: Image is nil");
        return kv::Picture();
    }
    if (!sizeIsValid(image)) {
        logLine("CropCIImage: Imagesize isn't valid");
        return kv::Picture();
    }
    if (!cropItem.isCropped())
        return image;
    // The crop is stored as shares of the picture: a centre and a size. For 400 x 200 with all
    // four ratios at 0.5, cw x ch is 200 x 100 and x, y is 100, 50. Moving by (-100, -50) before
    // cropping is what puts the result's corner at (0, 0).
    const QRectF extent = image.extent();
    const double w = extent.width();
    const double h = extent.height();
    const double cw = w * cropItem.dWidthRatio;
    const double ch = h * cropItem.dHeightRatio;
    const double x = w * cropItem.dCenterXRatio - cw * 0.5;
    const double y = h * cropItem.dCenterYRatio - ch * 0.5;
    return image.translated(-x, -y).cropped(QRectF(0, 0, cw, ch));
}

kv::Picture cropCIImage(const kv::Picture &image, const ImageCropItem &cropItem)
{
    return cropCIImage(image, cropItem.snapshot());
}

kv::Picture standardRatioCuttedCIImage(const kv::Picture &image, double ratio)
{
    if (image.isNull()) {
        logLine("standardRatioCuttedCIImage: Image is nil");
        return kv::Picture();
    }
    if (!sizeIsValid(image)) {
        logLine("standardRatioCuttedCIImage: Imagesize isn't valid");
        return kv::Picture();
    }
    const QRectF extent = image.extent();
    const double w = extent.width();
    const double h = extent.height();
    const double r = w / h;
    // The negated test catches a NaN ratio along with zero and negative ones.
    if (r == ratio || !(ratio > 0))
        return image;
    // Only the side that is too long shrinks: 1600 x 900 cut to 4:3 becomes 1200 x 900, starting
    // 200 from the left.
    double nw = w, nh = h;
    if (r > ratio)
        nw = h * ratio;
    else
        nh = w / ratio;
    return image.cropped(QRectF(extent.x() + (w - nw) / 2, extent.y() + (h - nh) / 2, nw, nh));
}

kv::Picture standardRatioFilledCIImage(const kv::Picture &image, const QColor &color, double ratio)
{
    if (image.isNull()) {
        logLine("standardRatioFilledCIImage: Image is nil");
        return kv::Picture();
    }
    const QRectF extent = image.extent();
    const double w = extent.width();
    const double h = extent.height();
    // An empty or endless picture cannot be framed (and the ratio w / h would not be a number).
    if (!(w > 0) || !(h > 0) || image.isInfinite() || !(ratio > 0))
        return image;
    const double r = w / h;
    if (r == ratio)
        return image;
    // Here the short side grows instead: 1600 x 900 at 4:3 becomes 1600 x 1200, with 150 of colour
    // above and below.
    double nw = w, nh = h;
    if (r > ratio)
        nh = w / ratio;
    else
        nw = h * ratio;
    const kv::Picture background = kv::Picture::withColor(kv::Color::fromQColor(color));
    // Subtracting the extent's origin centres even a picture that starts elsewhere, such as a
    // result of standardRatioCuttedCIImage.
    return image.translated((nw - w) / 2 - extent.x(), (nh - h) / 2 - extent.y())
        .sourceOver(background)
        .cropped(QRectF(0, 0, nw, nh));
}
