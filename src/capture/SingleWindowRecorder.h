// Recording the screen area of one window, following the window when it moves: every frame is
// drawn from the window's bounds at that moment, fitted with black borders (proportions kept,
// centred) into the movie's picture, whose size is the window's size at the start times the
// scaling. A window that has closed gives black frames (with the cursor).
//
// The window is chosen by number (setRecordWindowID) or as the front-most ordinary window
// (chooseFrontWindow); candidates are the windows of the normal layer, so menus, docks and
// overlays are never chosen. Start, pause, resume and stop as for ScreenRecorder.
#pragma once

#include "capture/ScreenRecorder.h"
#include "capture/SingleWindowChooseController.h"
#include "capture/XcbDisplay.h"

#include <QColor>
#include <QImage>

class SingleWindowRecorderInternal : public GerneralScreenRecorder {
public:
    SingleWindowRecorderInternal();
    ~SingleWindowRecorderInternal() override;

    // Records the window's rect; the given rect is not used.
    bool startScreenRecord(const QString &path, QRectF rect, float scale) override;
    bool generateImageInContext(kv::BitmapContext *context, QRectF cropRect) override;

    // The window's bounds now in server coordinates (y down), whole pixels; empty when none.
    QRect upperLeftBounds();
    // Server rectangle -> y-up screen rectangle.
    QRectF windowRectFromScreenCGRect(const QRectF &rect);
    QRectF windowRect();
    // Fits a picture into a background with its proportions kept, centred; the identity for
    // an empty picture or background.
    static QTransform transform(QSizeF picture, QSizeF background);

    uint32_t windowID() const { return windowID_.load(); }
    void setWindowID(uint32_t window) { windowID_.store(window); }
    QImage image() const { return image_; }
    void setImage(const QImage &image) { image_ = image; }
    QColor color() const { return color_; }
    void setColor(const QColor &color) { color_ = color; }
    // The display for queries from the caller's thread (window list, bounds before start);
    // null without an X server.
    XcbDisplay *queryDisplay();

private:
    std::atomic<uint32_t> windowID_{0};
    QImage image_;
    QColor color_;
    std::unique_ptr<XcbDisplay> queryDisplay_;
};

class SingleWindowRecorder : public ScreenRecorder, public SingleWindowChooseDelegate {
public:
    SingleWindowRecorder();
    ~SingleWindowRecorder() override;

    // Shows the overlay over the front-most ordinary window (made on first use; needs the
    // application object); its buttons end the choice through chooseWindowComplete.
    void chooseWindow();
    SingleWindowChooseController *singleWindowChooseController() const { return overlay_; }

    SingleWindowRecorderInternal *singleWindowRecorder() const;
    QRectF windowRect() override { return singleWindowRecorder()->windowRect(); }
    bool isWindowValid() { return !windowRect().isEmpty(); }
    uint32_t recordWindowID() const { return singleWindowRecorder()->windowID(); }
    // Records this window; the crop rect follows it.
    void setRecordWindowID(uint32_t window);
    // The end of a choice: false clears the window; the delegate hears the answer.
    void chooseWindowComplete(bool start) override;
    // On-screen windows front to back, and those of the normal layer.
    QList<XcbDisplay::WindowInfo> windowList() const;
    QList<XcbDisplay::WindowInfo> normalWindowList() const;
    // Chooses the front-most ordinary window (0 and an empty crop rect when there is none).
    void chooseFrontWindow() override;
    void setColor(const QColor &color) { singleWindowRecorder()->setColor(color); }
    void setImage(const QImage &image) { singleWindowRecorder()->setImage(image); }
    QColor color() const { return singleWindowRecorder()->color(); }
    QImage image() const { return singleWindowRecorder()->image(); }

private:
    QPointer<SingleWindowChooseController> overlay_;
};
