/*
 * Edits the text, font and colour of a TextItem, with a size slider in the title panel. A change
 * in a control runs reportChange, which first commits the controls into the record and then calls
 * the subclass's sendChange to notify the delegate. A null oCurrentTextItem_ means no edit is
 * running, and commits are then skipped. The colour well and the font pop-up are self-contained
 * widgets that the panel fills through setColor and selectFamily.
 */
#include "inspector/TextPanel.h"

#include "platform/ui/UiGeometry.h"
#include "timeline/model/TextItem.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QPainter>

// --- colour well ----------------------------------------------------------------------------

ColorWell::ColorWell(QWidget *parent) : QPushButton(parent)
{
    QObject::connect(this, &QPushButton::clicked, [this] {
        const QColor chosen = QColorDialog::getColor(color_, window(), QString(), QColorDialog::ShowAlphaChannel);
        // A cancelled dialog returns an invalid colour; the old one then stays and the action does
        // not run.
        if (chosen.isValid())
            pick(chosen);
    });
}

void ColorWell::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void ColorWell::pick(const QColor &color)
{
    setColor(color);
    if (action_)
        action_();
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kv::ui::grey(0.75));
    // The 4-pixel inset leaves a grey frame: a 60 by 26 well shows 52 by 18 of colour. A
    // translucent colour lets the grey fill show through.
    painter.fillRect(rect().adjusted(4, 4, -4, -4), color_);
    painter.setPen(kv::ui::grey(0.3));
    // Half-pixel offsets put the one-pixel outline on pixel centres, inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// --- font pop-up ----------------------------------------------------------------------------

FontPopUp::FontPopUp(QWidget *parent) : QComboBox(parent)
{
    addItems(QFontDatabase::families());
}

void FontPopUp::selectFamily(const QString &family)
{
    int index = findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A family that is not installed still gets an entry, so the next commit writes the same name
    // back instead of another font's.
    if (index < 0) {
        addItem(family);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void FontPopUp::styleItems(bool styled)
{
    styled_ = styled;
    // An empty QVariant clears the item's font, which returns it to the widget's own.
    for (int i = 0; i < count(); ++i)
        setItemData(i, styled ? QVariant(kv::ui::fontOfSize(itemText(i), 11)) : QVariant(), Qt::FontRole);
}

void FontPopUp::showPopup()
{
    // The fonts must be set before the menu opens; hidePopup clears them only after it has closed.
    styleItems(true);
    QComboBox::showPopup();
}

void FontPopUp::hidePopup()
{
    QComboBox::hidePopup();
    styleItems(false);
}

// --- text panels ----------------------------------------------------------------------------

TextPanel::TextPanel(int expandedHeight, QString placeholder)
    : PropertyPanel(QStringLiteral("Text:"), expandedHeight), placeholder_(std::move(placeholder))
{
    // Layout of the content (Qt coordinates of the content view).
    addLabel(QStringLiteral("Text:"), QRect(10, 10, 60, 22));
    edtContent_ = addField(QRect(72, 10, 198, 22));
    addLabel(QStringLiteral("Font:"), QRect(10, 42, 60, 22));
    ppBtnFontName_ = new FontPopUp(content());
    ppBtnFontName_->setGeometry(72, 42, 198, 24);
    addLabel(QStringLiteral("Colour:"), QRect(10, 76, 60, 22));
    clwlFontColor_ = new ColorWell(content());
    clwlFontColor_->setGeometry(72, 74, 60, 26);

    ppBtnFontName_->selectFamily(kDefaultFontName);
    QObject::connect(edtContent_, &QLineEdit::textChanged, [this] { contentDidChange(); });
    QObject::connect(ppBtnFontName_, qOverload<int>(&QComboBox::activated), [this] { reportChange(); });
    clwlFontColor_->setAction([this] { reportChange(); });
}

// Loads a record into the controls. A null item ends the edit without a commit and leaves the
// controls showing their old values.
void TextPanel::startEdittingTextItem(const std::shared_ptr<TextItem> &item)
{
    // The controls are filled before the record is kept, so filling reports nothing.
    oCurrentTextItem_.reset();
    if (!item)
        return;
    const TextValues values = item->snapshot();
    // In the photo panel this stays the font the item had when editing began; only the title
    // panel's commit updates it.
    strTempFontName_ = values.strFontName;
    edtContent_->setText(values.strContent);
    ppBtnFontName_->selectFamily(values.strFontName);
    clwlFontColor_->setColor(values.clFontColor);
    showExtra(*item);
    oCurrentTextItem_ = item;
    // Takes the keyboard focus only when the panel's window is already the active one.
    if (QWidget *window = view()->window(); window && window->isActiveWindow())
        edtContent_->setFocus();
}

// Runs for typing and for setText alike, since textChanged fires for both. Emptying the field sets
// the placeholder, and the nested call commits and reports it. Returning afterwards keeps the
// change from being reported twice, and the placeholder must not be empty.
void TextPanel::contentDidChange()
{
    if (!oCurrentTextItem_)
        return;
    if (edtContent_->text().isEmpty()) {
        edtContent_->setText(placeholder_); // comes back here once more with the placeholder
        return;
    }
    reportChange();
}

void TextPanel::getValueFromInterface()
{
    if (!oCurrentTextItem_)
        return;
    oCurrentTextItem_->setStrContent(edtContent_->text());
    oCurrentTextItem_->setStrFontName(ppBtnFontName_->selectedFamily());
    oCurrentTextItem_->setClFontColor(clwlFontColor_->color());
}

// The commit has to come first: the delegate calls carry no values, so a receiver finds the new
// ones in the record.
void TextPanel::reportChange()
{
    getValueFromInterface();
    sendChange();
}

// Commits one last time without telling the delegate. The record is released after the commit,
// which needs it.
void TextPanel::endEditting()
{
    if (!oCurrentTextItem_)
        return;
    getValueFromInterface();
    oCurrentTextItem_.reset();
}

PhotoTextViewController::PhotoTextViewController() : TextPanel(200, QStringLiteral("Text Here")) {}

void PhotoTextViewController::sendChange()
{
    if (oDelegate_)
        oDelegate_->updatePhotoTextItem();
}

NormalTextViewController::NormalTextViewController() : TextPanel(219, QStringLiteral("Add Text Here"))
{
    addLabel(QStringLiteral("Size:"), QRect(10, 110, 60, 22));
    sldFontSize_ = addSlider(QRect(72, 110, 198, 22), 10, 200);
    sldFontSize_->setDoubleValue(60);
    sldFontSize_->setAction([this] { reportChange(); });
}

void NormalTextViewController::showExtra(const TextItem &item)
{
    sldFontSize_->setDoubleValue(item.dFontSize());
}

void NormalTextViewController::getValueFromInterface()
{
    if (!oCurrentTextItem_)
        return;
    // The base commit goes first, so the font name read back below is the one just chosen.
    TextPanel::getValueFromInterface();
    oCurrentTextItem_->setDFontSize(sldFontSize_->doubleValue());
    strTempFontName_ = oCurrentTextItem_->strFontName();
}

void NormalTextViewController::sendChange()
{
    if (oDelegate_)
        oDelegate_->updateNormalTextItem();
}
