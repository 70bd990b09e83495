// The brace notation of geometry values: "{{x, y}, {w, h}}", "{x, y}" and "{w, h}".
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kv {

QString stringFromRect(const QRectF &rect);
QString stringFromPoint(const QPointF &point);
QString stringFromSize(const QSizeF &size);

// Parsers: empty when the text is not exactly that form with finite numbers.
std::optional<QRectF> rectFromString(const QString &text);
std::optional<QPointF> pointFromString(const QString &text);
std::optional<QSizeF> sizeFromString(const QString &text);

} // namespace kv
