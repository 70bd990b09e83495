// The common part of the music, voice-over and text tracks: an ordered row of clips
// (TrackClipView) on the track's view, laid out left to right without overlap, with their
// selection (plain, Command and Shift), the neighbour limits of the clips' mouse tracking, the
// group move and its drag image, the drop of moved clips at an insert place, deleting,
// clearing and the zoom. The track has no time axis of its own: every conversion between
// seconds and pixels, the play-head, the selection kind and the change notice go to the
// owner (EditorTrackDelegate); without an owner the conversions answer 0 and nothing is
// reported.
//
// Layout keeps each clip's width and never moves a clip left: each clip starts at or after
// the whole-pixel right edge of the one before (x 4 for the first), and its times become those
// under its edges. A zoom does the reverse: the frames follow the times.
//
// Main thread only. Clips are children of the track's view; a clip taken out is deleted
// later, as a drag may still be on its stack.
#pragma once

#include "editor/EditorTrackDelegate.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QDrag;
class TrackClipView;

class ClipTrackController {
public:
    // `chosenKind`: the selection kind reported when exactly one clip is chosen.
    explicit ClipTrackController(int chosenKind);
    virtual ~ClipTrackController();
    ClipTrackController(const ClipTrackController &) = delete;
    ClipTrackController &operator=(const ClipTrackController &) = delete;

    // The track's view (the drop target); the clips are its children.
    QWidget *view() const { return view_; }

    EditorTrackDelegate *delegate() const { return delegate_; }
    void setDelegate(EditorTrackDelegate *delegate) { delegate_ = delegate; }

    const QList<TrackClipView *> &items() const { return items_; }
    const QList<TrackClipView *> &chosenItems() const { return chosen_; }

    // --- layout ---------------------------------------------------------------------------
    // The index of the first clip whose middle lies right of x; the clip count when none does.
    int getInsertNumFromPointX(float x) const;
    // Packs the clips from x 4 without overlap, takes the times under their edges, then the
    // owner's size and change calls.
    void refreshLayout();
    // Only the times under each clip's edges; nothing moves, nothing is reported.
    void refreshItemTime();
    // The frames follow the times (after a zoom or an open); the owner's size call only.
    void flushZoomValue();
    // Right edge of the last clip; 0 for an empty track.
    float getLinePixelLength() const;
    // The y of a clip in the track: centred.
    qreal clipY() const;

    // --- selection ------------------------------------------------------------------------
    void chooseItem(TrackClipView *item);
    void commandChoose(TrackClipView *item);
    void shiftChoose(TrackClipView *item);
    void flushChooseItemType();
    // The single chosen clip; null when none or several are chosen.
    TrackClipView *singleChosenItem() const;

    // --- what the clips ask while tracking the mouse ---------------------------------------
    float getPreItemMixPointX(const TrackClipView *item) const;
    float getNextItemMixPointX(const TrackClipView *item) const;
    float getPreSumItemMixPointX() const;
    float getNextSumItemMixPointX() const;
    int getItemIndexNum(const TrackClipView *item) const;
    QRectF getDragItemSumRect();
    void moveChooseItemX(float dx);
    float getViewDragImageLocal(const TrackClipView *item) const;
    // The chosen clips drawn at 70 % opacity; null when the span or the view is under 1 px.
    QImage getDragImage() const;
    // Runs a drag the clip started, made on the heap as Qt wants it: QDrag::exec, after which
    // Qt deletes it, unless a test replaced the runner (the drag is then deleted later here).
    void runDrag(QDrag *drag);
    void setDragRunner(std::function<void(QDrag *)> runner) { dragRunner_ = std::move(runner); }

    // --- editing --------------------------------------------------------------------------
    // The chosen clips, in track order, become one run at the insert place of x, the first of
    // them at x; then the layout.
    void dragItemsInsrtPointX(float x);
    // False when nothing is chosen; else the chosen clips go, the kind is reported, layout.
    bool deleteChosenItem();
    // Every clip goes; the kind is reported; no layout.
    void clearAllData();

    // --- forwarded to the owner (0 / false without one) -------------------------------------
    float getTimeForScalePixel(float x) const { return delegate_ ? delegate_->getTimeForScalePixel(x) : 0; }
    float getScalePixelForTime(float t) const { return delegate_ ? delegate_->getScalePixelForTime(t) : 0; }
    float getCurrentPointx() const { return delegate_ ? delegate_->getCurrentPointx() : 0; }
    float allSlideshowLength() const { return delegate_ ? delegate_->allSlideshowLength() : 0; }
    bool isEditing() const { return delegate_ && delegate_->isEditing(); }
    void editISelectItem() { if (delegate_) delegate_->editISelectItem(); }
    void deleteSelectItem() { if (delegate_) delegate_->deleteSelectItem(); }
    void changeTheProject() { if (delegate_) delegate_->changeTheProject(); }
    void flushTimeLineBackViewSize() { if (delegate_) delegate_->flushTimeLineBackViewSize(); }

protected:
    // Takes the track's view (made by the subclass) and keeps it.
    void setView(QWidget *view);
    // Adds a clip at a list index; it becomes a child of the view.
    void insertItem(TrackClipView *item, int index);
    // Takes the clip out of the lists and the view and deletes it later.
    void removeItem(TrackClipView *item);
    // Called whenever the row, a clip's frame or its times changed (after layout, zoom, moves,
    // deletes, loads): subclasses refresh what the players read.
    virtual void itemsChanged() {}

private:
    QPointer<QWidget> view_;
    EditorTrackDelegate *delegate_ = nullptr;
    int chosenKind_;
    QList<TrackClipView *> items_;
    QList<TrackClipView *> chosen_;
    QList<QRectF> dragItemsRect_; // chosen clips' frames when a group move began
    std::function<void(QDrag *)> dragRunner_;
};
