// One photo or video clip on the photo track: a view inside a slot that owns the item's
// record, shows it as a strip of thumbnail cells whose count follows its duration and the
// zoom, and is what the user chooses and drags between slots. Its slot is its delegate.
//
// Made on the main thread only: the import worker loads the file into a PhotoItemData
// (PhotoItemLoader) and the view is made from it when the item is handed over.
#pragma once

#include "editor/PhotoItemLoader.h"
#include "platform/foundation/NotificationCenter.h"

#include "editor/TimelineChoiceListener.h"
#include "platform/ui/Accessibility.h"

#include <QPointer>
#include <QWidget>

class PhotoTemplateView;

// Screen readers see it as an item of its slot, named by its file (or a text card's text).
class PhotoItemView : public QWidget, public kv::ui::AccessibleControls
{
public:
    explicit PhotoItemView(QWidget *parent = nullptr);
    explicit PhotoItemView(const PhotoItemData &data, QWidget *parent = nullptr);
    ~PhotoItemView() override;

    void setDelegate(PhotoTemplateView *slot) { delegate_ = slot; }
    PhotoTemplateView *delegate() const { return delegate_; }

    const std::shared_ptr<PhotoLineItem> &photoLineItem() const { return photoLineItem_; }
    bool isVideoItem() const { return isVideoItem_; }
    float videoLength() const { return videoLength_; }
    void setVideoLength(float length) { videoLength_ = length; }
    bool isSinglePhoto_() const { return isSinglePhoto_m; }
    void setIsSinglePhoto_(bool flag) { isSinglePhoto_m = flag; }
    int showImageCount() const { return showImageCount_; }
    QImage thumbnailImage_() const;
    QString videoPath_() const;
    float videoShowLength_() const { return isVideoItem_ ? showDuration() : 0; }

    // Width from a duration and the zoom (clips 80·zoom, photos a cell per started 3 s).
    void flushShowForDuration(float duration);
    void flushZoomValue() { flushShowForDuration(showDuration()); }
    // The slot's duration of one photo; 0 without a slot.
    float showDuration() const;

    // The strip at the size of the bounds, or null (no thumbnail, empty bounds).
    QImage getDrawImage() const;
    // The strip inset by 2 into `rect` (Qt coordinates of the painter), with a shadow.
    void drawImageInRect(QPainter &painter, const QRectF &rect) const;

    bool isChoose_() const { return isChoose_m; }
    void setIsChoose_(bool flag);
    bool isAccept_() const { return isAccept_m; }
    void setIsAccept_(bool flag);
    void chooseTheItem();
    void commandChooseTheItem();
    void shiftChooseTheItem();
    void onlyChooseTheItem(bool flag);
    void chooseDidChange();
    // Leaves its slot (the drop side moves it to another).
    void clearPhotoViewFromView();

    // What is wrong with the item's media file for the user ("missing", or why it cannot be
    // read; empty when it reads), found when the item is restored from a project. Such an
    // item is drawn struck through with the word and the file's name, which its tool tip and
    // accessible description give in full.
    const QString &mediaProblem() const { return mediaProblem_; }
    void refreshMediaProblem();
    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleText(QAccessible::Text t) const override;
    std::optional<bool> accessibleSelected() const override { return isChoose_m; }

    // Archive state (frame aside): restores what the project archive held.
    void restore(const std::shared_ptr<PhotoLineItem> &record, int cells, float videoLength, bool single, bool video);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void chooseByModifiers(Qt::KeyboardModifiers modifiers);
    void drawMissingMark(QPainter &painter, const QRectF &inner) const;
    void startDrag();

    std::shared_ptr<PhotoLineItem> photoLineItem_;
    bool isVideoItem_ = false;
    bool isSinglePhoto_m = true;
    int showImageCount_ = 0;
    float videoLength_ = 0;
    bool isChoose_m = false;
    bool isAccept_m = false;
    QPointer<PhotoTemplateView> delegate_;
    TimelineChoiceListener choice_{[this] { chooseDidChange(); }};
    bool pressed_ = false;
    QPoint pressPoint_;
    QString mediaProblem_;
};
