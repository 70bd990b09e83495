/*
 * Shows a mask as pixel fields and turns edits back into fractions of the output frame. Starting
 * an edit stores the item and fills the fields; leaving a field corrects its text and then writes
 * to the item through getValueFromInterface. Reset and the end of editing use that same write,
 * which skips fields whose text equals the one last taken from the record. Without an item, or
 * with a frame of no width or height, it writes nothing.
 */
#include "inspector/MaskViewController.h"

#include "timeline/model/MaskItem.h"

#include <QPushButton>

#include <cmath>

// Layout of the panel's content (Qt coordinates of the content view, 130 high).
void MaskViewController::buildControls()
{
    addLabel(QStringLiteral("Output size:"), QRect(10, 6, 90, 20));
    tlkSourceSize_ = addLabel(QString(), QRect(100, 6, 170, 20));
    const char *titles[] = {"X:", "Y:", "Width:", "Height:"};
    for (int i = 0; i < 4; ++i) {
        const int x = (i % 2) ? 145 : 10, y = 32 + (i / 2) * 30;
        addLabel(QString::fromLatin1(titles[i]), QRect(x, y, 50, 22));
        fields_[i] = addField(QRect(x + 52, y, 70, 22));
        PanelTextField *field = fields_[i];
        // The text at the start of an edit is the fallback when the new text is refused. One
        // string serves all four fields, so it holds the text of the field begun last.
        field->setDidBegin([this, field] { strTempStringValue_ = field->text(); });
        field->setDidEnd([this, i] { controlTextDidEndEditing(i); });
    }
    btnReset_ = new QPushButton(QStringLiteral("Reset"), content());
    btnReset_->setGeometry(196, 98, 74, 24);
    QObject::connect(btnReset_, &QPushButton::clicked, [this] { resetArguments(); });
}

MaskViewController::MaskViewController() : PropertyPanel(QStringLiteral("Mask:"), 150)
{
    buildControls();
}

double MaskViewController::extentOf(int field) const
{
    return (field == X || field == Width) ? szDisplaySize_.width() : szDisplaySize_.height();
}

double MaskViewController::fieldValue(int field) const
{
    return FieldRules::leadingNumber(fields_[field]->text());
}

void MaskViewController::showValue(int field, double pixels)
{
    fields_[field]->setText(FieldRules::stringFromValue(pixels, 0));
}

void MaskViewController::updateArguments(const std::shared_ptr<MaskItem> &item)
{
    // Without an item the default MaskValues fill the fields, which is how a reset gets its
    // numbers.
    const MaskValues values = item ? item->snapshot() : MaskValues{};
    const double fractions[] = {values.dX, values.dY, values.dWidth, values.dHeight};
    for (int i = 0; i < 4; ++i) {
        showValue(i, extentOf(i) * fractions[i]);
        // A reset stores empty strings here, which match no number in a field, so the write that
        // follows covers all four values. With an item and a width of 1920, a fraction of 0.3333
        // shows as 640, and that text later marks the field as unedited.
        shownFromRecord_[i] = item ? fields_[i]->text() : QString();
    }
}

void MaskViewController::startEdittingMaskItem(const std::shared_ptr<MaskItem> &item)
{
    oCurrentMaskItem_ = item;
    tlkSourceSize_->setText(QStringLiteral("%1 x %2")
                                .arg(qint64(std::trunc(szDisplaySize_.width())))
                                .arg(qint64(std::trunc(szDisplaySize_.height()))));
    if (item)
        updateArguments(item);
}

void MaskViewController::controlTextDidEndEditing(int field)
{
    PanelTextField *edit = fields_[field];
    if (!FieldRules::isContentAllowed(edit->text())) {
        edit->setText(strTempStringValue_);
    } else {
        // The edited value stays inside the frame; its partner (x with width, y with height)
        // gives way so that the rectangle does too.
        const double extent = extentOf(field);
        const bool isOrigin = field == X || field == Y;
        // X pairs with Width and Y with Height, two places apart in the enum.
        const int partner = isOrigin ? field + 2 : field - 2;
        double v = fieldValue(field);
        if (v > extent)
            v = extent;
        showValue(field, v);
        // Both numbers are read back from the fields, so the sum uses the pixels on display. In a
        // frame 1920 wide with Width at 800, entering 1500 for X makes 2300, and Width drops to
        // 420.
        if (fieldValue(field) + fieldValue(partner) > extent)
            showValue(partner, extent - fieldValue(field));
    }
    strTempStringValue_.clear();
    getValueFromInterface();
}

void MaskViewController::resetArguments()
{
    updateArguments(nullptr);
    getValueFromInterface();
}

void MaskViewController::getValueFromInterface()
{
    if (!oCurrentMaskItem_)
        return;
    const double W = szDisplaySize_.width(), H = szDisplaySize_.height();
    // extentOf() is the divisor below, so a frame without width or height would give infinite or
    // NaN fractions.
    if (W == 0 || H == 0)
        return;
    MaskValues values = oCurrentMaskItem_->snapshot();
    double *fractions[] = {&values.dX, &values.dY, &values.dWidth, &values.dHeight};
    for (int i = 0; i < 4; ++i) {
        // A field still showing what the record gave it keeps the record's exact fraction.
        if (fields_[i]->text() == shownFromRecord_[i])
            continue;
        *fractions[i] = fieldValue(i) / extentOf(i);
        // The text just written now counts as the record's own, so a second call does not write
        // the rounded value again.
        shownFromRecord_[i] = fields_[i]->text();
    }
    oCurrentMaskItem_->setValues(values);
}

void MaskViewController::endEditting()
{
    if (!oCurrentMaskItem_)
        return;
    getValueFromInterface();
    oCurrentMaskItem_.reset();
}

void MaskViewController::updateDisplaySize(const QSizeF &size)
{
    szDisplaySize_ = size;
    // Without an item the size is only stored, and the next start of an edit shows it.
    if (!oCurrentMaskItem_)
        return;
    // Only the display is quantised to the new size; the record's fractions stay as they are.
    startEdittingMaskItem(oCurrentMaskItem_);
}
