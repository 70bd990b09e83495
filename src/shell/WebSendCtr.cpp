/*
 * Runs the photo-sharing window and its preview. A photo arrives from the open panel or from a
 * drop on the preview, and both routes end in WebSendCtr::loadImageLocalPath(), which keeps the
 * photo to send, the preview, the path label and the Send button in step. The preview holds only a
 * guarded pointer back to the window and hands it the path, not the picture. sendPhoto() makes a
 * new service for each call and gives it the text and the photo before asking it to send. Control
 * positions are written with y growing upward and turned over by place().
 */
#include "shell/WebSendCtr.h"

#include "platform/ui/Accessibility.h"
#include "shell/HudCells.h"
#include "shell/ToolControl.h"
#include "shell/WindowBackViews.h"

#include "platform/foundation/AppPaths.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/OpenPanelService.h"
#include "platform/ui/UiGeometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QtDebug>

using kv::ui::flipRect;
using kv::ui::grey;

namespace {

// The largest picture the window loads (either side, pixels).
constexpr int kMaxSide = 20000;

// What the window shows for one pop-up item: the name of the logo image and the hint beside it.
struct Service {
    QString logo;
    QString tip;
};

// An index outside 0 to 2, such as the -1 of a pop-up without a selection, falls back to Facebook.
// serviceCodeForItem() has the same fallback, so the logo shown and the code sent agree. The table
// is static, so the returned reference stays valid.
const Service &serviceForItem(int item)
{
    static const Service services[] = {
        {QStringLiteral("facebook.png"), QStringLiteral("You can send your photo to facebook .")},
        {QStringLiteral("mail.png"), QStringLiteral("You can send your photo to your friends by mail .")},
        {QStringLiteral("twitter.png"), QStringLiteral("You can send your photo to twitter .")},
    };
    return services[item >= 0 && item < 3 ? item : 0];
}

// Uses the parent's height at the moment of the call, so the parent must already have its final
// size. In the window of height 470, a box at y 405 with height 24 gets its top at 470 - 405 - 24
// = 41.
void place(QWidget *widget, const QRectF &yUp)
{
    widget->setGeometry(flipRect(yUp, widget->parentWidget()->height()).toRect());
}

} // namespace

// --- the window -----------------------------------------------------------------------------

WebSendCtr::WebSendCtr(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Must come first: the lines below use the controls it creates.
    buildWindow();
    // awakeFromNib: no photo yet; the preview reports drops here.
    imageSend_ = QImage();
    ui_.webShowImage_->setDelegate(this);
    // Fills in the logo and hint for the initial item, as no user choice has triggered it yet.
    chooseWebMode();
}

// The window (y up, 600 x 470): title strip, service pop-up with logo and hint, the preview,
// the photo path with its button, the text and Send.
void WebSendCtr::buildWindow()
{
    setWindowTitle(QStringLiteral("Share a Photo"));
    // Has to precede the place() calls, which read this height.
    resize(kWidth, kHeight);
    auto *back = new WebSendBackView(this);
    back->setGeometry(0, 0, kWidth, kHeight);
    auto *title = new WndTitleBackView(this);
    title->setWndTitle(windowTitle());
    title->setGeometry(0, 0, kWidth, 25);
    // The background is lowered after the title and so ends up beneath it; in the opposite order
    // it would cover the title strip. Controls created later stack above both.
    title->lower();
    back->lower();

    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, grey(0.85));
    palette.setColor(QPalette::Base, grey(0.12));
    palette.setColor(QPalette::Text, grey(0.9));
    setPalette(palette);

    auto *mode = new HudPopUpButton(this);
    mode->addItems({QStringLiteral("Facebook"), QStringLiteral("Mail"), QStringLiteral("Twitter")});
    ui_.popWebMode_ = mode;
    kv::ui::setControlName(mode, QStringLiteral("Service"));
    place(mode, QRectF(20, 405, 140, 24));
    // activated is emitted only when the user picks an item; code that changes the index itself
    // has to call chooseWebMode() too.
    connect(mode, &QComboBox::activated, this, [this] { chooseWebMode(); });
    ui_.imageLogo_ = new QLabel(this);
    ui_.imageLogo_->setScaledContents(true);
    place(ui_.imageLogo_, QRectF(176, 393, 48, 48));
    ui_.lblTip_ = new QLabel(this);
    place(ui_.lblTip_, QRectF(236, 405, 350, 24));

    ui_.webShowImage_ = new WebShowImage(this);
    ui_.webShowImage_->setAccessibleName(QStringLiteral("Photo"));
    place(ui_.webShowImage_, QRectF(20, 120, 560, 260));

    auto *choose = new HudButton(QStringLiteral("Choose Photo..."), this);
    place(choose, QRectF(20, 84, 130, 26));
    connect(choose, &QPushButton::clicked, this, [this] { loadImageFromPath(); });
    ui_.lblImagePath_ = new QLabel(this);
    place(ui_.lblImagePath_, QRectF(160, 84, 420, 24));

    ui_.edtDescription_ = new QLineEdit(this);
    ui_.edtDescription_->setAccessibleName(QStringLiteral("Message"));
    ui_.edtDescription_->setPlaceholderText(QStringLiteral("Say something about this photo"));
    place(ui_.edtDescription_, QRectF(20, 20, 450, 40));
    ui_.btnSend_ = new HudButton(QStringLiteral("Send"), this);
    place(ui_.btnSend_, QRectF(490, 26, 90, 28));
    ui_.btnSend_->setEnabled(false);
    connect(ui_.btnSend_, &QPushButton::clicked, this, [this] { sendPhoto(); });
}

void WebSendCtr::chooseWebMode()
{
    const Service &service = serviceForItem(ui_.popWebMode_->currentIndex());
    ui_.imageLogo_->setPixmap(QPixmap::fromImage(kv::ui::NamedImage::image(service.logo)));
    ui_.lblTip_->setText(service.tip);
}

void WebSendCtr::loadImageFromPath()
{
    kv::ui::OpenPanelRequest request;
    request.title = QStringLiteral("Choose");
    // An empty result leaves the present photo untouched, and only the first of several chosen
    // files is used.
    const QStringList chosen = kv::ui::OpenPanelService::current()->runModal(request, this);
    if (!chosen.isEmpty())
        loadImageLocalPath(chosen.first());
}

// Replaces the photo even when loading fails, so a bad file picked in the panel clears the earlier
// one. A drop behaves differently: dropPaths() tests the files first and keeps the earlier photo
// when none gives a picture.
bool WebSendCtr::loadImageLocalPath(const QString &path)
{
    const QImage image = creatImage(path);
    imageSend_ = image;
    if (image.isNull()) {
        // Nothing to send: Send goes off, and the preview no longer shows a photo that would
        // not be sent.
        ui_.btnSend_->setEnabled(false);
        ui_.webShowImage_->setImageShow(QImage());
        ui_.lblImagePath_->clear();
        return false;
    }
    ui_.webShowImage_->setImageShow(image);
    ui_.lblImagePath_->setText(path);
    ui_.btnSend_->setEnabled(true);
    return true;
}

QImage WebSendCtr::creatImage(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    // Applies the orientation stored in the file when reading. size() below reports the size
    // before that turn, which makes no difference here because both sides have the same limit.
    reader.setAutoTransform(true);
    // The size is asked for before read(), so an oversized picture is refused without decoding it.
    // A side of exactly 20000 passes this test, 20001 does not.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    // Its size is its pixel count, whatever resolution the file records.
    image.setDevicePixelRatio(1.0);
    return image;
}

// The pop-up order and the service codes differ (item 1 is code 2, item 2 is code 1), so the index
// must not be sent as it is.
int32_t WebSendCtr::serviceCodeForItem(int item)
{
    switch (item) {
    case 1:
        return QuorvinSharingService::Mail;
    case 2:
        return QuorvinSharingService::Twitter;
    default:
        return QuorvinSharingService::Facebook;
    }
}

std::unique_ptr<QuorvinSharingService> WebSendCtr::loadLibraryService()
{
    // Loaded once and kept for the process.
    static QLibrary *library = nullptr;
    // The object is kept even when loading fails, so the warning is logged once and not at every
    // Send. The library is not unloaded, because the services it makes run code inside it.
    if (!library) {
        library = new QLibrary(QDir(kv::helperDir()).filePath(QStringLiteral("KorvaneWebShare")));
        if (!library->load())
            qWarning().noquote() << "KorvaneWebShare:" << library->errorString();
    }
    // resolve() gives null when the library or the symbol cannot be found, and the result is then
    // a null service.
    const auto factory =
        reinterpret_cast<QuorvinSharingServiceFactory>(library->resolve(kQuorvinSharingServiceFactory));
    return factory ? std::unique_ptr<QuorvinSharingService>(factory()) : nullptr;
}

// Does not test for a photo itself; the Send button is disabled while none is loaded. The service
// is destroyed on return, so it has to be finished with its own members by then.
void WebSendCtr::sendPhoto()
{
    std::unique_ptr<QuorvinSharingService> service = serviceFactory_ ? serviceFactory_() : loadLibraryService();
    if (!service)
        return;
    service->setSharingText(ui_.edtDescription_->text());
    service->setSharingImage(imageSend_);
    service->sendSharingItemsOfType(serviceCodeForItem(ui_.popWebMode_->currentIndex()));
}

void WebSendCtr::closeEvent(QCloseEvent *event)
{
    // Closing the sharing window quits the program; a quit the user cancels keeps it open.
    event->ignore();
    // A handler replaces the default quit; the two are not run together.
    if (quitHandler_)
        quitHandler_();
    else
        QCoreApplication::quit();
}

// --- the preview ----------------------------------------------------------------------------

WebShowImage::WebShowImage(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void WebShowImage::setImageShow(const QImage &image)
{
    imageShow_ = image;
    update();
}

// The flag only changes the colour of the placeholder, so it has no visible effect while a photo
// is shown.
void WebShowImage::setDragIn(bool in)
{
    isDragIn_ = in;
    update();
}

// False without a delegate, which includes a window that has since been deleted, as the guarded
// pointer is then null.
bool WebShowImage::loadImageLocalPath(const QString &path)
{
    return delegate_ ? delegate_->loadImageLocalPath(path) : false;
}

// A candidate is decoded here as a test and decoded again by the window when it loads the path.
// Dropping notes.txt, a.png and b.png loads a.png and leaves b.png unread, provided a.png decodes.
void WebShowImage::dropPaths(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!WebSendCtr::creatImage(path).isNull()) {
            loadImageLocalPath(path);
            break;
        }
    }
    // A drop is not followed by a leave event, so the highlight has to be switched off here,
    // whether or not a picture was found.
    setDragIn(false);
}

// Accepts a drag whatever it carries, because the content is examined only at the drop.
void WebShowImage::dragEnterEvent(QDragEnterEvent *event)
{
    setDragIn(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void WebShowImage::dragLeaveEvent(QDragLeaveEvent *)
{
    setDragIn(false);
}

void WebShowImage::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // Called even with an empty list, for instance when only web links were dropped, since it also
    // resets the highlight.
    dropPaths(paths);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void WebShowImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    const qreal h = bounds.height();
    QPainterPath back;
    back.addRoundedRect(bounds, 6, 6);
    painter.fillPath(back, grey(0.1));
    painter.setPen(QPen(grey(0.17), 1));
    // A pen of width 1 is centred on its path, so the inset of 0.5 makes the line fill one whole
    // pixel; the darker line below lies one pixel further in.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setPen(QPen(grey(0.02), 1));
    painter.drawRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);

    if (imageShow_.isNull()) {
        const QColor colour = isDragIn_ ? QColor::fromRgbF(1.0f, 0.75f, 0.0f, 1.0f) : grey(0.9);
        QPen dashed(colour, 1);
        // Dash lengths count in pen widths, so with a pen of 1 this is 7 pixels on and 7 off.
        dashed.setDashPattern({7, 7});
        painter.setPen(dashed);
        painter.drawRoundedRect(bounds.adjusted(60, 30, -60, -30), 5, 5);
        const QFont font = kv::ui::fontOfSize(QStringLiteral("Times"), 30, true);
        painter.setFont(font);
        painter.setPen(colour);
        // The text's baseline-origin box at (120, 60), y up.
        const QFontMetricsF metrics(font);
        const QRectF where(120, 60, metrics.horizontalAdvance(QStringLiteral("Please Drag Photo Here")) + 4,
                           metrics.height());
        painter.drawText(flipRect(where, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Please Drag Photo Here"));
        return;
    }
    const QRectF area = bounds.adjusted(4, 4, -4, -4);
    // Small photos are enlarged too. In the 560 x 260 preview the area is 552 x 252; a 4000 x 2000
    // photo is scaled by 0.126 to 504 x 252 and starts at x = 4 + 24 = 28.
    const QRectF target = ToolControl::sizeMaxInSourceRect(area, QSizeF(imageShow_.size()));
    // A soft black shadow of blur radius 3 around the photo.
    for (int i = 3; i >= 1; --i) {
        QPainterPath shadow;
        // The three rectangles overlap, so the shadow darkens towards the photo: about 16 % black
        // in the outermost ring, 29 % in the next and 40 % at the edge. The photo is drawn last,
        // over their middle.
        shadow.addRect(target.adjusted(-i, -i, i, i));
        painter.fillPath(shadow, QColor(0, 0, 0, 40));
    }
    painter.drawImage(target, imageShow_);
}

// --- the background -------------------------------------------------------------------------

void WebSendBackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), grey(0.15));
}

void WebSendBackView::mousePressEvent(QMouseEvent *)
{
    // Taking the focus ends editing in the text field. The widget now holding it, normally this
    // background, then gives it up, so that no control is left focused.
    setFocus(Qt::MouseFocusReason);
    if (QWidget *focused = window()->focusWidget())
        focused->clearFocus();
}
