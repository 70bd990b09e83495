// Text forms of rectangles, sizes and points as the DVD templates and archives write them:
// "{{x, y}, {w, h}}", "{w, h}" and "{x, y}".
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace dvdnotation {

QString stringFromRect(const QRectF &rect);
QString stringFromSize(const QSizeF &size);
QString stringFromPoint(const QPointF &point);

// Parsing is lenient in the usual way: the numbers are read in order and missing ones are 0,
// so a broken text gives a zero value rather than an error.
QRectF rectFromString(const QString &text);
QSizeF sizeFromString(const QString &text);
QPointF pointFromString(const QString &text);

} // namespace dvdnotation
