// The background panel of a slideshow slot: a colour background (none, one colour, or a
// vertical or horizontal two-colour gradient) or a picture file, with live previews. Every
// control is loaded from the record when editing starts, so ending the edit writes back what
// the record held unless the user changed it. The picture path is written at once; the rest
// when editing ends.
#pragma once

#include "inspector/PropertyPanel.h"

#include <memory>

class ColorWell;
class QComboBox;
class QPushButton;
class QRadioButton;
class SlideshowBGItem;

class SlideshowBGViewController : public PropertyPanel {
public:
    SlideshowBGViewController();

    void startEdittingSlideshowBGItem(const std::shared_ptr<SlideshowBGItem> &item);
    void endEditting() override;

    // The actions of the controls.
    void chooseBackgroundModeColor();
    void chooseBackgroundModeImage();
    void chooseColorMode(int index);
    void chooseImage();
    void clearImage();
    void updateImagePath(const QString &path);

    int selectedMode() const; // the matrix row: 0 colour, 1 picture
    QComboBox *ppBtnColorMode() const { return ppBtnColorMode_; }
    ColorWell *clwlSingleColor() const { return clwlSingleColor_; }
    ColorWell *clwlGradientColorFrom() const { return clwlGradientColorFrom_; }
    ColorWell *clwlGradientColorTo() const { return clwlGradientColorTo_; }
    GradientDisplayView *vColorDisplayView() const { return vColorDisplayView_; }
    RatioImageDisplayView *vImageDisplayView() const { return vImageDisplayView_; }
    QWidget *vColorSettingView() const { return vColorSettingView_; }
    QWidget *vImageSettingView() const { return vImageSettingView_; }
    QWidget *vSingleColorView() const { return vSingleColorView_; }
    QWidget *vGradientColorView() const { return vGradientColorView_; }

private:
    void buildControls();
    void switchColorType(int type);
    void updatePreview();
    void getValueFromInterface();

    QRadioButton *rowColor_ = nullptr;
    QRadioButton *rowImage_ = nullptr;
    QWidget *vColorSettingView_ = nullptr;
    QWidget *vImageSettingView_ = nullptr;
    QComboBox *ppBtnColorMode_ = nullptr;
    QWidget *vSingleColorView_ = nullptr;
    QWidget *vGradientColorView_ = nullptr;
    ColorWell *clwlSingleColor_ = nullptr;
    ColorWell *clwlGradientColorFrom_ = nullptr;
    ColorWell *clwlGradientColorTo_ = nullptr;
    GradientDisplayView *vColorDisplayView_ = nullptr;
    RatioImageDisplayView *vImageDisplayView_ = nullptr;
    QPushButton *btnChoose_ = nullptr;
    QPushButton *btnClear_ = nullptr;
    std::shared_ptr<SlideshowBGItem> oCurrentSlideshowBGItem_;
};
