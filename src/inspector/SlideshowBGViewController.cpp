/*
 * Edits the background of one slideshow record: a colour setting or a picture, with a preview of
 * each. startEdittingSlideshowBGItem() copies the record into the controls, and endEditting()
 * writes mode, colour type and colours back and lets the record go. The image path is the
 * exception, as it goes into the record as soon as it is chosen or cleared. Between these calls
 * the controls hold the pending colour values, and updatePreview() draws from them rather than
 * from the record.
 */
#include "inspector/SlideshowBGViewController.h"

#include "platform/ui/Accessibility.h"
#include "inspector/TextPanel.h"
#include "platform/ui/OpenPanelService.h"
#include "timeline/model/SlideshowBGItem.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QImageReader>
#include <QRadioButton>

namespace {

// Picture previews are small: a large file is read scaled down, within the loaders' limits.
QImage previewImage(const QString &path)
{
    // An empty path means no picture; the null image returned for it blanks the display.
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is read without decoding the picture. A 4000 x 2000 file is then decoded at 1024 x
    // 512, while a file whose size can't be told in advance is read at full size.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > 1024 || size.height() > 1024))
        reader.setScaledSize(size.scaled(1024, 1024, Qt::KeepAspectRatio));
    // A file that is missing or can't be decoded gives a null image, the same as no path.
    return reader.read();
}

} // namespace

// Layout of the panel's content (Qt coordinates of the content view, 160 high).
void SlideshowBGViewController::buildControls()
{
    rowColor_ = new QRadioButton(QStringLiteral("Color"), content());
    rowColor_->setGeometry(10, 6, 80, 22);
    rowImage_ = new QRadioButton(QStringLiteral("Image"), content());
    rowImage_->setGeometry(100, 6, 80, 22);
    auto *matrix = new QButtonGroup(content());
    matrix->addButton(rowColor_, 0);
    matrix->addButton(rowImage_, 1);

    vColorSettingView_ = new ColorView(content());
    vColorSettingView_->setGeometry(0, 34, PropertyPanel::kPanelWidth, 122);
    ppBtnColorMode_ = new QComboBox(vColorSettingView_);
    ppBtnColorMode_->setGeometry(10, 0, 150, 24);
    kv::ui::setControlName(ppBtnColorMode_, QStringLiteral("Background colour"));
    // The order must match the SlideshowBGItem::ColorType_ values: the item's index is compared
    // with them and stored in the record as the colour type.
    ppBtnColorMode_->addItems({QStringLiteral("No Color"), QStringLiteral("Single Color"),
                               QStringLiteral("Vertical Gradient"), QStringLiteral("Horizontal Gradient")});
    vSingleColorView_ = new ColorView(vColorSettingView_);
    vSingleColorView_->setGeometry(166, 0, 104, 26);
    clwlSingleColor_ = new ColorWell(vSingleColorView_);
    clwlSingleColor_->setGeometry(0, 0, 48, 26);
    clwlSingleColor_->setAccessibleName(QStringLiteral("Colour"));
    // Takes the same place as the single colour well, so at most one of the two may be visible;
    // switchColorType() sees to that.
    vGradientColorView_ = new ColorView(vColorSettingView_);
    vGradientColorView_->setGeometry(166, 0, 104, 26);
    clwlGradientColorFrom_ = new ColorWell(vGradientColorView_);
    clwlGradientColorFrom_->setGeometry(0, 0, 48, 26);
    clwlGradientColorFrom_->setAccessibleName(QStringLiteral("Gradient start colour"));
    clwlGradientColorTo_ = new ColorWell(vGradientColorView_);
    clwlGradientColorTo_->setGeometry(56, 0, 48, 26);
    clwlGradientColorTo_->setAccessibleName(QStringLiteral("Gradient end colour"));
    vColorDisplayView_ = new GradientDisplayView(vColorSettingView_);
    vColorDisplayView_->setGeometry(10, 32, 260, 84);

    // Lies exactly over the colour settings. The two mode methods hide one before showing the
    // other.
    vImageSettingView_ = new ColorView(content());
    vImageSettingView_->setGeometry(0, 34, PropertyPanel::kPanelWidth, 122);
    vImageDisplayView_ = new RatioImageDisplayView(vImageSettingView_);
    vImageDisplayView_->setGeometry(10, 0, 170, 116);
    btnChoose_ = new QPushButton(QStringLiteral("Choose..."), vImageSettingView_);
    btnChoose_->setGeometry(190, 0, 80, 26);
    btnClear_ = new QPushButton(QStringLiteral("Clear"), vImageSettingView_);
    btnClear_->setGeometry(190, 32, 80, 26);

    // Children not hidden explicitly would appear together with their parent. Starting hidden
    // leaves it to the mode and the colour type to decide what shows.
    for (QWidget *view : {vColorSettingView_, vImageSettingView_, vSingleColorView_, vGradientColorView_})
        view->hide();
}

SlideshowBGViewController::SlideshowBGViewController() : PropertyPanel(QStringLiteral("Background:"), 180)
{
    buildControls();
    // The signal is clicked rather than toggled, so the setChecked() inside the mode methods does
    // not call them again.
    QObject::connect(rowColor_, &QRadioButton::clicked, [this] { chooseBackgroundModeColor(); });
    QObject::connect(rowImage_, &QRadioButton::clicked, [this] { chooseBackgroundModeImage(); });
    QObject::connect(ppBtnColorMode_, qOverload<int>(&QComboBox::activated), [this](int i) { chooseColorMode(i); });
    QObject::connect(btnChoose_, &QPushButton::clicked, [this] { chooseImage(); });
    QObject::connect(btnClear_, &QPushButton::clicked, [this] { clearImage(); });
    // A well refreshes the preview only while its colour type is the one shown.
    clwlSingleColor_->setAction([this] {
        if (ppBtnColorMode_->currentIndex() == SlideshowBGItem::ColorType_Single)
            updatePreview();
    });
    for (ColorWell *well : {clwlGradientColorFrom_, clwlGradientColorTo_})
        well->setAction([this] {
            // The wells serve both gradient directions, so either type refreshes the preview. The
            // type is read when a colour changes, not when the action is set.
            const int type = ppBtnColorMode_->currentIndex();
            if (type == SlideshowBGItem::ColorType_Vertical || type == SlideshowBGItem::ColorType_Horizontal)
                updatePreview();
        });
}

int SlideshowBGViewController::selectedMode() const
{
    return rowImage_->isChecked() ? SlideshowBGItem::BackgroundType_Image : SlideshowBGItem::BackgroundType_Color;
}

// Changes just what the panel shows. The record gets the new mode in endEditting().
void SlideshowBGViewController::chooseBackgroundModeColor()
{
    rowColor_->setChecked(true);
    vImageSettingView_->hide();
    vColorSettingView_->show();
}

void SlideshowBGViewController::chooseBackgroundModeImage()
{
    rowImage_->setChecked(true);
    vColorSettingView_->hide();
    vImageSettingView_->show();
}

void SlideshowBGViewController::chooseColorMode(int index)
{
    // Ignores an index outside the known colour types, since switchColorType() does no check of
    // its own.
    if (index >= SlideshowBGItem::ColorType_None && index <= SlideshowBGItem::ColorType_Horizontal)
        switchColorType(index);
}

void SlideshowBGViewController::switchColorType(int type)
{
    // Set first, because updatePreview() reads the type back from the pop-up. With ColorType_None
    // both well groups end up hidden.
    ppBtnColorMode_->setCurrentIndex(type);
    vSingleColorView_->setVisible(type == SlideshowBGItem::ColorType_Single);
    vGradientColorView_->setVisible(type == SlideshowBGItem::ColorType_Vertical ||
                                    type == SlideshowBGItem::ColorType_Horizontal);
    updatePreview();
}

void SlideshowBGViewController::updatePreview()
{
    switch (ppBtnColorMode_->currentIndex()) {
    case SlideshowBGItem::ColorType_Single:
        // Equal end colours make the gradient display a plain fill, so the direction left from an
        // earlier gradient does not matter.
        vColorDisplayView_->setClColorFrom(clwlSingleColor_->color());
        vColorDisplayView_->setClColorTo(clwlSingleColor_->color());
        break;
    case SlideshowBGItem::ColorType_Vertical:
    case SlideshowBGItem::ColorType_Horizontal:
        vColorDisplayView_->setEnumGradientDirection(
            ppBtnColorMode_->currentIndex() == SlideshowBGItem::ColorType_Vertical ? 2 : 0);
        vColorDisplayView_->setClColorFrom(clwlGradientColorFrom_->color());
        vColorDisplayView_->setClColorTo(clwlGradientColorTo_->color());
        break;
    // Covers ColorType_None and also -1, which the pop-up gives when nothing is selected.
    default:
        vColorDisplayView_->setClColorFrom(Qt::transparent);
        vColorDisplayView_->setClColorTo(Qt::transparent);
        break;
    }
    vColorDisplayView_->update();
}

// An edit still open is not written back here: call endEditting() first, or the colours and mode
// set for the earlier record are lost. A null item detaches the panel and leaves the controls as
// they are.
void SlideshowBGViewController::startEdittingSlideshowBGItem(const std::shared_ptr<SlideshowBGItem> &item)
{
    oCurrentSlideshowBGItem_ = item;
    if (!item)
        return;
    // The wells are filled before switchColorType(), which ends by drawing the preview from their
    // colours.
    clwlSingleColor_->setColor(item->clSingleColor());
    clwlGradientColorFrom_->setColor(item->clGradientColorFrom());
    clwlGradientColorTo_->setColor(item->clGradientColorTo());
    // The colour settings follow the record in both modes, so a picture background keeps its
    // colour type when the edit ends.
    const int colorType = item->enumColorType();
    // An unknown type is shown as ColorType_None, and the end of the edit stores that value in the
    // record.
    switchColorType(colorType >= SlideshowBGItem::ColorType_None && colorType <= SlideshowBGItem::ColorType_Horizontal
                        ? colorType
                        : SlideshowBGItem::ColorType_None);
    if (item->enumBackgroundType() == SlideshowBGItem::BackgroundType_Image) {
        chooseBackgroundModeImage();
        // Stores the record's own path back unchanged; the call is made here for the preview it
        // loads.
        updateImagePath(item->strImagePath());
    } else {
        chooseBackgroundModeColor();
        // Loads the picture although its view is hidden, so a switch to the image mode shows it at
        // once.
        vImageDisplayView_->setImgDisplayImage(previewImage(item->strImagePath()));
    }
}

void SlideshowBGViewController::chooseImage()
{
    kv::ui::OpenPanelRequest request;
    request.title = QStringLiteral("Select");
    const QStringList paths = kv::ui::OpenPanelService::current()->runModal(request, view());
    // A cancelled dialog gives an empty list and keeps the present picture. Of several paths the
    // first is used.
    if (!paths.isEmpty())
        updateImagePath(paths.first());
}

void SlideshowBGViewController::clearImage()
{
    // Empties the path but keeps the image mode selected, so the record can end up as a picture
    // background without a picture.
    updateImagePath(QString());
}

void SlideshowBGViewController::updateImagePath(const QString &path)
{
    // Without a record only the preview changes, and the path is not kept anywhere.
    if (oCurrentSlideshowBGItem_)
        oCurrentSlideshowBGItem_->setStrImagePath(path);
    vImageDisplayView_->setImgDisplayImage(previewImage(path));
    vImageDisplayView_->update();
}

// Needs a current record, which endEditting() checks before the call. The image path is not
// collected, because updateImagePath() has already stored it.
void SlideshowBGViewController::getValueFromInterface()
{
    SlideshowBGItem &item = *oCurrentSlideshowBGItem_;
    item.setEnumBackgroundType(selectedMode());
    item.setEnumColorType(ppBtnColorMode_->currentIndex());
    item.setClSingleColor(clwlSingleColor_->color());
    item.setClGradientColorFrom(clwlGradientColorFrom_->color());
    item.setClGradientColorTo(clwlGradientColorTo_->color());
}

void SlideshowBGViewController::endEditting()
{
    // Makes a second call, or a call without an edit, do nothing.
    if (!oCurrentSlideshowBGItem_)
        return;
    // Must come before the reset below, which gives up the record these values are written to.
    getValueFromInterface();
    // The displays are emptied so that the finished record's colours and picture don't linger; the
    // wells and the pop-up keep their values until the next record fills them.
    vColorDisplayView_->setClColorFrom(QColor());
    vColorDisplayView_->setClColorTo(QColor());
    vImageDisplayView_->setImgDisplayImage(QImage());
    oCurrentSlideshowBGItem_.reset();
}
