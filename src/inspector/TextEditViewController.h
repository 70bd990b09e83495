// The title placement editor: while a title of the text track is edited it lies over the
// preview, letter-boxed to the output's proportions, shows the photo track's picture at the
// title's time and the title's label (EditTextView) where the movie will show it. Moving the
// label stores the position of the text's centre in the title as the two ratios the text
// template takes as "X" and "Y" (kv::titleCentre is the one rule both follow).
//
// The main window gives it a parent widget and, when the preview does not fill that parent,
// the preview's rectangle (y-up, in the parent); it follows the parent's size on its own.
// Main thread only.
#pragma once

#include "inspector/EditTextView.h"
#include "inspector/YUpFrameView.h"
#include "platform/picture/Picture.h"
#include "timeline/model/TextLineItem.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class TextEditViewControllerDelegate
{
public:
    virtual ~TextEditViewControllerDelegate() = default;
    virtual void textEditViewDidChangeFrame() {}
};

class TextEditViewController : public QObject, private EditTextViewDelegate
{
public:
    explicit TextEditViewController(QWidget *parent);
    ~TextEditViewController() override;

    // The output frame size; re-fits the editor to its proportions.
    void updateDisplaySize(const QSizeF &size);
    // The preview's rectangle in the parent (y-up); without one the whole parent.
    void setPreviewRect(const std::optional<QRectF> &rect);
    // Keeps the title, re-fits (drawing the label at the stored place) and shows the editor.
    void startEdittingTextLineItem(const std::shared_ptr<TextLineItem> &item);
    // The picture behind the text (the photo track at the middle of the title's time).
    void updateBackgroundImage(const kv::Picture &picture);
    // Redraws the label from the record (after the title's text or look changed).
    void updateTextContent();
    // How the title's template fits a text too large for its area (as its renderer does).
    void setTitleFit(kv::TitleFit fit);
    // Drops the title and hides the editor.
    void endEditting();

    void setODelegate(TextEditViewControllerDelegate *delegate) { oDelegate_ = delegate; }
    YUpFrameView *view() const { return view_; }
    EditTextView *vEditTextView() const { return label_; }
    QSizeF szDisplaySize() const { return szDisplaySize_; }
    const std::shared_ptr<TextLineItem> &oTextLineItem() const { return oTextLineItem_; }

    // The label's origin for the ratios, and the ratios of its current place.
    QPointF viewOriginFromRatio(double x, double y) const;
    double ratioXFromPosition() const;
    double ratioYFromPosition() const;

    void textEditViewDidMove() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void superviewDidReisze();
    void adjustBackground();
    QRectF limitRect() const;

    QPointer<QWidget> parent_;
    QPointer<YUpFrameView> view_;
    QPointer<EditTextView> label_;
    QSizeF szDisplaySize_{1280, 720};
    std::optional<QRectF> previewRect_;
    std::shared_ptr<TextLineItem> oTextLineItem_;
    TextEditViewControllerDelegate *oDelegate_ = nullptr;
    bool refitting_ = false;
};
