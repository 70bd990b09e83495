// The template browser pane's background: the lighter back with a 4-point darker strip between
// two dark lines along its left edge.
#pragma once

#include <QColor>
#include <QWidget>

class QuartzBackView : public QWidget
{
public:
    explicit QuartzBackView(QWidget *parent = nullptr);

    QColor clLineColor = Qt::black;
    QColor clDeepBackColor = QColor::fromRgbF(0.13f, 0.13f, 0.13f);
    QColor clLightBackColor = QColor::fromRgbF(0.15f, 0.15f, 0.15f);

protected:
    void paintEvent(QPaintEvent *event) override;
};
