// The drawn look of the main window: plain views that only paint, in the dark grey palette.
// Every view draws in its own y-up coordinates (origin bottom left) through YUpPainter, which
// turns each step's points and rectangles into Qt's coordinates once.
#pragma once

#include <QColor>
#include <QPainter>
#include <QString>
#include <QWidget>

// Drawing steps written y up, for a view of the given size.
class YUpPainter {
public:
    YUpPainter(QPainter &painter, const QSizeF &bounds) : painter_(painter), bounds_(bounds) {}

    qreal W() const { return bounds_.width(); }
    qreal H() const { return bounds_.height(); }
    QPainter &painter() { return painter_; }

    void fill(const QColor &color);
    // A 1-point line between two y-up points.
    void line(const QPointF &from, const QPointF &to, const QColor &color);
    // A two-colour gradient over the whole bounds at a y-up angle (90: bottom to top).
    void gradient(const QColor &start, const QColor &end, qreal angleDegrees);
    // A y-up rectangle in Qt's coordinates.
    QRectF toQt(const QRectF &rect) const;

private:
    QPainter &painter_;
    QSizeF bounds_;
};

// The base of the panels: paints through drawYUp().
class YUpView : public QWidget {
public:
    explicit YUpView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void drawYUp(YUpPainter &painter) = 0;
};

// The title strip laid over a window's title bar: a gradient with the title centred across the
// width in the top 25 points, in grey 0.9 with a soft black shadow. It stays pinned to the top
// of its parent and follows its width: when the parent is resized, the change of width is
// shared among the left margin, the width and the right margin in proportion to their sizes.
class WndTitleBackView : public YUpView {
public:
    explicit WndTitleBackView(QWidget *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString wndTitle() const { return wndTitle_; }
    // Does not redraw; the owner asks for it.
    void setWndTitle(const QString &title) { wndTitle_ = title; }

protected:
    void drawYUp(YUpPainter &painter) override;

private:
    QString wndTitle_;
    QFont titleFont_;
    QColor titleColor_;
};

class MediaSourceBackView : public YUpView {
public:
    using YUpView::YUpView;
protected:
    void drawYUp(YUpPainter &painter) override;
};

class PlayAreaBackView : public YUpView {
public:
    using YUpView::YUpView;
protected:
    void drawYUp(YUpPainter &painter) override;
};

// Behind the tracks: the rows voice-over 15–55, music 55–95, text 95–135, photo 135–235.
class TimeLineBackView : public YUpView {
public:
    using YUpView::YUpView;
protected:
    void drawYUp(YUpPainter &painter) override;
};

// The middle control bar; a click takes the keyboard focus from the control that held it.
class MidControlBackView : public YUpView {
public:
    explicit MidControlBackView(QWidget *parent = nullptr);
protected:
    void drawYUp(YUpPainter &painter) override;
    void mousePressEvent(QMouseEvent *event) override;
};

class BottomBackView : public YUpView {
public:
    using YUpView::YUpView;
protected:
    void drawYUp(YUpPainter &painter) override;
};

// The column of track icons at the timeline's left; it has no background of its own.
class TimeLeftSortBackView : public YUpView {
public:
    struct Row {
        QString image;
        qreal y;
        qreal h;
    };
    static const QList<Row> &rows();
    // The icon square of a row in a column of width W (y up).
    static QRectF iconRect(const Row &row, qreal W);

    explicit TimeLeftSortBackView(QWidget *parent = nullptr);

protected:
    void drawYUp(YUpPainter &painter) override;

private:
    QList<QImage> icons_;
};

class TopMediaBackView : public YUpView {
public:
    using YUpView::YUpView;
protected:
    void drawYUp(YUpPainter &painter) override;
};

// The highlight behind a chosen tab of the media source panel.
class TopItemBackView : public YUpView {
public:
    using YUpView::YUpView;
    bool isChoose_() const { return isChoose_value_; }
    void setIsChoose_(bool choose);

protected:
    void drawYUp(YUpPainter &painter) override;

private:
    bool isChoose_value_ = false;
};
