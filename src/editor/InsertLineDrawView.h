// The insert marker of the timeline's tracks: a plain view that fills its bounds with pure red.
// A track's background view makes one, places it between items while a drag is over the track
// and takes it out when the drag leaves or drops.
#pragma once

#include <QWidget>

class InsertLineDrawView : public QWidget
{
public:
    explicit InsertLineDrawView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
