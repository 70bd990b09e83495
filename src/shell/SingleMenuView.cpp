/*
 * Draws a menu page's thumbnail and keeps the choice exclusive through a notification instead of a
 * list of tiles. A click marks the tile, makes the tile chosen before drop its mark and report
 * null, then reports the new page to the delegate. Rectangles are computed Y-up and flipped only
 * when painting.
 */
#include "shell/SingleMenuView.h"

#include "shell/ToolControl.h"

#include "dvdmake/DVDMenu.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UiGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using kv::ui::flipRect;

QString SingleMenuView::accessibleText(QAccessible::Text t) const
{
    const std::shared_ptr<DVDMenu> menu = dvdMenu();
    return t == QAccessible::Name && menu ? menu->name() : QString();
}

SingleMenuView::SingleMenuView(QWidget *parent) : QWidget(parent) {}

// The registered callback holds a bare pointer to this tile, so it must be removed before the tile
// goes.
SingleMenuView::~SingleMenuView()
{
    stopObserving();
}

void SingleMenuView::stopObserving()
{
    if (observing_)
        kv::NotificationCenter::defaultCenter().removeObserver(this, kChooseMenuItemDidChange);
    observing_ = false;
}

void SingleMenuView::chooseTheItem()
{
    // A chosen tile observes the notice, so without this check a second click would make it drop
    // its own choice.
    if (isChoose_value_)
        return;
    setIsChoose_(true);
    // The tile chosen before, the only observer now, gives up its choice.
    kv::NotificationCenter::defaultCenter().postNotification(kChooseMenuItemDidChange);
    // Registered after the post, so this tile does not hear its own notice.
    kv::NotificationCenter::defaultCenter().addObserver(this, kChooseMenuItemDidChange, nullptr,
                                                        [this](const kv::Notification &) { chooseDidChange(); });
    observing_ = true;
    chooseMenuItem(dvdMenu());
}

void SingleMenuView::chooseDidChange()
{
    // Left registered, this tile would report null again at the next choice made elsewhere.
    stopObserving();
    setIsChoose_(false);
    chooseMenuItem(nullptr);
}

void SingleMenuView::chooseMenuItem(const std::shared_ptr<DVDMenu> &menu)
{
    if (delegate_)
        delegate_->chooseMenuItem(menu);
}

// Changes only the highlight; it neither posts the notice nor calls the delegate.
void SingleMenuView::setIsChoose_(bool choose)
{
    isChoose_value_ = choose;
    update();
}

QRectF SingleMenuView::imageRect() const
{
    return QRectF(rect()).adjusted(10, 10, -10, -10);
}

// In a 180 x 120 tile the image area is 160 x 100: a 4:3 page gets about 133 x 100, a 16:9 page
// 160 x 90. Without a page, 16:9 is used.
QRectF SingleMenuView::thumbnailRect() const
{
    const auto menu = dvdMenu();
    const QSizeF proportion = menu && menu->aspectType() == 0 ? QSizeF(4, 3) : QSizeF(16, 9);
    return ToolControl::sizeMaxInSourceRect(imageRect(), proportion);
}

void SingleMenuView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fetched at the first paint and then kept; while it is null, each paint asks again.
    if (image_.isNull()) {
        if (const auto menu = dvdMenu())
            image_ = menu->menuThumbnailImage();
    }
    const qreal h = height();
    if (!image_.isNull())
        painter.drawImage(flipRect(thumbnailRect(), h), image_);
    if (isChoose_value_) {
        QPainterPath path;
        path.addRoundedRect(flipRect(QRectF(rect()).adjusted(5, 5, -5, -5), h), 5, 5);
        QColor yellow(Qt::yellow);
        // Nearly transparent, because the fill lies over the thumbnail.
        yellow.setAlphaF(0.1f);
        painter.fillPath(path, yellow);
        painter.setPen(QPen(QColor(Qt::yellow), 2));
        painter.drawPath(path);
    }
}

void SingleMenuView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        chooseTheItem();
}
