// The play-time display of the main window: HH:MM:SS.cc drawn from digit pictures
// ("Time_0.png" … "Time_9.png") with the separators "Time_Sep.png" and "Time_Dot.png" over
// the background "TimeBack.png". Hours above 99 show their last two digits; hundredths are cut,
// not rounded. Screen readers find it as "Play time" and read the shown text as its description.
#pragma once

#include "platform/ui/Accessibility.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>

class TimeShowView : public QWidget, public kv::ui::AccessibleControls {
public:
    // One drawn cell, y up: a digit (0…9) or a separator.
    struct Cell {
        enum Kind { Digit, Separator, Dot } kind = Digit;
        int digit = 0;
        QRectF rect;
    };

    explicit TimeShowView(QWidget *parent = nullptr);

    float showTime() const { return showTime_; }
    // Stores t when above 0 (else 0) and redraws.
    void setShowTime(float t);
    // Replaces the background; shown at the next redraw.
    void setBackImage(const QImage &image) { backImage_ = image; }

    // The digit at position n (0…7: tens and units of hours, minutes, seconds, hundredths;
    // 0 from 8 on) of the time t, computed in 32-bit floats as the display has always done.
    static int digitAt(float t, int n);
    // The cells of the time t from `start`, every digit `digitSize`, each separator its size.
    static QList<Cell> cells(float t, const QPointF &start, const QSizeF &digitSize, const QSizeF &sepSize,
                             const QSizeF &dotSize);

    // The digit picture at position n.
    QImage getImageForPointNum(int n) const;
    // What the display shows for t, as text ("01:02:05.50").
    static QString timeText(float t);

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleText(QAccessible::Text t) const override
    {
        return t == QAccessible::Description ? timeText(showTime_) : QString();
    }

    static constexpr QPointF kPointStart{24, 9};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float showTime_ = 0;
    QImage backImage_;
    std::array<QImage, 10> aryDigitalImage_;
    QImage timeSepImage_;
    QImage timeDotImage_;
    QPointF pointStart_ = kPointStart;
    QSizeF digitalSize_;
};
