/*
 * Turns mouse presses on a row of four segments into show and hide calls on a delegate, and paints
 * the row to match. The state is one flag per segment in down_: clickAt changes it, send reports
 * the change, and painting, pressedCategory and the accessible parts read it. Hit-testing and
 * painting work in y-up coordinates, so a mouse press is flipped before it reaches clickAt, and
 * painting flips the painter once for the whole row.
 */
#include "inspector/TemplateButtonBackView.h"

#include "platform/ui/NamedImage.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace {

struct Segment
{
    const char *name; // tool tip and accessible name
    const char *releasedImage;
    const char *pressedImage;
};

// Indexed by Category, so the order here must stay that of the enum.
constexpr Segment kSegments[] = {
    {"Slideshow Themes", "SlideImage1.png", "SlideImage2.png"},
    {"Motion Themes", "MotionImage1.png", "MotionImage2.png"},
    {"Transition", "TransImage1.png", "TransImage2.png"},
    {"Text Themes", "TextImage1.png", "TextImage2.png"},
};

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

int TemplateButtonBackView::quartzTypeOfCategory(int category)
{
    // Browser type 2 has no segment, so the types are looked up and not computed from the
    // category.
    static constexpr int kTypes[] = {0, 1, 3, 4};
    return category >= 0 && category < kSegmentCount ? kTypes[category] : -1;
}

int TemplateButtonBackView::categoryAtX(double x)
{
    // Written as a negated comparison so that NaN is rejected too. With segments 40 wide, 39.9
    // gives 0, 40 gives 1 and 160 gives -1.
    if (!(x >= 0) || x >= kSegmentWidth * kSegmentCount)
        return -1;
    return int(std::floor(x / kSegmentWidth));
}

TemplateButtonBackView::TemplateButtonBackView(QWidget *parent) : QWidget(parent)
{
    for (int i = 0; i < kSegmentCount; ++i) {
        // Loaded once here; a segment whose image is null is later painted without an icon.
        released_[size_t(i)] = kv::ui::NamedImage::image(QString::fromLatin1(kSegments[i].releasedImage));
        pressed_[size_t(i)] = kv::ui::NamedImage::image(QString::fromLatin1(kSegments[i].pressedImage));
    }
    resize(kSegmentWidth * kSegmentCount, 28);
    setAccessibleName(QStringLiteral("Templates"));
}

QString TemplateButtonBackView::segmentName(int category)
{
    return category >= 0 && category < kSegmentCount ? QString::fromLatin1(kSegments[category].name) : QString();
}

QList<kv::ui::AccessiblePart> TemplateButtonBackView::accessibleParts() const
{
    QList<kv::ui::AccessiblePart> parts;
    for (int i = 0; i < kSegmentCount; ++i)
        parts.append({segmentName(i), QAccessible::Button, QRect(i * kSegmentWidth, 0, kSegmentWidth, height()), true,
                      down_[size_t(i)]});
    return parts;
}

bool TemplateButtonBackView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int category = categoryAtX(help->pos().x());
        // The rectangle limits the tip to its segment, so it goes away when the pointer moves on
        // to the next one.
        if (category >= 0)
            QToolTip::showText(help->globalPos(), segmentName(category), this,
                               QRect(category * kSegmentWidth, 0, kSegmentWidth, height()));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

int TemplateButtonBackView::pressedCategory() const
{
    for (int i = 0; i < kSegmentCount; ++i)
        if (down_[size_t(i)])
            return i;
    return -1;
}

void TemplateButtonBackView::clickAt(const QPointF &yUp)
{
    const int category = yUp.y() >= 0 && yUp.y() < height() ? categoryAtX(yUp.x()) : -1;
    if (category >= 0) {
        // Read before the flags are cleared, or a click on the pressed segment could never release
        // it. With Motion pressed, a click on Motion gives false and leaves none pressed; a click
        // on Text gives true and leaves only Text pressed.
        const bool shown = !down_[size_t(category)];
        down_.fill(false);
        down_[size_t(category)] = shown;
        // Sent after the flags are updated, so a delegate that asks for pressedCategory gets the
        // new state.
        send(category, shown);
    }
    update();
}

// Only the clicked category is reported. Going from Motion to Text sends textQuartzShow(true) and
// no motionQuartzShow(false), so a delegate must take a new category as replacing the old one.
void TemplateButtonBackView::send(int category, bool shown)
{
    if (!delegate_)
        return;
    switch (category) {
    case Slideshow: delegate_->slideQuartzShow(shown); break;
    case Motion: delegate_->motionQuartzShow(shown); break;
    case Transition: delegate_->transQuartzShow(shown); break;
    case Text: delegate_->textQuartzShow(shown); break;
    default: break;
    }
}

void TemplateButtonBackView::mousePressEvent(QMouseEvent *event)
{
    const QPointF p = event->position();
    clickAt(QPointF(p.x(), height() - p.y()));
    event->accept();
}

void TemplateButtonBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    // Drawn in y-up coordinates, as the segments are given.
    painter.translate(0, h);
    painter.scale(1, -1);
    const QRectF bounds(0, 0, width(), h);
    QPainterPath background;
    // The half-point inset puts the 1-wide outline, drawn last along this same path, on whole
    // pixels.
    background.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(background, grey(0.2));

    for (int i = 0; i < kSegmentCount; ++i) {
        const QRectF segment(i * kSegmentWidth, 0, kSegmentWidth, h);
        if (down_[size_t(i)]) {
            if (i == Slideshow || i == Text) {
                // Rounded only on the toolbar's outer side.
                const double x = i == Slideshow ? 0 : 110;
                QPainterPath shape;
                shape.addRoundedRect(QRectF(x, 0, 50, h), 5, 5);
                painter.fillPath(shape, grey(0.11));
                // Squares off the inner side: the rounded shape is 50 wide, 10 more than the
                // segment, and the extra strip (40 to 50, or 110 to 120) gets the background grey
                // again.
                painter.fillRect(QRectF(i == Slideshow ? 40 : 110, 0, 10, h), grey(0.2));
            } else {
                painter.fillRect(segment, grey(0.11));
            }
        }
        const QImage &icon = down_[size_t(i)] ? pressed_[size_t(i)] : released_[size_t(i)];
        if (!icon.isNull()) {
            const QRectF iconRect(segment.x() + (segment.width() - imageShowSize.width()) / 2,
                                  segment.y() + (segment.height() - imageShowSize.height()) / 2, imageShowSize.width(),
                                  imageShowSize.height());
            // Images are top-down: undo the flip for them.
            painter.save();
            // Mirrors about the icon's own middle, so it stays in place: in a 28-high toolbar a
            // 24-high icon spans y 2 to 26, the shift is 28, and 2 and 26 swap.
            painter.translate(0, iconRect.y() * 2 + iconRect.height());
            painter.scale(1, -1);
            painter.drawImage(iconRect, icon);
            painter.restore();
        }
    }
    // The separators are drawn without smoothing at half coordinates, which keeps each a crisp
    // line one pixel wide.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(15, 15, 15), 1));
    for (double x : {40.5, 80.5, 120.5})
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawPath(background);
}
