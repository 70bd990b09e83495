// The text panels of a text slide and of a text-track title: content, font and colour of a
// TextItem (the title panel adds the font size). Every change goes into the record at once
// and is reported, so the picture over the preview follows the typing. The font pop-up lists
// family names and stores the family name; its open menu draws each family in its own font.
#pragma once

#include "inspector/ItemEditViewControllerDelegate.h"
#include "inspector/PropertyPanel.h"

#include <QComboBox>
#include <QPushButton>

#include <memory>

class TextItem;

// A colour well: a button showing its colour; a click asks for another one.
class ColorWell : public QPushButton {
public:
    explicit ColorWell(QWidget *parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    // Runs after the user picked a colour.
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Picks a colour as the user would (the action runs).
    void pick(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_ = Qt::white;
    std::function<void()> action_;
};

// The font pop-up: plain family names while closed; each item drawn in its own family at
// 11 pt while the menu is open.
class FontPopUp : public QComboBox {
public:
    explicit FontPopUp(QWidget *parent = nullptr);
    // Selects the item of that family, adding it at the end when there is none.
    void selectFamily(const QString &family);
    QString selectedFamily() const { return currentText(); }
    void showPopup() override;
    void hidePopup() override;
    bool isMenuStyled() const { return styled_; }

private:
    void styleItems(bool styled);
    bool styled_ = false;
};

class TextPanel : public PropertyPanel {
public:
    static inline const QString kDefaultFontName = QStringLiteral("Lucida Grande");

    void setODelegate(ItemEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    void startEdittingTextItem(const std::shared_ptr<TextItem> &item);
    void endEditting() override;

    PanelTextField *edtContent() const { return edtContent_; }
    FontPopUp *ppBtnFontName() const { return ppBtnFontName_; }
    ColorWell *clwlFontColor() const { return clwlFontColor_; }
    QString strTempFontName() const { return strTempFontName_; }
    const std::shared_ptr<TextItem> &oCurrentTextItem() const { return oCurrentTextItem_; }

protected:
    // `placeholder` replaces an emptied content.
    TextPanel(int expandedHeight, QString placeholder);
    // Commits the controls into the record.
    virtual void getValueFromInterface();
    // Commits, then tells the delegate.
    void reportChange();
    virtual void sendChange() = 0;
    virtual void showExtra(const TextItem &item) {}

    std::shared_ptr<TextItem> oCurrentTextItem_;
    ItemEditViewControllerDelegate *oDelegate_ = nullptr;
    QString strTempFontName_ = kDefaultFontName;

private:
    void contentDidChange();

    QString placeholder_;
    PanelTextField *edtContent_ = nullptr;
    FontPopUp *ppBtnFontName_ = nullptr;
    ColorWell *clwlFontColor_ = nullptr;
};

// The text slide panel: reports updatePhotoTextItem.
class PhotoTextViewController : public TextPanel {
public:
    PhotoTextViewController();

private:
    void sendChange() override;
};

// The title text panel: adds the font size and reports updateNormalTextItem; the font it
// remembers follows each commit.
class NormalTextViewController : public TextPanel {
public:
    NormalTextViewController();
    ValueSlider *sldFontSize() const { return sldFontSize_; }

private:
    void getValueFromInterface() override;
    void sendChange() override;
    void showExtra(const TextItem &item) override;
    ValueSlider *sldFontSize_ = nullptr;
};
