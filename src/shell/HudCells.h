// The heads-up-display controls: a push button (HudButton over HudButtonCell, or over
// CustomTransparentButtonCell, whose title keeps its own font size and which is never dimmed),
// a pop-up / pull-down button (HudPopUpButton over HudPopUpButtonCell) and a translucent
// scroller (CustomScroller). They draw themselves from three-part pictures, normal (N) and
// pressed (P); the cells hold the geometry and colour rules and are tested without a window.
// Geometry here is Qt's (y down), as the platform's controls were flipped.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QRectF>
#include <QScrollBar>

#include <memory>

enum class HudControlSize { Regular, Small, Mini };

// Where a control's image sits relative to its title.
enum class HudImagePosition { NoImage, ImageOnly, ImageLeft, ImageRight, ImageBelow, ImageAbove, ImageOverlaps };

// A set of pictures of one state: start cap, stretched fill, end cap.
struct HudThreePart {
    QImage start, fill, end;
};

// The push button's rules.
class HudButtonCell {
public:
    virtual ~HudButtonCell() = default;

    // Class-wide pictures, loaded on first use and kept.
    static const HudThreePart &normalPictures();
    static const HudThreePart &pressedPictures();

    virtual QColor enabledColor() const { return Qt::white; }
    virtual QColor disabledColor() const;
    QColor interiorColor(bool enabled) const { return enabled ? enabledColor() : disabledColor(); }
    // The title font: the system font at 11 points.
    virtual QFont textFont(const QFont &cellFont) const;

    HudControlSize controlSize() const { return HudControlSize::Small; }
    void setControlSize(HudControlSize) {}

    // The bezel's rectangle: the fill picture's height, centred vertically in the frame.
    static QRectF bezelRect(const QRectF &frame, qreal fillHeight);
    void drawBezelWithFrame(QPainter &painter, const QRectF &frame, bool highlighted) const;
    // The picture to draw for an image: the action template at 10 x 10, a template tinted.
    QImage imageForDrawing(const QImage &image, bool isTemplate, bool isActionTemplate, bool enabled,
                           QSizeF *drawSize = nullptr) const;
};

class CustomTransparentButtonCell : public HudButtonCell {
public:
    QColor enabledColor() const override { return Qt::white; }
    // The same white: a disabled button of this kind is not dimmed.
    QColor disabledColor() const override { return QColor::fromRgbF(1, 1, 1, 1); }
    // The cell's own font size.
    QFont textFont(const QFont &cellFont) const override;
};

class HudPopUpButtonCell {
public:
    struct Pictures {
        HudThreePart popUp;   // left cap, fill, right cap
        QImage pullDownRight; // right cap of a pull-down button
    };
    static const Pictures &normalPictures();
    static const Pictures &pressedPictures();

    QColor enabledColor() const { return Qt::white; }
    QColor disabledColor() const;
    QColor interiorColor(bool enabled) const { return enabled ? enabledColor() : disabledColor(); }
    // The system font at 11.5 points.
    QFont textFont() const;

    HudControlSize controlSize() const { return HudControlSize::Small; }
    void setControlSize(HudControlSize) {}

    // The bezel sits at the top of the frame with the fill picture's height.
    static QRectF bezelRect(const QRectF &frame, qreal fillHeight);
    void drawBezelWithFrame(QPainter &painter, const QRectF &frame, bool highlighted, bool pullsDown) const;
    // The image and title rectangles from the standard ones.
    static QRectF imageRectForBounds(const QRectF &standard, HudImagePosition position);
    static QRectF titleRectForBounds(const QRectF &standard, HudImagePosition position, bool rightAligned);
};

// A push button drawn by a HUD cell.
class HudButton : public QPushButton {
public:
    explicit HudButton(const QString &title, QWidget *parent = nullptr,
                       std::unique_ptr<HudButtonCell> cell = std::make_unique<HudButtonCell>());
    // An image drawn in the title's colour (a template), optionally the 10 x 10 action image.
    void setTemplateImage(const QImage &image, bool actionTemplate = false);
    const HudButtonCell &cell() const { return *cell_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<HudButtonCell> cell_;
    QImage image_;
    bool actionTemplate_ = false;
};

// A pop-up (or pull-down) button drawn by the HUD pop-up cell.
class HudPopUpButton : public QComboBox {
public:
    explicit HudPopUpButton(QWidget *parent = nullptr);
    void setPullsDown(bool pullsDown);
    bool pullsDown() const { return pullsDown_; }
    void setTemplateImage(const QImage &image, HudImagePosition position, bool actionTemplate = false);
    const HudPopUpButtonCell &cell() const { return cell_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HudPopUpButtonCell cell_;
    bool pullsDown_ = false;
    QImage image_;
    HudImagePosition imagePosition_ = HudImagePosition::NoImage;
    bool actionTemplate_ = false;
};

// The knob and slot geometry of the scroller.
class ScrollerGeometry {
public:
    static constexpr qreal kMinKnobLength = 18;
    // The knob in a slot `slot`, along the scroller's axis.
    static QRectF knobRect(const QRectF &slot, bool vertical, int minimum, int maximum, int pageStep, int value);
    // The value whose knob starts at `knobStart` (a position along the axis inside the slot).
    static int valueForKnobStart(const QRectF &slot, bool vertical, int minimum, int maximum, int pageStep,
                                 qreal knobStart);
};

// A translucent scroller without arrow buttons. Its orientation is decided once, from the frame
// it is built with (vertical when narrower than tall; a square one is horizontal).
class CustomScroller : public QScrollBar {
public:
    CustomScroller(const QRect &frame, QWidget *parent = nullptr);
    bool isVertical() const { return isVertical_; }
    static QColor backgroundColor();
    QRectF knobRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal along(const QPointF &point) const { return isVertical_ ? point.y() : point.x(); }
    bool isVertical_ = false;
    qreal dragOffset_ = -1;  // where in the knob the drag holds it; -1 while not dragging
};
