// The play-head bar: the vertical line that marks the play position across the ruler and the
// four tracks, and the control with which the user moves it. A press or a drag in the ruler
// band (the part of the bar from y 220 up to its top, y up) reports the pixel the user points
// at; the owner converts it to a time, seeks, and sets the line back through setPlayPixel_().
// The bar never converts between time and pixels itself.
//
// In Qt an ignored press goes to the parent, never to a sibling underneath, so the bar is two
// sibling widgets in the timeline content view: the line (SliderBarView, as tall as the tracks,
// transparent to the mouse, so the tracks below keep their presses) and the ruler band
// (SliderBarBand, only as tall as the band, taking presses and drags). Screen readers see the
// band as the slider "Play-head bar" (its value is the line's x) holding the line, "Play-head".
#pragma once

#include "platform/ui/Accessibility.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

// The press, drag and release rule of the bar, in the bar's y-up coordinates.
class SliderBarInput {
public:
    static constexpr qreal kRulerBandBottom = 220;

    // The ruler band: the bounds from y 220 up to the top.
    static QRectF rulerBand(const QSizeF &bounds);

    // A press: inside the band the drag starts and the pixel to report is x - 1.
    std::optional<float> press(const QPointF &point, const QSizeF &bounds);
    // A drag reports x - 1 wherever the pointer is, once a press began in the band.
    std::optional<float> drag(const QPointF &point) const;
    void release() { canMouseDrag_ = false; }
    bool canMouseDrag() const { return canMouseDrag_; }

private:
    bool canMouseDrag_ = false;
};

// What the bar tells its owner (the main window controller). Optional.
class SliderBarViewControllerDelegate {
public:
    virtual ~SliderBarViewControllerDelegate() = default;
    virtual void playVideoOnPixel(float x) {}
};

class SliderBarView;

// The ruler band: takes presses and drags and hands them to its bar.
class SliderBarBand : public QWidget, public kv::ui::AccessibleControls {
public:
    explicit SliderBarBand(SliderBarView *bar, QWidget *parent);

    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
    QList<kv::ui::AccessiblePart> accessibleParts() const override;
    std::optional<kv::ui::AccessibleRange> accessibleRange() const override;
    // Asks the owner to seek to that x, as a press there would.
    void setAccessibleValue(double x) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF barPoint(const QPointF &bandPoint) const;
    QPointer<SliderBarView> bar_;
};

// The line. Its frame is given y up in its parent's coordinates; its y is always 0 (the bar
// starts at the bottom of the timeline content view).
class SliderBarView : public QWidget {
public:
    static constexpr float kMinPlayPixel = 4;

    // Creates the line and its band in `parent` (the timeline content view).
    SliderBarView(const QRectF &frame, QWidget *parent);
    ~SliderBarView() override;

    // Moves and sizes both widgets; the frame's y is replaced by 0.
    void setFrameYUp(const QRectF &frame);
    QRectF frameYUp() const { return frame_; }
    // Puts the line and the band above their siblings (the track views).
    void raiseBar();

    float playPixel_() const { return playPixel_value_; }
    // Stores max(x, 4) and redraws.
    void setPlayPixel_(float x);

    void setDelegate(SliderBarViewControllerDelegate *delegate) { delegate_ = delegate; }
    SliderBarViewControllerDelegate *delegate() const { return delegate_; }
    void playVideoOnPixel(float x);

    // The band's mouse events, in the bar's y-up coordinates.
    void pressAt(const QPointF &point);
    void dragTo(const QPointF &point);
    void releaseMouse();
    bool canMouseDrag() const { return input_.canMouseDrag(); }

    SliderBarBand *band() const { return band_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF frame_;
    float playPixel_value_ = kMinPlayPixel;
    SliderBarInput input_;
    SliderBarViewControllerDelegate *delegate_ = nullptr;
    QPointer<SliderBarBand> band_;
    QImage line_;
};

// The bar's controller: it owns no position of its own and forwards the reports of its view
// to its delegate.
class SliderBarViewController : public SliderBarViewControllerDelegate {
public:
    SliderBarViewController(const QRectF &frame, QWidget *contentView);

    SliderBarView *sliderBarView() const { return sliderBarView_; }
    float playPixel_() const;
    void setPlayPixel_(float x);
    void playVideoOnPixel(float x) override;

    void setDelegate(SliderBarViewControllerDelegate *delegate) { delegate_ = delegate; }
    SliderBarViewControllerDelegate *delegate() const { return delegate_; }

private:
    QPointer<SliderBarView> sliderBarView_;
    SliderBarViewControllerDelegate *delegate_ = nullptr;
};
