/*
 * Shows alert requests as Qt message boxes, either blocking until answered or as a window-modal
 * sheet that reports later. Both ways build the box with makeBox(), which stores a return code on
 * each button, and read the answer back with codeOf(). For a sheet, the AlertSheet can also switch
 * buttons on and off while the box is open.
 */
#include "shell/DialogAlertService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// A message box with the request's buttons; each button carries its return code.
QMessageBox *makeBox(const kv::AlertRequest &alert, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    const std::pair<QString, int> buttons[] = {{alert.defaultButton, kv::AlertDefaultReturn},
                                               {alert.alternateButton, kv::AlertAlternateReturn},
                                               {alert.otherButton, kv::AlertOtherReturn}};
    for (const auto &[title, code] : buttons) {
        // An empty title means the request does not have that button.
        if (title.isEmpty())
            continue;
        // Alternate and other share a role, so the role cannot tell them apart; the stored code
        // does.
        QAbstractButton *button = box->addButton(title, code == kv::AlertDefaultReturn ? QMessageBox::AcceptRole
                                                                                        : QMessageBox::RejectRole);
        button->setProperty("alertCode", code);
        if (code == kv::AlertDefaultReturn)
            box->setDefaultButton(static_cast<QPushButton *>(button));
    }
    return box;
}

int codeOf(QMessageBox *box)
{
    const QAbstractButton *clicked = box->clickedButton();
    // A box closed without a clicked button counts as the alternate answer.
    return clicked ? clicked->property("alertCode").toInt() : kv::AlertAlternateReturn;
}

} // namespace

int DialogAlertService::runModal(const kv::AlertRequest &alert, QWidget *parent)
{
    // An alert asked for without a window opens over the program's active window.
    QMessageBox *box = makeBox(alert, parent ? parent : QApplication::activeWindow());
    // exec() runs a nested event loop, so other events are still handled while the caller waits.
    box->exec();
    const int code = codeOf(box);
    delete box;
    return code;
}

void DialogAlertService::beginSheet(const std::shared_ptr<kv::AlertSheet> &sheet)
{
    if (!sheet)
        return;
    QMessageBox *box = makeBox(sheet->request(), sheet->window());
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet may have disabled buttons before the box existed, so their state is applied here
    // and later changes come through the handler.
    for (QAbstractButton *button : box->buttons())
        button->setEnabled(sheet->isButtonEnabled(button->property("alertCode").toInt()));
    // The box deletes itself on closing while the sheet can still hold the handler, so the handler
    // keeps a weak pointer.
    QPointer<QMessageBox> guard(box);
    sheet->setButtonStateHandler([guard](int code, bool enabled) {
        if (!guard)
            return;
        for (QAbstractButton *button : guard->buttons())
            if (button->property("alertCode").toInt() == code)
                button->setEnabled(enabled);
    });
    // Capturing the shared pointer keeps the sheet alive until the box is gone.
    QObject::connect(box, &QMessageBox::finished, box, [sheet, box] { sheet->end(codeOf(box)); });
    box->open();
}
