// The overlay for choosing the window to record: a small black panel that sits centred over
// the front-most ordinary window, follows it every 0.1 s while it shows (clicking another
// window makes that one the front-most), and blinks (alpha 1 -> 0.4 -> 1, 0.5 s each way, a
// 0.2 s rest). Its Start and Cancel buttons close it and report the choice.
//
// The panel is an override-redirect window (the overlay layer), so it is never a candidate
// itself. Main thread only; chooseWindow may be called from any thread and moves there.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPropertyAnimation;
class QTimer;

class SingleWindowChooseDelegate {
public:
    virtual ~SingleWindowChooseDelegate() = default;
    virtual void chooseFrontWindow() = 0;
    // The chosen window's rectangle, y-up screen coordinates; empty when there is none.
    virtual QRectF windowRect() = 0;
    virtual void chooseWindowComplete(bool start) = 0;
};

class SingleWindowChooseController : public QWidget {
public:
    explicit SingleWindowChooseController(SingleWindowChooseDelegate *delegate);
    ~SingleWindowChooseController() override;

    // Shows the overlay and starts following and blinking.
    void chooseWindow();
    // Centres the overlay on a y-up screen rectangle (the screen's height converts it).
    void showInRect(const QRectF &rect);
    void startRecord();
    void cancelRecord();
    bool isGlint() const { return isGlint_; }
    void setDelegate(SingleWindowChooseDelegate *delegate) { delegate_ = delegate; }

private:
    void buildWindow();
    void updateWindowFrame();
    void windowBeginGlint();
    void windowGlint();
    void finish(bool start);

    SingleWindowChooseDelegate *delegate_;
    bool isGlint_ = false;
    QTimer *follow_ = nullptr;
    QTimer *rest_ = nullptr;
    QPropertyAnimation *fade_ = nullptr;
};
