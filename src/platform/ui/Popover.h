// A popover: a transient dark panel with an arrow that points at a rectangle of its owner
// window and holds one content widget. It closes when the user clicks outside it, presses
// Escape or leaves the application, and then calls its closed handler. It is a frameless tool
// window of its owner rather than a Qt popup: Qt leaves popups out of the accessibility tree,
// where screen readers and the user-road tests find the popover's rows.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace kv::ui {

enum class PopoverEdge { Below, Above, Right, Left };

// Where a popover goes: its frame (global, y-down screen coordinates), the edge of the anchor
// it sits at, and the arrow tip's position in the popover's own coordinates.
struct PopoverPlacement {
    QRect frame;
    PopoverEdge edge = PopoverEdge::Below;
    QPoint arrowTip;
};

// The placement of a popover of `contentSize` (arrow excluded) at `preferred` edge of `anchor`
// on a screen whose usable area is `screen`: the preferred edge when the popover fits on that
// side, else the opposite one; then moved along the edge to stay on the screen, the arrow still
// pointing at the anchor's centre (clamped inside the popover's rounded body).
PopoverPlacement placePopover(const QRect &anchor, const QSize &contentSize, const QRect &screen,
                              PopoverEdge preferred);

class Popover : public QWidget {
public:
    static constexpr int kArrowSize = 9;
    static constexpr int kMargin = 6;  // between the body's edge and the content
    static constexpr int kRadius = 6;

    explicit Popover(QWidget *owner = nullptr);

    // The content (reparented into the popover, owned by it); replaces the former one.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return content_; }

    // The size the content opens at: its size hint (at least its minimum size), or, for a
    // content laid out by hand (no size hint), the size it was given.
    static QSize contentSizeOf(const QWidget *content);

    // Shows the popover at `edge` of `anchor`, a rectangle in `anchorWidget`'s coordinates,
    // at the content's size.
    void showRelativeTo(const QRect &anchor, QWidget *anchorWidget, PopoverEdge edge);
    const PopoverPlacement &placement() const { return placement_; }
    // The panel's outline: the rounded body and the arrow, in the popover's coordinates.
    QPainterPath shape() const;

    // Called each time the popover hides (main thread).
    void setClosedHandler(std::function<void()> handler) { closedHandler_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // While shown: a press in another window, or the application losing the focus, closes it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> content_;
    PopoverPlacement placement_;
    std::function<void()> closedHandler_;
};

} // namespace kv::ui
