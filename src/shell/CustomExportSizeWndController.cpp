/*
 * Runs a sheet that edits an output size and hands a return code to the caller's handler. Typing
 * starts an edit and remembers the field's last committed text; finishing it checks the new text
 * and may put the old one back. Apply first finishes an edit still open, and closes the sheet only
 * if that check rejected nothing. All ways out go through endSheet(). The dialog is built on first
 * use, and initExportInterface() should fill it before it is shown.
 */
#include "shell/CustomExportSizeWndController.h"

#include "shell/ToolControl.h"

#include "platform/ui/Display.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

kv::AlertRequest sizeAlert(const QString &title)
{
    kv::AlertRequest alert;
    alert.messageText = title;
    alert.informativeText = QStringLiteral("Please provide a valid value.");
    alert.defaultButton = QStringLiteral("OK");
    return alert;
}

} // namespace

std::optional<kv::AlertRequest> CustomExportSizeWndController::checkSizeText(const QString &text)
{
    if (text.isEmpty() || !ToolControl::isAllNumber(text))
        return sizeAlert(QStringLiteral("The value “%1” is invalid.").arg(text));
    // Digits only: a text longer than 4 digits without leading zeros is above 3000 whatever
    // its value, so the value is read only from a short text and never overflows.
    QString digits = text;
    // One digit is kept, so "000" becomes "0" and fails the range test, while "0032" becomes "32"
    // and passes.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // Six digits reach at most 999999, which fits an int. Longer ones, such as "1000000", become
    // 3001 and fail the range test.
    const int value = digits.size() > 6 ? kMaximum + 1 : digits.toInt();
    if (value > kMaximum || value < kMinimum)
        return sizeAlert(QStringLiteral("The value “%1” is too large or small.").arg(text));
    // 30 passes the range test but leaves 2 here, so 32 is the smallest accepted value.
    if (value % 4 != 0)
        return sizeAlert(QStringLiteral("Both values should be multiples of 4 ."));
    return std::nullopt;
}

CustomExportSizeWndController::CustomExportSizeWndController(QWidget *parentWindow) : parentWindow_(parentWindow) {}

void CustomExportSizeWndController::setParentWindow(QWidget *parentWindow)
{
    parentWindow_ = parentWindow;
    // Passing the flags keeps the dialog a window of its own; setParent() without them would embed
    // it in the parent.
    if (window_)
        window_->setParent(parentWindow, window_->windowFlags());
}

CustomExportSizeWndController::~CustomExportSizeWndController()
{
    // The parent widget may have deleted the dialog already, and the pointer is null then.
    if (window_)
        window_->deleteLater();
}

QDialog *CustomExportSizeWndController::window()
{
    // Null on first use, and again after a parent took the dialog down with it; the fields are
    // then built anew too.
    if (window_)
        return window_;
    window_ = new QDialog(parentWindow_);
    window_->setWindowTitle(QStringLiteral("Custom Size"));
    window_->setWindowModality(Qt::WindowModal);
    auto *form = new QFormLayout(window_);
    edtWidth_ = new QLineEdit(window_);
    edtHeight_ = new QLineEdit(window_);
    edtWidth_->setAccessibleName(QStringLiteral("Width"));
    edtHeight_->setAccessibleName(QStringLiteral("Height"));
    for (QLineEdit *field : {edtWidth_.data(), edtHeight_.data()}) {
        // textEdited fires for the user's typing, not for setText(), so filling in or restoring a
        // field starts no edit. Later keystrokes of the same edit keep the remembered text.
        QObject::connect(field, &QLineEdit::textEdited, window_, [this, field] {
            if (editingField_ != field)
                controlTextDidBeginEditing(field);
        });
        // editingFinished also fires when the focus leaves an unchanged field, which needs no
        // check.
        QObject::connect(field, &QLineEdit::editingFinished, window_, [this, field] {
            if (editingField_ == field)
                controlTextDidEndEditing(field);
        });
    }
    form->addRow(QStringLiteral("Width:"), edtWidth_);
    form->addRow(QStringLiteral("Height:"), edtHeight_);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), window_);
    auto *apply = new QPushButton(QStringLiteral("Apply"), window_);
    apply->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, window_, [this] { exportSizeSetCancel(); });
    QObject::connect(apply, &QPushButton::clicked, window_, [this] { exportSizeSetApply(); });
    // Escape and the window's close button cancel.
    QObject::connect(window_, &QDialog::rejected, window_, [this] { endSheet(kCancelCode); });
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    form->addRow(buttons);
    return window_;
}

void CustomExportSizeWndController::initExportInterface(const QSizeF &size)
{
    window();
    // int() drops the fraction, so 1279.9 shows as 1279.
    edtWidth_->setText(QString::number(int(size.width())));
    edtHeight_->setText(QString::number(int(size.height())));
    committedWidth_ = edtWidth_->text();
    committedHeight_ = edtHeight_->text();
    editingField_ = nullptr;
    isInPutSizeError_ = false;
}

QSizeF CustomExportSizeWndController::getExportSize() const
{
    // Before the dialog exists the result is an invalid size (-1 x -1). An empty field counts as
    // 0.
    if (!edtWidth_ || !edtHeight_)
        return {};
    return QSizeF(edtWidth_->text().toInt(), edtHeight_->text().toInt());
}

void CustomExportSizeWndController::beginSheet(EndHandler didEnd)
{
    didEnd_ = std::move(didEnd);
    kv::ui::centreOverParent(window());
    window()->open();
}

bool CustomExportSizeWndController::isSheetUp() const
{
    return window_ && window_->isVisible();
}

void CustomExportSizeWndController::controlTextDidBeginEditing(QLineEdit *field)
{
    // The text as it was before this edit's first change.
    editingField_ = field;
    // With "1280" committed and "1281" typed, this holds "1280", which the field gets back when
    // 1281 is rejected.
    strTemp_ = field == edtWidth_ ? committedWidth_ : committedHeight_;
}

void CustomExportSizeWndController::controlTextDidEndEditing(QLineEdit *field)
{
    // The alert takes the focus from the field, which ends its editing again: that nested
    // end is dropped, so one rejection shows one alert.
    checkGuard_.run([&] {
        editingField_ = nullptr;
        if (const auto alert = checkSizeText(field->text())) {
            if (kv::AlertService::current()->runModal(*alert, window_) == kv::AlertDefaultReturn) {
                isInPutSizeError_ = true;
                field->setText(strTemp_);
            }
        }
        (field == edtWidth_ ? committedWidth_ : committedHeight_) = field->text();
    });
}

void CustomExportSizeWndController::exportSizeSetApply()
{
    // Cleared so that only a rejection during this Apply can hold the sheet open.
    isInPutSizeError_ = false;
    // The field being edited ends its editing now, so its check runs before the sheet ends.
    if (QLineEdit *field = editingField_)
        controlTextDidEndEditing(field);
    if (!isInPutSizeError_)
        endSheet(kApplyCode);
}

void CustomExportSizeWndController::exportSizeSetCancel()
{
    endSheet(kCancelCode);
}

void CustomExportSizeWndController::endSheet(int code)
{
    // The handler is taken out before it is called, so it runs once and may itself begin a new
    // sheet without losing that sheet's handler. The dialog is hidden first, so isSheetUp() is
    // already false inside it.
    EndHandler didEnd = std::move(didEnd_);
    didEnd_ = nullptr;
    if (window_ && window_->isVisible())
        window_->hide();
    if (didEnd)
        didEnd(code);
}
