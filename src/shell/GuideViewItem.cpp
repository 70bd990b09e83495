/*
 * Paints a clickable tile from one hover flag and two texts. Enter and leave events set the flag
 * and request a repaint, and paintEvent() passes it first to the background and then to the text
 * drawn over it. The texts are read and written under a mutex and painted from copies; the flag
 * and the action have no such lock, so they belong to the GUI thread.
 */
#include "shell/GuideViewItem.h"

#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using kv::ui::grey;

GuideViewItem::GuideViewItem(QWidget *parent)
    : QWidget(parent), strTitile_(QStringLiteral("Photo To Movie")),
      strDescription_(QStringLiteral("Create photo slideshow, convert photos to movie "))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

QString GuideViewItem::strTitile() const
{
    // The returned copy is made before the guard lets go, so a setter on another thread cannot
    // change the string halfway through.
    std::lock_guard lock(textMutex_);
    return strTitile_;
}

void GuideViewItem::setStrTitile(const QString &title)
{
    std::lock_guard lock(textMutex_);
    strTitile_ = title;
}

QString GuideViewItem::strDescription() const
{
    std::lock_guard lock(textMutex_);
    return strDescription_;
}

void GuideViewItem::setStrDescription(const QString &description)
{
    std::lock_guard lock(textMutex_);
    strDescription_ = description;
}

QColor GuideViewItem::titleColor(bool hovered)
{
    return hovered ? QColor::fromRgbF(0, 80 / 255.0f, 0, 1) : grey(0.2);
}

QColor GuideViewItem::descriptionColor(bool hovered)
{
    return hovered ? QColor::fromRgbF(0, 80 / 255.0f, 0, 1) : grey(0.3);
}

void GuideViewItem::mouseEntered()
{
    mouseMoveEnter_ = true;
    update();
}

void GuideViewItem::mouseExited()
{
    mouseMoveEnter_ = false;
    update();
}

void GuideViewItem::enterEvent(QEnterEvent *)
{
    mouseEntered();
}

void GuideViewItem::leaveEvent(QEvent *)
{
    mouseExited();
}

void GuideViewItem::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from going on to the parent and makes this widget receive the
    // matching release, even when the pointer has left it by then.
    event->accept();
}

void GuideViewItem::mouseReleaseEvent(QMouseEvent *event)
{
    // The event position is relative to the widget, as rect() is, so letting go after sliding off
    // the tile is no click.
    if (event->button() != Qt::LeftButton || !QRectF(rect()).contains(event->position()))
        return;
    // Copied: the action may replace the tile's action or delete the tile's window.
    const std::function<void()> action = action_;
    if (action)
        action();
    mouseExited();
}

void GuideViewItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawBack(painter, mouseMoveEnter_);
    drawTextIsLight(painter, mouseMoveEnter_);
}

void GuideViewItem::drawBack(QPainter &painter, bool dark)
{
    QPainterPath path;
    // The half-unit inset keeps the 1-wide outline inside the widget; drawn on the very edge, its
    // outer half would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // 90 degrees: from the bottom edge (start colour) to the top.
    kv::ui::fillGradient(painter, path, dark ? grey(0.6) : grey(0.8), dark ? grey(0.7) : grey(0.85), 90);
    painter.strokePath(path, QPen(grey(0.25), 1));
}

// The flag is the hover state and picks the text colours only; the shadow is the same in both
// states.
void GuideViewItem::drawTextIsLight(QPainter &painter, bool hovered)
{
    const kv::ui::Shadow shadow{QPointF(0, 0), 4, grey(0.8)};
    const QString title = strTitile();
    const QString description = strDescription();
    const qreal h = height();
    // Each text is drawn from its y-up point: the point is the bottom-left of its line.
    auto drawLine = [&](const QString &text, const QPointF &yUp, qreal points, const QColor &color) {
        if (text.isNull())
            return;
        const QFont font = kv::ui::fontOfSize(QStringLiteral("Times"), points, true);
        const QFontMetricsF metrics(font);
        // In a tile 80 high the title's point (20, 35) lies 45 below the top; subtracting the line
        // height from that gives the line's top edge.
        const QPointF topLeft = kv::ui::flipPoint(yUp, h) - QPointF(0, metrics.height());
        const QRectF area(topLeft, QSizeF(metrics.horizontalAdvance(text) + 2, metrics.height()));
        // The area starts 1 to the left of the text and the text is drawn 1 in from there, so the
        // glyphs still begin at the point's x.
        kv::ui::drawWithShadow(painter, area.adjusted(-1, 0, 1, 0), shadow, [&](QPainter &p) {
            p.setFont(font);
            p.setPen(color);
            p.drawText(QPointF(1, metrics.ascent()), text);
        });
    };
    drawLine(title, QPointF(20, 35), 27, titleColor(hovered));
    drawLine(description, QPointF(20, 5), 16, descriptionColor(hovered));
}
