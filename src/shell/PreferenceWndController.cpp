/*
 * Shows the crop setting as two exclusive radio rows and applies the choice when the dialog
 * closes, not when a row is clicked. Both ways of closing, the window's close and Escape, lead to
 * windowShouldClose, which compares the chosen row with the last applied value. Only a difference
 * is passed on: to g_AutoCrop, to the delegate and to the stored preference, in that order.
 * Children are placed by hand in resizeEvent, without a layout.
 */
#include "shell/PreferenceWndController.h"

#include "platform/ui/FileRevealService.h"
#include "shell/AppStartup.h"
#include "shell/WindowBackViews.h"
#include "timeline/model/ProjectGlobals.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr int kTitleHeight = 25;

void whiteText(QWidget *widget, double pointSize)
{
    // Sets both text roles so that one helper serves labels and buttons alike.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    widget->setPalette(palette);
    QFont font = widget->font();
    font.setPointSizeF(pointSize);
    widget->setFont(font);
}

} // namespace

PreferenceWndController::PreferenceWndController(const QString &dataFolder, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    title_ = new WndTitleBackView(this);
    title_->setWndTitle(windowTitle());
    const char *titles[] = {"Import Image keep source proportion",
                            "Auto crop image to fit slideshow, keep best proportion for slideshow"};
    auto *group = new QButtonGroup(this);
    for (int row = 0; row < 2; ++row) {
        rows_[row] = new QRadioButton(QString::fromLatin1(titles[row]), this);
        whiteText(rows_[row], 10);
        // The group makes the rows exclusive, and the id is the row number.
        group->addButton(rows_[row], row);
    }
    auto *folderTitle = new QLabel(QStringLiteral("Projects and recordings are kept in:"), this);
    whiteText(folderTitle, 10);
    // No member points to this label; resizeEvent finds it by this name, so both places must
    // agree.
    folderTitle->setObjectName(QStringLiteral("folderTitle"));
    lblShowPath_ = new QLabel(dataFolder, this);
    whiteText(lblShowPath_, 9);
    lblShowPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnOpenSavePath_ = new QPushButton(QStringLiteral("Show in File Manager"), this);
    connect(btnOpenSavePath_, &QPushButton::clicked, this, [this] { showSavePath(); });

    // Remembers the applied state, the opposite of g_AutoCrop; a later close is measured against
    // it.
    isKeepSourceRate_ = !g_AutoCrop.load();
    selectRow(g_AutoCrop.load() ? 1 : 0);
    resize(520, 210);
}

QVariant PreferenceWndController::preferenceValueForKey(const QString &key, const QVariant &defaultValue)
{
    return PreferenceStore::preferenceValueForKey(key, defaultValue);
}

void PreferenceWndController::setPreferenceValue(const QVariant &value, const QString &key)
{
    PreferenceStore::setPreferenceValueForKey(key, value);
}

int PreferenceWndController::selectedRow() const
{
    for (int row = 0; row < 2; ++row)
        if (rows_[row]->isChecked())
            return row;
    return -1;
}

void PreferenceWndController::selectRow(int row)
{
    if (row >= 0 && row < 2)
        rows_[row]->setChecked(true);
}

QString PreferenceWndController::shownPath() const
{
    return lblShowPath_->text();
}

void PreferenceWndController::initAutoCropMode()
{
    const int row = g_AutoCrop.load() ? 1 : 0;
    if (selectedRow() != row)
        selectRow(row);
}

bool PreferenceWndController::windowShouldClose()
{
    const bool keep = selectedRow() == 0;
    // Nothing changed, so the delegate is spared needless work and nothing is stored.
    if (isKeepSourceRate_ == keep)
        return true;
    isKeepSourceRate_ = keep;
    // Set before the delegate is called, so that it already reads the new value. Going from row 0
    // to row 1 stores true here, tells the delegate false (proportions no longer kept) and saves
    // true.
    g_AutoCrop.store(selectedRow() == 1);
    qInfo().noquote() << QString::number(int(g_AutoCrop.load()));
    if (delegate_)
        delegate_->reflushPhotoKeepSourceRate(isKeepSourceRate_);
    setPreferenceValue(QVariant(g_AutoCrop.load()), kAutoCropPhotoKey);
    return true;
}

void PreferenceWndController::showSavePath()
{
    // The label's text is the only copy of the folder path kept here, so it must remain the bare
    // path.
    kv::FileRevealService::current()->selectFile(lblShowPath_->text());
}

void PreferenceWndController::closeEvent(QCloseEvent *event)
{
    // For a visible dialog QDialog::closeEvent calls reject(), which comes here again; the second
    // call finds no difference and does nothing.
    windowShouldClose();
    event->accept();
    QDialog::closeEvent(event);
}

void PreferenceWndController::reject()
{
    // Escape closes the window like its close button: the choice is applied.
    windowShouldClose();
    QDialog::reject();
}

void PreferenceWndController::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    title_->setGeometry(0, 0, width(), kTitleHeight);
    // Keeps the title strip beneath the other children.
    title_->lower();
    rows_[0]->setGeometry(24, kTitleHeight + 16, width() - 48, 22);
    rows_[1]->setGeometry(24, kTitleHeight + 42, width() - 48, 22);
    if (auto *folderTitle = findChild<QLabel *>(QStringLiteral("folderTitle")))
        folderTitle->setGeometry(24, kTitleHeight + 82, width() - 48, 18);
    lblShowPath_->setGeometry(24, kTitleHeight + 102, width() - 48, 18);
    // Anchored to the bottom right corner: at 520 x 210 the button starts at 326, 166.
    btnOpenSavePath_->setGeometry(width() - 24 - 170, height() - 44, 170, 28);
}

void PreferenceWndController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.16f, 0.16f, 0.16f));
}
