/*
 * Paints a pane background in one pass, fill first and edge lines last, and lets mouse events
 * through to whatever lies under it.
 */
#include "inspector/QuartzBackView.h"

#include <QPainter>

QuartzBackView::QuartzBackView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QuartzBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), clLightBackColor);
    painter.fillRect(QRectF(0.5, 0, 4, height()), clDeepBackColor);
    painter.setPen(clLineColor);
    painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    painter.drawLine(QPointF(4.5, 0), QPointF(4.5, height()));
}
