// What screen readers (and tests that drive the program from outside) see of widgets that draw
// their controls themselves. Qt names and places every widget in the accessibility tree; a
// plain QWidget subclass that acts as a button is presented as a bare "filler", and the
// segments, knobs and buttons it paints are not there at all. This file gives such widgets
// their role (a press action clicks the widget's centre), their own parts as children (name,
// role, place, checked state, press) and a value when they are sliders.
//
// The interface factory must be installed after the QApplication is made: Qt asks the factory
// installed last first, and its own widget factory (installed by the application) answers every
// QWidget. Main thread only.
#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace kv::ui {

// One control that a widget draws itself: a segment of a toolbar, a button of a slider.
struct AccessiblePart {
    QString name;
    QAccessible::Role role = QAccessible::Button;
    QRect rect; // in the widget's own coordinates (y down)
    bool checkable = false;
    bool checked = false;
};

// A slider's range and value as a screen reader reads and sets them.
struct AccessibleRange {
    double minimum = 0;
    double maximum = 1;
    double value = 0;
};

// Implemented by widgets that draw controls of their own (mixed into the widget class).
class AccessibleControls {
public:
    virtual ~AccessibleControls() = default;
    // The widget's own role (a toolbar of segments, a slider, an item of a track).
    virtual QAccessible::Role accessibleRole() const { return QAccessible::Grouping; }
    // Its texts where none was set on the widget (a clip's title as its name, a display's
    // reading as its description).
    virtual QString accessibleText(QAccessible::Text t) const
    {
        (void)t;
        return {};
    }
    // Items that can be chosen: whether this one is (nothing: not selectable).
    virtual std::optional<bool> accessibleSelected() const { return std::nullopt; }
    // Its drawn controls, in reading order; they follow the widget's child widgets.
    virtual QList<AccessiblePart> accessibleParts() const { return {}; }
    // Presses part `index` as a click would; false lets the caller click the part's centre.
    virtual bool pressAccessiblePart(int index)
    {
        (void)index;
        return false;
    }
    // Sliders: the range and value, and setting a value as the user would.
    virtual std::optional<AccessibleRange> accessibleRange() const { return std::nullopt; }
    virtual void setAccessibleValue(double value) { (void)value; }
};

// Presents `widget` with `role` (QAccessible::Button for a painted button: its press action
// clicks the widget's centre). Call before the widget is first shown.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// Installs the interface factory; after the QApplication is made (program and test mains).
void installAccessibility();

// Names a control for screen readers. A pop-up's accessible name on Linux is its current item
// (its label is meant to come through a relation), so a pop-up carries the name as its
// description as well.
void setControlName(QWidget *control, const QString &name);

// Gives each unnamed control (field, slider, pop-up, spin box, colour button) inside
// `container` the text of the label beside it: the nearest label on its left in the same row,
// else the nearest one just above it, with a trailing colon dropped. Controls named already
// keep their names. For panels laid out by hand, once their widgets exist.
void nameControlsByLabels(QWidget *container);

// A left click at `point` of `widget` (widget coordinates), sent as press and release.
void clickWidget(QWidget *widget, const QPoint &point);

} // namespace kv::ui
