// One DVD menu page: a size in points (origin bottom left), a background, items, a play length
// and the template's category and name. Draws itself at any menu time and writes the spumux
// control text and the three subpicture pictures of its buttons.
#pragma once

#include "dvdmake/DVDLibraryResourceCoder.h"
#include "dvdmake/DVDMenuItem.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <mutex>

class DVDLibrary;
class QPainter;

class DVDMenu : public kv::Coding {
public:
    DVDMenu() = default;
    ~DVDMenu() override = default;

    static QStringList allCoderKeys();
    // Keyed archiving by the keys above. Decoding leaves `dvd` unset: the project that decodes
    // its pages links them back to itself.
    QString className() const override { return QStringLiteral("DVDMenu"); }
    void encodeWithCoder(kv::KeyedArchiver &coder) override;
    bool initWithCoder(kv::KeyedUnarchiver &coder) override;
    // 640 x 480 for aspect 0 (4:3), 854 x 480 for any other.
    static QSizeF menuSizeForAspectType(int64_t aspectType);

    // The project the page belongs to (not owned); set by the project.
    DVDLibrary *dvd() const { return dvd_; }
    void setDvd(DVDLibrary *dvd) { dvd_ = dvd; }

    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }
    QSizeF menuSize() const { return menuSize_; }
    void setMenuSize(QSizeF size) { menuSize_ = size; }
    // The size in "{w, h}" form.
    QString menuSizeObject() const;
    void setMenuSizeObject(const QString &text);

    const QList<std::shared_ptr<DVDMenuItem>> &items() const { return items_; }
    void setItems(const QList<std::shared_ptr<DVDMenuItem>> &items) { items_ = items; }

    std::shared_ptr<DVDMenuBackgroundResource> backgroundResource() const { return backgroundResource_; }
    void setBackgroundResource(const std::shared_ptr<DVDMenuBackgroundResource> &resource);
    QString thumbnailPath() const { return thumbnailPath_; }
    void setThumbnailPath(const QString &path) { thumbnailPath_ = path; }
    // A client's music object; kept, copied and handed back, never read here.
    QVariant music() const { return music_; }
    void setMusic(const QVariant &music) { music_ = music; }
    QString category() const { return category_; }
    void setCategory(const QString &category) { category_ = category; }
    QString name() const { return name_; }
    void setName(const QString &name) { name_ = name; }

    // 0 (4:3) when width / max(height, 1) is within 0.1 of 4/3, else 1 (16:9).
    int64_t aspectType() const;
    // "category:name:aspect".
    QString identifier() const;

    // A new page with the same values and copies of the items; it belongs to no project.
    virtual std::shared_ptr<DVDMenu> copy() const;

    QList<std::shared_ptr<DVDMenuItem>> itemsForType(int64_t type) const;
    // Title frames, then text titles, each in item order.
    QList<std::shared_ptr<DVDMenuItem>> titleItems() const;
    // The last button whose resource has that button type.
    std::shared_ptr<DVDMenuItem> buttonForButtonType(int64_t buttonType) const;

    QImage backgroundImage() const;
    void updateBackgroundImage();

    // Aspect fit and aspect fill of a source size into a container, centred.
    static QRectF scaleRectIn(const QRectF &source, const QRectF &container);
    static QRectF scaleRectFull(const QRectF &source, const QRectF &container);
    // Draws the whole image into `rect` (in the painter's own coordinates), aspect fit or fill.
    static void drawImageIn(QPainter *painter, const QImage &image, const QRectF &rect);
    static void drawImageFull(QPainter *painter, const QImage &image, const QRectF &rect);

    // The page at a menu time (microseconds) at its menu size, one pixel per point.
    QImage imageAtTime(int64_t time) const;
    QImage thumbnailImage() const { return imageAtTime(kDVDMenuThumbnailTime); }
    // The template preview: background, buttons and empty title frames.
    QImage menuThumbnailImage() const { return imageAtTime(kDVDMenuPreviewTime); }

    // --- Subpicture (spumux) side. DVD pixels are those of the project's frame size.

    static const char *const kHighlightFile; // "menu_highlight.png"
    static const char *const kSelectFile;    // "menu_select.png"
    static const char *const kImageFile;     // "menu_image.png"
    static QColor highlightColor();
    static QColor selectColor();
    static QColor imageColor();

    // The project's DVD frame size (720 x 480 without a project).
    QSizeF dvdFrameSize() const;
    // The spumux control text of the page's buttons.
    QString menuContent() const;
    // A rectangle in menu points as DVD pixels (origin bottom left): scaled, made integral,
    // cut to the frame and truncated to even numbers.
    QRectF scaleRectFitSize(const QRectF &rect, QSizeF size) const;
    // The rectangles (DVD pixels, origin bottom left) that are clear in the three pictures:
    // every valid title frame's button rectangle inset by 10 pixels.
    QList<QRectF> menuHightlightMask() const;
    // Writes a picture of the size in the colour, clear inside the mask, as PNG (hard-edged,
    // atomically). False with a log line when it cannot be written.
    bool generatorImage(const QColor &color, const QString &path, QSizeF size) const;
    // The three pictures the control text names, written into a folder.
    bool writeSubpictureImages(const QString &folder) const;

private:
    int pageIndex() const;

    DVDLibrary *dvd_ = nullptr;
    double duration_ = 0;
    QSizeF menuSize_;
    QList<std::shared_ptr<DVDMenuItem>> items_;
    std::shared_ptr<DVDMenuBackgroundResource> backgroundResource_;
    QString thumbnailPath_;
    QVariant music_;
    QString category_;
    QString name_;
    mutable std::mutex backgroundLock_;
    mutable QImage backgroundCache_;
    mutable bool backgroundLoaded_ = false;
};
