// One tile of the strip of DVD menu templates in the export window: the thumbnail of one
// prototype menu page in that page's proportion; a click makes it the chosen template. At most
// one tile is chosen at a time: a tile that becomes chosen posts "ChooseMenuItemDidChange",
// which only the tile chosen before observes, and every change is reported to the delegate.
// Screen readers see a tile as an item named by its template, selected while chosen.
#pragma once

#include "platform/ui/Accessibility.h"

#include <QImage>
#include <QWidget>

#include <memory>

class DVDMenu;

inline const QString kChooseMenuItemDidChange = QStringLiteral("ChooseMenuItemDidChange");

class SingleMenuViewDelegate {
public:
    virtual ~SingleMenuViewDelegate() = default;
    // The chosen page, or null when a tile loses its choice.
    virtual void chooseMenuItem(const std::shared_ptr<DVDMenu> &menu) {}
};

class SingleMenuView : public QWidget, public kv::ui::AccessibleControls {
public:
    explicit SingleMenuView(QWidget *parent = nullptr);
    ~SingleMenuView() override;

    void chooseTheItem();
    void chooseDidChange();
    void chooseMenuItem(const std::shared_ptr<DVDMenu> &menu);

    bool isChoose_() const { return isChoose_value_; }
    void setIsChoose_(bool choose);
    SingleMenuViewDelegate *delegate() const { return delegate_; }
    void setDelegate(SingleMenuViewDelegate *delegate) { delegate_ = delegate; }
    QImage image() const { return image_; }
    void setImage(const QImage &image) { image_ = image; }
    // The page (owned by the template library, which lives for the process).
    std::shared_ptr<DVDMenu> dvdMenu() const { return dvdMenu_.lock(); }
    void setDvdMenu(const std::shared_ptr<DVDMenu> &menu) { dvdMenu_ = menu; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleText(QAccessible::Text t) const override;
    std::optional<bool> accessibleSelected() const override { return isChoose_value_; }

    // Y-up: the bounds inset by 10.
    QRectF imageRect() const;
    // Y-up: where the thumbnail is drawn (its page's proportion fitted into imageRect).
    QRectF thumbnailRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void stopObserving();

    bool isChoose_value_ = false;
    SingleMenuViewDelegate *delegate_ = nullptr;
    QImage image_;
    std::weak_ptr<DVDMenu> dvdMenu_;
    bool observing_ = false;
};
