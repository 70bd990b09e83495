/*
 * Loads the pictures behind menu buttons, title frames and backgrounds, and archives the resources
 * by the paths that name them. A relative path is read below the resource's own root, or below the
 * shared library's folder when no root is set. Buttons and library backgrounds are read again at
 * every request, while frames and masks are cached under one mutex until their path changes.
 * Decoding checks the keys first, then reads the fields, and reports any failure once at the end.
 */
#include "dvdmake/DVDLibraryResourceCoder.h"

#include "dvdmake/DVDCoding.h"
#include "dvdmake/DVDLibraryResource.h"

KV_REGISTER_CODING_CLASS(DVDLibraryButtonResource);
KV_REGISTER_CODING_CLASS(DVDLibraryFrameResource);
KV_REGISTER_CODING_CLASS(DVDMenuBackgroundResource);

QImage DVDLibraryResourceCoder::loadImage(const QString &relativePath) const
{
    // imageAtPath() takes an empty root to mean an absolute path, so a relative path needs a real
    // folder here. share() loads the whole library if nothing has used it yet.
    const QString root = resourceRoot_.isEmpty() ? DVDLibraryResource::share()->resourcePath() : resourceRoot_;
    return DVDLibraryResource::imageAtPath(root, relativePath);
}

QImage DVDLibraryButtonResource::image() const { return loadImage(path_); }

bool DVDLibraryButtonResource::isEqualToResource(const DVDLibraryResourceCoder *other) const
{
    // The cast gives null for a null pointer or another class, so both compare as unequal. The
    // roots are not compared.
    const auto *button = dynamic_cast<const DVDLibraryButtonResource *>(other);
    return button && button->path_ == path_ && button->type_ == type_;
}

void DVDLibraryFrameResource::setFrame(const QString &frame)
{
    // Path, picture and flag change under one lock, so a load on another thread cannot mark the
    // old picture as loaded for the new path.
    std::lock_guard lock(cacheLock_);
    frame_ = frame;
    frameImageCache_ = QImage();
    frameLoaded_ = false;
}

void DVDLibraryFrameResource::setMask(const QString &mask)
{
    std::lock_guard lock(cacheLock_);
    mask_ = mask;
    maskImageCache_ = QImage();
    maskLoaded_ = false;
}

QImage DVDLibraryFrameResource::frameImage() const
{
    std::lock_guard lock(cacheLock_);
    // The flag, not the picture, tells whether a load was tried, so a missing file is not read
    // again until setFrame(). Set the resource root before the first request, as changing it later
    // does not drop the cache.
    if (!frameLoaded_) {
        frameImageCache_ = loadImage(frame_);
        frameLoaded_ = true;
    }
    return frameImageCache_;
}

QImage DVDLibraryFrameResource::maskImage() const
{
    std::lock_guard lock(cacheLock_);
    if (!maskLoaded_) {
        maskImageCache_ = loadImage(mask_);
        maskLoaded_ = true;
    }
    return maskImageCache_;
}

bool DVDLibraryFrameResource::isEqualToResource(const DVDLibraryResourceCoder *other) const
{
    const auto *frame = dynamic_cast<const DVDLibraryFrameResource *>(other);
    return frame && frame->frame_ == frame_ && frame->mask_ == mask_;
}

std::shared_ptr<DVDMenuBackgroundResource> DVDMenuBackgroundResource::resourceWithPath(const QString &fullPath)
{
    auto resource = std::make_shared<DVDMenuBackgroundResource>();
    resource->path_ = fullPath;
    // The picture is read at once and kept. An unreadable file still gives a resource, but with a
    // null image.
    resource->image_ = DVDLibraryResource::imageAtPath(QString(), fullPath);
    resource->isResource_ = false;
    return resource;
}

QImage DVDMenuBackgroundResource::backgroundImage() const
{
    if (isResource_)
        return loadImage(path_);
    return image_;
}

// --- Keyed archiving ---------------------------------------------------------------------------

void DVDLibraryButtonResource::encodeWithCoder(kv::KeyedArchiver &coder)
{
    dvdcoding::encodeNumber(coder, qint64(type_), QStringLiteral("type"));
    coder.encodeObject(path_, QStringLiteral("path"));
}

bool DVDLibraryButtonResource::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!dvdcoding::requireKeys(coder, className(), allCoderKeys()))
        return false;
    type_ = dvdcoding::decodeInteger(coder, className(), QStringLiteral("type"));
    path_ = coder.decodeString(QStringLiteral("path"));
    return !coder.failed();
}

void DVDLibraryFrameResource::encodeWithCoder(kv::KeyedArchiver &coder)
{
    coder.encodeObject(frame(), QStringLiteral("frame"));
    coder.encodeObject(mask(), QStringLiteral("mask"));
}

bool DVDLibraryFrameResource::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!dvdcoding::requireKeys(coder, className(), allCoderKeys()))
        return false;
    // The setters are used so that a picture cached for an earlier path is dropped.
    setFrame(coder.decodeString(QStringLiteral("frame")));
    setMask(coder.decodeString(QStringLiteral("mask")));
    return !coder.failed();
}

void DVDMenuBackgroundResource::encodeWithCoder(kv::KeyedArchiver &coder)
{
    coder.encodeObject(path_, QStringLiteral("path"));
    // A null picture is written as an empty value under the same key.
    coder.encodeObject(image_.isNull() ? QVariant() : QVariant(image_), QStringLiteral("image"));
    dvdcoding::encodeFlag(coder, isResource_, QStringLiteral("isResource"));
}

bool DVDMenuBackgroundResource::initWithCoder(kv::KeyedUnarchiver &coder)
{
    if (!dvdcoding::requireKeys(coder, className(), allCoderKeys()))
        return false;
    path_ = coder.decodeString(QStringLiteral("path"));
    image_ = coder.decodeImage(QStringLiteral("image"));
    isResource_ = dvdcoding::decodeFlag(coder, className(), QStringLiteral("isResource"));
    return !coder.failed();
}
