/*
 * Feeds the base recorder with one window's pixels in place of a fixed rectangle. The window
 * number is the shared state: the caller's thread sets it, and the capture thread looks up its
 * bounds afresh for each frame. Two X connections keep these threads apart, queryDisplay's for the
 * caller and display's for the capture loop. SingleWindowRecorder is also the chooser panel's
 * delegate, so the panel's ticks and buttons change that same number.
 */
#include "capture/SingleWindowRecorder.h"

#include <cmath>

SingleWindowRecorderInternal::SingleWindowRecorderInternal() = default;

SingleWindowRecorderInternal::~SingleWindowRecorderInternal()
{
    // The capture thread calls the overridden generateImageInContext, so it has to end while this
    // part of the object still exists; the base destructor would be too late.
    if (isStart())
        stopScreenRecord();
}

XcbDisplay *SingleWindowRecorderInternal::queryDisplay()
{
    if (!queryDisplay_)
        queryDisplay_ = XcbDisplay::open();
    return queryDisplay_.get();
}

bool SingleWindowRecorderInternal::startScreenRecord(const QString &path, QRectF rect, float scale)
{
    (void)rect;
    return GerneralScreenRecorder::startScreenRecord(path, windowRect(), scale);
}

QRect SingleWindowRecorderInternal::upperLeftBounds()
{
    // The caller's own connection: the capture thread reads through the recording's.
    XcbDisplay *source = queryDisplay();
    return source ? source->windowBounds(windowID()) : QRect();
}

QRectF SingleWindowRecorderInternal::windowRectFromScreenCGRect(const QRectF &rect)
{
    XcbDisplay *source = queryDisplay();
    const double height = source ? source->screenSize().height() : 0.0;
    // The rectangle's lower edge becomes its y-up origin: on a screen 1080 high, y 100 and height
    // 200 give 1080 - 300 = 780.
    return QRectF(rect.x(), height - (rect.y() + rect.height()), rect.width(), rect.height());
}

QRectF SingleWindowRecorderInternal::windowRect()
{
    const QRect bounds = upperLeftBounds();
    return bounds.isEmpty() ? QRectF() : windowRectFromScreenCGRect(QRectF(bounds));
}

QTransform SingleWindowRecorderInternal::transform(QSizeF picture, QSizeF background)
{
    if (background.width() <= 0 || background.height() <= 0)
        return QTransform();
    // The larger ratio decides, so both sides fit: 800 x 600 into 400 x 400 gives r = max(2, 1.5)
    // = 2, a 400 x 300 picture and offsets of 0 and 50.
    const float r = std::max(float(picture.width() / background.width()), float(picture.height() / background.height()));
    if (!(r > 0))
        return QTransform();
    // Scale first, then centre: p -> p / r + offset.
    return QTransform::fromScale(1.0 / r, 1.0 / r)
        * QTransform::fromTranslate((background.width() - picture.width() / r) * 0.5,
                                    (background.height() - picture.height() / r) * 0.5);
}

bool SingleWindowRecorderInternal::generateImageInContext(kv::BitmapContext *context, QRectF cropRect)
{
    (void)cropRect;
    if (!context || !display())
        return false;
    context->clear();
    const QRect bounds = display()->windowBounds(windowID());
    QRect grabbed;
    const QImage picture = bounds.isEmpty() ? QImage() : display()->grab(bounds, &grabbed);
    const QRectF rect = flipped(QRectF(bounds));
    context->saveGState();
    // Moves the window's lower left corner to the origin, then fits it: for an 800 x 600 window at
    // (100, 300) in a 400 x 400 frame, that corner lands at (0, 50). The cursor is drawn under the
    // same transform and so keeps its place over the window.
    if (!bounds.isEmpty())
        context->concatCTM(QTransform::fromTranslate(-rect.x(), -rect.y())
                           * transform(rect.size(), QSizeF(context->width(), context->height())));
    drawScreenImage(context, picture, grabbed);
    drawCursorInContext(context);
    context->restoreGState();
    return true;
}

SingleWindowRecorder::SingleWindowRecorder() : ScreenRecorder(std::make_unique<SingleWindowRecorderInternal>()) {}

SingleWindowRecorder::~SingleWindowRecorder()
{
    if (overlay_) {
        // The panel lives on until the event loop deletes it; without a delegate, its follow timer
        // and buttons no longer call back here.
        overlay_->setDelegate(nullptr);
        overlay_->deleteLater(); // a button's click may still be on the stack
    }
}

void SingleWindowRecorder::chooseWindow()
{
    if (!overlay_)
        overlay_ = new SingleWindowChooseController(this);
    overlay_->chooseWindow();
}

SingleWindowRecorderInternal *SingleWindowRecorder::singleWindowRecorder() const
{
    // The constructor hands this type to the base, which has no way to replace it, so the cast
    // holds.
    return static_cast<SingleWindowRecorderInternal *>(screenRecorder());
}

void SingleWindowRecorder::setRecordWindowID(uint32_t window)
{
    // The number goes first because windowRect reads it.
    singleWindowRecorder()->setWindowID(window);
    singleWindowRecorder()->setCropRect(singleWindowRecorder()->windowRect());
}

void SingleWindowRecorder::chooseWindowComplete(bool start)
{
    if (!start)
        singleWindowRecorder()->setWindowID(0);
    if (ScreenRecorderDelegate *recorderDelegate = delegate())
        recorderDelegate->chooseWindowComplete(start);
}

QList<XcbDisplay::WindowInfo> SingleWindowRecorder::windowList() const
{
    XcbDisplay *display = singleWindowRecorder()->queryDisplay();
    return display ? display->windowList() : QList<XcbDisplay::WindowInfo>();
}

QList<XcbDisplay::WindowInfo> SingleWindowRecorder::normalWindowList() const
{
    QList<XcbDisplay::WindowInfo> normal;
    for (const XcbDisplay::WindowInfo &info : windowList()) {
        if (info.layer == XcbDisplay::kNormalWindowLevel)
            normal.append(info);
    }
    return normal;
}

void SingleWindowRecorder::chooseFrontWindow()
{
    const QList<XcbDisplay::WindowInfo> windows = normalWindowList();
    // The filter keeps the front-to-back order, so the first entry is the front-most.
    setRecordWindowID(windows.isEmpty() ? 0 : windows.first().number);
}
