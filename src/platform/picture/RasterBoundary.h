// The boundary between the picture layer and Qt's raster images (QImage).
//
// QImage keeps rows top row first, as every raster of this layer does; these functions are the
// only conversions between QImage and pictures or bitmap contexts, so the y-up geometry of the
// layer meets Qt's y-down images in exactly one place.
#pragma once

#include "platform/picture/BitmapContext.h"
#include "platform/picture/Picture.h"

#include <QImage>

namespace kv {

// A picture of the image, extent (0, 0, width, height), its top row at the top. The image's
// pixels are shared (QImage is copy-on-write) when it is already 32-bit RGBA/ARGB; other
// formats are converted once. A null image gives the null picture.
Picture pictureFromQImage(const QImage &image);

// `rect` of the picture rendered into a new QImage (Format_RGBA8888_Premultiplied) of rect's
// size, the rect's top row first. A null image for a null picture or an empty rect.
QImage qimageFromPicture(const Picture &picture, const PixelRect &rect);

// A copy of the context's pixels as a QImage (Format_RGBA8888_Premultiplied, or
// Format_RGBX8888 for RGBX contexts).
QImage qimageFromContext(const BitmapContext &context);

} // namespace kv
