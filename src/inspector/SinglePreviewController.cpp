/*
 * Keeps a list of templates and the choice made in it as plain state, then redraws a pop-up and a
 * preview tile from that state. Set-up, a name from the panel and a user's choice all change the
 * menu first and then call refresh(), which rebuilds the pop-up and hands the shown entry to the
 * tile. Only a user's choice of a template goes on to the delegate. A library has to be set before
 * setupWithQuartzType(), since without one the call leaves everything as it was.
 */
#include "inspector/SinglePreviewController.h"

#include "inspector/PanelViews.h"
#include "inspector/QuartzPreviewController.h"
#include "inspector/QuartzPreviewView.h"
#include "platform/ui/UiGeometry.h"
#include "timeline/render/RenderController.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

// --- list and choice ----------------------------------------------------------------------

void SinglePreviewMenu::setEntries(QList<Entry> entries)
{
    // The old indexes and the "Custom" item belong to the old list, so they go with it. Nothing is
    // selected until showFirst() or updateWithTitle() follows.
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
    // Only the last dot counts, and not one in first place: "a.b.qtz" gives "a.b", while ".qtz"
    // and a name without a dot stay whole.
    return dot > 0 ? quartzName.left(dot) : quartzName;
}

void SinglePreviewMenu::show(int index)
{
    // The index is not checked here: callers pass -1 or a valid entry. The two indexes part only
    // when updateWithTitle() selects the "Custom" item.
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
    // The search stops at the first match, so of two entries with the same name the earlier one is
    // shown.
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
    // The "Custom" item sits right after the templates, so its index equals count(): with 3
    // templates it is item 3. It stays listed when a later call names a template; choose() and
    // setEntries() remove it.
    if (custom) {
        hasCustomItem_ = true;
        selectedIndex_ = count();
    }
}

std::optional<QString> SinglePreviewMenu::choose(int index)
{
    // The "Custom" item has index count() and so falls out here too, before any state changes.
    if (index < 0 || index >= count())
        return std::nullopt;
    show(index);
    hasCustomItem_ = false;
    return entries_[index].quartzName;
}

// --- widgets ------------------------------------------------------------------------------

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
    // Items are matched to entries by position. The loop stops at the shorter of the two lists,
    // which leaves a trailing "Custom" item without picture or indent.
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
    : QWidget(parent), popUp_(new SinglePreviewPopUp(this, this))
{
    // The tile draws its "NONE" look over what is behind it: a light backing keeps it legible
    // on the panels' dark grey.
    auto *back = new NormalDisplayView(this);
    back->setEnumContentType(0);
    back->setClDisplayColor(kv::ui::grey(0.85));
    tileBack_ = back;
    tile_ = new QuartzPreviewView(tileBack_);
    tile_->bCanBeDragged = false;
    tile_->bCanPreview = false;
    // Qt emits activated for user choices only, so the setCurrentIndex() call in refresh() is not
    // reported back as a choice.
    QObject::connect(popUp_, qOverload<int>(&QComboBox::activated), [this](int index) { quartzItemDidChange(index); });
    layoutIn(QSize(260, QuartzPreviewView::viewSizeWithTitleOrNot(false).height()));
}

void SinglePreviewController::layoutIn(const QSize &size)
{
    resize(size);
    const int tileHeight = size.height();
    // Integer arithmetic rounds the 4:3 width up: height 75 gives 302 / 3 = 100, and height 76
    // gives 306 / 3 = 102. At 260 wide and 75 high the pop-up then starts at 108 and is 152 wide.
    tileBack_->setGeometry(0, 0, (tileHeight * 4 + 2) / 3, tileHeight);
    tile_->setGeometry(tileBack_->rect());
    // Comes after setGeometry() because the tile needs its final size for this call.
    tile_->initInterfaceWithoutTitle();
    popUp_->setGeometry(tileBack_->width() + 8, 0, size.width() - tileBack_->width() - 8, 24);
}

QComboBox *SinglePreviewController::ppBtnQuartzItems() const
{
    return popUp_;
}

void SinglePreviewController::setORenderController(std::shared_ptr<const RenderController> controller)
{
    oRenderController_ = std::move(controller);
}

// Replaces any library set through setORenderController(), and a null browser clears it. The list
// itself is not rebuilt until setupWithQuartzType().
void SinglePreviewController::setOQuartzPreviewController(QuartzPreviewController *browser)
{
    oQuartzPreviewController_ = browser;
    oRenderController_ = browser ? browser->oRenderController() : nullptr;
}

void SinglePreviewController::setupWithQuartzType(int type)
{
    if (!oRenderController_)
        return;
    // Has to be stored before refresh(), because showOnTile() picks the loop length by this type.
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
    // Runs even when nothing was chosen, which puts the pop-up back on the menu's own selection.
    // It also precedes the report, so a delegate that calls updateWithTitle() finds the picker
    // already up to date.
    refresh();
    if (name && oDelegate_)
        oDelegate_->previewItemDidChangedToNewTitle(*name);
}

QImage SinglePreviewController::menuPicture(const QImage &thumbnail)
{
    QImage picture(kMenuPictureSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The fill also makes a missing thumbnail a plain black
    // picture.
    picture.fill(Qt::black);
    if (!thumbnail.isNull()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The thumbnail is stretched to the whole 68 x 51 area; a 4:3 picture keeps its
        // proportions, another shape does not.
        painter.drawImage(QRectF(picture.rect()), thumbnail);
    }
    return picture;
}

void SinglePreviewController::refresh()
{
    const QStringList titles = menu_.itemTitles();
    // Clearing and refilling moves the current index several times; listeners on the combo box
    // must not see these passing values.
    popUp_->blockSignals(true);
    popUp_->clear();
    popUp_->addItems(titles);
    // The rebuilt items have lost their pictures and font, which an open menu still needs.
    if (popUp_->menuOpen)
        popUp_->decorate(true);
    // Adding items to an empty combo box selects the first one, so the index is set afterwards,
    // also when it is -1 for no selection.
    popUp_->setCurrentIndex(menu_.selectedIndex());
    popUp_->blockSignals(false);

    showOnTile(menu_.shownIndex());
    tile_->switchToCustomType(menu_.isCustomLook());
}

void SinglePreviewController::showOnTile(int index)
{
    if (index >= 0 && tile_->strTitle() == menu_.entries()[index].quartzName && tile_->bCanPreview)
        return; // the same template: a running preview keeps running
    // The running preview ends while the tile still has its old title and delegate; both are
    // replaced below.
    tile_->stopPreviewing();
    tile_->clearRenderingImage();
    if (index < 0) {
        tile_->setThumbnail(QImage());
        tile_->setStrTitle(QString());
        tile_->bCanPreview = false;
        tile_->oDelegate = nullptr;
        return;
    }
    const SinglePreviewMenu::Entry &entry = menu_.entries()[index];
    tile_->enumQuartzType = quartzType_;
    tile_->setThumbnail(entry.thumbnail);
    tile_->setStrTitle(entry.quartzName);
    // The tile is reused, so a ratio of 2 left by a slideshow template has to be reset.
    tile_->dTimeRatio = 1;
    // One preview loop: 6 s for titles, 3 s for motions and transitions, and for slideshows the
    // template's best length played at twice the pace.
    tile_->dBestDuration = quartzType_ == 4 ? 6 : 3;
    if (quartzType_ == 0) {
        tile_->dBestDuration = entry.bestDuration;
        tile_->dTimeRatio = 2;
    }
    tile_->oDelegate = oQuartzPreviewController_;
    // With a library but no browser there is nobody to render frames, so the tile shows just the
    // thumbnail. The early return above then does not apply and the tile is set up anew each time.
    tile_->bCanPreview = oQuartzPreviewController_ != nullptr;
    tile_->initInterfaceWithoutTitle();
}
