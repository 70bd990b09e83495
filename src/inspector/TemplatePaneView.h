// TemplatePaneView: the template area of the main window in one widget: the category toolbar
// on top and the template browser below it. A toolbar click switches the browser to that
// category's tab (sliding when the browser is already shown) and shows the browser exactly while
// a segment is pressed; the owner hears each change through the category listener.
#pragma once

#include "inspector/QuartzPreviewController.h"
#include "inspector/TemplateButtonBackView.h"

#include <QWidget>

#include <functional>
#include <memory>

class TemplatePaneView : public QWidget, private TemplateButtonBackViewDelegate
{
public:
    static constexpr int kToolbarHeight = 28;

    explicit TemplatePaneView(std::shared_ptr<const RenderController> renderController, QWidget *parent = nullptr,
                              OperationThreadQueue *frameQueue = nullptr);

    TemplateButtonBackView *toolbar() const { return toolbar_; }
    QuartzPreviewController *browser() const { return browser_; }
    bool isBrowserShown() const { return browserShown_; }

    // Called after each toolbar click with the category (0 slideshow, 1 motion, 2 transition,
    // 3 text) and whether the browser is now shown.
    void setCategoryListener(std::function<void(int category, bool shown)> listener)
    {
        listener_ = std::move(listener);
    }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void slideQuartzShow(bool shown) override { categoryShow(TemplateButtonBackView::Slideshow, shown); }
    void motionQuartzShow(bool shown) override { categoryShow(TemplateButtonBackView::Motion, shown); }
    void transQuartzShow(bool shown) override { categoryShow(TemplateButtonBackView::Transition, shown); }
    void textQuartzShow(bool shown) override { categoryShow(TemplateButtonBackView::Text, shown); }
    void categoryShow(int category, bool shown);

    TemplateButtonBackView *toolbar_;
    QuartzPreviewController *browser_;
    bool browserShown_ = false;
    std::function<void(int, bool)> listener_;
};
