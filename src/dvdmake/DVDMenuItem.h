// One element of a DVD menu page: a title frame, a text, a text title or a button, with its
// rectangle (menu points, origin bottom left), its jump target and its template resources.
#pragma once

#include "dvdmake/DVDLibraryResourceCoder.h"
#include "dvdmake/DVDMenuTextResource.h"
#include "dvdmake/DVDTitleSource.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <memory>

class DVDMenu;

enum DVDMenuItemType : int64_t {
    DVDMenuItemTypeTitleFrame = 1,
    DVDMenuItemTypeText = 2,
    DVDMenuItemTypeButton = 3,
    DVDMenuItemTypeTextTitle = 4,
};

// Menu time that asks for a still picture, and the one that asks for the template preview
// (every item drawn, title frames empty).
inline constexpr int64_t kDVDMenuThumbnailTime = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kDVDMenuPreviewTime = std::numeric_limits<int64_t>::max() - 10;

class DVDMenuItem : public kv::Coding {
public:
    DVDMenuItem() = default;
    ~DVDMenuItem() override = default;

    static QStringList allCoderKeys();
    // Keyed archiving by the keys above; the jump target is archived as the object it is (a
    // page or a title, which must then be archivable itself).
    QString className() const override { return QStringLiteral("DVDMenuItem"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF &frame) { frame_ = frame; }
    // The frame in "{{x, y}, {w, h}}" form.
    QString frameObject() const;
    void setFrameObject(const QString &text);

    // Jump target: a title, a menu page or none. A page is referred to weakly, because pages
    // jump to each other and are owned by their project.
    bool hasJump() const;
    std::shared_ptr<DVDTitleSource> jumpTitle() const { return jumpTitle_; }
    std::shared_ptr<DVDMenu> jumpMenu() const { return jumpMenu_.lock(); }
    void setJump(const std::shared_ptr<DVDTitleSource> &title);
    void setJump(const std::shared_ptr<DVDMenu> &menu);
    void clearJump();

    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    bool disabled() const { return disabled_; }
    void setDisabled(bool disabled) { disabled_ = disabled; }

    std::shared_ptr<DVDMenuTextResource> textSource() const { return textSource_; }
    void setTextSource(const std::shared_ptr<DVDMenuTextResource> &source);
    std::shared_ptr<DVDLibraryFrameResource> frameResource() const { return frameResource_; }
    void setFrameResource(const std::shared_ptr<DVDLibraryFrameResource> &r) { frameResource_ = r; }
    std::shared_ptr<DVDLibraryButtonResource> buttonResource() const { return buttonResource_; }
    void setButtonResource(const std::shared_ptr<DVDLibraryButtonResource> &r) { buttonResource_ = r; }

    // Not disabled, and a text item or one with a jump target.
    bool isValid() const;
    bool isAction() const { return true; }

    // The item's picture at a menu time (microseconds), or a null image.
    QImage imageAtTime(int64_t time) const;
    QImage thumbnailImage() const { return imageAtTime(kDVDMenuThumbnailTime); }

    // A new item with the same values (jump target and resources shared) and a copy of the text
    // source.
    virtual std::shared_ptr<DVDMenuItem> copy() const;

private:
    QImage titleFrameImage(int64_t time) const;

    QRectF frame_;
    std::shared_ptr<DVDTitleSource> jumpTitle_;
    std::weak_ptr<DVDMenu> jumpMenu_;
    int64_t type_ = 0;
    bool disabled_ = false;
    std::shared_ptr<DVDMenuTextResource> textSource_;
    std::shared_ptr<DVDLibraryFrameResource> frameResource_;
    std::shared_ptr<DVDLibraryButtonResource> buttonResource_;
};
