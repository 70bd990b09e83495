/*
 * Shows an export's progress as a bar, a percentage and a count of elapsed seconds, with a button
 * to cancel. The exporter drives it: startExport resets the display and starts the clock, and
 * showConverteredProgress then takes fractions from 0 to 1. Cancelling marks the run as ended,
 * stops the clock and closes the dialog with Rejected. Starting a run does not show the window.
 */
#include "shell/ProgressWndController.h"

#include "platform/ui/Accessibility.h"
#include "shell/ToolControl.h"

#include "platform/ui/UiGeometry.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Layout of the window (y up, 420 x 130): the bar across the top half, the percentage and
// the elapsed time under it, the Cancel button in the 30-point bottom border.
struct ProgressWndLayout {
    QRectF bar{20, 78, 380, 20};
    QRectF percent{20, 48, 120, 22};
    QRectF used{280, 48, 120, 22};
    QRectF state{20, 104, 380, 18};
    QRectF cancel{310, 4, 90, 24};
    QRectF finishDo{20, 4, 200, 24};
};

// Turns a rectangle measured from the bottom edge into Qt's coordinates from the top: in a height
// of 130 the bar at y 78, 20 high, gets its top at 130 - 78 - 20 = 32.
void place(QWidget *widget, const QRectF &yUp, qreal parentHeight)
{
    widget->setGeometry(kv::ui::flipRect(yUp, parentHeight).toRect());
}

} // namespace

ProgressWndController::ProgressWndController(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kv::ui::grey(0.2));
    palette.setColor(QPalette::WindowText, kv::ui::grey(0.9));
    setPalette(palette);

    // The border is created first because later siblings are stacked above earlier ones; otherwise
    // it would cover the Cancel button.
    const ProgressWndLayout layout;
    // The bottom content border, 30 points thick.
    auto *border = new QWidget(this);
    border->setAutoFillBackground(true);
    QPalette borderPalette = palette;
    borderPalette.setColor(QPalette::Window, kv::ui::grey(0.14));
    border->setPalette(borderPalette);
    place(border, QRectF(0, 0, kWidth, 30), kHeight);

    pIndProgressShow_ = new QProgressBar(this);
    pIndProgressShow_->setAccessibleName(QStringLiteral("Export progress"));
    // Steps of a tenth of a percent let the bar move more smoothly than the whole-number label.
    pIndProgressShow_->setRange(0, 1000);
    pIndProgressShow_->setTextVisible(false);
    place(pIndProgressShow_, layout.bar, kHeight);
    lblProgressShow_ = new QLabel(this);
    place(lblProgressShow_, layout.percent, kHeight);
    lblShowUsedTime_ = new QLabel(this);
    lblShowUsedTime_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(lblShowUsedTime_, layout.used, kHeight);
    lblComverterState_ = new QLabel(this);
    place(lblComverterState_, layout.state, kHeight);
    popFinishConverterDo_ = new QComboBox(this);
    kv::ui::setControlName(popFinishConverterDo_, QStringLiteral("When finished"));
    popFinishConverterDo_->addItems({QStringLiteral("Do nothing"), QStringLiteral("Show the movie")});
    popFinishConverterDo_->hide();
    place(popFinishConverterDo_, layout.finishDo, kHeight);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    place(btnCancel_, layout.cancel, kHeight);
    connect(btnCancel_, &QPushButton::clicked, this, [this] { cancelExport(); });

    // One tick per second; hadUsedTime counts ticks and reads no clock.
    timerUsed_.setInterval(1000);
    connect(&timerUsed_, &QTimer::timeout, this, [this] { hadUsedTime(); });
}

void ProgressWndController::startExport()
{
    // Clears what an earlier run left, so the same window can serve several exports.
    ended_ = false;
    showConverteredProgress(0);
    timerUsed_.stop();
    usedTime_value_ = 0;
    lblShowUsedTime_->clear();
    // A QTimer keeps firing in nested event loops (the modal run, menus, drags).
    timerUsed_.start();
}

void ProgressWndController::showConverteredProgress(float progress)
{
    // NaN, negative and tiny values become 0.001, so the bar shows at least one step and the
    // conversions below never see NaN.
    const double q = std::isnan(progress) || progress < 0.001f ? 0.001 : double(progress);
    barValue_ = q;
    pIndProgressShow_->setValue(int(std::lround(std::min(q, 1.0) * 1000)));
    // The inner limit keeps a huge value from overflowing the cast to int. The label stays between
    // 1 and 98: 0 shows 1%, 0.456 shows 45% and 1.0 shows 98% while the bar is full.
    const int percent = std::clamp(int(std::min(q * 100.0, 1000.0)), 1, 98);
    lblProgressShow_->setText(QStringLiteral("%1%").arg(percent));
}

void ProgressWndController::cancelExport()
{
    // Set before done(), which emits the dialog's signals, so that their handlers find the run
    // already ended and the clock stopped.
    ended_ = true;
    timerUsed_.stop();
    // Ends only this window's own modal run.
    done(QDialog::Rejected);
    hide();
}

void ProgressWndController::hadUsedTime()
{
    ++usedTime_value_;
    lblShowUsedTime_->setText(ToolControl::getTimeString(usedTime_value_));
}

int ProgressWndController::finishExportDo() const
{
    // Follows the order in which the items were added: 0 does nothing, 1 shows the movie.
    return popFinishConverterDo_->currentIndex();
}

void ProgressWndController::showExportState(const QString &state)
{
    lblComverterState_->setText(state);
}

QString ProgressWndController::percentText() const
{
    return lblProgressShow_->text();
}

QString ProgressWndController::usedTimeText() const
{
    return lblShowUsedTime_->text();
}
