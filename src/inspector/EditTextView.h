// The title's label in the title placement editor: the title's text drawn as the text
// template draws it (kv::layoutTitle at the editor view's width, so one point is
// width / 592 pixels), outlined in yellow. It is dragged, or nudged by the arrow keys, inside
// the outer rectangle E: the placement area L grown by the label's size, so the label may
// stick out of L but always touches it.
#pragma once

#include "inspector/LimitedDraggingView.h"
#include "platform/composition/TitleLayout.h"

#include <QColor>
#include <QImage>
#include <QString>

class EditTextViewDelegate
{
public:
    virtual ~EditTextViewDelegate() = default;
    // The label moved by a drag step or an arrow key.
    virtual void textEditViewDidMove() {}
};

class EditTextView : public LimitedDraggingView
{
public:
    explicit EditTextView(QWidget *parent = nullptr);

    // Lays the text out again at the current look and scale; the frame's size becomes the
    // text box's (zero for no text), its origin stays.
    void makeNewDisplayTexts();
    void setLimitedRect(const QRectF &rect) override;
    void resetExternLimitedRect();
    void inspectNewFrame(const QRectF &frame) override { inspectNewFrameInLimitedRect(frame, rctExternLimitedRect_); }
    void mouseDragged(const QPointF &point) override;
    // Moves by one point for the arrow keys (Qt key codes), by nothing for any other key;
    // then clamps and reports. Keys are not passed on.
    void moveByKey(int key);

    QRectF rctExternLimitedRect() const { return rctExternLimitedRect_; }
    QString strTexts() const { return strTexts_; }
    void setStrTexts(const QString &text) { strTexts_ = text; }
    QString strFontName() const { return strFontName_; }
    void setStrFontName(const QString &name) { strFontName_ = name; }
    QColor clFontColor() const { return clFontColor_; }
    void setClFontColor(const QColor &color) { clFontColor_ = color; }
    double dFontSize() const { return dFontSize_; }
    void setDFontSize(double size) { dFontSize_ = size; }
    double dResizeRatio() const { return dResizeRatio_; }
    // The editor view's size: the scale (width / 592) and the area the text is fitted into.
    void setDisplayFrameSize(const QSizeF &size) { szDisplayFrame_ = size; }
    void setTitleFit(kv::TitleFit fit) { fit_ = fit; }
    // The font size the text is drawn at, in pixels (after any fitting).
    double drawnPixelSize() const { return drawnPixels_; }
    const QImage &displayImage() const { return abStrDisplayTexts_; }
    void setODelegate(EditTextViewDelegate *delegate) { oDelegate_ = delegate; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void textEditViewDidMove();

    QString strTexts_;
    QString strFontName_;
    QColor clFontColor_;
    double dFontSize_ = 0;
    double dResizeRatio_ = 0;
    QSizeF szDisplayFrame_;
    kv::TitleFit fit_ = kv::TitleFit::Shrink;
    double drawnPixels_ = 0;
    QImage abStrDisplayTexts_;
    QRectF rctExternLimitedRect_;
    EditTextViewDelegate *oDelegate_ = nullptr;
};
