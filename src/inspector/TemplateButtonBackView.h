// TemplateButtonBackView: the four-segment toolbar that opens the template browser on one
// category: slideshow, motion, transition, text (categories 0, 1, 2, 3; browser types 0, 1, 3,
// 4). A click presses its segment and releases the others; a click on the pressed segment
// releases it. Each click tells the delegate the category and whether it is now shown, so at
// most one segment is pressed and the pane is shown exactly while one is.
//
// Segments are 40 wide from x = 0 (left and bottom edges included); the toolbar draws and hit-
// tests 160 points of width whatever its frame. Each segment shows its name as a tool tip and
// to screen readers (a toggle button). Main thread only.
#pragma once

#include "platform/ui/Accessibility.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <array>

class TemplateButtonBackViewDelegate
{
public:
    virtual ~TemplateButtonBackViewDelegate() = default;
    virtual void slideQuartzShow(bool shown) { (void)shown; }
    virtual void motionQuartzShow(bool shown) { (void)shown; }
    virtual void transQuartzShow(bool shown) { (void)shown; }
    virtual void textQuartzShow(bool shown) { (void)shown; }
};

class TemplateButtonBackView : public QWidget, public kv::ui::AccessibleControls
{
public:
    static constexpr int kSegmentWidth = 40;
    static constexpr int kSegmentCount = 4;

    enum Category { Slideshow = 0, Motion = 1, Transition = 2, Text = 3 };
    // The browser's template type of a category (transition is category 2, type 3); -1 for others.
    static int quartzTypeOfCategory(int category);
    // The category whose segment holds x (y-up toolbar coordinates, 0 <= x < 160); -1 outside.
    static int categoryAtX(double x);

    explicit TemplateButtonBackView(QWidget *parent = nullptr);

    TemplateButtonBackViewDelegate *delegate() const { return delegate_; }
    void setDelegate(TemplateButtonBackViewDelegate *delegate) { delegate_ = delegate; }

    // The click at a point in y-up toolbar coordinates (what a mouse press does).
    void clickAt(const QPointF &yUp);
    // The pressed category, -1 when none.
    int pressedCategory() const;
    bool isSlideDown() const { return down_[Slideshow]; }
    bool isMotionDown() const { return down_[Motion]; }
    bool isTransDown() const { return down_[Transition]; }
    bool isTextDown() const { return down_[Text]; }

    QSize imageShowSize = QSize(24, 24);

    // The segments' names ("Slideshow Themes", "Motion Themes", "Transition", "Text Themes").
    static QString segmentName(int category);
    QAccessible::Role accessibleRole() const override { return QAccessible::ToolBar; }
    QList<kv::ui::AccessiblePart> accessibleParts() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void send(int category, bool shown);

    std::array<bool, kSegmentCount> down_{};
    std::array<QImage, kSegmentCount> released_;
    std::array<QImage, kSegmentCount> pressed_;
    TemplateButtonBackViewDelegate *delegate_ = nullptr;
};
