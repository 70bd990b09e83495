// The item editor host: the property inspector in the editor pane of the main window. It owns
// the ten property panels, starts those that belong to the kind of item opened on the item's
// settings records, shows exactly them stacked top-down in a scroll view, re-stacks them when
// a header is collapsed or expanded (expanding animates for 0.3 s, during which the headers
// ignore clicks), and ends them when editing ends, which commits their values. Every report of
// a panel passes through the host to its delegate, the main window controller.
//
// Main thread only. The records are those of the main window's project; the host never keeps
// an item past endEditting.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/PanelViews.h"

#include <QAbstractAnimation>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <vector>

class FilterViewController;
class MaskViewController;
class NormalTextViewController;
class PhotoLineItem;
class PhotoMotionViewController;
class PhotoTextViewController;
class PropertyPanel;
class QScrollArea;
class QuartzPreviewController;
class RenderController;
class SlideLineItem;
class SlideshowBGViewController;
class SlideshowViewController;
class TemplateViewController;
class TextLineItem;
class TextMotionViewController;
class TransitionViewController;

class ItemEditViewController : public QWidget, public ItemEditViewControllerDelegate, public TopTitleViewDelegate {
public:
    enum ItemEditType {
        EditType_None = 0,
        EditType_Photo = 1,
        EditType_Video = 2,
        EditType_TextPhoto = 3,
        EditType_Slideshow = 4,
        EditType_SlideshowPhoto = 5,
        EditType_Text = 6,
    };
    static constexpr int kAnimationMilliseconds = 300;
    static constexpr int kWidth = 296;

    explicit ItemEditViewController(QWidget *parent = nullptr);
    ~ItemEditViewController() override;

    // Set before the first item is opened; neither is owned.
    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    // The template browser, whose library and live previews the panels' pickers use.
    void setVCtrlQuartzPreviewController(QuartzPreviewController *browser);
    // A library alone, for a host without a browser (no live previews in the pickers).
    void setTemplateLibrary(std::shared_ptr<const RenderController> library);

    // --- the main window opens and closes items ----------------------------------------------
    // A photo, clip or text slide in its own slot (other kinds start nothing).
    void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem> &item);
    void startEdittingSlideLineItem(const std::shared_ptr<SlideLineItem> &slot);
    // A picture inside a slideshow slot: its filter. A text slide there has nothing to edit
    // in the inspector, so no panel shows.
    void startEdittingSlideshowPhoto(const std::shared_ptr<PhotoLineItem> &item);
    void startEdittingTextLineItem(const std::shared_ptr<TextLineItem> &item);
    // Ends the panels of the current type (committing them), tells the delegate, hides.
    void endEditting();

    // Restart pairs the delegate uses around its change of a record (the type and layout stay).
    void startEdittingPhotoMotion(const std::shared_ptr<PhotoLineItem> &item);
    void endEdittingPhotoMotion();
    void startEdittingTextMotion(const std::shared_ptr<PhotoLineItem> &item);
    void endEdittingTextMotion();
    void startEdittingPhotoLineItemTransition(const std::shared_ptr<PhotoLineItem> &item);
    void startEdittingSlideLineItemTransition(const std::shared_ptr<SlideLineItem> &slot);
    void endEdittingTransition();
    void startEdittingSlideshow(const std::shared_ptr<SlideLineItem> &slot);
    void endEdittingSlideshow();
    void startEdittingTemplate(const std::shared_ptr<TextLineItem> &item);
    void endEdittingTemplate();

    void becomeCustomMotion();
    void previewMotionInMotionCrop();
    void updateDisplaySize(const QSizeF &size);

    // --- re-stacking --------------------------------------------------------------------------
    void flushDisplayFrameWithAnimation(bool animate) override;
    bool isAnimating() const { return oViewsAnimations_ != nullptr; }

    // --- reports of the panels, forwarded to the delegate ---------------------------------------
    void updatePhotoMotionName(const QString &name) override;
    void updateTransitionName(const QString &name) override;
    void updateTextMotionName(const QString &name) override;
    void updateSlideshowName(const QString &name) override;
    void updateTemplateName(const QString &name) override;
    void filterDidChange() override;
    void updatePhotoTextItem() override;
    void updateNormalTextItem() override;
    void transitionDurationApplyToAll(double seconds) override;

    // --- what the host shows --------------------------------------------------------------------
    int enumEditType() const { return enumEditType_; }
    // The panels of the current type, top-down.
    std::vector<PropertyPanel *> shownPanels() const;
    QWidget *vBackgroundView() const { return content_; }
    QScrollArea *slvDisplayView() const { return scroll_; }
    PhotoMotionViewController *motionPanel() const { return motion_.get(); }
    TransitionViewController *transitionPanel() const { return transition_.get(); }
    FilterViewController *filterPanel() const { return filter_.get(); }
    MaskViewController *maskPanel() const { return mask_.get(); }
    SlideshowViewController *slideshowPanel() const { return slideshow_.get(); }
    SlideshowBGViewController *backgroundPanel() const { return background_.get(); }
    PhotoTextViewController *photoTextPanel() const { return photoText_.get(); }
    TextMotionViewController *textMotionPanel() const { return textMotion_.get(); }
    NormalTextViewController *normalTextPanel() const { return normalText_.get(); }
    TemplateViewController *templatePanel() const { return template_.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildView();
    std::vector<PropertyPanel *> allPanels() const;
    std::vector<PropertyPanel *> panelsOfType(int type) const;
    void displayWithType(int type);
    void animationDidEnd();
    void enableHeaders(bool enable);

    QScrollArea *scroll_ = nullptr;
    QWidget *content_ = nullptr;
    std::unique_ptr<PhotoMotionViewController> motion_;
    std::unique_ptr<TransitionViewController> transition_;
    std::unique_ptr<FilterViewController> filter_;
    std::unique_ptr<MaskViewController> mask_;
    std::unique_ptr<SlideshowViewController> slideshow_;
    std::unique_ptr<SlideshowBGViewController> background_;
    std::unique_ptr<PhotoTextViewController> photoText_;
    std::unique_ptr<TextMotionViewController> textMotion_;
    std::unique_ptr<NormalTextViewController> normalText_;
    std::unique_ptr<TemplateViewController> template_;
    QPointer<QAbstractAnimation> oViewsAnimations_;
    int enumEditType_ = EditType_None;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
};
