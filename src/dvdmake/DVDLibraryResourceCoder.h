// The picture resources of the DVD menu template library: button pictures, title-frame
// pictures with their masks, and page backgrounds. Paths are relative to the template
// library's folder unless a background says otherwise.
#pragma once

#include "platform/foundation/KeyedArchive.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

// Button roles on a menu page.
enum DVDButtonType : int64_t {
    DVDButtonTypePlay = 11,
    DVDButtonTypePrevious = 12,
    DVDButtonTypeNext = 13,
};

// Base of the resource classes, which are archived by their keys. `resourceRoot` is the
// template folder the relative paths are read from; empty means the shared library's folder.
// It is not archived: a decoded resource reads from the shared library.
class DVDLibraryResourceCoder : public kv::Coding {
public:
    ~DVDLibraryResourceCoder() override = default;
    static QStringList allCoderKeys() { return {}; }

    QString className() const override { return QStringLiteral("DVDLibraryResourceCoder"); }
    void encodeWithCoder(kv::KeyedArchiver &) override {}
    bool initWithCoder(kv::KeyedUnarchiver &) override { return true; }

    QString resourceRoot() const { return resourceRoot_; }
    void setResourceRoot(const QString &root) { resourceRoot_ = root; }

protected:
    QImage loadImage(const QString &relativePath) const;

private:
    QString resourceRoot_;
};

class DVDLibraryButtonResource : public DVDLibraryResourceCoder {
public:
    DVDLibraryButtonResource() = default;
    DVDLibraryButtonResource(int64_t type, const QString &path) : type_(type), path_(path) {}
    static QStringList allCoderKeys() { return {QStringLiteral("type"), QStringLiteral("path")}; }
    QString className() const override { return QStringLiteral("DVDLibraryButtonResource"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    QString path() const { return path_; }
    void setPath(const QString &path) { path_ = path; }

    // Loaded afresh at every call; null when the picture is missing or unreadable.
    QImage image() const;
    bool isEqualToResource(const DVDLibraryResourceCoder *other) const;

private:
    int64_t type_ = 0;
    QString path_;
};

class DVDLibraryFrameResource : public DVDLibraryResourceCoder {
public:
    DVDLibraryFrameResource() = default;
    DVDLibraryFrameResource(const QString &frame, const QString &mask) : frame_(frame), mask_(mask) {}
    static QStringList allCoderKeys() { return {QStringLiteral("frame"), QStringLiteral("mask")}; }
    QString className() const override { return QStringLiteral("DVDLibraryFrameResource"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    QString frame() const { return frame_; }
    void setFrame(const QString &frame);
    QString mask() const { return mask_; }
    void setMask(const QString &mask);

    // Loaded on first use and kept. Safe to call from several threads.
    QImage frameImage() const;
    QImage maskImage() const;
    bool isEqualToResource(const DVDLibraryResourceCoder *other) const;

private:
    QString frame_;
    QString mask_;
    mutable std::mutex cacheLock_;
    mutable QImage frameImageCache_;
    mutable QImage maskImageCache_;
    mutable bool frameLoaded_ = false;
    mutable bool maskLoaded_ = false;
};

class DVDMenuBackgroundResource : public DVDLibraryResourceCoder {
public:
    static QStringList allCoderKeys()
    {
        return {QStringLiteral("path"), QStringLiteral("image"), QStringLiteral("isResource")};
    }
    QString className() const override { return QStringLiteral("DVDMenuBackgroundResource"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    // A background read from a picture file anywhere (not part of the template library).
    static std::shared_ptr<DVDMenuBackgroundResource> resourceWithPath(const QString &fullPath);

    QImage image() const { return image_; }
    void setImage(const QImage &image) { image_ = image; }
    QString path() const { return path_; }
    void setPath(const QString &path) { path_ = path; }
    bool isResource() const { return isResource_; }
    void setIsResource(bool isResource) { isResource_ = isResource; }

    // With isResource, loaded from the template library at every call; otherwise `image`.
    QImage backgroundImage() const;
    QString fullPath() const { return path_; }

private:
    QImage image_;
    QString path_;
    bool isResource_ = false;
};
