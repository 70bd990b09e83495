#include "platform/picture/PictureTypes.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Half of the infinite extent's side; large enough for any transform of real pictures.
constexpr double kInfiniteHalf = 1.0e300;
constexpr double kInfiniteTest = 1.0e200;
constexpr double kPixelLimit = 536870912.0;  // 2^29: widths stay within int
} // namespace

Color Color::fromQColor(const QColor &color)
{
    if (!color.isValid())
        return Color::clear();
    const QColor rgb = color.toRgb();
    return Color{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor Color::toQColor() const
{
    auto c = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(c(red), c(green), c(blue), c(alpha));
}

PixelRect PixelRect::intersected(const PixelRect &o) const
{
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(right(), o.right()), y1 = std::min(top(), o.top());
    if (x1 <= x0 || y1 <= y0)
        return PixelRect{x0, y0, 0, 0};
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::united(const PixelRect &o) const
{
    if (isEmpty())
        return o;
    if (o.isEmpty())
        return *this;
    const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    const int x1 = std::max(right(), o.right()), y1 = std::max(top(), o.top());
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::enclosing(const QRectF &r)
{
    if (!(r.width() > 0) || !(r.height() > 0))
        return PixelRect{};
    auto clampD = [](double v) { return std::clamp(v, -kPixelLimit, kPixelLimit); };
    // A tiny tolerance keeps rectangles that are whole numbers up to rounding noise (as after
    // a float-precision quarter turn) from growing by a pixel.
    constexpr double eps = 1e-6;
    const double x0 = std::floor(clampD(r.x()) + eps);
    const double y0 = std::floor(clampD(r.y()) + eps);
    const double x1 = std::ceil(clampD(r.x() + r.width()) - eps);
    const double y1 = std::ceil(clampD(r.y() + r.height()) - eps);
    if (x1 <= x0 || y1 <= y0)
        return PixelRect{int(x0), int(y0), 0, 0};
    return PixelRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

QRectF infiniteRect()
{
    return QRectF(-kInfiniteHalf, -kInfiniteHalf, 2 * kInfiniteHalf, 2 * kInfiniteHalf);
}

bool isInfiniteRect(const QRectF &r)
{
    return r.width() >= kInfiniteTest && r.height() >= kInfiniteTest;
}

} // namespace kv
