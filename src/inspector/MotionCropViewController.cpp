/*
 * Runs the editor laid over the preview, in which a photo's motion frames or its crop are set.
 * Starting an edit takes the photo's record, loads its turned picture, selects the mode and lays
 * out the nested views; ending it converts the frames on screen back into the record. placed_
 * remembers the rectangles as they were put on screen, so a write can tell a moved frame from an
 * untouched one. Both modes share the picture view and the rotation step. The motion preview
 * borrows the sized background to show its images and locks the editing buttons meanwhile.
 */
#include "inspector/MotionCropViewController.h"

#include "platform/ui/Accessibility.h"
#include "conversion/OperationThreadQueue.h"
#include "platform/ui/UiGeometry.h"
#include "timeline/model/PhotoLineItemText.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cmath>

using namespace motioncrop;

namespace {

// A flat colour with a picture stretched over it (no picture: the colour alone).
class PictureView : public YUpFrameView
{
public:
    PictureView(QWidget *parent, QColor color) : YUpFrameView(parent), color(color) {}
    QColor color;
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (color.alpha() > 0)
            painter.fillRect(rect(), color);
        // The image is stretched to the view whatever its own proportion, so the view's frame has
        // to carry the right one; updateDisplayImageFrame sees to that for the edited picture.
        if (!image.isNull())
            painter.drawImage(QRectF(rect()), image);
    }
};

PictureView *pictureView(YUpFrameView *view)
{
    // The cast is unchecked. It holds for the free background, the sized background and the
    // display image view, which the constructor creates as PictureView, and not for the motion or
    // crop views.
    return static_cast<PictureView *>(view);
}

QPushButton *colourWell(QWidget *parent, const QColor &color)
{
    auto *well = new QPushButton(parent);
    well->setFixedSize(28, 20);
    well->setStyleSheet(QStringLiteral("background:%1; border:1px solid #888;").arg(color.name()));
    return well;
}

} // namespace

// --- building ------------------------------------------------------------------------------

MotionCropViewController::MotionCropViewController(QWidget *parent) : parent_(parent)
{
    view_ = new QWidget(parent);
    view_->setAutoFillBackground(false);
    vFreeBackgroundView_ = new PictureView(view_, kv::ui::grey(0.12));
    // The nesting sets the coordinates: the picture, the motion frames and the crop display all
    // lie inside the sized background, so their rectangles share its lower-left origin.
    vSizedBackgroundView_ = new PictureView(vFreeBackgroundView_, Qt::black);
    vDisplayImageView_ = new PictureView(vSizedBackgroundView_, Qt::transparent);
    // Qt stacks later siblings on top, so creating the editing views after the picture view keeps
    // their frames visible over the picture.
    vMotionEditView_ = new MotionEditView(vSizedBackgroundView_);
    vCropDisplayView_ = new CropDisplayView(vSizedBackgroundView_);
    vCropFrameView_ = new CropFrameView(vCropDisplayView_);
    vMotionEditView_->setODelegate(this);
    vCropFrameView_->setODelegate(this);
    vCropDisplayView_->setVWatchedCropFrameView(vCropFrameView_);
    // The tool strip reads its first colours from the motion edit view, so that view has to exist
    // by now.
    buildToolStrip();
    vColorBackView_->hide();
    vControlBackView_->hide();
    view_->hide();
    if (parent)
        parent->installEventFilter(this);
}

QWidget *MotionCropViewController::buildToolStrip()
{
    auto *strip = new QWidget(view_);
    strip->setObjectName(QStringLiteral("MotionTopBackView"));
    strip->setStyleSheet(QStringLiteral("#MotionTopBackView { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #4a4a4a, stop:1 #2c2c2c); }"
                                        "QPushButton, QComboBox { color: white; background: #5c5c5c; border: 1px solid #222;"
                                        " border-radius: 4px; padding: 3px 10px; }"
                                        "QPushButton:disabled { color: #999; background: #444; }"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 4, 8, 4);
    const auto button = [&](const QString &title, void (MotionCropViewController::*action)()) {
        auto *b = new QPushButton(title, strip);
        // With this object as context, the connection ends when the controller is destroyed, even
        // if the button outlives it.
        QObject::connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        row->addWidget(b);
        return b;
    };
    btnTurnLeft_ = button(QStringLiteral("Turn Left"), &MotionCropViewController::turnLeft);
    btnTurnRight_ = button(QStringLiteral("Turn Right"), &MotionCropViewController::turnRight);
    btnReset_ = button(QStringLiteral("Reset"), &MotionCropViewController::reset);

    // Motion mode: the frame colours.
    vColorBackView_ = new QWidget(strip);
    auto *colours = new QHBoxLayout(vColorBackView_);
    colours->setContentsMargins(0, 0, 0, 0);
    clwlStartColor_ = colourWell(vColorBackView_, vMotionEditView_->clStartColor());
    clwlEndColor_ = colourWell(vColorBackView_, vMotionEditView_->clEndColor());
    clwlStartColor_->setAccessibleName(QStringLiteral("Start frame colour"));
    clwlEndColor_->setAccessibleName(QStringLiteral("End frame colour"));
    QObject::connect(clwlStartColor_, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(vMotionEditView_->clStartColor(), view_);
        // A cancelled dialog returns an invalid colour, and the old one then stays.
        if (c.isValid())
            setStartColor(c);
    });
    QObject::connect(clwlEndColor_, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(vMotionEditView_->clEndColor(), view_);
        if (c.isValid())
            setEndColor(c);
    });
    colours->addWidget(clwlStartColor_);
    colours->addWidget(clwlEndColor_);
    row->addWidget(vColorBackView_);

    // Crop mode: free or held to the output's proportions.
    vControlBackView_ = new QWidget(strip);
    auto *control = new QHBoxLayout(vControlBackView_);
    control->setContentsMargins(0, 0, 0, 0);
    ppbtnCropOption_ = new QComboBox(vControlBackView_);
    ppbtnCropOption_->addItems({QStringLiteral("Free"), QStringLiteral("Output Size")});
    kv::ui::setControlName(ppbtnCropOption_, QStringLiteral("Crop proportion"));
    // activated is emitted for a choice by the user and not for setCurrentIndex, so makeCropFree
    // and makeCropSized can set the box without coming back through cropOption.
    QObject::connect(ppbtnCropOption_, &QComboBox::activated, this, [this](int index) { cropOption(index); });
    control->addWidget(ppbtnCropOption_);
    row->addWidget(vControlBackView_);

    row->addStretch(1);
    btnMotionPreview_ = button(QStringLiteral("Play"), &MotionCropViewController::previewMotionOrNot);
    btnDone_ = button(QStringLiteral("Done"), &MotionCropViewController::done);
    return strip;
}

MotionCropViewController::~MotionCropViewController()
{
    if (parent_)
        parent_->removeEventFilter(this);
    // The preview has this object as its delegate, so it is stopped before the object goes away.
    if (oPreviewMotionControl_)
        oPreviewMotionControl_->stop();
}

// --- laying out ----------------------------------------------------------------------------

bool MotionCropViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The parent's size matters only while the editor fills it. Once a preview rectangle is set, a
    // new layout waits for the next setPreviewRect or display size.
    if (watched == parent_ && event->type() == QEvent::Resize && !previewRect_)
        superviewDidReisze();
    return false;
}

void MotionCropViewController::setPreviewRect(const std::optional<QRectF> &rect)
{
    // An empty optional makes the editor fill its parent again.
    previewRect_ = rect;
    superviewDidReisze();
}

void MotionCropViewController::superviewDidReisze()
{
    // The flag stops a layout from starting inside another one, should setting a geometry below
    // lead back here.
    if (!parent_ || layingOut_)
        return;
    layingOut_ = true;
    const QRectF area = previewRect_ ? *previewRect_ : QRectF(0, 0, parent_->width(), parent_->height());
    // The area is y-up in the parent, while QWidget geometry counts from the top, hence the flip
    // by the parent's height.
    view_->setGeometry(kv::ui::flipRect(area, parent_->height()).toRect());
    if (QWidget *strip = view_->findChild<QWidget *>(QStringLiteral("MotionTopBackView")))
        strip->setGeometry(0, view_->height() - int(kToolStripHeight), view_->width(), int(kToolStripHeight));
    // The strip was placed in Qt coordinates at the bottom of the view. This frame is y-up, so it
    // starts at the strip's height and takes what remains above.
    vFreeBackgroundView_->setFrame(QRectF(0, kToolStripHeight, area.width(), area.height() - kToolStripHeight));
    layoutEditor();
    layingOut_ = false;
}

void MotionCropViewController::layoutEditor()
{
    // The order runs from the outside in: the sized background follows from the free one, the
    // picture's frame from the sized one, and the motion or crop frames are placed last because
    // they are measured over the picture.
    const QRectF sized = fitAspect(vFreeBackgroundView_->frame().size(), outputAspect());
    vSizedBackgroundView_->setFrame(sized);
    vMotionEditView_->setFrame(QRectF(QPointF(0, 0), sized.size()));
    vCropDisplayView_->setFrame(QRectF(QPointF(0, 0), sized.size()));
    updateDisplayImageFrame();
    if (enumEditFunctionType_ == EditMotion)
        placeMotionFrames();
    else if (oCurrentImageCropItem_)
        placeCropFrame(cropRectFromValues(oCurrentImageCropItem_->snapshot(), pictureRect()));
    else
        placeCropFrame(std::nullopt);
}

void MotionCropViewController::updateDisplayImageFrame()
{
    const QImage &image = pictureView(vDisplayImageView_)->image;
    if (image.isNull())
        return;
    // This is a second fit inside the output frame: an image of another proportion leaves bars of
    // the sized background on two sides.
    const QRectF P = fitAspect(vSizedBackgroundView_->frame().size(), double(image.width()) / image.height());
    vDisplayImageView_->setFrame(P);
    vMotionEditView_->setRctWatchedFrame(P);
    vMotionEditView_->update();
    vCropDisplayView_->update();
}

void MotionCropViewController::updateDisplayImage(const QImage &image)
{
    // The image goes in before the frame is computed, since the frame takes its proportion from
    // it. A null image leaves the old frame in place.
    pictureView(vDisplayImageView_)->image = image;
    vDisplayImageView_->update();
    updateDisplayImageFrame();
}

void MotionCropViewController::placeMotionFrames()
{
    // Cleared first, so that without a record no earlier placement can pass for the present one.
    placed_.valid = false;
    if (!oCurrentMotionStatusItem_)
        return;
    const MotionFraming framing = oCurrentMotionStatusItem_->snapshot();
    vMotionEditView_->updateWithMotionStatusStart(framing.sMotionStatusStart, framing.sMotionStatusEnd);
    vMotionEditView_->makeArrowVector();
    // The frames are read back from the view, not computed here, so the later comparison sets the
    // view's own rectangles against each other.
    placed_ = {framing, {vMotionEditView_->rctStartFrame(), vMotionEditView_->rctEndFrame()}, QRectF(),
               pictureRect(), outputAspect(), true};
}

void MotionCropViewController::placeCropFrame(const std::optional<QRectF> &crop)
{
    const QRectF P = pictureRect();
    // Without a crop the frame covers the whole picture.
    vCropFrameView_->setDisplayRect(crop.value_or(P));
    vCropFrameView_->setLimitedRect(P);
    // A frame placed without a crop is marked as not valid, so the next write stores it even if
    // nobody moves it.
    placed_ = {MotionFraming(), {}, vCropFrameView_->getDisplayRect(), P, outputAspect(), bool(crop)};
    vCropDisplayView_->update();
}

// --- pictures ------------------------------------------------------------------------------

QImage MotionCropViewController::makeSizedImageOfTextPhoto(const QImage &image) const
{
    if (image.width() < 1 || image.height() < 1)
        return QImage();
    const double a = outputAspect(), r = double(image.width()) / image.height();
    if (r == a)
        return image;
    // The canvas grows on one side only and the image keeps its pixels. A 1000 by 1000 card at
    // output proportion 2 gets a canvas of 2000 by 1000 and is drawn at x = 500.
    const QSize size = r > a ? QSize(image.width(), int(std::lround(image.width() / a)))
                             : QSize(int(std::lround(image.height() * a)), image.height());
    QImage sized(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size holds undefined pixels, so the bars have to be painted.
    sized.fill(Qt::black);
    QPainter painter(&sized);
    painter.drawImage(QPointF((size.width() - image.width()) / 2.0, (size.height() - image.height()) / 2.0), image);
    return sized;
}

QImage MotionCropViewController::pictureOf(const std::shared_ptr<PhotoLineItem> &item, int step, bool border) const
{
    QImage image = PhotoLineItem::NSImageFromCIImage(item->smallFilterCIImageWith(step));
    // Only text cards get bars, and only for motion. The crop asks for the bare picture, so its
    // fractions refer to the card itself.
    if (border && item->isTextCard())
        image = makeSizedImageOfTextPhoto(image);
    return image;
}

void MotionCropViewController::updateMotionContentOf(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    const auto motion = item->oMotionStatusItem();
    // The picture is turned by the step in the record, not by enumRotationDegree_, so a new step
    // must be stored in the record before this is called.
    updateDisplayImage(pictureOf(item, motion ? motion->enumRotationDegree() : 0, true));
}

void MotionCropViewController::updateCropContentOf(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    const auto crop = item->oImageCropItem();
    updateDisplayImage(pictureOf(item, crop ? crop->enumRotationDegree() : 0, false));
}

// --- starting and ending -------------------------------------------------------------------

void MotionCropViewController::switchEditMode(int mode)
{
    // layoutEditor and endEditting branch on this value, so the mode has to be switched before the
    // layout that starts an edit.
    enumEditFunctionType_ = mode;
    const bool motion = mode == EditMotion;
    vControlBackView_->setVisible(!motion);
    vCropFrameView_->setVisible(!motion);
    vCropDisplayView_->setVisible(!motion);
    vColorBackView_->setVisible(motion);
    vMotionEditView_->setVisible(motion);
    btnMotionPreview_->setVisible(motion);
}

void MotionCropViewController::startEdittingMotionOn(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    vMotionEditView_->setBIsCustomStatus(item->isCustomMotion());
    oCurrentPhotoLineItem_ = item;
    // Only one of the two records is held at a time. Starting replaces them without writing, so an
    // earlier edit has to be closed with endEditting first.
    oCurrentImageCropItem_.reset();
    oCurrentMotionStatusItem_ = item->oMotionStatusItem();
    enumRotationDegree_ = oCurrentMotionStatusItem_ ? oCurrentMotionStatusItem_->enumRotationDegree() : 0;
    // The picture is loaded before the layout, which needs its proportion to place the frames.
    updateMotionContentOf(item);
    switchEditMode(EditMotion);
    superviewDidReisze();
    view_->show();
    view_->raise();
}

void MotionCropViewController::startEdittingCropOn(const std::shared_ptr<PhotoLineItem> &item)
{
    if (!item)
        return;
    oCurrentPhotoLineItem_ = item;
    oCurrentMotionStatusItem_.reset();
    oCurrentImageCropItem_ = item->oImageCropItem();
    enumRotationDegree_ = oCurrentImageCropItem_ ? oCurrentImageCropItem_->enumRotationDegree() : 0;
    updateCropContentOf(item);
    switchEditMode(EditCrop);
    superviewDidReisze();
    // The layout has placed the recorded crop; now the frame takes on the photo's free or fixed
    // mode, which in fixed mode may reshape and write it.
    if (item->isCropFree())
        makeCropFree();
    else
        makeCropSized();
    // The rectangle is taken again after that adjustment, so that entering the mode does not count
    // as an edit by the user.
    placed_.crop = vCropFrameView_->getDisplayRect();
    view_->show();
    view_->raise();
}

void MotionCropViewController::endEditting()
{
    oCurrentPhotoLineItem_.reset();
    pictureView(vDisplayImageView_)->image = QImage();
    // A running preview is ended first, which releases it and gives the buttons back before the
    // editor is hidden.
    if (bIsPreviewingMotion_)
        endMotion();
    // The photo is already released here. The write needs only the record and the frames on
    // screen.
    if (enumEditFunctionType_ == EditMotion)
        endEdittingMotionStatusItem();
    else
        endEdittingImageCropItem();
    // The next edit must not compare its frames with those of this one.
    placed_.valid = false;
    view_->hide();
}

void MotionCropViewController::endEdittingMotionStatusItem()
{
    updateMotionStatusInfomation();
    oCurrentMotionStatusItem_.reset();
}

void MotionCropViewController::endEdittingImageCropItem()
{
    // The crop is written before the frame view is cleared, because the write reads its rectangle
    // from that view.
    updateCropRatioRectInformation();
    vCropFrameView_->clear();
    oCurrentImageCropItem_.reset();
}

void MotionCropViewController::updateDisplaySize(const QSizeF &size)
{
    // Written as a negation so that a NaN size is refused along with zero and negative ones.
    if (!(size.width() > 0 && size.height() > 0))
        return;
    vMotionEditView_->setSzDisplaySize(size);
    superviewDidReisze();
    vMotionEditView_->updateDisplaySize(size);
    // The bars around a text card depend on the output proportion, so its picture is made anew;
    // other photos keep theirs.
    if (enumEditFunctionType_ == EditMotion && oCurrentPhotoLineItem_ && oCurrentPhotoLineItem_->isTextCard())
        updateMotionContentOf(oCurrentPhotoLineItem_);
    // A crop held to the output's proportion is fitted to the new one and written at once. A free
    // crop keeps its shape.
    if (enumEditFunctionType_ == EditCrop && oCurrentPhotoLineItem_ && !oCurrentPhotoLineItem_->isCropFree())
        makeCropSized();
}

// --- writing back --------------------------------------------------------------------------

void MotionCropViewController::updateMotionStatusInfomation()
{
    if (!oCurrentMotionStatusItem_)
        return;
    const MotionFrames frames{vMotionEditView_->rctStartFrame(), vMotionEditView_->rctEndFrame()};
    const QRectF P = pictureRect();
    // The frames count as untouched only if the picture rectangle and the output proportion are
    // also the same, since the same frame over another picture means other values.
    if (placed_.valid && placed_.picture == P && placed_.aspect == outputAspect() &&
        placed_.frames.start == frames.start && placed_.frames.end == frames.end) {
        // Untouched since placed: the record keeps its values (only a turn changes its step).
        oCurrentMotionStatusItem_->setEnumRotationDegree(enumRotationDegree_);
        return;
    }
    // No picture shown yet (nothing to measure against): nothing is written.
    const auto framing = framingFromFrames(frames, P, outputAspect());
    if (!framing)
        return;
    oCurrentMotionStatusItem_->setEnumRotationDegree(enumRotationDegree_);
    oCurrentMotionStatusItem_->setSMotionStatusStart(framing->first);
    oCurrentMotionStatusItem_->setSMotionStatusEnd(framing->second);
    // The values just written become the new reference. When a preview has written the frames,
    // ending the edit without another change takes the untouched branch above.
    placed_ = {oCurrentMotionStatusItem_->snapshot(), frames, QRectF(), P, outputAspect(), true};
}

void MotionCropViewController::updateCropRatioRectInformation()
{
    if (!oCurrentImageCropItem_)
        return;
    const QRectF K = vCropFrameView_->getDisplayRect();
    // The rotation step plays no part here: turning and resetting a crop store it in the record
    // directly.
    if (placed_.valid && placed_.picture == pictureRect() && placed_.crop == K)
        return;
    const auto f = cropFractions(K, pictureRect());
    if (!f)
        return;
    oCurrentImageCropItem_->setDCenterXRatio(f->dCenterXRatio);
    oCurrentImageCropItem_->setDCenterYRatio(f->dCenterYRatio);
    oCurrentImageCropItem_->setDWidthRatio(f->dWidthRatio);
    oCurrentImageCropItem_->setDHeightRatio(f->dHeightRatio);
    // With the reference gone, later calls measure and write without comparing until the crop is
    // placed again.
    placed_.valid = false;
}

void MotionCropViewController::didChangeToCustomStatus()
{
    if (oDelegate_)
        oDelegate_->didChangeToCustomStatus();
}

// --- actions -------------------------------------------------------------------------------

void MotionCropViewController::setStartColor(const QColor &color)
{
    // The edit view holds the colour and the button only shows it, so both are changed together.
    vMotionEditView_->setClStartColor(color);
    clwlStartColor_->setStyleSheet(QStringLiteral("background:%1; border:1px solid #888;").arg(color.name()));
}

void MotionCropViewController::setEndColor(const QColor &color)
{
    vMotionEditView_->setClEndColor(color);
    clwlEndColor_->setStyleSheet(QStringLiteral("background:%1; border:1px solid #888;").arg(color.name()));
}

void MotionCropViewController::makeCropFree()
{
    ppbtnCropOption_->setCurrentIndex(0);
    // Going free writes nothing by itself; makeCropSized does write, because fitting the ratio can
    // change the rectangle.
    vCropFrameView_->updateDisplayForFree();
}

void MotionCropViewController::makeCropSized()
{
    ppbtnCropOption_->setCurrentIndex(1);
    vCropFrameView_->updateDisplayForRatio(outputAspect());
    updateCropRatioRectInformation();
}

void MotionCropViewController::cropOption(int index)
{
    if (!oCurrentPhotoLineItem_ || (index != 0 && index != 1))
        return;
    // The choice is stored on the photo, where startEdittingCropOn and updateDisplaySize look it
    // up later.
    oCurrentPhotoLineItem_->setCropFreeOrNot(index == 0);
    if (index == 0)
        makeCropFree();
    else
        makeCropSized();
}

void MotionCropViewController::turnLeft()
{
    enumRotationDegree_ = (enumRotationDegree_ + 1) % 4;
    turnToNewDegree();
}

void MotionCropViewController::turnRight()
{
    // Adding 3 is one step back modulo 4 and keeps the value from going negative: 0 becomes 3,
    // whereas (0 - 1) % 4 would be -1 in C++.
    enumRotationDegree_ = (enumRotationDegree_ + 3) % 4;
    turnToNewDegree();
}

void MotionCropViewController::turnToNewDegree()
{
    if (!oCurrentPhotoLineItem_)
        return;
    if (enumEditFunctionType_ == EditMotion) {
        if (!oCurrentMotionStatusItem_)
            return;
        // The frames keep their place on the picture: written against the old picture
        // rectangle, placed again from the record over the turned one.
        const int step = enumRotationDegree_;
        // updateMotionStatusInfomation writes enumRotationDegree_ along with the frames, so the
        // old step is put back for that write. Turning from 0 to 1 thus writes the frames with
        // step 0, then stores 1 and loads the turned picture.
        enumRotationDegree_ = oCurrentMotionStatusItem_->enumRotationDegree();
        updateMotionStatusInfomation();
        enumRotationDegree_ = step;
        oCurrentMotionStatusItem_->setEnumRotationDegree(step);
        updateMotionContentOf(oCurrentPhotoLineItem_);
        placeMotionFrames();
    } else {
        if (!oCurrentImageCropItem_)
            return;
        oCurrentImageCropItem_->setEnumRotationDegree(enumRotationDegree_);
        updateCropContentOf(oCurrentPhotoLineItem_);
        oCurrentImageCropItem_->standardize();
        // Unlike the motion frames, the crop is not carried over a turn: the frame covers the
        // whole turned picture, and the next write stores that.
        placeCropFrame(std::nullopt);
        // The record is free again: the option follows it.
        makeCropFree();
    }
}

void MotionCropViewController::reset()
{
    if (!oCurrentPhotoLineItem_)
        return;
    if (enumEditFunctionType_ == EditMotion) {
        if (!oCurrentMotionStatusItem_)
            return;
        oCurrentMotionStatusItem_->standardize();
        enumRotationDegree_ = 0;
        updateMotionContentOf(oCurrentPhotoLineItem_);
        placeMotionFrames();
        vMotionEditView_->reset();
        // The view's own reset runs after the placement, so its frames are read once more;
        // otherwise a frame moved by the reset would look like an edit.
        placed_.frames = {vMotionEditView_->rctStartFrame(), vMotionEditView_->rctEndFrame()};
    } else {
        if (!oCurrentImageCropItem_)
            return;
        oCurrentImageCropItem_->standardize();
        // The step is cleared in the record before the picture is loaded, which then appears
        // unturned.
        oCurrentImageCropItem_->setEnumRotationDegree(0);
        enumRotationDegree_ = 0;
        updateCropContentOf(oCurrentPhotoLineItem_);
        placeCropFrame(std::nullopt);
        makeCropFree();
    }
}

void MotionCropViewController::done()
{
    // Nothing is written or closed here; the delegate decides what follows.
    if (oDelegate_)
        oDelegate_->doneInMotionCrop();
}

// --- motion preview ------------------------------------------------------------------------

void MotionCropViewController::previewMotionOrNot()
{
    if (bIsPreviewingMotion_) {
        endMotion();
        return;
    }
    if (!oCurrentPhotoLineItem_ || enumEditFunctionType_ != EditMotion)
        return;
    // The frames are written first, so that the preview plays what is on screen.
    updateMotionStatusInfomation();
    if (oDelegate_)
        oDelegate_->previewMotionInMotionCrop();
    startMotion();
}

void MotionCropViewController::startMotion()
{
    // The preview plays from the photo's data, so turning, resetting and finishing are locked
    // while it runs. The preview button stays enabled as the way to stop.
    for (QPushButton *b : {btnTurnLeft_.data(), btnTurnRight_.data(), btnReset_.data(), btnDone_.data()})
        b->setEnabled(false);
    btnMotionPreview_->setText(QStringLiteral("Stop"));
    vDisplayImageView_->hide();
    vMotionEditView_->hide();
    // With the picture and the frames hidden, the sized background becomes the screen for the
    // preview. It starts out black because its image is cleared.
    auto *sized = pictureView(vSizedBackgroundView_);
    sized->image = QImage();
    sized->update();
    // Set before play(), since showPlayImage drops images while the flag is false.
    bIsPreviewingMotion_ = true;
    oPreviewMotionControl_ = std::make_shared<PreviewMotionControl>();
    oPreviewMotionControl_->setRenderQueue(previewQueue_ ? previewQueue_ : OperationThreadQueue::share());
    oPreviewMotionControl_->setDelegate(this);
    oPreviewMotionControl_->setPlayData(oCurrentPhotoLineItem_);
    oPreviewMotionControl_->play();
}

void MotionCropViewController::showPlayImage(const kv::Picture &image)
{
    // An image that arrives after the preview has ended is ignored, so it cannot reappear behind
    // the editor.
    if (!bIsPreviewingMotion_)
        return;
    auto *sized = pictureView(vSizedBackgroundView_);
    sized->image = PhotoLineItem::NSImageFromCIImage(image);
    sized->update();
}

void MotionCropViewController::previewTheMotionEnd()
{
    // A preview that runs to its end takes the same way out as the stop button.
    endMotion();
}

void MotionCropViewController::endMotion()
{
    for (QPushButton *b : {btnTurnLeft_.data(), btnTurnRight_.data(), btnReset_.data(), btnDone_.data()})
        b->setEnabled(true);
    btnMotionPreview_->setText(QStringLiteral("Play"));
    vDisplayImageView_->show();
    vMotionEditView_->show();
    auto *sized = pictureView(vSizedBackgroundView_);
    // The last preview image is removed, or it would show in the bars around the picture.
    sized->image = QImage();
    sized->update();
    bIsPreviewingMotion_ = false;
    if (oPreviewMotionControl_) {
        // Moving the pointer into the timer's callback also empties the member, so the destructor
        // finds no preview to stop and the next start creates a new one.
        oPreviewMotionControl_->stop();
        // The preview's own tick may be the caller: release it once the tick has returned.
        QTimer::singleShot(0, [keep = std::move(oPreviewMotionControl_)] {});
    }
}
