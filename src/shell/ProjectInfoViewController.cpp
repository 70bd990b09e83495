/*
 * Draws one project card and turns the mouse, key and text events of its child views into calls on
 * the controller, which passes them to its delegate if one is set. Data comes in through
 * updateInterfaceWith and updatePreviewImage, which leave texts and fitted pictures in the child
 * views for the next paint. A name edit runs from nameEditingBegan to nameEditingEnded, and
 * strTempString holds the old name in between. The background functions keep their last picture in
 * plain static variables without a lock, so everything here belongs to the main thread.
 */
#include "shell/ProjectInfoViewController.h"

#include "platform/ui/NamedImage.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The card's pictures, loaded once for the process (main thread).
struct CardImages
{
    QImage folder = kv::ui::NamedImage::image(QStringLiteral("PIVC_ProjectFolder.png"));
    QImage deleteHighlight = kv::ui::NamedImage::image(QStringLiteral("PIVC_DeleteHighlight.png"));
    QImage deleteDarkness = kv::ui::NamedImage::image(QStringLiteral("PIVC_DeleteDarkness.png"));
};

const CardImages &cardImages()
{
    // The pictures are looked up on the first call, which a card's constructor makes, not during
    // static initialisation. QImage shares its pixels, so the cards copying from here do not
    // multiply them.
    static const CardImages images;
    return images;
}

// A one-entry cache of a drawn picture keyed by size and radius.
struct BackgroundCache
{
    // No real size is negative, so the first request cannot match and has to draw.
    double width = -1, height = -1, radius = -1;
    QImage image;

    template <class Draw>
    QImage get(double w, double h, double r, Draw draw)
    {
        // The sizes are compared exactly, and a null picture never counts as a hit. Only one entry
        // is kept: callers alternating between two sizes would redraw on each call.
        if (!(w == width && h == height && r == radius) || image.isNull()) {
            width = w;
            height = h;
            radius = r;
            image = draw();
        }
        return image;
    }
};

QImage newPicture(double width, double height)
{
    // Rounding up keeps a fractional last pixel, and the minimum of 1 avoids a null image that no
    // painter could open: 80.2 x 0 becomes 81 x 1.
    QImage image(QSize(std::max(1, int(std::ceil(width))), std::max(1, int(std::ceil(height)))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    return image;
}

// Paints the gradient over the whole rectangle, then lays it on the rounded mask with SourceIn,
// which multiplies it by the mask's alpha. The corners stay transparent and the smoothed edge
// pixels stay partly so.
QImage gradientBackground(double width, double height, double radius, const QColor &c1, const QColor &c2)
{
    QImage gradient = newPicture(width, height);
    {
        // The inner block ends this painter before the gradient is read as a source below.
        QPainter p(&gradient);
        // Bottom to top through c1, c2, c1.
        QLinearGradient g(0, height, 0, 0);
        g.setColorAt(0, c1);
        g.setColorAt(0.5, c2);
        g.setColorAt(1, c1);
        p.fillRect(QRectF(0, 0, width, height), g);
    }
    // The copy belongs to this call, so painting on it leaves the mask kept in the cache of
    // backMaskImage as it was.
    QImage result = backMaskImage(width, height, radius).copy();
    QPainter p(&result);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.drawImage(0, 0, gradient);
    return result;
}

QLabel *infoLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(200, 200, 200));
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSizeF(9);
    label->setFont(font);
    // The labels lie above the card's background view; letting the mouse through means that a
    // click on a text still chooses the card and its tool tip still shows.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Only the alpha of this white shape matters to gradientBackground. The chosen and the applied
// background share the mask when their size and radius are equal.
QImage backMaskImage(double width, double height, double radius)
{
    static BackgroundCache cache;
    return cache.get(width, height, radius, [&] {
        QImage mask = newPicture(width, height);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
        p.fillPath(path, Qt::white);
        return mask;
    });
}

QImage backChoosenImage(double width, double height, double radius)
{
    // This cache is separate from the one in backUnchoosenImage, so a chosen and an applied card
    // in one list do not push out each other's picture.
    static BackgroundCache cache;
    return cache.get(width, height, radius,
                     [&] { return gradientBackground(width, height, radius, QColor(70, 100, 140), QColor(60, 80, 125)); });
}

QImage backUnchoosenImage(double width, double height, double radius)
{
    static BackgroundCache cache;
    return cache.get(width, height, radius,
                     [&] { return gradientBackground(width, height, radius, QColor(30, 60, 100), QColor(20, 40, 85)); });
}

// --- ProjectInfoView ------------------------------------------------------------------------

ProjectInfoView::ProjectInfoView(ProjectInfoViewController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setFocusPolicy(Qt::ClickFocus);
}

// Reads the controller's current record on each call, so there is no text until
// updateInterfaceWith has supplied one. An open, damaged project is described as "Open in the
// window. Damaged." followed by the reason.
QString ProjectInfoView::accessibleText(QAccessible::Text t) const
{
    if (!controller_ || !controller_->projectInfo())
        return {};
    const ProjectInfoItem &record = *controller_->projectInfo();
    if (t == QAccessible::Description) {
        // The open project's card looks applied; a screen reader says so too.
        QStringList said;
        if (bIsApplied)
            said << QStringLiteral("Open in the window.");
        if (record.isDamaged())
            said << QStringLiteral("Damaged. ") + record.strDamage;
        return said.join(QLatin1Char(' '));
    }
    return t == QAccessible::Name ? record.strProjectName : QString();
}

void ProjectInfoView::makeViewChoosenOrNot(bool chosen)
{
    if (chosen != bIsChoosen) {
        bIsChoosen = chosen;
        update();
    }
}

void ProjectInfoView::makeViewAppliedOrNot(bool applied)
{
    if (applied != bIsApplied) {
        bIsApplied = applied;
        update();
    }
}

// Paints from back to front: background, icon, outline, picture. The chosen look wins over the
// applied one when a card is both, and a card that is neither gets no background.
void ProjectInfoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 6 on each side turns a 320 x 86 card into a 308 x 74 background.
    const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
    if (bIsChoosen)
        painter.drawImage(r.topLeft(), backChoosenImage(r.width(), r.height(), dBackRadius));
    else if (bIsApplied)
        painter.drawImage(r.topLeft(), backUnchoosenImage(r.width(), r.height(), dBackRadius));
    if (!imgTypeImage.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rctTypeFrame, imgTypeImage);
    }
    QPainterPath outline;
    // The path lies 1 pixel outside the preview and the pen is 2 wide, so the line covers the 2
    // pixels around the frame and the picture drawn next does not hide it.
    outline.addRoundedRect(rctPreviewFrame.adjusted(-1, -1, 1, 1), dPreviewRadius, dPreviewRadius);
    painter.setPen(QPen(bIsChoosen ? QColor(Qt::white) : QColor::fromRgbF(0.3f, 0.3f, 0.3f), 2));
    painter.drawPath(outline);
    if (!imgMaskedImage.isNull())
        painter.drawImage(rctPreviewFrame, imgMaskedImage);
}

void ProjectInfoView::mousePressEvent(QMouseEvent *event)
{
    controller_->chooseProjectInfoView();
    event->accept();
}

// Qt sends this in place of the second press, so the card is chosen again before the request to
// open it.
void ProjectInfoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    controller_->chooseProjectInfoView();
    controller_->openProjectInfoView();
    event->accept();
}

// Keys arrive here while the background view has the focus, which chooseProjectInfoView gives it.
// While the name field has the focus, Delete and Backspace edit the name instead.
void ProjectInfoView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        controller_->openProjectInfoView();
    else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        controller_->deleteProjectInfoView();
    event->accept(); // every other key is consumed
}

// --- ProjectDeleteView ------------------------------------------------------------------------

ProjectDeleteView::ProjectDeleteView(ProjectInfoViewController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setToolTip(QStringLiteral("Delete Project"));
    setAccessibleName(QStringLiteral("Delete Project"));
    kv::ui::setAccessibleRole(this, QAccessible::Button);
}

void ProjectDeleteView::makeViewDeletableOrNot(bool deletable)
{
    bIsMouseEntered = deletable;
    update();
}

void ProjectDeleteView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage &image = bIsMouseEntered ? imgDeleteHighlight : imgDeleteDarkness;
    if (!image.isNull())
        painter.drawImage(QRectF(rect()), image);
}

void ProjectDeleteView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    makeViewDeletableOrNot(true);
    // The highlight is set first, so a delegate that asks isDeletable during this call already
    // gets true.
    controller_->didBecomeDeletable();
}

void ProjectDeleteView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    makeViewDeletableOrNot(false);
}

void ProjectDeleteView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    controller_->deleteProjectInfoView();
}

// --- ProjectTextField -------------------------------------------------------------------------

ProjectTextField::ProjectTextField(ProjectInfoViewController *controller, QWidget *parent)
    : QLineEdit(parent), controller_(controller)
{
    setAccessibleName(QStringLiteral("Project name"));
    setFrame(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    setPalette(palette);
    QFont font = this->font();
    font.setBold(true);
    setFont(font);
    // Qt can send this signal for Return and again when the focus leaves. nameEditingEnded ignores
    // a second one because the first has cleared strTempString.
    connect(this, &QLineEdit::editingFinished, this, [this] { controller_->nameEditingEnded(); });
}

void ProjectTextField::mousePressEvent(QMouseEvent *event)
{
    // Choosing the card gives the card the focus; the click then goes on into the name.
    controller_->chooseProjectTextField();
    // If the field was already being edited, the detour through the card took the focus away, so a
    // changed name has gone through nameEditingEnded and a new edit begins here.
    setFocus(Qt::MouseFocusReason);
    QLineEdit::mousePressEvent(event);
}

void ProjectTextField::focusInEvent(QFocusEvent *event)
{
    controller_->nameEditingBegan();
    QLineEdit::focusInEvent(event);
}

void ProjectTextField::keyPressEvent(QKeyEvent *event)
{
    // The base class handles Return first and reports the end of editing; only then is the focus
    // given up.
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        clearFocus();
}

// --- ProjectInfoViewController ----------------------------------------------------------------

ProjectInfoViewController::ProjectInfoViewController(QWidget *parent) : QWidget(parent)
{
    // Created first, this view is the lowest of the siblings, so the name, labels and badge lie on
    // top of it and get the mouse where they accept it. Qt deletes them all with the card.
    vProjectInfoView = new ProjectInfoView(this, this);
    edtInfoName = new ProjectTextField(this, this);
    tldInfoLength = infoLabel(this);
    tldInfoSize = infoLabel(this);
    tldInfoDate = infoLabel(this);
    vDeleteBackView = new ProjectDeleteView(this, this);
    vDeleteBackView->imgDeleteHighlight = cardImages().deleteHighlight;
    vDeleteBackView->imgDeleteDarkness = cardImages().deleteDarkness;
    resize(320, kCardHeight);
    // Qt holds back the resize event of a hidden widget until it is shown, so the parts are placed
    // here once directly.
    layoutParts();
}

void ProjectInfoViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

// Only the text width and the badge follow the card's width. At 320 the texts are 320 - 146 - 32 =
// 142 wide and the badge starts at 292; at 180 the width would be 2 and is held at 10.
void ProjectInfoViewController::layoutParts()
{
    const int w = width();
    vProjectInfoView->setGeometry(rect());
    vProjectInfoView->rctTypeFrame = QRectF(14, 27, 32, 32);
    vProjectInfoView->rctPreviewFrame = QRectF(54, 13, 80, 60);
    const int textX = 146, textWidth = std::max(10, w - textX - 32);
    edtInfoName->setGeometry(textX - 2, 10, textWidth + 2, 20);
    tldInfoLength->setGeometry(textX, 32, textWidth, 14);
    tldInfoSize->setGeometry(textX, 47, textWidth, 14);
    tldInfoDate->setGeometry(textX, 62, textWidth, 14);
    vDeleteBackView->setGeometry(w - 28, 12, 16, 16);
    if (oProjectInfo)
        updatePreviewImage(vProjectInfoView->imgPreviewImage);
}

void ProjectInfoViewController::updateInterfaceWith(const std::shared_ptr<ProjectInfoItem> &record)
{
    oProjectInfo = record;
    if (!record)
        return;
    // From here on a record is present; a null one has been kept too, but leaves the icon and
    // texts as they were.
    vProjectInfoView->imgTypeImage = cardImages().folder;
    vProjectInfoView->update();
    if (!strTempString) // not while the user edits the name
        edtInfoName->setText(record->strProjectName);
    // A negative length counts as 0. A length of 3725 is shown as 01:02:05, and the hours are not
    // wrapped after 24.
    const qint64 length = std::max<qint64>(0, record->iProjectLength);
    // A damaged project says so where its length stands, the reason in its tool tip.
    QPalette palette = tldInfoLength->palette();
    // The colour is set in both cases, because a card that showed a damaged project must turn grey
    // again once a save has made it whole.
    palette.setColor(QPalette::WindowText, record->isDamaged() ? QColor(240, 90, 80) : QColor(200, 200, 200));
    tldInfoLength->setPalette(palette);
    tldInfoLength->setText(record->isDamaged() ? QStringLiteral("Damaged")
                                               : QString::asprintf("%02lld:%02lld:%02lld", length / 3600, (length / 60) % 60, length % 60));
    vProjectInfoView->setToolTip(record->strDamage);
    tldInfoSize->setText(QStringLiteral("%1x%2").arg(qint64(record->szProjectResolution.width())).arg(qint64(record->szProjectResolution.height())));
    tldInfoDate->setText(record->strProjectCreationDate);
}

QString ProjectInfoViewController::lengthText() const { return tldInfoLength->text(); }
QString ProjectInfoViewController::sizeText() const { return tldInfoSize->text(); }
QString ProjectInfoViewController::dateText() const { return tldInfoDate->text(); }

QImage ProjectInfoViewController::roundedPreview(const QImage &image, const QSize &box, double radius)
{
    const double W = box.width(), H = box.height();
    // These cases give a null image, and they also keep the two divisions below from having a zero
    // divisor.
    if (image.isNull() || radius == 0 || W < 1 || H < 1)
        return QImage();
    const double a = double(image.width()) / image.height(), b = W / H;
    const QSizeF drawn = a > b ? QSizeF(H * a, H) : QSizeF(W, W / a);
    const QRectF target((W - drawn.width()) / 2, (H - drawn.height()) / 2, drawn.width(), drawn.height());
    QImage result(box, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath mask;
    mask.addRoundedRect(QRectF(0, 0, W, H), radius, radius);
    painter.fillPath(mask, Qt::white);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.drawImage(target, image);
    return result;
}

void ProjectInfoViewController::updatePreviewImage(const QImage &image)
{
    // The unfitted picture is kept so that layoutParts can fit it again. That call passes this
    // very member, and assigning a QImage to itself is harmless.
    vProjectInfoView->imgPreviewImage = image;
    const QSize box = vProjectInfoView->rctPreviewFrame.size().toSize();
    if (image.isNull() || vProjectInfoView->dPreviewRadius == 0) {
        vProjectInfoView->imgMaskedImage = QImage();
    } else if (box.width() >= 1 && box.height() >= 1) {
        vProjectInfoView->imgMaskedImage = roundedPreview(image, box, vProjectInfoView->dPreviewRadius);
    }
    vProjectInfoView->update();
}

// Compares creation strings, not addresses, so a record read anew from the same project folder
// still matches. A missing record on either side gives false.
bool ProjectInfoViewController::isRelatedTo(const ProjectInfoItem *record) const
{
    return record && oProjectInfo && oProjectInfo->strProjectCreationDate == record->strProjectCreationDate;
}

// Sets only this card's own look; taking it from another card is left to the delegate. Moving the
// focus can end a name edit in another card, so that rename request comes before this choice is
// reported.
void ProjectInfoViewController::chooseProjectInfoView()
{
    getChoosen();
    vProjectInfoView->setFocus(Qt::MouseFocusReason);
    if (oDelegate)
        oDelegate->chooseProjectInfoFrom(this);
}

void ProjectInfoViewController::openProjectInfoView()
{
    if (oDelegate)
        oDelegate->openPorjectInfoFrom(this);
}

void ProjectInfoViewController::deleteProjectInfoView()
{
    if (oDelegate)
        oDelegate->deleteProjectInfoFrom(this);
}

void ProjectInfoViewController::didBecomeDeletable()
{
    if (oDelegate)
        oDelegate->becomeDeletableFrom(this);
}

// The stored text is both the name to go back to and the sign that an edit is running; being
// optional, it works for an empty name too.
void ProjectInfoViewController::nameEditingBegan()
{
    strTempString = edtInfoName->text();
}

void ProjectInfoViewController::nameEditingEnded()
{
    if (!strTempString)
        return;
    const QString before = *strTempString;
    // Cleared before the delegate is asked, so a further end of editing during that call returns
    // at once, and updateInterfaceWith may set the field again.
    strTempString.reset();
    const QString name = edtInfoName->text();
    if (name == before)
        return;
    // Without a delegate, or when it says no, the old name returns to the field. An accepted name
    // stays there and the delegate is told to store it.
    if (!oDelegate || !oDelegate->shouldSetProjectNameFrom(name, this)) {
        edtInfoName->setText(before);
        return;
    }
    oDelegate->didUpdateProjectName(name, this);
}
