/*
 * Gradients, shadows, capped strips and tinted images, built on QPainter and QImage. The shadow
 * path is the involved one: drawWithShadow paints into a layer, shadowImage pulls out that layer's
 * alpha, blurs it in two one-dimensional passes and colours it, and the result goes under the
 * layer. shadowMargin both sizes the padded image and places it, so it has to stay in step with
 * the reach of gaussianKernel.
 */
#include "platform/ui/UiDrawing.h"

#include "platform/ui/UiGeometry.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <vector>

namespace kv::ui {
namespace {

// One pass of a separable Gaussian over the alpha channel, along rows (horizontal) or columns.
void blurAlpha(std::vector<float> &alpha, int width, int height, const std::vector<float> &kernel,
               bool horizontal)
{
    const int reach = int(kernel.size() / 2);
    std::vector<float> out(alpha.size(), 0.0f);
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int j = i + k;
                // Samples past the border count as zero and the weights are not rescaled, so
                // coverage fades out at the image's edge.
                if (j < 0 || j >= length)
                    continue;
                const size_t index = horizontal ? size_t(line) * width + j : size_t(j) * width + line;
                sum += alpha[index] * kernel[size_t(k + reach)];
            }
            out[horizontal ? size_t(line) * width + i : size_t(i) * width + line] = sum;
        }
    }
    alpha.swap(out);
}

// Weights for offsets up to three sigma each way, at least one: sigma 2 gives a reach of 6 and 13
// weights. Dividing by their sum keeps a fully covered area at its full alpha. Sigma must be above
// zero, which shadowImage ensures by skipping the blur otherwise.
std::vector<float> gaussianKernel(qreal sigma)
{
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(size_t(2 * reach + 1));
    float total = 0;
    for (int k = -reach; k <= reach; ++k) {
        const float v = float(std::exp(-(k * k) / (2 * sigma * sigma)));
        kernel[size_t(k + reach)] = v;
        total += v;
    }
    for (float &v : kernel)
        v /= total;
    return kernel;
}

} // namespace

void fillGradient(QPainter &painter, const QPainterPath &path, const QColor &start,
                  const QColor &end, qreal angleDegrees)
{
    const QRectF box = path.boundingRect();
    if (box.isEmpty())
        return;
    const qreal radians = angleDegrees * M_PI / 180.0;
    // The direction in Qt's space: y-up's angle turned over.
    const QPointF direction(std::cos(radians), -std::sin(radians));
    // Half the box's extent along the direction, so the end colours fall on its outermost corners
    // or sides. For a 100 x 40 box the reach is 50 at 0 degrees, 20 at 90 and about 49.5 at 45.
    const qreal reach = std::abs(box.width() / 2 * direction.x()) + std::abs(box.height() / 2 * direction.y());
    const QPointF centre = box.center();
    QLinearGradient gradient(centre - direction * reach, centre + direction * reach);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    painter.fillPath(path, gradient);
}

void fillGradient(QPainter &painter, const QRectF &rect, const QColor &start, const QColor &end,
                  qreal angleDegrees)
{
    QPainterPath path;
    path.addRect(rect);
    fillGradient(painter, path, start, end, angleDegrees);
}

int shadowMargin(const Shadow &shadow)
{
    // 1.5 radii equal the kernel's three sigma, and one more pixel is spare: radius 4 gives 6 + 1
    // = 7.
    return shadow.blurRadius > 0 ? int(std::ceil(1.5 * shadow.blurRadius)) + 1 : 0;
}

QImage shadowImage(const QImage &image, const Shadow &shadow)
{
    if (image.isNull())
        return {};
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int margin = shadowMargin(shadow);
    const int width = source.width() + 2 * margin;
    const int height = source.height() + 2 * margin;
    std::vector<float> alpha(size_t(width) * height, 0.0f);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            alpha[size_t(y + margin) * width + x + margin] = qAlpha(row[x]) / 255.0f;
    }
    if (shadow.blurRadius > 0) {
        const std::vector<float> kernel = gaussianKernel(shadow.blurRadius / 2);
        // Two passes equal one blur with the square kernel, but at sigma 2 they cost 2 x 13
        // samples per pixel instead of 13 x 13.
        blurAlpha(alpha, width, height, kernel, true);
        blurAlpha(alpha, width, height, kernel, false);
    }
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor c = shadow.color.toRgb();
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(alpha[size_t(y) * width + x], 0.0f, 1.0f) * float(c.alphaF());
            // The format is premultiplied, so each channel is scaled by the alpha: opaque red at
            // half coverage becomes 128, 0, 0 with alpha 128.
            row[x] = qRgba(int(std::lround(c.redF() * a * 255)), int(std::lround(c.greenF() * a * 255)),
                           int(std::lround(c.blueF() * a * 255)), int(std::lround(a * 255)));
        }
    }
    return out;
}

void drawWithShadow(QPainter &painter, const QRectF &area, const Shadow &shadow,
                    const std::function<void(QPainter &)> &paint)
{
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty())
        return;
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is read below. Only the render hints carry
        // over; paint has to set its own pen, brush and font.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        // Keeps the fraction lost to whole pixels: an area starting at x 10.25 has its layer at 10
        // and its drawing shifted by 0.25.
        layerPainter.translate(area.topLeft() - QPointF(pixels.topLeft()));
        paint(layerPainter);
    }
    const int margin = shadowMargin(shadow);
    const QPointF offset = flipOffset(shadow.offset);
    // Subtracting the margin lines the shadow up with the layer, so that only the offset separates
    // them.
    painter.drawImage(QPointF(pixels.topLeft()) + offset - QPointF(margin, margin), shadowImage(layer, shadow));
    painter.drawImage(QPointF(pixels.topLeft()), layer);
}

void drawThreePart(QPainter &painter, const QRectF &rect, const QImage &start, const QImage &fill,
                   const QImage &end, Qt::Orientation orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    const qreal startLength = start.isNull() ? 0 : (horizontal ? start.width() : start.height());
    const qreal endLength = end.isNull() ? 0 : (horizontal ? end.width() : end.height());
    if (horizontal) {
        if (!start.isNull())
            painter.drawImage(QRectF(rect.left(), rect.top(), startLength, rect.height()), start);
        // When the caps together are longer than the rectangle, the fill's length stops at zero
        // rather than turning negative.
        if (!fill.isNull())
            painter.drawImage(QRectF(rect.left() + startLength, rect.top(),
                                     std::max<qreal>(0, rect.width() - startLength - endLength), rect.height()),
                              fill);
        if (!end.isNull())
            painter.drawImage(QRectF(rect.right() - endLength, rect.top(), endLength, rect.height()), end);
    } else {
        if (!start.isNull())
            painter.drawImage(QRectF(rect.left(), rect.top(), rect.width(), startLength), start);
        if (!fill.isNull())
            painter.drawImage(QRectF(rect.left(), rect.top() + startLength, rect.width(),
                                     std::max<qreal>(0, rect.height() - startLength - endLength)),
                              fill);
        if (!end.isNull())
            painter.drawImage(QRectF(rect.left(), rect.bottom() - endLength, rect.width(), endLength), end);
    }
}

QImage tintedImage(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return {};
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // SourceAtop keeps the destination's alpha. A translucent colour mixes with the picture's own
    // colours; only an opaque one replaces them.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(out.rect(), color);
    return out;
}

} // namespace kv::ui
