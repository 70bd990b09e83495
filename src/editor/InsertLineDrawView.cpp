#include "editor/InsertLineDrawView.h"

#include <QPainter>

InsertLineDrawView::InsertLineDrawView(QWidget *parent) : QWidget(parent)
{
    // The marker never takes the drag or the pointer from the track beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InsertLineDrawView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 0, 0));
}
