// The mask panel: the visible rectangle of a photo, clip or text slide in whole pixels of the
// output frame, with a label of the frame size. The record (MaskItem) keeps fractions of the
// frame; the fields show them rounded to pixels. A field edit writes its own value into the
// record; values the user did not change keep their exact fractions, so changing the output
// size or merely opening and closing the panel never rounds the record.
#pragma once

#include "inspector/PropertyPanel.h"

#include <QSizeF>

#include <memory>

class MaskItem;
class QPushButton;

class MaskViewController : public PropertyPanel {
public:
    MaskViewController();

    void startEdittingMaskItem(const std::shared_ptr<MaskItem> &item);
    void endEditting() override;
    void updateDisplaySize(const QSizeF &size);
    void resetArguments();

    QSizeF szDisplaySize() const { return szDisplaySize_; }
    QLabel *tlkSourceSize() const { return tlkSourceSize_; }
    PanelTextField *edtMaskX() const { return fields_[0]; }
    PanelTextField *edtMaskY() const { return fields_[1]; }
    PanelTextField *edtMaskWidth() const { return fields_[2]; }
    PanelTextField *edtMaskHeight() const { return fields_[3]; }

private:
    enum Field { X = 0, Y = 1, Width = 2, Height = 3 };
    void buildControls();
    void controlTextDidEndEditing(int field);
    // Fills the fields from fractions (none: the whole frame).
    void updateArguments(const std::shared_ptr<MaskItem> &item);
    void getValueFromInterface();
    double fieldValue(int field) const;
    void showValue(int field, double pixels);
    double extentOf(int field) const;

    QLabel *tlkSourceSize_ = nullptr;
    PanelTextField *fields_[4] = {};
    QPushButton *btnReset_ = nullptr;
    // The texts the fields showed for the record's fractions, to tell edited fields apart.
    QString shownFromRecord_[4];
    std::shared_ptr<MaskItem> oCurrentMaskItem_;
    QSizeF szDisplaySize_;
};
