// The timeline's scroll view: the tracks scroll sideways under the mouse wheel. The timeline
// scrolls only sideways (its rows fit the view's height), so an upright wheel turn (the common
// mouse) scrolls it left and right as a sideways turn does; wheel turns over the tracks and
// clips, which take none themselves, reach it through their parents.
#pragma once

#include <QScrollArea>

class TimelineScrollView : public QScrollArea {
public:
    explicit TimelineScrollView(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
