/*
 * A single event filter, kept as a named child of the container, is shared by the controls that a
 * wheel turn would change. It refuses the event for them unless they hold the focus, and their
 * focus policy is narrowed so that the wheel cannot give it to them.
 */
#include "platform/ui/PaneWheel.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace kv::ui {
namespace {

// Passes a wheel over an unfocused control on to its parents.
class WheelToPane : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType() || static_cast<QWidget *>(watched)->hasFocus())
            return false;
        event->ignore(); // not taken: QApplication offers it to the parents, up to the pane
        return true;
    }
};

bool changesOnWheel(QWidget *widget)
{
    return (qobject_cast<QAbstractSlider *>(widget) && !qobject_cast<QScrollBar *>(widget)) ||
           qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget);
}

} // namespace

void takeWheelOnlyWhenFocused(QWidget *container)
{
    if (!container)
        return;
    static const QString kName = QStringLiteral("kvWheelToPane");
    QObject *filter = container->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly);
    // Found by name on a later call, so calling again after adding controls reuses the filter.
    if (!filter) {
        filter = new WheelToPane(container);
        filter->setObjectName(kName);
    }
    for (QWidget *control : container->findChildren<QWidget *>()) {
        if (!changesOnWheel(control))
            continue;
        control->removeEventFilter(filter);
        control->installEventFilter(filter);
        // With WheelFocus the turn itself would focus the control, and the filter would then let
        // it through; other policies stay.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
    }
}

} // namespace kv::ui
