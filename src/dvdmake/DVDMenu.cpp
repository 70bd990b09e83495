/*
 * Keeps the values of one menu page and paints them into a picture. Painting lays the background
 * over the whole page first, then fits each item's picture into its frame in list order, so later
 * items cover earlier ones. The background is loaded on first use and cached under a lock until
 * updateBackgroundImage() drops it. Archiving, decoding and copying each handle the same set of
 * values.
 */
#include "dvdmake/DVDMenu.h"

#include "dvdmake/DVDCoding.h"
#include "platform/foundation/GeometryStrings.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

KV_REGISTER_CODING_CLASS(DVDMenu);

QStringList DVDMenu::allCoderKeys()
{
    return {QStringLiteral("menuSizeObject"), QStringLiteral("duration"),
            QStringLiteral("items"),          QStringLiteral("music"),
            QStringLiteral("backgroundResource"), QStringLiteral("thumbnailPath"),
            QStringLiteral("category"),       QStringLiteral("name")};
}

QSizeF DVDMenu::menuSizeForAspectType(int64_t aspectType)
{
    // 480 x 16 / 9 is 853.3, and 854 is the next even number. aspectType() maps both sizes back:
    // 640 / 480 gives 0, 854 / 480 = 1.78 gives 1.
    return aspectType == 0 ? QSizeF(640, 480) : QSizeF(854, 480);
}

QString DVDMenu::menuSizeObject() const { return kv::stringFromSize(menuSize_); }

// Unreadable text gives the invalid size -1 x -1, for which imageAtTime() returns a null picture.
void DVDMenu::setMenuSizeObject(const QString &text) { menuSize_ = kv::sizeFromString(text).value_or(QSizeF()); }

void DVDMenu::setBackgroundResource(const std::shared_ptr<DVDMenuBackgroundResource> &resource)
{
    backgroundResource_ = resource;
    updateBackgroundImage();
}

void DVDMenu::encodeWithCoder(kv::KeyedArchiver &coder)
{
    using namespace dvdcoding;
    coder.encodeObject(menuSizeObject(), QStringLiteral("menuSizeObject"));
    encodeNumber(coder, duration_, QStringLiteral("duration"));
    coder.encodeObject(QVariant(archivedList(coder, items_, QStringLiteral("Menu item"))), QStringLiteral("items"));
    coder.encodeObject(music_, QStringLiteral("music"));
    coder.encodeObject(backgroundResource_, QStringLiteral("backgroundResource"));
    coder.encodeObject(thumbnailPath_, QStringLiteral("thumbnailPath"));
    coder.encodeObject(category_, QStringLiteral("category"));
    coder.encodeObject(name_, QStringLiteral("name"));
}

bool DVDMenu::initWithCoder(kv::KeyedUnarchiver &coder)
{
    using namespace dvdcoding;
    const QString className = this->className();
    if (!requireKeys(coder, className, allCoderKeys()))
        return false;
    const QString sizeText = coder.decodeString(QStringLiteral("menuSizeObject"));
    const auto size = kv::sizeFromString(sizeText);
    // The size is judged only while the coder has no error, so an earlier message is kept. Zero
    // passes; a negative side is refused.
    if (!coder.failed() && (!size || size->width() < 0 || size->height() < 0)) {
        coder.failWithError(QStringLiteral("%1: \"%2\" is not a page size").arg(className, sizeText));
        return false;
    }
    // After an earlier coder failure there may be no size here, hence the fallback instead of a
    // plain dereference.
    menuSize_ = size.value_or(QSizeF());
    duration_ = decodeReal(coder, className, QStringLiteral("duration"));
    items_ = decodeObjectList<DVDMenuItem>(coder, className, QStringLiteral("items"));
    music_ = coder.decodeObject(QStringLiteral("music"));
    // Going through the setter also drops a background cached before decoding.
    setBackgroundResource(decodeObjectAs<DVDMenuBackgroundResource>(coder, className, QStringLiteral("backgroundResource")));
    thumbnailPath_ = coder.decodeString(QStringLiteral("thumbnailPath"));
    category_ = coder.decodeString(QStringLiteral("category"));
    name_ = coder.decodeString(QStringLiteral("name"));
    return !coder.failed();
}

int64_t DVDMenu::aspectType() const
{
    // The floor of 1 keeps a zero height from dividing by zero. 720 x 480 gives 1.5, which is 0.17
    // away from 4/3, so it counts as 1.
    const double ratio = menuSize_.width() / std::max(menuSize_.height(), 1.0);
    return std::fabs(ratio - 4.0 / 3.0) < 0.1 ? 0 : 1;
}

QString DVDMenu::identifier() const
{
    // The aspect comes from the current size, so resizing a page can change its identifier, for
    // example from "Gold:Main:0" to "Gold:Main:1".
    return QStringLiteral("%1:%2:%3").arg(category_, name_).arg(aspectType());
}

std::shared_ptr<DVDMenu> DVDMenu::copy() const
{
    auto page = std::make_shared<DVDMenu>();
    page->setMenuSizeObject(menuSizeObject());
    page->duration_ = duration_;
    page->music_ = music_;
    // Both pages share one background resource. The new page has loaded nothing yet, so there is
    // no cache to drop.
    page->backgroundResource_ = backgroundResource_;
    page->thumbnailPath_ = thumbnailPath_;
    page->category_ = category_;
    page->name_ = name_;
    page->items_.reserve(items_.size());
    for (const auto &item : items_) {
        // Null entries are left out, so positions in the copy can differ from those in the source.
        if (item)
            page->items_.append(item->copy());
    }
    return page;
}

QList<std::shared_ptr<DVDMenuItem>> DVDMenu::itemsForType(int64_t type) const
{
    QList<std::shared_ptr<DVDMenuItem>> out;
    for (const auto &item : items_) {
        if (item && item->type() == type)
            out.append(item);
    }
    return out;
}

QList<std::shared_ptr<DVDMenuItem>> DVDMenu::titleItems() const
{
    return itemsForType(DVDMenuItemTypeTitleFrame) + itemsForType(DVDMenuItemTypeTextTitle);
}

std::shared_ptr<DVDMenuItem> DVDMenu::buttonForButtonType(int64_t buttonType) const
{
    std::shared_ptr<DVDMenuItem> found;
    for (const auto &item : items_) {
        if (item && item->type() == DVDMenuItemTypeButton && item->buttonResource()
            && item->buttonResource()->type() == buttonType)
            found = item;
    }
    return found;
}

QImage DVDMenu::backgroundImage() const
{
    // The lock is held during the load, so a second thread waits for the picture instead of
    // reading it too. A null result is remembered as well.
    std::lock_guard lock(backgroundLock_);
    if (!backgroundLoaded_) {
        backgroundCache_ = backgroundResource_ ? backgroundResource_->backgroundImage() : QImage();
        backgroundLoaded_ = true;
    }
    return backgroundCache_;
}

// Call this after changing the resource in place, for example its path, because the page only
// notices a new resource given to setBackgroundResource().
void DVDMenu::updateBackgroundImage()
{
    std::lock_guard lock(backgroundLock_);
    backgroundCache_ = QImage();
    backgroundLoaded_ = false;
}

namespace {

QRectF scaled(const QRectF &source, const QRectF &container, bool fill)
{
    const float rw = float(source.width() / container.width());
    const float rh = float(source.height() / container.height());
    // The factor is source size over container size, and the source is divided by it. For 640 x
    // 480 in 854 x 480 the ratios are 0.749 and 1: fit takes 1 and gives 640 x 480 at x = 107,
    // fill takes 0.749 and gives 854 x 640.5 at y = -80.25.
    float f = fill ? std::min(rw, rh) : std::max(rw, rh);
    // A NaN ratio (empty container) also ends at the floor.
    if (!(f >= 0.01f))
        f = 0.01f;
    // The floor of 0.01 limits enlargement to 100 times: a 1 x 1 source fitted into 854 x 480
    // becomes 100 x 100.
    const double w = source.width() / f;
    const double h = source.height() / f;
    return QRectF(container.x() + (container.width() - w) * 0.5, container.y() + (container.height() - h) * 0.5, w, h);
}

} // namespace

QRectF DVDMenu::scaleRectIn(const QRectF &source, const QRectF &container) { return scaled(source, container, false); }

QRectF DVDMenu::scaleRectFull(const QRectF &source, const QRectF &container) { return scaled(source, container, true); }

void DVDMenu::drawImageIn(QPainter *painter, const QImage &image, const QRectF &rect)
{
    if (!painter || image.isNull())
        return;
    painter->drawImage(scaleRectIn(QRectF(QPointF(), image.size()), rect), image);
}

void DVDMenu::drawImageFull(QPainter *painter, const QImage &image, const QRectF &rect)
{
    if (!painter || image.isNull())
        return;
    // A filled image can reach past `rect`, and no clip is set here; a caller that needs the edges
    // cut must clip the painter first.
    painter->drawImage(scaleRectFull(QRectF(QPointF(), image.size()), rect), image);
}

QImage DVDMenu::imageAtTime(int64_t time) const
{
    const int w = int(std::ceil(menuSize_.width()));
    const int h = int(std::ceil(menuSize_.height()));
    // The upper limit also bounds memory: 8192 x 8192 at 4 bytes per pixel is 256 MiB.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return {};
    // A new QImage of a given size starts with undefined pixels, so it has to be cleared before
    // blending onto it.
    QImage page(w, h, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::transparent);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageFull(&painter, backgroundImage(), QRectF(0, 0, menuSize_.width(), menuSize_.height()));
    for (const auto &item : items_) {
        if (!item)
            continue;
        const QImage picture = item->imageAtTime(time);
        if (picture.isNull())
            continue;
        // Item frames are written with the origin at the bottom left; the raster's rows run down.
        const QRectF f = item->frame();
        // On a page 480 high, an item at y = 20 with height 50 gets its top edge at row 410.
        const QRectF raster(f.x(), menuSize_.height() - f.y() - f.height(), f.width(), f.height());
        drawImageIn(&painter, picture, raster);
    }
    // The painter must let go of the page before the page is returned.
    painter.end();
    return page;
}
