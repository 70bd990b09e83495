/*
 * Moves and blinks the chooser panel with two independent loops. A repeating timer has the
 * delegate pick the front window and then centres the panel on it. The blink is a chain: a rest
 * timer starts the fade out, its end starts the fade in, and that end starts the rest again.
 * chooseWindow sets both loops going, and the two buttons end them through finish, which hands the
 * answer to the delegate.
 */
#include "capture/SingleWindowChooseController.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kFollowMs = 100;
constexpr int kRestMs = 200;
constexpr int kFadeMs = 500;
constexpr double kDimmed = 0.4;

} // namespace

SingleWindowChooseController::SingleWindowChooseController(SingleWindowChooseDelegate *delegate)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      delegate_(delegate)
{
    buildWindow();
    follow_ = new QTimer(this);
    follow_->setInterval(kFollowMs);
    connect(follow_, &QTimer::timeout, this, [this] { updateWindowFrame(); });
    rest_ = new QTimer(this);
    rest_->setSingleShot(true);
    rest_->setInterval(kRestMs);
    connect(rest_, &QTimer::timeout, this, [this] { windowGlint(); });
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        // The end value tells which half of the blink has ended: 0.4 means the fade out, so the
        // way back starts; 1.0 means the whole blink, so the flag is cleared and the rest begins.
        if (fade_->endValue().toDouble() < 1.0) {
            fade_->setStartValue(kDimmed);
            fade_->setEndValue(1.0);
            fade_->start();
            return;
        }
        isGlint_ = false;
        windowBeginGlint();
    });
}

SingleWindowChooseController::~SingleWindowChooseController() = default;

// The panel: a line of text over the two buttons, white on black.
void SingleWindowChooseController::buildWindow()
{
    setObjectName(QStringLiteral("SingleWindowChooseWnd"));
    setFixedSize(260, 96);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    auto *text = new QLabel(QStringLiteral("Click the window to record"), this);
    text->setAlignment(Qt::AlignCenter);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *start = new QPushButton(QStringLiteral("Start Recording"), this);
    start->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelRecord(); });
    connect(start, &QPushButton::clicked, this, [this] { startRecord(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->addWidget(text);
    column->addLayout(buttons);
}

void SingleWindowChooseController::chooseWindow()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { chooseWindow(); }, Qt::QueuedConnection);
        return;
    }
    setWindowOpacity(1.0);
    show();
    updateWindowFrame();
    follow_->start();
    // The rest timer adds its own 200 ms to this delay, so the first blink starts about 400 ms
    // after the panel shows.
    QTimer::singleShot(kRestMs, this, [this] { windowBeginGlint(); });
}

void SingleWindowChooseController::showInRect(const QRectF &rect)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double height = screen ? screen->geometry().height() : 0.0;
    // On a screen 1080 high, a rectangle centred at (500, 200) has its centre at y 880 for Qt, and
    // the 260 x 96 panel moves to (370, 832).
    const QPointF centre(rect.center().x(), height - rect.center().y()); // y-up to y-down
    move(QPoint(int(centre.x() - width() / 2.0), int(centre.y() - this->height() / 2.0)));
    if (isVisible())
        raise();
}

void SingleWindowChooseController::updateWindowFrame()
{
    if (!isVisible() || !delegate_)
        return;
    // The order matters: the rectangle asked for next is that of the window picked here.
    delegate_->chooseFrontWindow();
    showInRect(delegate_->windowRect());
}

void SingleWindowChooseController::windowBeginGlint()
{
    rest_->start();
}

void SingleWindowChooseController::windowGlint()
{
    // Covers a blink already under way, and a rest that ends after the panel has closed because
    // chooseWindow's one-shot, which finish does not stop, started it late.
    if (isGlint_ || !isVisible())
        return;
    isGlint_ = true;
    fade_->setStartValue(1.0);
    fade_->setEndValue(kDimmed);
    fade_->start();
}

void SingleWindowChooseController::finish(bool start)
{
    follow_->stop();
    rest_->stop();
    // Stopping a fade midway does not emit finished, so the chain ends here. The opacity may then
    // be as low as 0.4, hence the reset below.
    fade_->stop();
    isGlint_ = false;
    setWindowOpacity(1.0);
    close();
    if (delegate_)
        delegate_->chooseWindowComplete(start);
}

void SingleWindowChooseController::startRecord()
{
    finish(true);
}

void SingleWindowChooseController::cancelRecord()
{
    finish(false);
}
