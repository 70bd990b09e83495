/*
 * Keeps a title's label and its stored position in step, in both directions. From record to
 * screen, superviewDidReisze fits the view to the output's proportions, and updateTextContent lays
 * out the text and places the label from the stored ratios. From screen to record, a move of the
 * label arrives in textEditViewDidMove, which turns the label's centre back into ratios. Both
 * depend on the view's current frame, so whatever changes the frame must go through
 * superviewDidReisze.
 */
#include "inspector/TextEditViewController.h"

#include "inspector/MotionCropGeometry.h"
#include "timeline/model/PhotoLineItem.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {

// The picture behind the label, stretched over the editor (black without one).
class TitleBackgroundView : public YUpFrameView
{
public:
    using YUpFrameView::YUpFrameView;
    // Null until the first updateBackgroundImage.
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!image.isNull())
            painter.drawImage(QRectF(rect()), image);
    }
};

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

TextEditViewController::TextEditViewController(QWidget *parent) : parent_(parent)
{
    auto *view = new TitleBackgroundView(parent);
    view_ = view;
    label_ = new EditTextView(view);
    label_->setODelegate(this);
    view->hide();
    if (parent)
        parent->installEventFilter(this);
}

TextEditViewController::~TextEditViewController()
{
    if (parent_)
        parent_->removeEventFilter(this);
}

bool TextEditViewController::eventFilter(QObject *watched, QEvent *event)
{
    // With an explicit preview rectangle the parent's size does not matter; the owner has to pass
    // a new rectangle. The event is never consumed, so the parent still handles its own resize.
    if (watched == parent_ && event->type() == QEvent::Resize && !previewRect_)
        superviewDidReisze();
    return false;
}

void TextEditViewController::updateDisplaySize(const QSizeF &size)
{
    // An empty or NaN size is ignored and the last good one kept, since the fit divides by the
    // height.
    if (size.width() > 0 && size.height() > 0)
        szDisplaySize_ = size;
    superviewDidReisze();
}

void TextEditViewController::setPreviewRect(const std::optional<QRectF> &rect)
{
    previewRect_ = rect;
    superviewDidReisze();
}

void TextEditViewController::setTitleFit(kv::TitleFit fit)
{
    label_->setTitleFit(fit);
    adjustBackground();
    updateTextContent();
}

void TextEditViewController::startEdittingTextLineItem(const std::shared_ptr<TextLineItem> &item)
{
    oTextLineItem_ = item;
    superviewDidReisze();
    view_->show();
    view_->raise();
}

void TextEditViewController::endEditting()
{
    // With the title dropped, a later move of the label stores nothing.
    oTextLineItem_.reset();
    view_->hide();
}

void TextEditViewController::updateBackgroundImage(const kv::Picture &picture)
{
    // The cast holds because the constructor makes view_ a TitleBackgroundView.
    static_cast<TitleBackgroundView *>(view_.data())->image = PhotoLineItem::NSImageFromCIImage(picture);
    view_->update();
}

QRectF TextEditViewController::limitRect() const
{
    return kv::titleArea(view_->frame().size());
}

void TextEditViewController::superviewDidReisze()
{
    if (!parent_ || refitting_)
        return;
    // Setting the view's frame resizes it; the pass that triggers would compute the same frame.
    refitting_ = true;
    const QRectF area = previewRect_ ? *previewRect_ : QRectF(0, 0, parent_->width(), parent_->height());
    const QRectF fitted = motioncrop::fitAspect(area.size(), szDisplaySize_.width() / szDisplaySize_.height());
    // The fit sees only the area's size, so its result is moved by the area's own origin.
    view_->setFrame(fitted.translated(area.topLeft()));
    adjustBackground();
    updateTextContent();
    // Repeated here because updateTextContent returns before setting the limits when no title is
    // being edited.
    label_->setLimitedRect(limitRect());
    refitting_ = false;
}

void TextEditViewController::adjustBackground()
{
    label_->setDisplayFrameSize(view_->frame().size());
    label_->makeNewDisplayTexts();
}

void TextEditViewController::updateTextContent()
{
    if (!oTextLineItem_)
        return;
    const TextValues text = oTextLineItem_->oTextItem() ? oTextLineItem_->oTextItem()->snapshot() : TextValues();
    label_->setStrTexts(text.strContent);
    label_->setStrFontName(text.strFontName);
    label_->setClFontColor(text.clFontColor);
    label_->setDFontSize(text.dFontSize);
    // Must come before the placing below, which reads the label's frame size to get from the
    // text's centre to the label's origin.
    label_->makeNewDisplayTexts();
    label_->setLimitedRect(limitRect());
    // Stored ratios outside 0…1 (or not numbers) are brought back to where a drag could reach.
    const double x = finiteOr(oTextLineItem_->dPositionX(), 0.5), y = finiteOr(oTextLineItem_->dPositionY(), 0.5);
    label_->inspectNewFrame(QRectF(viewOriginFromRatio(x, y), label_->frame().size()));
    label_->update();
}

QPointF TextEditViewController::viewOriginFromRatio(double x, double y) const
{
    const QSizeF size = label_->frame().size();
    const QPointF centre = kv::titleCentre(view_->frame().size(), size, x, y);
    return centre - QPointF(size.width() / 2, size.height() / 2);
}

// Ratio 0 puts the label's centre half its width left of the area, and 1 the same distance right
// of it. With an area from x 100 to 900 and a label 200 wide, the centre runs from 0 to 1000: 500
// gives 0.5, and a label flush with the left edge (centre 200) gives 0.2.
double TextEditViewController::ratioXFromPosition() const
{
    const QRectF L = limitRect();
    const double w = label_->frame().width();
    return (label_->frame().center().x() - (L.left() - w / 2)) / (L.width() + w);
}

// The same rule with heights: an area from y 50 to 350 and a label 60 high let the centre run from
// 20 to 380, so 200 gives 0.5.
double TextEditViewController::ratioYFromPosition() const
{
    const QRectF L = limitRect();
    const double h = label_->frame().height();
    return (label_->frame().center().y() - (L.top() - h / 2)) / (L.height() + h);
}

// The delegate hears of every move, even one that stores nothing.
void TextEditViewController::textEditViewDidMove()
{
    if (oTextLineItem_) {
        const double x = ratioXFromPosition(), y = ratioYFromPosition();
        // An editor with no area yet gives no ratios to store.
        if (std::isfinite(x) && std::isfinite(y)) {
            oTextLineItem_->setDPositionX(x);
            oTextLineItem_->setDPositionY(y);
        }
    }
    if (oDelegate_)
        oDelegate_->textEditViewDidChangeFrame();
}
