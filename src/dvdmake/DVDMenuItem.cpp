/*
 * Describes one item of a menu page and produces its picture for a menu time. The type selects the
 * source: the button's picture, the text source's picture, or a title frame composed here from the
 * title's image, a mask and a border. An item leads to a title or to a page, not both, and the
 * setters clear the other target. Items that are not valid draw nothing, except at the preview
 * time, when templates have no targets yet.
 */
#include "dvdmake/DVDMenuItem.h"

#include "dvdmake/DVDCoding.h"
#include "dvdmake/DVDMenu.h"
#include "platform/foundation/GeometryStrings.h"

#include <QPainter>

#include <cmath>

KV_REGISTER_CODING_CLASS(DVDMenuItem);

QStringList DVDMenuItem::allCoderKeys()
{
    return {QStringLiteral("frameObject"),   QStringLiteral("jump"),           QStringLiteral("type"),
            QStringLiteral("disabled"),      QStringLiteral("frameResource"), QStringLiteral("buttonResource"),
            QStringLiteral("textSource")};
}

QString DVDMenuItem::frameObject() const { return kv::stringFromRect(frame_); }

// Unreadable text gives an empty rectangle at the origin, for which a title frame has no picture.
void DVDMenuItem::setFrameObject(const QString &text) { frame_ = kv::rectFromString(text).value_or(QRectF()); }

// The page is held weakly, so an item whose target page has been destroyed no longer has a jump.
bool DVDMenuItem::hasJump() const { return jumpTitle_ || !jumpMenu_.expired(); }

void DVDMenuItem::setJump(const std::shared_ptr<DVDTitleSource> &title)
{
    // Encoding prefers the page over the title, so a page left here would be archived in place of
    // the new title.
    jumpMenu_.reset();
    jumpTitle_ = title;
}

void DVDMenuItem::setJump(const std::shared_ptr<DVDMenu> &menu)
{
    jumpTitle_.reset();
    // A weak reference lets two pages whose buttons lead to each other be freed; something else
    // has to own the page.
    jumpMenu_ = menu;
}

void DVDMenuItem::clearJump()
{
    jumpTitle_.reset();
    jumpMenu_.reset();
}

void DVDMenuItem::setTextSource(const std::shared_ptr<DVDMenuTextResource> &source)
{
    textSource_ = source;
    // The source gets a plain pointer back to this item, so one source cannot serve two items;
    // copy() duplicates it for that reason.
    if (textSource_)
        textSource_->setMenuItem(this);
}

bool DVDMenuItem::isValid() const
{
    // Plain text needs no target, but a text title does, like buttons and title frames.
    return !disabled_ && (type_ == DVDMenuItemTypeText || hasJump());
}

QImage DVDMenuItem::imageAtTime(int64_t time) const
{
    if (!isValid() && time != kDVDMenuPreviewTime)
        return {};
    switch (type_) {
    case DVDMenuItemTypeButton:
        return buttonResource_ ? buttonResource_->image() : QImage();
    case DVDMenuItemTypeText:
    case DVDMenuItemTypeTextTitle:
        return textSource_ ? textSource_->textSourceImage() : QImage();
    case DVDMenuItemTypeTitleFrame:
        return titleFrameImage(time);
    default:
        return {};
    }
}

QImage DVDMenuItem::titleFrameImage(int64_t time) const
{
    // The item's picture is as large as its frame, one pixel per point.
    const int w = int(std::ceil(std::max(0.0, frame_.width())));
    const int h = int(std::ceil(std::max(0.0, frame_.height())));
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return {};
    const QRectF all(0, 0, w, h);
    // The local pointer keeps the title alive while it is painted. It is null when the item leads
    // to a page, and then the picture stays transparent outside preview.
    const auto title = jumpTitle_;
    const bool useVideoFrame = title && title->useVideoFrame();

    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The preview shows the border alone, without title image or mask.
    if (time == kDVDMenuPreviewTime) {
        if (frameResource_)
            painter.drawImage(all, frameResource_->frameImage());
        painter.end();
        return picture;
    }

    // Saving the state confines the clip, and whatever the title changes on the painter, to this
    // step; otherwise the border drawn below would lose its outer 5 pixels.
    painter.save();
    // A 200 x 120 frame leaves 190 x 110 for the title. At 10 points or less in either direction
    // the inset is not valid, and the clip below becomes empty.
    const QRectF inset = all.adjusted(5, 5, -5, -5);
    // Black shows wherever the title's image leaves part of the inset uncovered.
    if (useVideoFrame && inset.isValid())
        painter.fillRect(inset, Qt::black);
    painter.setClipRect(inset.isValid() ? inset : QRectF());
    if (title)
        title->fillImageAtTime(time, &painter);
    painter.restore();

    if (useVideoFrame && frameResource_) {
        // In this mode only the mask's alpha counts: opaque mask pixels erase the title image,
        // transparent ones keep it. The mode must be set back before the border is drawn, or the
        // border would erase too.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(all, frameResource_->maskImage());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(all, frameResource_->frameImage());
    }
    painter.end();
    return picture;
}

std::shared_ptr<DVDMenuItem> DVDMenuItem::copy() const
{
    auto item = std::make_shared<DVDMenuItem>();
    item->frame_ = frame_;
    item->jumpTitle_ = jumpTitle_;
    item->jumpMenu_ = jumpMenu_;
    item->type_ = type_;
    item->disabled_ = disabled_;
    // Frame and button resources are shared with the copy, as are the jump targets.
    item->frameResource_ = frameResource_;
    item->buttonResource_ = buttonResource_;
    if (textSource_)
        item->setTextSource(textSource_->copy());
    return item;
}

void DVDMenuItem::encodeWithCoder(kv::KeyedArchiver &coder)
{
    using namespace dvdcoding;
    coder.encodeObject(frameObject(), QStringLiteral("frameObject"));
    QVariant jump;
    // A page that no longer exists gives null here, and the title pointer is archived instead.
    if (const auto page = jumpMenu())
        jump = kv::objectVariant(page);
    else
        jump = archivedObject(coder, jumpTitle_, QStringLiteral("The jump target of a menu item"));
    coder.encodeObject(jump, QStringLiteral("jump"));
    encodeNumber(coder, qint64(type_), QStringLiteral("type"));
    encodeFlag(coder, disabled_, QStringLiteral("disabled"));
    coder.encodeObject(frameResource_, QStringLiteral("frameResource"));
    coder.encodeObject(buttonResource_, QStringLiteral("buttonResource"));
    coder.encodeObject(archivedObject(coder, textSource_, QStringLiteral("The text source of a menu item")),
                       QStringLiteral("textSource"));
}

bool DVDMenuItem::initWithCoder(kv::KeyedUnarchiver &coder)
{
    using namespace dvdcoding;
    const QString name = className();
    if (!requireKeys(coder, name, allCoderKeys()))
        return false;
    const QString frameText = coder.decodeString(QStringLiteral("frameObject"));
    const auto frame = kv::rectFromString(frameText);
    if (!coder.failed() && !frame) {
        coder.failWithError(QStringLiteral("%1: \"%2\" is not a rectangle").arg(name, frameText));
        return false;
    }
    frame_ = frame.value_or(QRectF());

    // Clearing first keeps an old target from surviving when the archive holds none.
    clearJump();
    // An unexpected class only marks the coder as failed; the remaining fields are still read, and
    // the last line returns false.
    if (const kv::CodingPtr jump = coder.decodeCodingObject(QStringLiteral("jump"))) {
        if (auto page = std::dynamic_pointer_cast<DVDMenu>(jump))
            setJump(page);
        else if (auto title = std::dynamic_pointer_cast<DVDTitleSource>(jump))
            setJump(title);
        else
            coder.failWithError(QStringLiteral("%1: the jump target is of the unexpected class %2").arg(name, jump->className()));
    }
    type_ = decodeInteger(coder, name, QStringLiteral("type"));
    disabled_ = decodeFlag(coder, name, QStringLiteral("disabled"));
    frameResource_ = decodeObjectAs<DVDLibraryFrameResource>(coder, name, QStringLiteral("frameResource"));
    buttonResource_ = decodeObjectAs<DVDLibraryButtonResource>(coder, name, QStringLiteral("buttonResource"));
    // The setter is needed to link the decoded source back to this item.
    setTextSource(decodeObjectAs<DVDMenuTextResource>(coder, name, QStringLiteral("textSource")));
    return !coder.failed();
}
