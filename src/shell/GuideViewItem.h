// A tile of the start guide: a rounded grey panel with a large title and a one-line
// description. Under the mouse it darkens and its text turns green; a click (press and release
// inside the tile) runs its action once and draws the tile light again. Screen readers see a
// push button named by the title and described by the description.
#pragma once

#include "platform/ui/Accessibility.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <mutex>

class GuideViewItem : public QWidget, public kv::ui::AccessibleControls {
public:
    explicit GuideViewItem(QWidget *parent = nullptr);

    QString strTitile() const;
    void setStrTitile(const QString &title);
    QString strDescription() const;
    void setStrDescription(const QString &description);

    // The action run on a click; an empty action only clears the hover state.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    bool isMouseInside() const { return mouseMoveEnter_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleText(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? strTitile() : t == QAccessible::Description ? strDescription() : QString();
    }

    // The text colour of the title and the description for the hover state.
    static QColor titleColor(bool hovered);
    static QColor descriptionColor(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void mouseEntered();
    void mouseExited();
    void drawBack(QPainter &painter, bool dark);
    void drawTextIsLight(QPainter &painter, bool light);

    bool mouseMoveEnter_ = false;
    mutable std::mutex textMutex_;
    QString strTitile_;
    QString strDescription_;
    std::function<void()> action_;
};
