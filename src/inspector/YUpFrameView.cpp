/*
 * Keeps an exact y-up frame beside the whole-pixel geometry Qt draws with. Setting the frame
 * stores it, places the widget and then calls frameDidChange; applyFrame alone only places it.
 */
#include "inspector/YUpFrameView.h"

#include "platform/ui/UiGeometry.h"

#include <QPainter>

#include <cmath>

YUpFrameView::YUpFrameView(QWidget *parent) : QWidget(parent) {}

void YUpFrameView::setFrame(const QRectF &frame)
{
    frame_ = frame;
    applyFrame();
    frameDidChange();
}

void YUpFrameView::applyFrame()
{
    const auto *up = dynamic_cast<const YUpFrameView *>(parentWidget());
    // A parent of this class gives its exact height, other parents their whole-pixel one.
    const double height = up ? up->frame().height() : parentWidget() ? parentWidget()->height() : frame_.height();
    const QRectF r = kv::ui::flipRect(frame_, height);
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return;
    // Rounding edges instead of sizes lets neighbours meet: left 10.4 and width 20.3 give edges 10
    // and 31, so width 21.
    const int left = int(std::lround(r.left())), top = int(std::lround(r.top()));
    setGeometry(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
}

QPointF YUpFrameView::yUpPoint(const QPointF &local) const
{
    return QPointF(local.x(), frame_.height() - local.y());
}

void YUpFrameView::beginYUp(QPainter &painter) const
{
    // A y-up 10 in a height of 100 lands at 90. The painter is not saved here, so callers restore
    // it.
    painter.translate(0, frame_.height());
    painter.scale(1, -1);
}
