/*
 * Tells a real display from a display-less run and works out where a window opens:
 * centreOverParent() gathers the rectangles, and centredOrigin() does the arithmetic on them.
 */
#include "platform/ui/Display.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kv::ui {

bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && platform != QLatin1String("offscreen")
           && platform != QLatin1String("minimal");
}

QPoint centredOrigin(const QSize &size, const QRect &over, const QRect &screen)
{
    QPoint origin = over.topLeft() + QPoint((over.width() - size.width()) / 2, (over.height() - size.height()) / 2);
    if (!screen.isEmpty()) {
        // A window 400 wide over a parent at x 1700, also 400 wide, would start at 1700; on a
        // screen from 0 to 1919 it is held to 1919 + 1 - 400 = 1520, as QRect::right() is the last
        // pixel inside. For a window 2000 wide that limit would be -80; std::max lifts it to 0,
        // because std::clamp needs an upper bound not below the lower.
        origin.setX(std::clamp(origin.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
        origin.setY(std::clamp(origin.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return origin;
}

void centreOverParent(QWidget *window)
{
    if (!window)
        return;
    QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = parent && parent->screen() ? parent->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect over = parent ? parent->frameGeometry() : area;
    // A window laid out by its layout takes its size when shown: take it now.
    if (!window->isVisible() && window->layout() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    // The frame's size once shown; before that, the window's own size.
    const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
    window->move(centredOrigin(size, over, area));
}

} // namespace kv::ui
