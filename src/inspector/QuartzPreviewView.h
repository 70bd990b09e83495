// QuartzPreviewView: the tile that stands for one template. It shows the template's thumbnail
// (and, in the browser, its name under it), plays a live preview while the pointer rests on it
// and is the drag source of the template ("KVSB_Quartz_Preview_Drag", TemplateDragPayload.h).
//
// The tile renders nothing itself: its delegate (the template browser) sets up a renderer on
// entry, renders each requested frame on the frame thread and hands it back with
// deliverPreviewFrame(). The tile keeps the preview clock (1/30 s ticks advancing real time)
// and at most one frame request in flight; a tick that finds a request outstanding advances the
// clock and drops that frame.
//
// Every preview start opens a new generation and clears the live frame; a frame is taken only
// when it carries the tile's current generation, so a late frame of an earlier preview (or of
// another tile's renderer) is never shown.
//
// Main thread only, except renderGeneration()/canRender(), which the frame thread may read.
#pragma once

#include "platform/ui/Accessibility.h"

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QTimer;
class QuartzPreviewView;

// What the tile asks of its owner; every call is optional (the defaults do nothing).
class QuartzPreviewViewDelegate
{
public:
    virtual ~QuartzPreviewViewDelegate() = default;
    virtual void didEnterQuartzPreview(QuartzPreviewView *tile) { (void)tile; }
    virtual void didExitQuartzPreview(QuartzPreviewView *tile) { (void)tile; }
    // A frame for `time` (seconds for slideshow templates, else 0..1 of the loop), to be handed
    // back with deliverPreviewFrame(request.generation, ...). Must return at once.
    struct FrameRequest
    {
        double time = 0;
        quint64 generation = 0;
    };
    virtual void makeQuartzRendererImageOf(QuartzPreviewView *tile, const FrameRequest &request)
    {
        (void)tile;
        (void)request;
    }
    // The drag payload of the tile's template; empty: the drag carries no data.
    virtual QByteArray getQuartzInformationOf(QuartzPreviewView *tile)
    {
        (void)tile;
        return {};
    }
};

// Screen readers see a tile as an item named by its template.
class QuartzPreviewView : public QWidget, public kv::ui::AccessibleControls
{
public:
    static constexpr double kTickSeconds = 1.0 / 30.0;

    explicit QuartzPreviewView(QWidget *parent = nullptr);
    ~QuartzPreviewView() override;

    // 100 x 105 with a title, 100 x 75 without (the browser's cell and the preview frame size).
    static QSize viewSizeWithTitleOrNot(bool withTitle);

    // Shows the name (without its extension) under the picture; `quartzName` is the template's
    // "QuartzName", the key by which the delegate finds the template. Call after the tile has
    // its final size (the rectangles follow later resizes too).
    void initInterfaceWithTitle(const QString &quartzName);
    // The picture fills the tile; no title strip.
    void initInterfaceWithoutTitle();
    // The drag image: the thumbnail at that opacity (clamped to 0..1).
    void makeDraggedImageOfAlpha(double alpha);

    // Where on a drag image of `imageSize` the pointer sits when the tile was grabbed at `grab`:
    // the grab point keeps its place, as a fraction of the picture (widget coordinates).
    static QPoint dragHotSpot(const QPoint &grab, const QRectF &imageRect, const QSize &imageSize);

    void startPreviewing();
    void stopPreviewing();
    bool isPreviewing() const { return timer_ != nullptr; }
    void switchToCustomType(bool custom);

    // One clock tick (the timer's slot; tests call it directly).
    void tick();
    // The delegate's answer to a request: taken only when `generation` is the tile's current
    // one and the tile previews; in every case the request is complete and the next tick may ask
    // again. A null frame leaves the picture black.
    void deliverPreviewFrame(quint64 generation, const QImage &frame);

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleText(QAccessible::Text t) const override;

    // --- fields ----------------------------------------------------------------------------
    int enumQuartzType = 0;
    double dBestDuration = 0;
    double dTimeRatio = 1.0;
    bool bCanBeDragged = true;
    bool bCanPreview = false;
    QuartzPreviewViewDelegate *oDelegate = nullptr;

    void setThumbnail(const QImage &image);
    const QImage &thumbnail() const { return imgThumbnailImage_; }
    const QImage &draggedImage() const { return imgDraggedImage_; }
    const QImage &renderingImage() const { return imgRenderingImage_; }
    void clearRenderingImage();
    const QString &strTitle() const { return strTitle_; }
    void setStrTitle(const QString &title) { strTitle_ = title; }
    bool withTitle() const { return bWithTitle_; }
    bool didEnter() const { return bDidEnter_; }
    bool isCustomType() const { return bCustomType_; }
    double currentTime() const { return dCurrentTime_; }
    // True while no frame request is outstanding.
    bool canRender() const { return bCanRender_.load(); }
    quint64 renderGeneration() const { return generation_.load(); }
    // In widget (y-down) coordinates.
    QRectF imageRect() const { return rctImageRect_; }
    QRectF nameRect() const { return rctNameRect_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void computeRects();
    void updateCursor();
    void startDrag(const QPoint &position);

    QImage imgThumbnailImage_;
    QImage imgDraggedImage_;
    QImage imgRenderingImage_;
    QString strTitle_;
    QString shownTitle_;
    bool bWithTitle_ = true;
    bool bDidEnter_ = false;
    bool bCustomType_ = false;
    double dCurrentTime_ = 0;
    std::atomic<bool> bCanRender_{true};
    std::atomic<quint64> generation_{0};
    QTimer *timer_ = nullptr;
    QRectF rctImageRect_;
    QRectF rctNameRect_;
    QPoint pntTempPoint_;
    bool pressed_ = false;
};
