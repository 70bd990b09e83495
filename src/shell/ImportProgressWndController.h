// The import progress sheet: a bar over the main window while files are imported into the photo
// track. The import worker reports one finished item at a time from its own thread; the sheet
// hands each report to the main thread in the order they were made, so the bar never runs
// backwards and the sheet's end (queued by the worker after its last report) comes last.
// Started without a count, the bar creeps forward on a 0.2 s timer and stops at 0.98.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <atomic>
#include <memory>

class QTimer;

class ImportProgressWndController
{
public:
    // The sheet is made on demand over `parentWindow` (may be null in tests).
    explicit ImportProgressWndController(QWidget *parentWindow = nullptr);
    ~ImportProgressWndController();
    // The window the sheet opens over and blocks (the main window, once it exists).
    void setParentWindow(QWidget *parentWindow);

    // Main thread: the sheet is up, centred over its parent and blocking it, the bar at 0.005;
    // a negative count makes the bar creep.
    void startProgress(int count);
    // Any thread: one item more. Off the main thread the report is queued to the main thread.
    void finishOneItemAdd();
    // Main thread: stops the creeping timer; takes the sheet down when it is up.
    void endProgress();
    // The creeping timer's step: one item more until 3 items short of the count.
    void timerProgress();

    bool isStartProgress() const { return isStartProgress_.load(); }
    double progressValue() const { return value_; }
    QDialog *window();

private:
    void addOneOnMain();
    void showValue(double value);

    QPointer<QWidget> parentWindow_;
    QPointer<QDialog> window_;
    QPointer<QProgressBar> pIndImportProgress_;
    std::unique_ptr<QTimer> timerForProgress_;
    std::atomic<bool> isStartProgress_{false};
    int allNum_ = -1;
    int addedNum_ = 0;
    double value_ = 0;
    // Lets reports queued by a worker find out whether the sheet still exists.
    std::shared_ptr<ImportProgressWndController *> self_;
};
