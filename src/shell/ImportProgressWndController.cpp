/*
 * Shows import progress in a small window-modal dialog that is built on first use and then reused.
 * startProgress opens it and resets the counters, every later report ends in addOneOnMain, which
 * turns the count into a fraction for showValue, and endProgress hides it. Reports from other
 * threads are queued and reach the object through a shared back-pointer that the destructor
 * clears.
 */
#include "shell/ImportProgressWndController.h"

#include "platform/foundation/MainThread.h"
#include "platform/ui/Display.h"
#include "platform/ui/UiGeometry.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kBarSteps = 1000; // the bar's integer range stands for 0…1
}

ImportProgressWndController::ImportProgressWndController(QWidget *parentWindow)
    : parentWindow_(parentWindow), self_(std::make_shared<ImportProgressWndController *>(this))
{
}

void ImportProgressWndController::setParentWindow(QWidget *parentWindow)
{
    parentWindow_ = parentWindow;
    // setParent without flags would turn the dialog into an embedded child, so its current flags
    // are passed on.
    if (window_)
        window_->setParent(parentWindow, window_->windowFlags());
}

// A report still queued finds an expired link or a null pointer and does nothing.
ImportProgressWndController::~ImportProgressWndController()
{
    *self_ = nullptr;
    if (window_)
        window_->deleteLater();
}

QDialog *ImportProgressWndController::window()
{
    if (window_)
        return window_;
    window_ = new QDialog(parentWindow_);
    window_->setWindowTitle(QStringLiteral("Importing"));
    window_->setWindowModality(Qt::WindowModal);
    window_->setFixedSize(360, 80);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, kv::ui::grey(0.3));
    palette.setColor(QPalette::WindowText, kv::ui::grey(0.9));
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(window_);
    layout->addWidget(new QLabel(QStringLiteral("Importing files…"), window_));
    pIndImportProgress_ = new QProgressBar(window_);
    pIndImportProgress_->setAccessibleName(QStringLiteral("Import progress"));
    pIndImportProgress_->setRange(0, kBarSteps);
    pIndImportProgress_->setTextVisible(false);
    layout->addWidget(pIndImportProgress_);
    return window_;
}

// value_ keeps the raw fraction while the bar is capped at full: 3 of 4 gives 0.75 and 750 steps,
// 5 of 4 gives 1.25 and 1000 steps.
void ImportProgressWndController::showValue(double value)
{
    value_ = value;
    if (pIndImportProgress_)
        pIndImportProgress_->setValue(int(std::min(value, 1.0) * kBarSteps + 0.5));
}

void ImportProgressWndController::startProgress(int count)
{
    isStartProgress_ = true;
    kv::ui::centreOverParent(window());
    window()->open();
    showValue(0.005);
    addedNum_ = 0;
    allNum_ = count;
    // Without a count the bar pretends to have 100 items and adds one every 200 ms.
    if (count < 0) {
        allNum_ = 100;
        timerForProgress_ = std::make_unique<QTimer>();
        QObject::connect(timerForProgress_.get(), &QTimer::timeout, [this] { timerProgress(); });
        timerForProgress_->start(200);
    }
}

void ImportProgressWndController::timerProgress()
{
    // The last step runs at 97 and leaves 98 of 100, where the bar waits for endProgress.
    if (addedNum_ <= allNum_ - 3)
        addOneOnMain();
}

void ImportProgressWndController::finishOneItemAdd()
{
    if (kv::isMainThread()) {
        addOneOnMain();
        return;
    }
    std::weak_ptr<ImportProgressWndController *> link = self_;
    kv::performOnMainThread([link] {
        if (auto self = link.lock(); self && *self)
            (*self)->addOneOnMain();
    });
}

void ImportProgressWndController::addOneOnMain()
{
    ++addedNum_;
    // A count of 0 would divide by zero: the bar then stands full.
    showValue(allNum_ > 0 ? double(addedNum_) / double(allNum_) : 1.0);
}

void ImportProgressWndController::endProgress()
{
    timerForProgress_.reset();
    if (!isStartProgress_)
        return;
    isStartProgress_ = false;
    if (window_)
        window_->hide();
}
