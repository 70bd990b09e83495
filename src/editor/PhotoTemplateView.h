// One slot of the photo track: a single-photo slot (one photo or clip, played with a motion
// template) or a slideshow slot (several photos played with a slideshow template). It holds its
// photo item views as children in playing order, sizes itself from them, maps times inside it
// to track x and back, applies templates dropped on it, takes photos, slots and files dropped
// on a slideshow, and keeps the choice of its photos. Its transition box is a sibling on the
// track. The photo track controller is its delegate.
//
// Main thread only. The frame thread never reads the slot: it reads the track's snapshot
// (playSlot()), remade after each layout.
#pragma once

#include "editor/PhotoItemView.h"
#include "editor/PhotoTrackTimeAxis.h"
#include "editor/TransitionViewItem.h"
#include "timeline/model/SlideLineItem.h"
#include "timeline/model/TemplateDicInfo.h"
#include "timeline/play/PhotoTrackSource.h"

#include "editor/TimelineChoiceListener.h"
#include "platform/ui/Accessibility.h"

#include <QPointer>
#include <QWidget>

class PhotoLineViewController;
class QMenu;

// Screen readers see it as an item of the photo track, named by the track ("Slot 1", ...).
class PhotoTemplateView : public QWidget, public kv::ui::AccessibleControls
{
public:
    explicit PhotoTemplateView(QWidget *parent = nullptr);
    ~PhotoTemplateView() override;

    void setDelegate(PhotoLineViewController *controller) { delegate_ = controller; }
    PhotoLineViewController *delegate() const { return delegate_; }

    // Kind.
    bool isSinglePhotoTemplate_() const { return isSinglePhotoTemplate_m; }
    void setIsSinglePhotoTemplate_(bool flag);
    bool slideOnlyOnePhoto_() const { return slideOnlyOnePhoto_m; }
    void setSlideOnlyOnePhoto_(bool flag);
    bool isContainTransition_() const;
    void setIsContainTransition_(bool flag);

    // Records.
    const std::shared_ptr<SlideLineItem> &slideLineItem() const { return slideLineItem_; }
    // The slot's model: its photo record or its slideshow record; null without photos.
    bool hasPlayData() const { return !aryPhotoItems_.isEmpty(); }
    std::shared_ptr<PhotoLineItem> photoPlayData() const;
    // The slot as the players see it (same object while kind and record stay).
    std::shared_ptr<PhotoTemplateSlot> playSlot();

    TransitionViewItem *transitionViewItem() const { return transitionViewItem_; }
    const QList<PhotoItemView *> &aryPhotoItems() const { return aryPhotoItems_; }
    QImage transThumbnailImage() const;

    // Durations (seconds).
    float fShowDuration_() const;
    float fTransDuration_() const;
    float fSlideDuration_() const;
    float getDuration() const;
    float showDuration() const { return getDuration(); }
    float getVideoStartRate() const;

    // Layout and time map.
    void flushAllphotoItemDuration(float duration);
    void refreshPhotoItemPoint();
    void flushZoomValue();
    SlotGeometry slotGeometry() const;
    float getXPointForTime(float time) const { return slotGeometry().getXPointForTime(time); }
    float getTimeForXPoint(float x) const { return slotGeometry().getTimeForXPoint(x); }

    // Templates.
    void setSlideTemplateDicInfo(const TemplateDicInfo &info);
    void setTransTemplateDicInfo(const TemplateDicInfo &info);
    bool canAcceptInfoDic(const TemplateDicInfo &info) const;

    // Adding and removing photos.
    // Adds a loaded item at `index` (negative: at the end); the main-thread half of an import.
    PhotoItemView *addLoadedItem(const PhotoItemData &data, int index);
    void insertPhotoItems(const QList<PhotoItemView *> &views, int index);
    void deleteChosenItem();
    void clearPhotoViewFromView(PhotoItemView *view);
    // Moves the dragged photos of the payload's slot in at insertLineNum_.
    void dragAcceptPhotoItem(const QList<int> &photoIndices, int slotIndex);
    int dragInsertPointXDrawLine(float x) const;
    int insertLineNum() const { return insertLineNum_; }
    void setInsertLineNum(int n);
    // Ends the sequence of adding photos: the one-photo flag, item widths and the inner layout.
    void finishAdding();

    // Choice of the slot.
    bool isChoose_() const { return isChoose_m; }
    void setIsChoose_(bool flag);
    bool isAccept_() const { return isAccept_m; }
    void setIsAccept_(bool flag);
    void chooseTheItem();
    void commandChooseTheItem();
    void shiftChooseTheItem();
    void onlyChooseTheItem(bool flag);
    void chooseDidChange();
    // Choice of photos.
    void choosePhotoItem(PhotoItemView *view);
    void photoItemCommandChoose(PhotoItemView *view);
    void photoItemShiftChoose(PhotoItemView *view);
    PhotoItemView *choosePhotoItem() const;
    QList<PhotoItemView *> chosenPhotoItems() const;

    // Drag source of chosen photos.
    QVariantMap getDargDicInfo() const;
    QImage getDragImage() const;
    float getDragPointX(const PhotoItemView *view) const;
    void startPhotoDrag(PhotoItemView *view);
    // The context menu, "Photo Photo Item Menu", for the slot and its items.
    QMenu *makeContextMenu(QWidget *parent);
    void popUpMenu(const QPoint &globalPos);
    // What the transition box passes on as its slot's own: presses, the drag that starts with
    // one (which moves the slot), and template drags over it (enter, move, leave, drop).
    void pressFromTransitionBox(QMouseEvent *event);
    void moveFromTransitionBox(QMouseEvent *event);
    void releaseFromTransitionBox(QMouseEvent *event);
    void templateDragFromTransitionBox(QEvent *event);

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    std::optional<bool> accessibleSelected() const override { return isChoose_m; }

    // Drawing: on the track, and into a drag image at `rect` (Qt coordinates, slot-sized).
    void drawImageInRect(QPainter &painter, const QRectF &rect) const;

    // Archive state: restores a slot as the project archive held it.
    void restore(const std::shared_ptr<SlideLineItem> &slide, const QList<PhotoItemView *> &views, bool single,
                 bool onlyOne);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void chooseByModifiers(Qt::KeyboardModifiers modifiers);
    void attachItem(PhotoItemView *view, int index);
    void detachItem(PhotoItemView *view);
    void syncRecords();
    void reportPhotoChoice();
    void drawSlot(QPainter &painter, const QRectF &r, bool dragImage) const;
    bool dropTemplate(const TemplateDicInfo &info);
    void dropSlots(const QList<int> &slotIndices);
    QString labelText() const;

    std::shared_ptr<SlideLineItem> slideLineItem_;
    std::shared_ptr<PhotoLineItem> photoLineItem_;
    QPointer<TransitionViewItem> transitionViewItem_;
    QList<PhotoItemView *> aryPhotoItems_;
    QList<QPointer<PhotoItemView>> aryChoosePhotoItems_;
    bool isSinglePhotoTemplate_m = true;
    bool slideOnlyOnePhoto_m = false;
    bool isChoose_m = false;
    bool isAccept_m = false;
    int insertLineNum_ = -1;
    PhotoLineViewController *delegate_ = nullptr;
    TimelineChoiceListener choice_{[this] { chooseDidChange(); }};
    std::shared_ptr<PhotoTemplateSlot> playSlot_;
    bool pressed_ = false;
    QPoint pressPoint_;
};
