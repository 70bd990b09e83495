/*
 * Builds the export popover's content and turns a click on a row into a request to the delegate.
 * The path has two hops: the row compares its title with fixed strings and calls the matching
 * controller method, and the controller passes that call to its own delegate. Titles are therefore
 * both the text on screen and the keys for dispatch. Either hop drops the call quietly when no
 * delegate is set. Frames are reckoned y up and turned over with flipRect just before Qt gets
 * them.
 */
#include "shell/ExportMenuViewController.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/UiGeometry.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using kv::ui::flipRect;

namespace {

constexpr int kRowWidth = 180;
constexpr int kRowHeight = 40;
// Five rows of 40 and a gap of 2 below the lowest: 5 * 40 + 2 = 202. A sixth row needs 40 more
// here and in kHeight.
constexpr int kContainerHeight = 202;

// Draws the image whole into a y-up rectangle of a view of height h.
void drawImage(QPainter &painter, const QImage &image, const QRectF &yUp, qreal h)
{
    if (!image.isNull())
        painter.drawImage(flipRect(yUp, h), image);
}

} // namespace

// --- the controller ---------------------------------------------------------------------------

ExportMenuViewController::ExportMenuViewController(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    // Made before the container, so it lies beneath it: siblings created later are drawn on top.
    auto *back = new ExportMenuBackView(this);
    back->setGeometry(0, 0, kWidth, kHeight);
    containerView_ = new QWidget(this);
    containerView_->setGeometry(5, 5, kRowWidth, kContainerHeight);
    awakeFromNib();
}

// SingleExportItemView::choose() compares against these same strings, so a title changed here
// alone leaves its row merely closing the popover.
QStringList ExportMenuViewController::titleArray()
{
    return {QStringLiteral("YouTube..."), QStringLiteral("Facebook..."), QStringLiteral("Movie..."),
            QStringLiteral("iTunes..."), QStringLiteral("DVD...")};
}

// Matched to titleArray() by position: awakeFromNib() indexes both lists with the same i, so this
// one needs at least as many entries.
QStringList ExportMenuViewController::imageNameArray()
{
    return {QStringLiteral("Youtube.png"), QStringLiteral("Facebook.png"), QStringLiteral("Local.png"),
            QStringLiteral("iTunes.png"), QStringLiteral("DVD.png")};
}

void ExportMenuViewController::awakeFromNib()
{
    const QStringList titles = titleArray();
    const QStringList images = imageNameArray();
    for (int i = 0; i < titles.size(); ++i) {
        // Row 0 spans 2 to 42 from the bottom and gets the Qt top 202 - 42 = 160; row 4 spans 162
        // to 202 and gets top 0.
        auto *row = new SingleExportItemView(containerView_);
        // y-up frame (0, 40 i + 2, 180, 40) in the container.
        row->setGeometry(flipRect(QRectF(0, kRowHeight * i + 2, kRowWidth, kRowHeight), kContainerHeight).toRect());
        row->setTitle(titles.at(i));
        row->setAccessibleName(titles.at(i)); // a push button for screen readers
        kv::ui::setAccessibleRole(row, QAccessible::Button);
        row->setImage(kv::ui::NamedImage::image(images.at(i)));
        row->setDelegate(this);
    }
}

QList<SingleExportItemView *> ExportMenuViewController::rows() const
{
    return containerView_->findChildren<SingleExportItemView *>(QString(), Qt::FindDirectChildrenOnly);
}

void ExportMenuViewController::forward(void (ExportMenuViewControllerDelegate::*call)())
{
    // A plain pointer: whoever sets the delegate has to clear it before that object goes away.
    // Calling through the member pointer still reaches the overriding virtual method.
    if (delegate_)
        (delegate_->*call)();
}

void ExportMenuViewController::closeExportMenu()
{
    forward(&ExportMenuViewControllerDelegate::closeExportMenu);
}
void ExportMenuViewController::ExportBurnDVD()
{
    forward(&ExportMenuViewControllerDelegate::ExportBurnDVD);
}
void ExportMenuViewController::ExportiTunes()
{
    forward(&ExportMenuViewControllerDelegate::ExportiTunes);
}
void ExportMenuViewController::ExportMovie()
{
    forward(&ExportMenuViewControllerDelegate::ExportMovie);
}
void ExportMenuViewController::ExportFacebook()
{
    forward(&ExportMenuViewControllerDelegate::ExportFacebook);
}
void ExportMenuViewController::ExportYouTube()
{
    forward(&ExportMenuViewControllerDelegate::ExportYouTube);
}

// --- a row ------------------------------------------------------------------------------------

SingleExportItemView::SingleExportItemView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void SingleExportItemView::setIsMouseEntered(bool entered)
{
    isMouseEntered_ = entered;
    update();
}

QRectF SingleExportItemView::imageRect() const
{
    // For a row 40 high this is a 28 by 28 square at (3, 6).
    const qreal h = height();
    return QRectF(3, 6, h - 12, h - 12);
}

QRectF SingleExportItemView::titleRect() const
{
    // The text starts one row height from the left, at x = 40, clear of the icon, which ends at
    // 31.
    return QRectF(height(), 0, width(), height());
}

void SingleExportItemView::choose()
{
    // Compared in this order; a title that matches none only closes the popover.
    if (title_ == QLatin1String("DVD..."))
        ExportBurnDVD();
    else if (title_ == QLatin1String("iTunes..."))
        ExportiTunes();
    else if (title_ == QLatin1String("Movie..."))
        ExportMovie();
    else if (title_ == QLatin1String("Facebook..."))
        ExportFacebook();
    else if (title_ == QLatin1String("YouTube..."))
        ExportYouTube();
    closeExportMenu();
}

void SingleExportItemView::forward(void (ExportMenuViewController::*call)())
{
    // delegate_ is a QPointer, so it reads as null once the controller has been destroyed.
    if (delegate_)
        (delegate_->*call)();
}

void SingleExportItemView::closeExportMenu()
{
    forward(&ExportMenuViewController::closeExportMenu);
}
void SingleExportItemView::ExportBurnDVD()
{
    forward(&ExportMenuViewController::ExportBurnDVD);
}
void SingleExportItemView::ExportiTunes()
{
    forward(&ExportMenuViewController::ExportiTunes);
}
void SingleExportItemView::ExportMovie()
{
    forward(&ExportMenuViewController::ExportMovie);
}
void SingleExportItemView::ExportFacebook()
{
    forward(&ExportMenuViewController::ExportFacebook);
}
void SingleExportItemView::ExportYouTube()
{
    forward(&ExportMenuViewController::ExportYouTube);
}

void SingleExportItemView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal h = height();
    QColor text = kv::ui::grey(0.6);
    if (isMouseEntered_) {
        drawImage(painter, kv::ui::NamedImage::image(QStringLiteral("MenuBack.png")), QRectF(0, 0, width(), h), h);
        text = kv::ui::grey(0.9);
    }
    drawImage(painter, image_, imageRect(), h);
    if (title_.isEmpty())
        return;
    const QFont font = kv::ui::fontOfSize(QFont().family(), 15);
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(title_), metrics.height());
    const QRectF title = titleRect();
    const QRectF where(title.x(), (title.height() - textSize.height()) / 2, textSize.width(), textSize.height());
    painter.setFont(font);
    painter.setPen(text);
    // The room up to the right edge is 180 - 40 = 140; a longer title loses its middle.
    const QString shown = metrics.elidedText(title_, Qt::ElideMiddle, width() - title.x());
    painter.drawText(flipRect(where, h), Qt::AlignCenter, shown);
}

void SingleExportItemView::enterEvent(QEnterEvent *)
{
    setIsMouseEntered(true);
}

void SingleExportItemView::leaveEvent(QEvent *)
{
    setIsMouseEntered(false);
}

void SingleExportItemView::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default and lets it pass to the parent; accepting it makes this
    // row the one that gets the release.
    event->accept();
}

void SingleExportItemView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The destination call returns after the export window's modal run; the row may be
    // hidden by then, so keep it alive through the call.
    QPointer<SingleExportItemView> self(this);
    choose();
    if (self)
        self->setIsMouseEntered(false);
}

// --- the panel --------------------------------------------------------------------------------

void ExportMenuBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the radius of 4 stay unpainted.
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.6f));
}
