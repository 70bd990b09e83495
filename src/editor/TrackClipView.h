// The common part of a clip of the music, voice-over and text tracks: its y-up frame in the
// track, its chosen state and the timeline's deselect broadcast, its look (a rounded gradient
// bar with a logo and a title), its mouse tracking (edge resizing, group moves, and the drag
// and drop that starts when the group is pushed 20 px into a neighbour) and its context
// menu. What differs between the tracks (colours, logo, title, the minimum width of an edge
// drag, the drag type) comes from the subclass; every question about neighbours, the
// selection and the layout goes to the owning track (ClipTrackController).
//
// Main thread only. The track keeps its clips; a clip holds its owner as a raw pointer that
// the owner clears before it lets the clip go.
#pragma once

#include "editor/TrackClipGesture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Accessibility.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

class ClipTrackController;

// The deselect broadcast of the timeline: posting it deselects every chosen item of every
// track.
inline const QString kChooseTimeLineItemViewDidChange = QStringLiteral("ChooseTimeLineItemViewDidChange");
// The drag payload's key: where in the dragged group image the mouse grabbed it.
inline const QString kMouseDownXValue = QStringLiteral("MouseDownXValue");

// How a clip looks.
struct TrackClipLook {
    QColor top;    // gradient colour at the top
    QColor bottom; // at the bottom
    QImage logo;   // 27 x 27 at the left; may be null
    QString title; // drawn right of the divider when not empty
    bool chosen = false;
};

// Screen readers see a clip as an item of its track, named by clipName().
class TrackClipView : public QWidget, public kv::ui::AccessibleControls {
public:
    static constexpr qreal kClipHeight = 32;

    TrackClipView(ClipTrackController *owner, QWidget *parent);
    ~TrackClipView() override;

    // The frame in the track's y-up coordinates; setting it moves the widget.
    QRectF frameYUp() const { return frame_; }
    void setFrameYUp(const QRectF &frame);
    // Places the widget again (after the track view was resized).
    void syncGeometry();

    ClipTrackController *owner() const { return owner_; }
    void setOwner(ClipTrackController *owner) { owner_ = owner; }

    // The clip's span on the timeline (seconds); the track keeps them in step with the frame.
    virtual float clipStartTime() const = 0;
    virtual float clipEndTime() const = 0;
    virtual void setClipTimes(float start, float end) = 0;

    // Selection. chooseTheItem: a plain click (deselects every other item first, then tells the
    // track); onlyChooseTheItem: set or clear silently (the track's multiple selection);
    // chooseDidChange: the answer to the deselect broadcast.
    bool isChoose_() const { return isChoose_value_; }
    void setIsChoose_(bool chosen);
    void chooseTheItem();
    void onlyChooseTheItem(bool chosen);
    void chooseDidChange();
    // The selection rule of a press: Command (Control here) toggles, Shift extends, else a plain
    // choose.
    void mouseDownDoEvent(Qt::KeyboardModifiers modifiers);

    // Draws the clip's look into `rect` (Qt coordinates of the painter).
    void drawViewItemInRect(QPainter &painter, const QRectF &rect) const;
    // Shared by every clip: nothing when the rectangle is 3 px or less either way.
    static void drawClipLook(QPainter &painter, const QRectF &rect, const TrackClipLook &look);
    // The left-right resize cursor over the two edge zones.
    void flushCursorRectForDrag();

    // The menu entries of the context menu, as the track's state gives them.
    QStringList contextMenuTitles() const;

    // The name a screen reader reads: the drawn title unless the subclass names it otherwise.
    virtual QString clipName() const { return look().title; }
    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleText(QAccessible::Text t) const override { return t == QAccessible::Name ? clipName() : QString(); }
    std::optional<bool> accessibleSelected() const override { return isChoose_value_; }

protected:
    virtual TrackClipLook look() const = 0;
    // The narrowest an edge drag leaves the clip.
    virtual float minEdgeWidth() const = 0;
    // The private drag type of this clip's track.
    virtual QString dragType() const = 0;
    virtual QString menuTitle() const = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startDragOut(const QPointF &mouseInClip);
    void showContextMenu(const QPoint &globalPos);
    void stopObserving();

    ClipTrackController *owner_ = nullptr;
    QRectF frame_;
    bool isChoose_value_ = false;
    kv::NotificationCenter::ObserverId observer_ = 0;

    // Mouse tracking of one press.
    struct Tracking {
        bool active = false;
        bool dragged = false;
        TrackClipGesture::Zone zone = TrackClipGesture::Zone::Move;
        float startX = 0;  // press x in the track
        QRectF start;      // the clip's frame, or the chosen group's span for a move
    } tracking_;
};
