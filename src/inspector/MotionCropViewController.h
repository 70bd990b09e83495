// The motion and crop editor: covers the preview while a photo or clip of the photo track is
// edited. In motion mode (a single-photo slot's item) the user sets the start and end framing
// of the item's pan and zoom with MotionEditView, turns the picture, resets, picks the frame
// colours and plays a preview; in crop mode (a photo inside a slideshow slot) the user sets
// the item's crop with CropFrameView, free or held to the output's proportions, turns and
// resets. It edits the item's MotionStatusItem or ImageCropItem in place.
//
// Layout, y-up: the free background fills the editor above its tool strip; the output-aspect
// area is centred in it; the picture rectangle P is the item's picture fitted into that area,
// in the area's own coordinates, which the motion frames and the crop share.
//
// The main window gives it a parent widget (and the preview's rectangle in it when the
// preview does not fill the parent) and is its delegate. Main thread only; the motion preview
// renders on the frame thread.
#pragma once

#include "inspector/CropFrameView.h"
#include "inspector/MotionEditView.h"
#include "timeline/model/PhotoLineItem.h"
#include "timeline/play/PreviewMotionControl.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QComboBox;
class QPushButton;
class OperationThreadQueue;

class MotionCropViewControllerDelegate
{
public:
    virtual ~MotionCropViewControllerDelegate() = default;
    // The user changed a motion frame by hand: the item's motion becomes the custom motion.
    virtual void didChangeToCustomStatus() {}
    // Play was pressed; the frames are in the record, the preview starts next.
    virtual void previewMotionInMotionCrop() {}
    // Done was pressed.
    virtual void doneInMotionCrop() {}
};

class MotionCropViewController : public QObject,
                                 private MotionEditViewDelegate,
                                 private CropFrameViewDelegate,
                                 private PreviewMotionControlDelegate
{
public:
    enum { EditMotion = 0, EditCrop = 1 };
    static constexpr double kToolStripHeight = 36;

    explicit MotionCropViewController(QWidget *parent);
    ~MotionCropViewController() override;

    // --- what the main window calls -------------------------------------------------------
    void startEdittingMotionOn(const std::shared_ptr<PhotoLineItem> &item);
    void startEdittingCropOn(const std::shared_ptr<PhotoLineItem> &item);
    // Writes the frames or the crop back and hides the editor.
    void endEditting();
    void updateDisplaySize(const QSizeF &size);
    void updateMotionContentOf(const std::shared_ptr<PhotoLineItem> &item);
    void updateCropContentOf(const std::shared_ptr<PhotoLineItem> &item);
    // The item's motion is a template motion again.
    void becomeStandardMotion() { vMotionEditView_->setBIsCustomStatus(false); }
    int enumEditFunctionType() const { return enumEditFunctionType_; }
    void setODelegate(MotionCropViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    // The preview's rectangle in the parent (y-up); without one the whole parent.
    void setPreviewRect(const std::optional<QRectF> &rect);
    // The queue the motion preview renders on (the frame thread by default).
    void setPreviewQueue(OperationThreadQueue *queue) { previewQueue_ = queue; }

    // --- the controls' actions ------------------------------------------------------------
    void setStartColor(const QColor &color);
    void setEndColor(const QColor &color);
    void cropOption(int index);
    void turnLeft();
    void turnRight();
    void reset();
    void previewMotionOrNot();
    void done();

    // --- parts, for the main window's layout and for tests ---------------------------------
    QWidget *view() const { return view_; }
    YUpFrameView *vFreeBackgroundView() const { return vFreeBackgroundView_; }
    YUpFrameView *vSizedBackgroundView() const { return vSizedBackgroundView_; }
    YUpFrameView *vDisplayImageView() const { return vDisplayImageView_; }
    MotionEditView *vMotionEditView() const { return vMotionEditView_; }
    CropFrameView *vCropFrameView() const { return vCropFrameView_; }
    CropDisplayView *vCropDisplayView() const { return vCropDisplayView_; }
    QComboBox *ppbtnCropOption() const { return ppbtnCropOption_; }
    QPushButton *btnMotionPreview() const { return btnMotionPreview_; }
    QPushButton *btnTurnLeft() const { return btnTurnLeft_; }
    QPushButton *btnReset() const { return btnReset_; }
    QPushButton *btnDone() const { return btnDone_; }
    int enumRotationDegree() const { return enumRotationDegree_; }
    bool bIsPreviewingMotion() const { return bIsPreviewingMotion_; }
    const std::shared_ptr<PhotoLineItem> &oCurrentPhotoLineItem() const { return oCurrentPhotoLineItem_; }
    // The picture rectangle P (in the output-aspect area).
    QRectF pictureRect() const { return vDisplayImageView_->frame(); }

    // --- callbacks ------------------------------------------------------------------------
    void didChangeToCustomStatus() override;
    void updateMotionStatusInfomation() override;
    void updateCropRatioRectInformation() override;
    void showPlayImage(const kv::Picture &image) override;
    void previewTheMotionEnd() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildToolStrip();
    void switchEditMode(int mode);
    void superviewDidReisze();
    void layoutEditor();
    void updateDisplayImageFrame();
    void updateDisplayImage(const QImage &image);
    QImage makeSizedImageOfTextPhoto(const QImage &image) const;
    QImage pictureOf(const std::shared_ptr<PhotoLineItem> &item, int step, bool border) const;
    void placeMotionFrames();
    void placeCropFrame(const std::optional<QRectF> &crop);
    void endEdittingMotionStatusItem();
    void endEdittingImageCropItem();
    void turnToNewDegree();
    void startMotion();
    void endMotion();
    void makeCropFree();
    void makeCropSized();
    double outputAspect() const { return vMotionEditView_->outputAspect(); }

    QPointer<QWidget> parent_;
    QPointer<QWidget> view_;
    QPointer<YUpFrameView> vFreeBackgroundView_;
    QPointer<YUpFrameView> vSizedBackgroundView_;
    QPointer<YUpFrameView> vDisplayImageView_;
    QPointer<MotionEditView> vMotionEditView_;
    QPointer<CropDisplayView> vCropDisplayView_;
    QPointer<CropFrameView> vCropFrameView_;
    QPointer<QWidget> vColorBackView_;
    QPointer<QWidget> vControlBackView_;
    QPointer<QComboBox> ppbtnCropOption_;
    QPointer<QPushButton> btnTurnLeft_, btnTurnRight_, btnMotionPreview_, btnReset_, btnDone_;
    QPointer<QPushButton> clwlStartColor_, clwlEndColor_;

    int enumEditFunctionType_ = EditMotion;
    int enumRotationDegree_ = 0;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    std::shared_ptr<MotionStatusItem> oCurrentMotionStatusItem_;
    std::shared_ptr<ImageCropItem> oCurrentImageCropItem_;
    bool bIsPreviewingMotion_ = false;
    std::shared_ptr<PreviewMotionControl> oPreviewMotionControl_;
    MotionCropViewControllerDelegate *oDelegate_ = nullptr;
    OperationThreadQueue *previewQueue_ = nullptr;
    std::optional<QRectF> previewRect_;
    bool layingOut_ = false;

    // What the frames or the crop were placed from, so an edit that changes nothing writes
    // back exactly what was loaded (the conversion to view points and back is not exact).
    struct Placed {
        MotionFraming framing;
        motioncrop::MotionFrames frames;
        QRectF crop;
        QRectF picture;
        double aspect = 0;
        bool valid = false;
    } placed_;
};
