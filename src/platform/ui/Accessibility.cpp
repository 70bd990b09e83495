/*
 * Describes widgets that paint their own controls to assistive tools, and names ordinary controls
 * after their labels. Once installAccessibility has registered controlFactory, Qt calls it for an
 * object's interface, and widgets with a stored role or an AccessibleControls base get a
 * ControlWidgetAccessible, whose extra children are PartAccessible objects. Parts, values and
 * selection are asked of the widget on each query, so the answers follow its current state.
 * Presses go the other way and end as a mouse click, unless the widget handles the part itself.
 */
#include "platform/ui/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <climits>
#include <cstdlib>

namespace kv::ui {
namespace {

constexpr char kRoleProperty[] = "kvAccessibleRole";

// Null for a widget without the AccessibleControls base, which callers take to mean no parts, no
// range and no text of its own.
AccessibleControls *controlsOf(QWidget *widget)
{
    return dynamic_cast<AccessibleControls *>(widget);
}

QList<AccessiblePart> partsOf(QWidget *widget)
{
    AccessibleControls *controls = widget ? controlsOf(widget) : nullptr;
    return controls ? controls->accessibleParts() : QList<AccessiblePart>();
}

// One drawn control of a widget: a child of the widget's interface with no object of its own.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(QWidget *widget, int index) : widget_(widget), index_(index) {}

    // The index is the part's whole identity. If the widget's list gets shorter, an interface past
    // its end turns invalid and part() answers with a default AccessiblePart instead of reading
    // out of range.
    bool isValid() const override { return widget_ && index_ < partsOf(widget_).size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(widget_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? part().name : QString(); }
    QAccessible::Role role() const override { return part().role; }
    QRect rect() const override
    {
        if (!widget_)
            return {};
        // Parts are given in widget coordinates, but accessibility rectangles are in screen
        // coordinates.
        const QRect r = part().rect;
        return QRect(widget_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const AccessiblePart p = part();
        s.invisible = !widget_ || !widget_->isVisible();
        s.disabled = !widget_ || !widget_->isEnabled();
        s.checkable = p.checkable;
        s.checked = p.checked;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return part().checkable ? QStringList{toggleAction(), pressAction()} : QStringList{pressAction()};
    }
    // Toggle and press do the same thing. The widget gets the first chance through
    // pressAccessiblePart; if that returns false, a click is sent to the middle of the part's
    // rectangle.
    void doAction(const QString &action) override
    {
        if (!widget_ || !widget_->isEnabled() || !actionNames().contains(action))
            return;
        AccessibleControls *controls = controlsOf(widget_);
        if (controls && controls->pressAccessiblePart(index_))
            return;
        clickWidget(widget_, part().rect.center());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    AccessiblePart part() const
    {
        const QList<AccessiblePart> parts = partsOf(widget_);
        return index_ < parts.size() ? parts.at(index_) : AccessiblePart();
    }

    // Becomes null when the widget is destroyed, so an interface that outlives it reports itself
    // invalid.
    QPointer<QWidget> widget_;
    int index_;
};

// A widget that draws its own control(s): its role, its drawn parts after its child widgets,
// a press that clicks it, and a slider's value.
class ControlWidgetAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ControlWidgetAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    ~ControlWidgetAccessible() override
    {
        // The parts have no QObject whose destruction would make Qt drop their interfaces, so
        // those registered in child() are deleted here.
        for (QAccessible::Id id : std::as_const(partIds_))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + int(partsOf(widget()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const int part = index - widgets;
        if (part >= partsOf(widget()).size())
            return nullptr;
        // Interfaces are made on demand and in order, so a position in partIds_ equals the part's
        // index. With two child widgets, index 3 is part 1, and asking for it first creates parts
        // 0 and 1. They are kept, so a later request gets the same object.
        while (partIds_.size() <= part)
            partIds_.append(QAccessible::registerAccessibleInterface(new PartAccessible(widget(), int(partIds_.size()))));
        return QAccessible::accessibleInterface(partIds_.at(part));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A part can match once child() has made its interface; child widgets are left to the base
        // class.
        for (int i = 0; i < int(partIds_.size()); ++i)
            if (QAccessible::accessibleInterface(partIds_.at(i)) == child)
                return QAccessibleWidget::childCount() + i;
        return QAccessibleWidget::indexOfChild(child);
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        AccessibleControls *controls = controlsOf(widget());
        // A text the base class finds, such as a name set on the widget, wins; the widget's own
        // answer fills the gap.
        if (text.isEmpty() && controls)
            text = controls->accessibleText(t);
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::Button)
            s.focusable = true; // reachable by a screen reader's press even without keyboard focus
        AccessibleControls *controls = controlsOf(widget());
        // This tests whether there is an answer, not what it is: false means selectable but not
        // selected, and no value leaves both flags as the base class set them.
        if (const std::optional<bool> selected = controls ? controls->accessibleSelected() : std::nullopt) {
            s.selectable = true;
            s.selected = *selected;
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (role() == QAccessible::Button || role() == QAccessible::ListItem)
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && widget()->isEnabled())
            clickWidget(widget(), widget()->rect().center());
        else
            QAccessibleWidget::doAction(action);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // A widget without a range gets no value interface here, so it is not presented as a
        // slider. The cast matters because the result is a void pointer: with several base
        // classes, the address must be that of the value interface.
        if (type == QAccessible::ValueInterface && range())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return range() ? QVariant(range()->value) : QVariant(); }
    void setCurrentValue(const QVariant &value) override
    {
        // The value is passed on without being limited to the range; one that cannot be read as a
        // number arrives as 0.
        if (AccessibleControls *controls = controlsOf(widget()))
            controls->setAccessibleValue(value.toDouble());
    }
    QVariant maximumValue() const override { return range() ? QVariant(range()->maximum) : QVariant(); }
    QVariant minimumValue() const override { return range() ? QVariant(range()->minimum) : QVariant(); }
    // One fiftieth of the range, so 0 to 100 moves in steps of 2.
    QVariant minimumStepSize() const override { return range() ? QVariant((range()->maximum - range()->minimum) / 50) : QVariant(); }

private:
    std::optional<AccessibleRange> range() const
    {
        AccessibleControls *controls = controlsOf(widget());
        return controls ? controls->accessibleRange() : std::nullopt;
    }

    mutable QList<QAccessible::Id> partIds_;
};

// Returning null leaves the object to other factories and to Qt itself. A role stored by
// setAccessibleRole comes before the widget's own accessibleRole(), and it also works for widgets
// without AccessibleControls, which then simply have no parts or range.
QAccessibleInterface *controlFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid())
        return new ControlWidgetAccessible(widget, QAccessible::Role(role.toInt()));
    if (AccessibleControls *controls = controlsOf(widget))
        return new ControlWidgetAccessible(widget, controls->accessibleRole());
    return nullptr;
}

// Controls whose name a label beside them gives (buttons with a title name themselves).
bool takesLabelName(QWidget *widget)
{
    if (qobject_cast<QAbstractButton *>(widget))
        return static_cast<QAbstractButton *>(widget)->text().isEmpty();
    return qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSlider *>(widget) ||
           qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget);
}

// The label that names a control: same parent, left of it with the rows overlapping (the
// nearest), else above it with the columns overlapping, at most 30 px away.
QLabel *labelBeside(QWidget *control)
{
    QWidget *parent = control->parentWidget();
    if (!parent)
        return nullptr;
    const QRect c = control->geometry();
    QLabel *left = nullptr, *above = nullptr;
    // The distance to the left has no limit; above, 31 with a strict comparison allows 30 px.
    int leftGap = INT_MAX, aboveGap = 31;
    for (QLabel *label : parent->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect l = label->geometry();
        if (label->text().trimmed().isEmpty())
            continue;
        // Only siblings are compared, so the geometries share the parent's coordinates. The
        // centres must also be closer than the control's height, which rules out a tall label that
        // merely reaches into the row.
        const bool sameRow = l.top() < c.bottom() && c.top() < l.bottom() && std::abs(l.center().y() - c.center().y()) < c.height();
        // An overlap of up to 2 px is allowed. For a control at 100, labels ending at 40 and 90
        // leave gaps of 60 and 10, and the second wins.
        if (sameRow && l.right() <= c.left() + 2 && c.left() - l.right() < leftGap) {
            left = label;
            leftGap = c.left() - l.right();
        } else if (l.bottom() <= c.top() + 2 && c.top() - l.bottom() < aboveGap && l.left() < c.right() &&
                   c.left() < l.right()) {
            above = label;
            aboveGap = c.top() - l.bottom();
        }
    }
    return left ? left : above;
}

} // namespace

// A combo box carries the name as its description too, so renaming one through this function keeps
// the two alike.
void setControlName(QWidget *control, const QString &name)
{
    if (!control)
        return;
    control->setAccessibleName(name);
    if (qobject_cast<QComboBox *>(control))
        control->setAccessibleDescription(name);
}

void nameControlsByLabels(QWidget *container)
{
    if (!container)
        return;
    // Searches at every depth, but each control is matched with labels of its own parent. Controls
    // that already have a name are skipped, so names set by hand stay and a repeated call leaves
    // them alone.
    for (QWidget *control : container->findChildren<QWidget *>()) {
        if (!control->accessibleName().isEmpty() || !takesLabelName(control))
            continue;
        if (QLabel *label = labelBeside(control)) {
            QString name = label->text().trimmed();
            // "Width :" loses its colon here and the space before it in the second trim.
            if (name.endsWith(QLatin1Char(':')))
                name.chop(1);
            setControlName(control, name.trimmed());
        }
    }
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    if (!widget)
        return;
    // Stored before the query below, because that call may itself build the interface through
    // controlFactory, which reads this property.
    widget->setProperty(kRoleProperty, int(role));
    // An interface made before (setAccessibleName makes one) is dropped: the next is ours.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void installAccessibility()
{
    // Qt asks the factory installed last first. Interfaces it has already made stay as they are,
    // so install this before widgets are queried.
    QAccessible::installFactory(controlFactory);
}

// Both events are sent directly, so their handlers have run when this returns. The press may
// delete the widget; target is then null and the release is left out. The screen position is taken
// before the press, so both events carry the same one even if the widget moves in between.
void clickWidget(QWidget *widget, const QPoint &point)
{
    if (!widget)
        return;
    QPointer<QWidget> target(widget);
    const QPointF local(point);
    const QPointF global(widget->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace kv::ui
