// What screen readers see of widgets that draw their controls themselves: the role given to a
// painted button and its press, the drawn parts of a widget (names, places on the screen,
// checked state, press), a slider's value, and controls named by the label beside them. The
// test main installs the factory as the program's main does.
#include "platform/ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A painted button: counts the clicks (press and release) it receives.
class PaintedButton : public QWidget {
public:
    using QWidget::QWidget;
    // Adds up over the whole test and is not reset between presses.
    int clicks = 0;

protected:
    // Accepting stops the press here; the base handler would ignore it and let it travel on to the
    // parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release counts only when it falls inside the widget, as with a real button. In a
        // widget of 40 by 20, (39, 19) still counts and (40, 20) does not.
        if (rect().contains(event->position().toPoint()))
            ++clicks;
    }
};

// Two painted segments (the second pressed) and a value; remembers what was pressed.
class Segmented : public QWidget, public kv::ui::AccessibleControls {
public:
    using QWidget::QWidget;
    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
    // The rectangles are in the widget's own coordinates and leave a gap from x = 20 to 79 that
    // belongs to no part. The two trailing flags make "More" checkable and checked; "Less" leaves
    // them at their defaults.
    QList<kv::ui::AccessiblePart> accessibleParts() const override
    {
        return {{QStringLiteral("Less"), QAccessible::Button, QRect(0, 0, 20, 10)},
                {QStringLiteral("More"), QAccessible::Button, QRect(80, 0, 20, 10), true, true}};
    }
    bool pressAccessiblePart(int index) override
    {
        // Noted before the answer is given, so the test sees the call even for the part that is
        // then refused.
        pressedPart = index;
        return index == 0; // the second falls back to a click at its centre
    }
    std::optional<kv::ui::AccessibleRange> accessibleRange() const override
    {
        // Minimum, maximum and current value, in that order. The struct is built anew on each
        // call, so a change made through setAccessibleValue shows at the next query.
        return kv::ui::AccessibleRange{0.4, 1.0, value};
    }
    void setAccessibleValue(double v) override { value = v; }

    // -1 stands for no press yet, since 0 is already a valid part index.
    int pressedPart = -1;
    double value = 0.5;
    // Starts outside the widget, so it cannot be mistaken for the place of a real click.
    QPoint clickedAt{-1, -1};

protected:
    void mousePressEvent(QMouseEvent *event) override { clickedAt = event->position().toPoint(); }
};

// Passes a null interface on as null, so a test can report it with an assertion instead of
// crashing.
QAccessibleActionInterface *actions(QAccessibleInterface *iface)
{
    return iface ? iface->actionInterface() : nullptr;
}

} // namespace

TEST(AccessibilityTest, APaintedButtonIsAPushButtonThatAPressClicks)
{
    QWidget window;
    auto *button = new PaintedButton(&window);
    button->setGeometry(10, 10, 40, 20);
    button->setAccessibleName(QStringLiteral("Record"));
    // The role comes from this call alone, as PaintedButton does not implement AccessibleControls.
    // It is given before the first query because Qt keeps the interface it made for an object.
    kv::ui::setAccessibleRole(button, QAccessible::Button);
    window.show();

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Record"));
    ASSERT_NE(actions(iface), nullptr);
    ASSERT_TRUE(actions(iface)->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions(iface)->doAction(QAccessibleActionInterface::pressAction());
    // One press action has to send both halves of a click: the count rises only on a release
    // inside the button.
    EXPECT_EQ(button->clicks, 1);

    button->setEnabled(false); // a disabled button does not answer
    actions(iface)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(button->clicks, 1);

    // A plain widget keeps Qt's own interface.
    QWidget plain(&window);
    // plain is declared after window, so it is destroyed first and leaves its parent's list; the
    // window would otherwise delete an object on the stack.
    EXPECT_NE(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::Button);
}

TEST(AccessibilityTest, DrawnPartsAreChildrenInTheirScreenPlacesAndAnswerPresses)
{
    QWidget window;
    // Away from the screen's corner, local and screen coordinates differ, so a part that reported
    // its local rectangle would fail the checks below. Those use mapToGlobal and hold wherever the
    // platform really puts the window.
    window.move(100, 200);
    auto *widget = new Segmented(&window);
    widget->setGeometry(30, 40, 100, 10);
    widget->setAccessibleName(QStringLiteral("Zoom"));
    window.show();

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Slider);
    ASSERT_EQ(iface->childCount(), 2);
    QAccessibleInterface *less = iface->child(0);
    QAccessibleInterface *more = iface->child(1);
    ASSERT_TRUE(less && more);
    // The same pointer must come back, not an equal copy: a screen reader may hold on to a part
    // between calls.
    EXPECT_EQ(iface->child(1), more) << "a part keeps its interface";
    EXPECT_EQ(iface->indexOfChild(more), 1);
    EXPECT_EQ(more->parent(), iface);
    EXPECT_EQ(less->text(QAccessible::Name), QStringLiteral("Less"));
    EXPECT_EQ(more->role(), QAccessible::Button);
    EXPECT_EQ(less->rect(), QRect(widget->mapToGlobal(QPoint(0, 0)), QSize(20, 10)));
    EXPECT_EQ(more->rect(), QRect(widget->mapToGlobal(QPoint(80, 0)), QSize(20, 10)));
    EXPECT_FALSE(less->state().checked);
    EXPECT_TRUE(more->state().checkable && more->state().checked);
    // childAt takes screen coordinates, so the point is taken from the part's screen rectangle and
    // needs no mapping.
    const QPoint inMore = more->rect().center();
    EXPECT_EQ(iface->childAt(inMore.x(), inMore.y()), more);

    actions(less)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(widget->pressedPart, 0);
    EXPECT_EQ(widget->clickedAt, QPoint(-1, -1)) << "the widget pressed the part itself";
    actions(more)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(widget->pressedPart, 1);
    // The widget answered false for index 1, so a mouse press follows at the centre of (80, 0, 20,
    // 10), which in whole pixels is (89, 4) in the widget's coordinates.
    EXPECT_EQ(widget->clickedAt, QRect(80, 0, 20, 10).center()) << "clicked at the part's centre";

    QAccessibleValueInterface *value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0.5);
    // Reaches the widget through setAccessibleValue. 0.75 lies inside 0.4 to 1.0, so this says
    // nothing about values out of range.
    value->setCurrentValue(0.75);
    EXPECT_DOUBLE_EQ(widget->value, 0.75);
}

TEST(AccessibilityTest, ControlsTakeTheNameOfTheLabelBesideThem)
{
    QWidget panel;
    panel.resize(300, 200);
    // The panel is the parent of each label and deletes it, so the pointer need not be kept.
    const auto labelAt = [&](const QString &text, const QRect &frame) {
        auto *label = new QLabel(text, &panel);
        label->setGeometry(frame);
    };
    labelAt(QStringLiteral("Far:"), QRect(0, 10, 40, 20));
    // Both labels are on the slider's row and left of it. This one ends at x = 110, 10 pixels
    // before the slider, while "Far:" ends at 40, so the nearer label must win.
    labelAt(QStringLiteral("Brightness:"), QRect(50, 10, 60, 20));
    auto *slider = new QSlider(Qt::Horizontal, &panel);
    slider->setGeometry(120, 10, 80, 20);
    auto *field = new QLineEdit(&panel);
    // The slider stands between this field and the label, yet both controls share the name. The
    // field is a little lower and shorter, so rows need not line up exactly.
    field->setGeometry(210, 12, 60, 16);
    labelAt(QStringLiteral("Font"), QRect(10, 60, 100, 16));
    auto *font = new QComboBox(&panel); // the label above it
    // The label ends at y = 76 and the box begins at 80, with the same left edge.
    font->setGeometry(10, 80, 120, 22);
    auto *named = new QLineEdit(&panel);
    // Starts 10 pixels right of the "Font" label, so it would be a candidate for that name if it
    // had none of its own.
    named->setGeometry(120, 60, 60, 16);
    named->setAccessibleName(QStringLiteral("Kept"));
    auto *titled = new QPushButton(QStringLiteral("Reset"), &panel);
    titled->setGeometry(220, 60, 60, 20);
    auto *alone = new QLineEdit(&panel); // no label in reach
    alone->setGeometry(200, 160, 60, 20);

    // The panel is never shown; the geometry set above is enough for finding the labels.
    kv::ui::nameControlsByLabels(&panel);
    // The colon at the end of the label's text is not part of the name.
    EXPECT_EQ(slider->accessibleName(), QStringLiteral("Brightness"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Brightness"));
    EXPECT_EQ(font->accessibleName(), QStringLiteral("Font"));
    EXPECT_EQ(named->accessibleName(), QStringLiteral("Kept"));
    EXPECT_EQ(titled->accessibleName(), QString()) << "a titled button names itself";
    EXPECT_EQ(alone->accessibleName(), QString());
}
