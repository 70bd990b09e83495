/*
 * Lays the title out, keeps it as an image and moves that label by mouse or arrow keys. The
 * setters for text, look and editor size only store their values, so makeNewDisplayTexts must run
 * after them to show a change. Each drag step or key press ends in a report to the delegate, if
 * one is set.
 */
#include "inspector/EditTextView.h"

#include "platform/ui/Accessibility.h"
#include "platform/picture/TextRaster.h"
#include "timeline/model/PhotoLineItem.h"

#include <QKeyEvent>
#include <QPainter>

EditTextView::EditTextView(QWidget *parent) : LimitedDraggingView(parent)
{
    setAccessibleName(QStringLiteral("Title placement"));
    kv::ui::setAccessibleRole(this, QAccessible::Canvas);
    setFocusPolicy(Qt::ClickFocus); // the label takes the keyboard after a click
}

void EditTextView::makeNewDisplayTexts()
{
    // Cleared first, so the early returns below leave no image and a label of zero size.
    abStrDisplayTexts_ = QImage();
    drawnPixels_ = 0;
    setFrameSize(QSizeF(0, 0));
    dResizeRatio_ = kv::titleFontScale(szDisplayFrame_.width());
    if (strTexts_.isEmpty() || szDisplayFrame_.isEmpty())
        return;
    // Only the font, wrap width and text size are used from the layout; the label's place stays
    // with its frame.
    const kv::TitleLayout laid = kv::layoutTitle(strTexts_, kv::fontWithName(strFontName_, dFontSize_), dFontSize_,
                                                 szDisplayFrame_, 0.5, 0.5, fit_);
    if (laid.textSize.isEmpty())
        return;
    kv::TextStyle style;
    style.font = laid.font;
    style.color = kv::Color::fromQColor(clFontColor_.isValid() ? clFontColor_ : QColor(Qt::white));
    style.alignment = Qt::AlignHCenter;
    style.wrap = laid.wrapWidth > 0;
    style.wrapWidth = laid.wrapWidth;
    abStrDisplayTexts_ = PhotoLineItem::NSImageFromCIImage(kv::textPicture(strTexts_, style, laid.textSize));
    drawnPixels_ = laid.font.pixelSize();
    setFrameSize(laid.textSize);
}

void EditTextView::setLimitedRect(const QRectF &rect)
{
    LimitedDraggingView::setLimitedRect(rect);
    resetExternLimitedRect();
}

void EditTextView::resetExternLimitedRect()
{
    // Depends on the label's size, so it must run again after makeNewDisplayTexts changes that. An
    // 80 by 20 label in a 400 by 300 area at (0, 0) gets (-80, -20) of 560 by 340, so its left
    // edge can go from -80 to 400.
    const double w = frame().width(), h = frame().height();
    rctExternLimitedRect_ = rctLimitedRect().adjusted(-w, -h, w, h);
}

void EditTextView::mouseDragged(const QPointF &point)
{
    LimitedDraggingView::mouseDragged(point);
    textEditViewDidMove();
}

void EditTextView::moveByKey(int key)
{
    QPointF step;
    switch (key) {
    case Qt::Key_Left: step = QPointF(-1, 0); break;
    case Qt::Key_Right: step = QPointF(1, 0); break;
    case Qt::Key_Down: step = QPointF(0, -1); break;
    case Qt::Key_Up: step = QPointF(0, 1); break;
    default: break;
    }
    // Reached for other keys too: with a zero step the frame is still checked against the limit
    // and reported.
    inspectNewFrame(frame().translated(step));
    textEditViewDidMove();
}

void EditTextView::textEditViewDidMove()
{
    if (oDelegate_)
        oDelegate_->textEditViewDidMove();
}

void EditTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!abStrDisplayTexts_.isNull())
        painter.drawImage(rect(), abStrDisplayTexts_);
    painter.setPen(QPen(QColor(255, 255, 0), 1));
    // The half-pixel inset keeps the one-pixel outline wholly inside the widget; on the edge
    // itself, half of it would be clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void EditTextView::keyPressEvent(QKeyEvent *event)
{
    moveByKey(event->key());
    event->accept();
}

void EditTextView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    LimitedDraggingView::mousePressEvent(event);
}
