// The small views that give the property panels their look: the collapsible panel header, the
// flat or picture background, the aspect-fit picture preview, the two-colour gradient preview,
// a plain container and the dark strip behind the motion editor's tool bar.
#pragma once

#include "platform/ui/Accessibility.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

// What a header tells the item editor host after the user toggled it. Optional.
class TopTitleViewDelegate {
public:
    virtual ~TopTitleViewDelegate() = default;
    virtual void flushDisplayFrameWithAnimation(bool animate) {}
};

// The header bar at the top of a property panel: the title with an arrow, expanded or
// collapsed by a click. Its panel observes the expansion through observeExpansion(). Screen
// readers see a push button named by the title.
class TopTitleView : public QWidget, public kv::ui::AccessibleControls {
public:
    static constexpr int kHeight = 20; // also the height of a collapsed panel

    explicit TopTitleView(QWidget *parent = nullptr);

    void updateTitle(const QString &title);
    QString title() const { return strTitle_; }
    void setIBackViewHight(qint64 height) { iBackViewHight_ = height; }
    qint64 iBackViewHight() const { return iBackViewHight_; }
    // 0 when the panel's view (the header's parent) is hidden, 20 when collapsed, else the
    // expanded height.
    qint64 currentBackViewHeight() const;

    bool bIsExpansion() const { return bIsExpansion_; }
    void setBIsExpansion(bool expanded);
    bool bEnable() const { return bEnable_; }
    void setBEnable(bool enable) { bEnable_ = enable; }
    bool bIsMouseDown() const { return bIsMouseDown_; }
    void setODelegate(TopTitleViewDelegate *delegate) { oDelegate_ = delegate; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleText(QAccessible::Text t) const override { return t == QAccessible::Name ? strTitle_ : QString(); }

    // Called with the new state after every change of bIsExpansion.
    void observeExpansion(std::function<void(bool expanded)> observer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString strTitle_;
    qint64 iBackViewHight_ = 0;
    bool bIsExpansion_ = true;
    bool bIsMouseDown_ = false;
    bool bEnable_ = true;
    TopTitleViewDelegate *oDelegate_ = nullptr;
    std::vector<std::function<void(bool)>> observers_;
};

// A flat colour fill (content type 0) or a picture stretched (display type 0) or tiled.
class NormalDisplayView : public QWidget {
public:
    explicit NormalDisplayView(QWidget *parent = nullptr);

    void setClDisplayColor(const QColor &color) { clDisplayColor_ = color; }
    QColor clDisplayColor() const { return clDisplayColor_; }
    void setImgDisplayImage(const QImage &image) { imgDisplayImage_ = image; }
    void setEnumContentType(int type) { enumContentType_ = type; }
    int enumContentType() const { return enumContentType_; }
    void setEnumDisplayType(int type) { enumDisplayType_ = type; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor clDisplayColor_;
    QImage imgDisplayImage_;
    int enumContentType_ = 1;
    int enumDisplayType_ = 0;
};

// A picture shown whole, aspect-fit and centred on black.
class RatioImageDisplayView : public QWidget {
public:
    explicit RatioImageDisplayView(QWidget *parent = nullptr) : QWidget(parent) {}
    void setImgDisplayImage(const QImage &image) { imgDisplayImage_ = image; }
    const QImage &imgDisplayImage() const { return imgDisplayImage_; }
    // The y-up rectangle the picture fills in bounds of that size.
    static QRectF imageRect(const QSizeF &imageSize, const QSizeF &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage imgDisplayImage_;
};

// A two-colour gradient over the bounds; direction 0 runs left to right, 1 right to left,
// 2 top to bottom, 3 bottom to top (the start colour at the named first edge).
class GradientDisplayView : public QWidget {
public:
    explicit GradientDisplayView(QWidget *parent = nullptr) : QWidget(parent) {}
    void setClColorFrom(const QColor &color) { clColorFrom_ = color; }
    void setClColorTo(const QColor &color) { clColorTo_ = color; }
    void setEnumGradientDirection(int direction) { enumGradientDirection_ = direction; }
    QColor clColorFrom() const { return clColorFrom_; }
    QColor clColorTo() const { return clColorTo_; }
    int enumGradientDirection() const { return enumGradientDirection_; }
    static qreal angleOfDirection(int direction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor clColorFrom_;
    QColor clColorTo_;
    int enumGradientDirection_ = 0;
};

// A container that draws nothing.
class ColorView : public QWidget {
public:
    explicit ColorView(QWidget *parent = nullptr) : QWidget(parent) {}
};

// The dark strip with a black top rule behind the motion editor's tool bar.
class MotionTopBackView : public QWidget {
public:
    explicit MotionTopBackView(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
