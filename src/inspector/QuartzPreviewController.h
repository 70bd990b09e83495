// QuartzPreviewController: the template browser pane. Four tabs (slideshow, motion, transition,
// text), each a scrolling grid of template tiles (QuartzPreviewView) in library order. Resting
// the pointer on a tile plays a live preview of its template: one renderer for the whole
// browser (and the single-template pickers that use it as their tiles' delegate), 100 x 75
// frames rendered on the shared frame thread, one request per tile in flight.
//
// A renderer change (a tile entered or left) opens a new renderer generation; a frame request
// carries the generation it was made under and the frame thread renders only with that same
// renderer, so a queued request never draws a frame of another tile's template. The grids
// reflow whenever the pane is resized (TemplateGridLayout).
//
// Main thread, except the frame operations, which share only the renderer slot (under a lock).
#pragma once

#include "inspector/QuartzPreviewView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class OperationThreadQueue;
class QParallelAnimationGroup;
class QScrollArea;
class QuartzBackView;
class QuartzItem;
class RenderController;

class QuartzPreviewController : public QWidget, public QuartzPreviewViewDelegate
{
public:
    static constexpr int kSlideMilliseconds = 300;

    // Builds the four tabs from the library (none: empty tabs). Frames render on `frameQueue`
    // (default: the shared frame thread). The slideshow tab is shown.
    explicit QuartzPreviewController(std::shared_ptr<const RenderController> renderController,
                                     QWidget *parent = nullptr, OperationThreadQueue *frameQueue = nullptr);
    ~QuartzPreviewController() override;

    const std::shared_ptr<const RenderController> &oRenderController() const { return oRenderController_; }

    // --- tabs ------------------------------------------------------------------------------
    void quartzSlideshowWithAnimation(bool animated) { showType(0, animated); }
    void quartzMotionWithAnimation(bool animated) { showType(1, animated); }
    void quartzTransitionWithAnimation(bool animated) { showType(3, animated); }
    void quartzTextWithAnimation(bool animated) { showType(4, animated); }
    // Shows the tab of type 0, 1, 3 or 4; nothing for another type or the tab shown.
    void showType(int type, bool animated);
    int enumQuartzType() const { return enumQuartzType_; }
    bool isSliding() const;
    // Ends a running slide at once (as if it had run to its end).
    void finishSlide();

    // The tiles of a tab, in library order (empty for other types).
    QList<QuartzPreviewView *> tilesOfType(int type) const;
    QScrollArea *scrollAreaOfType(int type) const;
    QWidget *tabViewOfType(int type) const;

    // Stops every preview and enables or disables hovering on every tile.
    void previewsEnableOrNot(bool enable);
    // Lays the four grids out again for the pane's size (also done on every resize).
    void superDisplayViewDidResize();

    // The inputs a template's preview gets, "Time" 0 included.
    QVariantMap previewInputs(int type, const QVariantMap &information);

    // --- tile delegate (the browser's tiles and the pickers' tiles) --------------------------
    void didEnterQuartzPreview(QuartzPreviewView *tile) override;
    void didExitQuartzPreview(QuartzPreviewView *tile) override;
    void makeQuartzRendererImageOf(QuartzPreviewView *tile, const FrameRequest &request) override;
    QByteArray getQuartzInformationOf(QuartzPreviewView *tile) override;

    // True while a renderer is set up (a tile previews).
    bool hasCurrentRenderer() const;
    QuartzBackView *vBackgroundView() const { return vBackgroundView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Tab;
    struct Shared;
    Tab *tabOfType(int type) const;
    void buildTab(Tab &tab);
    void layoutTab(Tab &tab);
    void showTypeAtOnce(int type);
    std::shared_ptr<QuartzItem> itemOfTile(const QuartzPreviewView *tile) const;
    void setRenderer(std::shared_ptr<class QuorvinRenderer> renderer);

    std::shared_ptr<const RenderController> oRenderController_;
    OperationThreadQueue *frameQueue_;
    std::shared_ptr<Shared> shared_;
    QuartzBackView *vBackgroundView_ = nullptr; // the pane's background
    QWidget *vQuartzSettingSubview_ = nullptr;
    std::vector<std::unique_ptr<Tab>> tabs_;
    int enumQuartzType_ = 0;
    QParallelAnimationGroup *oViewsAnimation_ = nullptr;
    QPointer<QuartzPreviewView> rendererOwner_; // the tile the current renderer was made for
    QImage imgMotionImage_;
    QImage imgTransitionImageA_;
    QImage imgTransitionImageB_;
};
