#include "inspector/SinglePreviewController.h"

#include "platform/ui/UiGeometry.h"
#include "timeline/render/RenderController.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

// --- list and choice ----------------------------------------------------------------------

void SinglePreviewMenu::setEntries(QList<Entry> entries)
{
    entries_ = std::move(entries);
    hasCustomItem_ = false;
    customLook_ = false;
    selectedIndex_ = shownIndex_ = -1;
}

QStringList SinglePreviewMenu::itemTitles() const
{
    QStringList titles;
    for (const Entry &entry : entries_)
        titles << nameWithoutExtension(entry.quartzName);
    if (hasCustomItem_)
        titles << kCustomTitle;
    return titles;
}

QString SinglePreviewMenu::nameWithoutExtension(const QString &quartzName)
{
    const qsizetype dot = quartzName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? quartzName.left(dot) : quartzName;
}

void SinglePreviewMenu::show(int index)
{
    shownIndex_ = index;
    selectedIndex_ = index;
}

void SinglePreviewMenu::showFirst()
{
    show(entries_.isEmpty() ? -1 : 0);
}

void SinglePreviewMenu::updateWithTitle(const QString &name)
{
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i)
        if (entries_[i].quartzName == name)
            found = i;
    const bool custom = name == kCustomName;
    customLook_ = custom;
    if (found >= 0) {
        show(found);
    } else {
        // Neither a template nor a custom motion: nothing of the library is shown.
        shownIndex_ = selectedIndex_ = -1;
    }
    if (custom) {
        hasCustomItem_ = true;
        selectedIndex_ = count();
    }
}

std::optional<QString> SinglePreviewMenu::choose(int index)
{
    if (index < 0 || index >= count())
        return std::nullopt;
    show(index);
    hasCustomItem_ = false;
    return entries_[index].quartzName;
}

// --- widgets ------------------------------------------------------------------------------

// The tile without title: the template's thumbnail filling it, the "NONE" look for a custom
// motion, black when no template is shown.
class SinglePreviewTile : public QWidget {
public:
    using QWidget::QWidget;
    QImage thumbnail;
    bool customLook = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (customLook) {
            painter.fillRect(rect(), Qt::white);
            QFont font = kv::ui::fontOfSize(QString(), 40);
            painter.setFont(font);
            painter.setPen(Qt::black);
            QFontMetricsF metrics(font);
            const qreal scale = std::min(1.0, (width() - 8) / metrics.horizontalAdvance(QStringLiteral("NONE")));
            font.setPixelSize(std::max(8, int(40 * scale)));
            painter.setFont(font);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("NONE"));
        } else if (!thumbnail.isNull()) {
            painter.drawImage(QRectF(rect()), thumbnail);
        } else {
            painter.fillRect(rect(), Qt::black);
        }
        painter.setPen(kv::ui::grey(0.05));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The pop-up: plain names while closed; each template's picture and indented name in the
// open menu.
class SinglePreviewPopUp : public QComboBox {
public:
    SinglePreviewPopUp(SinglePreviewController *owner, QWidget *parent) : QComboBox(parent), owner_(owner)
    {
        setIconSize(SinglePreviewController::kMenuPictureSize);
    }
    bool menuOpen = false;

    void showPopup() override
    {
        decorate(true);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        decorate(false);
    }
    void decorate(bool open)
    {
        menuOpen = open;
        const auto &entries = owner_->menu().entries();
        const QFont menuFont = kv::ui::fontOfSize(QStringLiteral("Lucida Grande"), 12);
        for (int i = 0; i < entries.size() && i < count(); ++i) {
            const QString name = SinglePreviewMenu::nameWithoutExtension(entries[i].quartzName);
            setItemText(i, open ? QStringLiteral("  %1").arg(name) : name);
            setItemIcon(i, open ? QIcon(QPixmap::fromImage(SinglePreviewController::menuPicture(entries[i].thumbnail)))
                                : QIcon());
            setItemData(i, open ? QVariant(menuFont) : QVariant(), Qt::FontRole);
        }
    }

private:
    SinglePreviewController *owner_;
};

SinglePreviewController::SinglePreviewController(QWidget *parent)
    : QWidget(parent), popUp_(new SinglePreviewPopUp(this, this)), tile_(new SinglePreviewTile(this))
{
    QObject::connect(popUp_, qOverload<int>(&QComboBox::activated), [this](int index) { quartzItemDidChange(index); });
    layoutIn(QSize(260, 66));
}

void SinglePreviewController::layoutIn(const QSize &size)
{
    resize(size);
    const int tileHeight = size.height();
    tile_->setGeometry(0, 0, tileHeight * 4 / 3, tileHeight);
    popUp_->setGeometry(tile_->width() + 8, 0, size.width() - tile_->width() - 8, 24);
}

QComboBox *SinglePreviewController::ppBtnQuartzItems() const
{
    return popUp_;
}

QWidget *SinglePreviewController::vQuartzPreviewView() const
{
    return tile_;
}

void SinglePreviewController::setORenderController(std::shared_ptr<const RenderController> controller)
{
    oRenderController_ = std::move(controller);
}

void SinglePreviewController::setupWithQuartzType(int type)
{
    if (!oRenderController_)
        return;
    quartzType_ = type;
    QList<SinglePreviewMenu::Entry> entries;
    for (const auto &item : oRenderController_->quartzItemsOfQuartzType(type))
        if (item)
            entries.append({item->strQuartzName(), item->imgThumbnailImage(), item->dBestDuration()});
    menu_.setEntries(std::move(entries));
    menu_.showFirst();
    refresh();
}

void SinglePreviewController::updateWithTitle(const QString &name)
{
    menu_.updateWithTitle(name);
    refresh();
}

void SinglePreviewController::quartzItemDidChange(int index)
{
    const std::optional<QString> name = menu_.choose(index);
    refresh();
    if (name && oDelegate_)
        oDelegate_->previewItemDidChangedToNewTitle(*name);
}

QImage SinglePreviewController::menuPicture(const QImage &thumbnail)
{
    QImage picture(kMenuPictureSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    if (!thumbnail.isNull()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(picture.rect()), thumbnail);
    }
    return picture;
}

void SinglePreviewController::refresh()
{
    const QStringList titles = menu_.itemTitles();
    popUp_->blockSignals(true);
    popUp_->clear();
    popUp_->addItems(titles);
    if (popUp_->menuOpen)
        popUp_->decorate(true);
    popUp_->setCurrentIndex(menu_.selectedIndex());
    popUp_->blockSignals(false);

    const int shown = menu_.shownIndex();
    tile_->thumbnail = shown >= 0 ? menu_.entries()[shown].thumbnail : QImage();
    tile_->customLook = menu_.isCustomLook();
    tile_->update();
}
