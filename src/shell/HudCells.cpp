/*
 * Draws push buttons, pop-up buttons and scroll bars from three-part pictures: two end caps and a
 * fill between them. The cells hold the pictures, fonts, colours and rectangle offsets, and the
 * widgets call them from paintEvent() with their current state. Picture sets are loaded on first
 * use and then shared by the widgets. The scroller keeps its arithmetic in ScrollerGeometry, where
 * one function turns a value into a knob rectangle and the other turns a dragged knob position
 * back into a value, so painting and dragging must use the same slot, range and page step.
 */
#include "shell/HudCells.h"

#include "platform/ui/NamedImage.h"
#include "platform/ui/UiDrawing.h"
#include "platform/ui/UiGeometry.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

QImage named(const char *name)
{
    return kv::ui::NamedImage::image(QString::fromLatin1(name));
}

HudThreePart threePart(const char *start, const char *fill, const char *end)
{
    return {named(start), named(fill), named(end)};
}

QFont systemFontOfSize(qreal points)
{
    // The face and style stay those of the system's general font; only the point size is taken
    // from what fontOfSize() gives for that family.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont sized = kv::ui::fontOfSize(font.family(), points);
    font.setPointSizeF(sized.pointSizeF());
    return font;
}

// An image as the cells draw it: the action image at 10 x 10 and a template in `color`.
QImage cellImage(const QImage &image, bool isTemplate, bool isActionTemplate, const QColor &color, QSizeF *drawSize)
{
    // `drawSize` may be null when the caller does not need it. The action flag changes only the
    // size to draw at, not the pixels, so the caller has to scale the image into that size.
    if (drawSize)
        *drawSize = isActionTemplate ? QSizeF(10, 10) : QSizeF(image.size());
    return isTemplate ? kv::ui::tintedImage(image, color) : image;
}

struct ScrollerPictures {
    HudThreePart knobVertical, slotVertical, knobHorizontal, slotHorizontal;
};

const ScrollerPictures &scrollerPictures()
{
    // The initialisers are matched by position to knobVertical, slotVertical, knobHorizontal and
    // slotHorizontal, so reordering the members means reordering these. Within a set, start is the
    // top or left cap and end the bottom or right one.
    static const ScrollerPictures pictures{
        threePart("TransparentScrollerKnobTop.tif", "TransparentScrollerKnobVerticalFill.tif",
                  "TransparentScrollerKnobBottom.tif"),
        threePart("TransparentScrollerSlotTop.tif", "TransparentScrollerSlotVerticalFill.tif",
                  "TransparentScrollerSlotBottom.tif"),
        threePart("TransparentScrollerKnobLeft.tif", "TransparentScrollerKnobHorizontalFill.tif",
                  "TransparentScrollerKnobRight.tif"),
        threePart("TransparentScrollerSlotLeft.tif", "TransparentScrollerSlotHorizontalFill.tif",
                  "TransparentScrollerSlotRight.tif")};
    return pictures;
}

} // namespace

// --- HudButtonCell ------------------------------------------------------------------------

const HudThreePart &HudButtonCell::normalPictures()
{
    // A function-local static is set up once, on the first call, so the images are not loaded
    // during program start and the returned reference stays valid for later paints.
    static const HudThreePart pictures = threePart("TransparentButtonLeftN.tiff", "TransparentButtonFillN.tiff",
                                                   "TransparentButtonRightN.tiff");
    return pictures;
}

const HudThreePart &HudButtonCell::pressedPictures()
{
    static const HudThreePart pictures = threePart("TransparentButtonLeftP.tiff", "TransparentButtonFillP.tiff",
                                                   "TransparentButtonRightP.tiff");
    return pictures;
}

QColor HudButtonCell::disabledColor() const
{
    return kv::ui::grey(0.6);
}

QFont HudButtonCell::textFont(const QFont &) const
{
    return systemFontOfSize(11);
}

// Centres the bezel vertically: a fill 22 high in a frame 30 high starts 4 below the frame's top.
// A frame lower than the fill gives a negative offset, so the bezel then sticks out equally above
// and below.
QRectF HudButtonCell::bezelRect(const QRectF &frame, qreal fillHeight)
{
    return QRectF(frame.x(), frame.y() + (frame.height() - fillHeight) * 0.5, frame.width(), fillHeight);
}

void HudButtonCell::drawBezelWithFrame(QPainter &painter, const QRectF &frame, bool highlighted) const
{
    const HudThreePart &set = highlighted ? pressedPictures() : normalPictures();
    // The height comes from the normal picture even while pressed, so the bezel keeps its place
    // and size when the state changes.
    const qreal fh = normalPictures().fill.height();
    kv::ui::drawThreePart(painter, bezelRect(frame, fh), set.start, set.fill, set.end, Qt::Horizontal);
}

QImage HudButtonCell::imageForDrawing(const QImage &image, bool isTemplate, bool isActionTemplate, bool enabled,
                                      QSizeF *drawSize) const
{
    return cellImage(image, isTemplate, isActionTemplate, interiorColor(enabled), drawSize);
}

// Keeps the size of the font passed in, where the base cell ignores that font and uses 11.
// HudButton stores the result as its own font and passes it in again on each paint, which leaves
// the size unchanged. The size must be set in points, since pointSizeF() is -1 for a font sized in
// pixels.
QFont CustomTransparentButtonCell::textFont(const QFont &cellFont) const
{
    QFont font = systemFontOfSize(11);
    font.setPointSizeF(cellFont.pointSizeF());
    return font;
}

// --- HudPopUpButtonCell ---------------------------------------------------------------------

const HudPopUpButtonCell::Pictures &HudPopUpButtonCell::normalPictures()
{
    static const Pictures pictures{threePart("TransparentPopUpLeftN.tiff", "TransparentPopUpFillN.tiff",
                                             "TransparentPopUpRightN.tiff"),
                                   named("TransparentPopUpPullDownRightN.tif")};
    return pictures;
}

const HudPopUpButtonCell::Pictures &HudPopUpButtonCell::pressedPictures()
{
    static const Pictures pictures{threePart("TransparentPopUpLeftP.tiff", "TransparentPopUpFillP.tiff",
                                             "TransparentPopUpRightP.tiff"),
                                   named("TransparentPopUpPullDownRightP.tif")};
    return pictures;
}

QColor HudPopUpButtonCell::disabledColor() const
{
    return kv::ui::grey(0.6);
}

QFont HudPopUpButtonCell::textFont() const
{
    return systemFontOfSize(11.5);
}

// Unlike the push button's bezel this one sits at the top of the frame, and spare height stays
// empty below it; the image and title rectangles in paintEvent() are laid out from the same top
// edge.
QRectF HudPopUpButtonCell::bezelRect(const QRectF &frame, qreal fillHeight)
{
    return QRectF(frame.x(), frame.y(), frame.width(), fillHeight);
}

void HudPopUpButtonCell::drawBezelWithFrame(QPainter &painter, const QRectF &frame, bool highlighted,
                                            bool pullsDown) const
{
    const Pictures &set = highlighted ? pressedPictures() : normalPictures();
    // Pulling down changes only the right cap; the left cap and the fill are shared by both kinds.
    const QImage &right = pullsDown ? set.pullDownRight : set.popUp.end;
    kv::ui::drawThreePart(painter, bezelRect(frame, normalPictures().popUp.fill.height()), set.popUp.start,
                          set.popUp.fill, right, Qt::Horizontal);
}

QRectF HudPopUpButtonCell::imageRectForBounds(const QRectF &standard, HudImagePosition position)
{
    // The shift of 3 down cancels the 3 that paintEvent() takes off its standard rectangle: with a
    // fill 22 high the standard top is 0 and the image slot ends up at 3, centred for a height of
    // 16.
    QRectF rect = standard.translated(0, 3);
    switch (position) {
    case HudImagePosition::ImageOnly:
    case HudImagePosition::ImageOverlaps:
    case HudImagePosition::ImageAbove:
    case HudImagePosition::ImageBelow:
        rect.translate(4, 0);
        break;
    case HudImagePosition::ImageRight:
        rect.translate(3, 0);
        break;
    case HudImagePosition::ImageLeft:
    case HudImagePosition::NoImage:
        rect.translate(-1, 0);
        break;
    }
    return rect;
}

// Moves the standard title rectangle up and left by 2 and widens it by 6, then corrects for the
// image. From paintEvent()'s (8, 2) a title without an image starts at (6, 0). With the image on
// the left, x is 26 there, and the extra 2 restores it to 26.
QRectF HudPopUpButtonCell::titleRectForBounds(const QRectF &standard, HudImagePosition position, bool rightAligned)
{
    QRectF rect(standard.x() - 2, standard.y() - 2, standard.width() + 6, standard.height());
    if (position == HudImagePosition::ImageRight && rightAligned)
        rect.translate(-3, 0);
    else if (position == HudImagePosition::ImageLeft)
        rect.translate(2, 0);
    return rect;
}

// --- HudButton --------------------------------------------------------------------------------

HudButton::HudButton(const QString &title, QWidget *parent, std::unique_ptr<HudButtonCell> cell)
    : QPushButton(title, parent), cell_(cell ? std::move(cell) : std::make_unique<HudButtonCell>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(cell_->textFont(font()));
}

// A null image removes the picture, and paintEvent() then centres the text alone.
void HudButton::setTemplateImage(const QImage &image, bool actionTemplate)
{
    image_ = image;
    actionTemplate_ = actionTemplate;
    update();
}

void HudButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    cell_->drawBezelWithFrame(painter, frame, isDown());
    const QColor color = cell_->interiorColor(isEnabled());
    // `x` is the centre of the text, at first the middle of the button; an image moves it to the
    // right.
    qreal x = frame.center().x();
    const QFont font = cell_->textFont(this->font());
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
    if (!image_.isNull()) {
        QSizeF size;
        const QImage image = cell_->imageForDrawing(image_, true, actionTemplate_, isEnabled(), &size);
        // Image, gap of 4 and text are centred as one group. In a button 100 wide with an image 10
        // wide and text 40 wide, the total is 54, the image covers 23 to 33, and the text is
        // centred on 57, covering 37 to 77.
        const qreal total = size.width() + (text().isEmpty() ? 0 : 4 + textWidth);
        const QRectF place(x - total / 2, frame.center().y() - size.height() / 2, size.width(), size.height());
        painter.drawImage(place, image);
        x = place.right() + 4 + textWidth / 2;
    }
    painter.setFont(font);
    painter.setPen(color);
    // The extra 1 on each side gives the measured text a little slack, so that rounding does not
    // clip its edges.
    painter.drawText(QRectF(x - textWidth / 2 - 1, frame.top(), textWidth + 2, frame.height()), Qt::AlignCenter, text());
}

// --- HudPopUpButton ---------------------------------------------------------------------------

HudPopUpButton::HudPopUpButton(QWidget *parent) : QComboBox(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(cell_.textFont());
}

void HudPopUpButton::setPullsDown(bool pullsDown)
{
    pullsDown_ = pullsDown;
    update();
}

void HudPopUpButton::setTemplateImage(const QImage &image, HudImagePosition position, bool actionTemplate)
{
    image_ = image;
    // A null image forces NoImage whatever position was passed, so the title is not shifted for a
    // picture that is not drawn.
    imagePosition_ = image.isNull() ? HudImagePosition::NoImage : position;
    actionTemplate_ = actionTemplate;
    update();
}

void HudPopUpButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    // The button looks pressed for as long as its list is open, not just while the mouse button is
    // down.
    const bool highlighted = view() && view()->isVisible();
    cell_.drawBezelWithFrame(painter, frame, highlighted, pullsDown_);
    const QColor color = cell_.interiorColor(isEnabled());
    const qreal capWidth = cell_.normalPictures().popUp.end.width();
    const qreal fillHeight = cell_.normalPictures().popUp.fill.height();
    // The standard rectangles: the image at the left, the title after it, the arrow cap kept clear.
    QRectF standardImage(6, (fillHeight - 16) / 2 - 3, 16, 16);
    QRectF standardTitle(8, 2, std::max<qreal>(0, frame.width() - 8 - capWidth), fillHeight);
    if (!image_.isNull()) {
        QSizeF size;
        const QImage image = cellImage(image_, true, actionTemplate_, color, &size);
        QRectF place = HudPopUpButtonCell::imageRectForBounds(standardImage, imagePosition_);
        // setSize() keeps the top-left corner, so a 10 x 10 action image sits in the upper left of
        // the 16 x 16 slot and a larger image grows to the right and down.
        place.setSize(size);
        painter.drawImage(place, image);
        if (imagePosition_ == HudImagePosition::ImageLeft)
            standardTitle.setLeft(standardImage.right() + 4);
    }
    painter.setFont(cell_.textFont());
    painter.setPen(color);
    const QRectF title = HudPopUpButtonCell::titleRectForBounds(standardTitle, imagePosition_, false);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, currentText());
}

// --- CustomScroller -------------------------------------------------------------------------

QRectF ScrollerGeometry::knobRect(const QRectF &slot, bool vertical, int minimum, int maximum, int pageStep,
                                  int value)
{
    const qreal length = vertical ? slot.height() : slot.width();
    const qreal range = qreal(maximum) - minimum;
    const qreal page = std::max(1, pageStep);
    qreal knob = range <= 0 ? length : std::max(kMinKnobLength, length * page / (range + page));
    // In a slot shorter than the minimum knob length the knob shrinks to the slot, which keeps
    // `travel` from going negative.
    knob = std::min(knob, length);
    const qreal travel = length - knob;
    // The range test comes first because it guards both the division and std::clamp(), which needs
    // its lower bound not to exceed the upper.
    const qreal start = range <= 0 ? 0 : travel * (std::clamp(value, minimum, maximum) - minimum) / range;
    return vertical ? QRectF(slot.x(), slot.y() + start, slot.width(), knob)
                    : QRectF(slot.x() + start, slot.y(), knob, slot.height());
}

// The inverse of knobRect(). With the same slot of 400, range 0 to 300 and page 100, a knob start
// of 150 gives 150 / 300 * 300 = 150. Positions beyond either end are held at that end, and the
// result is rounded to the nearest value.
int ScrollerGeometry::valueForKnobStart(const QRectF &slot, bool vertical, int minimum, int maximum, int pageStep,
                                        qreal knobStart)
{
    // Only the knob's length is needed here, and that does not depend on the value, so `minimum`
    // stands in for it.
    const QRectF knob = knobRect(slot, vertical, minimum, maximum, pageStep, minimum);
    const qreal length = vertical ? slot.height() : slot.width();
    const qreal travel = length - (vertical ? knob.height() : knob.width());
    // A knob that fills the slot cannot move, so `minimum` is the answer and the division by
    // `travel` below is avoided.
    if (travel <= 0 || maximum <= minimum)
        return minimum;
    const qreal offset = std::clamp(knobStart - (vertical ? slot.y() : slot.x()), 0.0, travel);
    return minimum + int(std::lround(offset / travel * (qreal(maximum) - minimum)));
}

CustomScroller::CustomScroller(const QRect &frame, QWidget *parent) : QScrollBar(parent)
{
    setGeometry(frame);
    // The frame's shape fixes the direction once: 15 x 200 is vertical, while a square or a frame
    // of no height is horizontal. Painting and mouse handling follow isVertical_, so it must keep
    // agreeing with the orientation set on the base class.
    isVertical_ = frame.height() > 0 && qreal(frame.width()) / frame.height() < 1;
    setOrientation(isVertical_ ? Qt::Vertical : Qt::Horizontal);
    setAttribute(Qt::WA_TranslucentBackground);
    setValue(0);
}

QColor CustomScroller::backgroundColor()
{
    return kv::ui::grey(0.53, 0.555);
}

QRectF CustomScroller::knobRect() const
{
    return ScrollerGeometry::knobRect(QRectF(rect()), isVertical_, minimum(), maximum(), pageStep(), value());
}

void CustomScroller::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), backgroundColor());
    const ScrollerPictures &pictures = scrollerPictures();
    const HudThreePart &slot = isVertical_ ? pictures.slotVertical : pictures.slotHorizontal;
    const HudThreePart &knob = isVertical_ ? pictures.knobVertical : pictures.knobHorizontal;
    const Qt::Orientation axis = isVertical_ ? Qt::Vertical : Qt::Horizontal;
    // The slot goes first, since the knob is painted over it.
    kv::ui::drawThreePart(painter, QRectF(rect()), slot.start, slot.fill, slot.end, axis);
    kv::ui::drawThreePart(painter, knobRect(), knob.start, knob.fill, knob.end, axis);
}

// A press on the knob starts a drag; a press beside it moves one page towards the pointer and
// starts none. The base class handler is not called, so the base class's own hit test takes no
// part.
void CustomScroller::mousePressEvent(QMouseEvent *event)
{
    const QRectF knob = knobRect();
    const qreal at = along(event->position());
    const qreal knobStart = isVertical_ ? knob.top() : knob.left();
    if (knob.contains(event->position())) {
        // Remembers where the knob was gripped, so it does not jump to the pointer: a knob
        // starting at 40 and pressed at 47 gives 7, and moving to 60 then puts its start at 53. A
        // press inside the knob cannot give a negative offset, which leaves negative values free
        // to mean that no drag is running.
        dragOffset_ = at - knobStart;
        setSliderDown(true);
    } else {
        triggerAction(at < knobStart ? SliderPageStepSub : SliderPageStepAdd);
    }
    event->accept();
}

void CustomScroller::mouseMoveEvent(QMouseEvent *event)
{
    if (dragOffset_ < 0)
        return;
    const int value = ScrollerGeometry::valueForKnobStart(QRectF(rect()), isVertical_, minimum(), maximum(),
                                                          pageStep(), along(event->position()) - dragOffset_);
    // With tracking on, Qt's default, this changes the value at once, and the knob follows because
    // knobRect() is computed from value().
    setSliderPosition(value);
    event->accept();
}

void CustomScroller::mouseReleaseEvent(QMouseEvent *event)
{
    // The slider is released only if a drag had pressed it, so sliderPressed() and
    // sliderReleased() stay paired; a page step sends neither. The offset is then reset so that
    // later moves are ignored.
    if (dragOffset_ >= 0)
        setSliderDown(false);
    dragOffset_ = -1;
    event->accept();
}
