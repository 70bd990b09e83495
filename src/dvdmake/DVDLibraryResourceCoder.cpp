#include "dvdmake/DVDLibraryResourceCoder.h"

#include "dvdmake/DVDLibraryResource.h"

QImage DVDLibraryResourceCoder::loadImage(const QString &relativePath) const
{
    const QString root = resourceRoot_.isEmpty() ? DVDLibraryResource::share()->resourcePath() : resourceRoot_;
    return DVDLibraryResource::imageAtPath(root, relativePath);
}

QImage DVDLibraryButtonResource::image() const { return loadImage(path_); }

bool DVDLibraryButtonResource::isEqualToResource(const DVDLibraryResourceCoder *other) const
{
    const auto *button = dynamic_cast<const DVDLibraryButtonResource *>(other);
    return button && button->path_ == path_ && button->type_ == type_;
}

void DVDLibraryFrameResource::setFrame(const QString &frame)
{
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
