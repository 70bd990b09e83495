// The DVD menu template library: the prototype menu pages (one per template and aspect) and
// the button, frame and background resources, read from the "menu_template" resource folder.
#pragma once

#include "dvdmake/DVDLibraryResourceCoder.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <memory>

class DVDMenu;
class DVDMenuItem;

class DVDLibraryResource {
public:
    // A library over the given template folder; not loaded until load() is called.
    explicit DVDLibraryResource(const QString &resourcePath);

    // The shared library of the program's own templates, loaded on first use.
    static std::shared_ptr<DVDLibraryResource> share();

    QString resourcePath() const { return resourcePath_; }

    // Fills the four lists from the folder: entries sorted by name, hidden entries and
    // anything that is not a folder skipped.
    void load();

    // A page of the given size built from a prototype and one layout of a "Template.plist";
    // none when there is no layout.
    std::shared_ptr<DVDMenu> menu(const std::shared_ptr<DVDMenu> &prototype, const QVariantMap &dict,
                                  QSizeF size) const;
    // A button item (80 x 50 points) placed at the layout's point.
    std::shared_ptr<DVDMenuItem> dict(const QVariantMap &dict, const QString &pointKey, const QString &nameKey,
                                      QSizeF size) const;

    // Resources by name: the name is the picture's path relative to its "Frame" or "Button"
    // folder (e.g. "Gold/frame.png") or relative to the library folder; later ones win.
    std::shared_ptr<DVDLibraryFrameResource> frameResourceForPath(const QString &name) const;
    std::shared_ptr<DVDLibraryButtonResource> buttonResourceForPath(const QString &name) const;

    std::shared_ptr<DVDMenu> dvdMenuForIdentifier(const QString &identifier) const;
    std::shared_ptr<DVDMenu> defaultMenu() const;

    // A picture from the library folder (null when missing, unreadable or not a plain
    // relative path).
    QImage imageWithName(const QString &name) const;
    static float scalePoint(float a, float b) { return 0; }

    // A picture at `relative` below `root` (or at an absolute path when root is empty), read
    // with a size limit.
    static QImage imageAtPath(const QString &root, const QString &relative);

    const QList<std::shared_ptr<DVDMenuBackgroundResource>> &backgrounds() const { return backgrounds_; }
    const QList<std::shared_ptr<DVDMenu>> &menus() const { return menus_; }
    const QList<std::shared_ptr<DVDLibraryFrameResource>> &frames() const { return frames_; }
    const QList<std::shared_ptr<DVDLibraryButtonResource>> &buttons() const { return buttons_; }

private:
    QString resourcePath_;
    QList<std::shared_ptr<DVDMenuBackgroundResource>> backgrounds_;
    QList<std::shared_ptr<DVDMenu>> menus_;
    QList<std::shared_ptr<DVDLibraryFrameResource>> frames_;
    QList<std::shared_ptr<DVDLibraryButtonResource>> buttons_;
};
