// The picture steps that still images and clips share on their way to a renderer: a quarter
// turn, the colour adjustment, the crop, and bringing a picture to a width-to-height ratio by
// cutting or by padding with a colour. Each takes a picture and gives a new one (or the very
// same picture when the step has nothing to do); a missing picture, or one less than 0.01 wide
// or high, is logged with the step's message and gives no picture, which the later steps pass on.
#pragma once

#include "platform/picture/Filter.h"
#include "platform/picture/Picture.h"
#include "timeline/model/FilterItem.h"
#include "timeline/model/ImageCropItem.h"

#include <QColor>

#include <memory>

// Turns by `rotationDegree` quarter turns counter-clockwise (0 to 3); steps 1 and 3 first drop
// the top row. The result's extent starts at (0, 0).
kv::Picture rotateCIImage(const kv::Picture &image, qint32 rotationDegree);

// Runs the colour-controls filter with the record's saturation, brightness and contrast; the
// neutral values (1, 0, 1) return the picture itself. The filter is copied for each call, so
// threads never share one filter's inputs; a null filter uses a new colour-controls filter.
kv::Picture filterCIImage(const kv::Picture &image, const FilterValues &filterItem,
                          const std::shared_ptr<kv::Filter> &filter);
kv::Picture filterCIImage(const kv::Picture &image, const FilterItem &filterItem,
                          const std::shared_ptr<kv::Filter> &filter);

// Cuts the record's crop rectangle out of the picture; the result's extent starts at (0, 0).
// An uncropped record returns the picture itself.
kv::Picture cropCIImage(const kv::Picture &image, const CropValues &cropItem);
kv::Picture cropCIImage(const kv::Picture &image, const ImageCropItem &cropItem);

// The centred part of the picture with the given width-to-height ratio (not moved: its extent
// starts where that part lies). A picture of exactly that ratio is returned itself.
kv::Picture standardRatioCuttedCIImage(const kv::Picture &image, double ratio);

// The picture centred on a background of `color` with the given ratio; the extent starts at
// (0, 0). A picture of exactly that ratio is returned itself.
kv::Picture standardRatioFilledCIImage(const kv::Picture &image, const QColor &color, double ratio);

// The slideshow's standard proportion.
inline constexpr double kStandardSlideshowRatio = 4.0 / 3.0;
