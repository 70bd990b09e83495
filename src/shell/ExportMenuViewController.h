// The export popover's content: five rows, one per destination, each an icon and a title that
// lights up under the mouse. Clicking a row asks the delegate (the export controller) for that
// destination, which runs the export window modally, and then asks it to close the popover.
#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// Every call is optional (empty default bodies).
class ExportMenuViewControllerDelegate {
public:
    virtual ~ExportMenuViewControllerDelegate() = default;
    virtual void closeExportMenu() {}
    virtual void ExportBurnDVD() {}
    virtual void ExportiTunes() {}
    virtual void ExportMovie() {}
    virtual void ExportFacebook() {}
    virtual void ExportYouTube() {}
};

class ExportMenuViewController;

// One destination row (180 x 40 in the popover).
class SingleExportItemView : public QWidget {
public:
    explicit SingleExportItemView(QWidget *parent = nullptr);

    ExportMenuViewController *delegate() const { return delegate_; }
    void setDelegate(ExportMenuViewController *delegate) { delegate_ = delegate; }
    bool isMouseEntered() const { return isMouseEntered_; }
    void setIsMouseEntered(bool entered);
    QImage image() const { return image_; }
    void setImage(const QImage &image) { image_ = image; }
    QString title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }

    // Y-up rectangles in the row's bounds: the icon square (inset 6, moved 3 left) and the
    // title area right of it.
    QRectF imageRect() const;
    QRectF titleRect() const;

    // Sends the destination the title names, then closeExportMenu (the release point plays
    // no part: the row that was pressed acts).
    void choose();

    void closeExportMenu();
    void ExportBurnDVD();
    void ExportiTunes();
    void ExportMovie();
    void ExportFacebook();
    void ExportYouTube();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void forward(void (ExportMenuViewController::*call)());

    QPointer<ExportMenuViewController> delegate_;
    bool isMouseEntered_ = false;
    QImage image_;
    QString title_;
};

// The popover's rounded dark panel.
class ExportMenuBackView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ExportMenuViewController : public QWidget {
public:
    static constexpr int kWidth = 190;  // the content view: the 180 x 202 container and a margin
    static constexpr int kHeight = 212;

    explicit ExportMenuViewController(QWidget *parent = nullptr);

    // The content view's size, which the popover opens at.
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

    static QString nibName() { return QStringLiteral("ExportMenuViewController"); }
    static QStringList titleArray();
    static QStringList imageNameArray();

    ExportMenuViewControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(ExportMenuViewControllerDelegate *delegate) { delegate_ = delegate; }
    QWidget *containerView() const { return containerView_; }
    // The rows in the order of the lists (YouTube first, at the bottom).
    QList<SingleExportItemView *> rows() const;

    void closeExportMenu();
    void ExportBurnDVD();
    void ExportiTunes();
    void ExportMovie();
    void ExportFacebook();
    void ExportYouTube();

private:
    void awakeFromNib();
    void forward(void (ExportMenuViewControllerDelegate::*call)());

    ExportMenuViewControllerDelegate *delegate_ = nullptr;
    QWidget *containerView_ = nullptr;
};
