// Small operations on pictures and colours shared by the picture steps, the renderers, the
// render controllers and the main window's title overlay: moving, scaling and turning a
// picture, compositing one picture over or into another, endless colour pictures, and the
// conversion of an application colour to a picture colour. Each returns a new picture and
// leaves its argument unchanged; a null picture gives a null picture.
#pragma once

#include "platform/picture/Picture.h"

#include <QColor>
#include <QSizeF>
#include <QString>

struct ImageExtention {
    // The picture moved by (size.width, size.height).
    static kv::Picture translateImageWithSize(const kv::Picture &image, const QSizeF &size);
    // The picture scaled about the origin by (size.width, size.height).
    static kv::Picture scaleImageWithSize(const kv::Picture &image, const QSizeF &size);
    // The picture turned about the origin by `angle` radians, counter-clockwise (y up); the
    // single-precision angle is widened to double for the transform.
    static kv::Picture rotateImageWithAngle(const kv::Picture &image, float angle);
    // The named compositing filter's output with `image` as its input picture and `background`
    // as its background picture; the null picture for an unknown filter name.
    static kv::Picture composition(const QString &filterName, const kv::Picture &image,
                                   const kv::Picture &background);
    // `image` over `background` ("CISourceOverCompositing").
    static kv::Picture sourceOverImage(const kv::Picture &image, const kv::Picture &background);
    // `image` kept only where `background` has coverage ("CISourceInCompositing").
    static kv::Picture sourceInImage(const kv::Picture &image, const kv::Picture &background);
    // An endless picture of the colour.
    static kv::Picture imagewithColor(const QColor &color);
};

struct ColorExtention {
    // The colour's red, green, blue and alpha in RGB; an invalid colour gives transparent black.
    static kv::Color cicolor(const QColor &color);
};
