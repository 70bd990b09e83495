/*
 * Stacks the category toolbar over the template browser and acts as the toolbar's delegate. All
 * four toolbar calls end in categoryShow, which sets the browser's tab, then its visibility, and
 * tells the listener last, so the listener finds the browser already switched.
 */
#include "inspector/TemplatePaneView.h"

#include <QPainter>

TemplatePaneView::TemplatePaneView(std::shared_ptr<const RenderController> renderController, QWidget *parent,
                                   OperationThreadQueue *frameQueue)
    : QWidget(parent), toolbar_(new TemplateButtonBackView(this)),
      browser_(new QuartzPreviewController(std::move(renderController), this, frameQueue))
{
    toolbar_->setDelegate(this);
    browser_->hide();
    resize(340, 460);
}

void TemplatePaneView::categoryShow(int category, bool shown)
{
    // The tab slides only while the browser is visible; otherwise it switches at once.
    browser_->showType(TemplateButtonBackView::quartzTypeOfCategory(category), browserShown_);
    // Going from one pressed segment to another leaves shown true, so only the tab changes and the
    // browser stays visible.
    if (shown != browserShown_) {
        browserShown_ = shown;
        if (!shown)
            browser_->previewsEnableOrNot(true); // stops any preview still running
        browser_->setVisible(shown);
    }
    if (listener_)
        listener_(category, shown);
}

void TemplatePaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    toolbar_->setGeometry(4, 4, TemplateButtonBackView::kSegmentWidth * TemplateButtonBackView::kSegmentCount,
                          kToolbarHeight - 4);
    // The browser takes what is left below the toolbar, 428 of the initial 460, and never a
    // negative height.
    browser_->setGeometry(0, kToolbarHeight + 4, width(), std::max(0, height() - kToolbarHeight - 4));
}

void TemplatePaneView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.13f, 0.13f, 0.13f));
}
