/*
 * Scans the template folder and turns its sub-folders into button, frame and background resources
 * and ready-made menu pages. Control runs through load, which fills the button and frame lists
 * before building pages, because the layouts name their pictures by path and are resolved against
 * those lists. Each template folder yields up to two pages, one per aspect, copied from a common
 * prototype and scaled from relative coordinates. The lookups and defaultMenu hand out the stored
 * objects themselves, so a caller that wants to alter a page has to copy it first.
 */
#include "dvdmake/DVDLibraryResource.h"

#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuItem.h"
#include "platform/foundation/GeometryStrings.h"
#include "platform/foundation/PlistReader.h"
#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QtDebug>

namespace {

// Template pictures are page-sized at most; anything far larger is not one of ours.
constexpr int kMaxPictureSide = 4096;

// Sub-folders of a folder, sorted by name; hidden entries and files are skipped.
QStringList subfolders(const QString &path)
{
    // A missing folder gives an empty list, so the loops in load simply do nothing. The sorting
    // also makes the order of the resource lists repeatable.
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Accepts "Button/A/playBtn.png" but refuses "/a.png", "../a.png", "a//b.png" and "a/", the last
// two because splitting leaves an empty part. A ".." part would let a joined path climb out of its
// root.
bool isPlainRelativePath(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String("."))
            return false;
    }
    return true;
}

} // namespace

DVDLibraryResource::DVDLibraryResource(const QString &resourcePath) : resourcePath_(resourcePath) {}

std::shared_ptr<DVDLibraryResource> DVDLibraryResource::share()
{
    // The static is initialised once, even with several threads calling, and load runs inside the
    // initialiser, so no caller gets a half-filled library.
    static const std::shared_ptr<DVDLibraryResource> shared = [] {
        auto library = std::make_shared<DVDLibraryResource>(kv::resourceDir() + QStringLiteral("/menu_template"));
        library->load();
        return library;
    }();
    return shared;
}

QImage DVDLibraryResource::imageAtPath(const QString &root, const QString &relative)
{
    QString path;
    // An empty root means the path is used exactly as given, absolute or not; with a root it must
    // be a plain relative path.
    if (root.isEmpty()) {
        path = relative;
    } else {
        if (!isPlainRelativePath(relative))
            return {};
        path = root + u'/' + relative;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    // The size is asked for before decoding, so an oversized picture is refused without its pixels
    // being read. A side of 4096 still passes, 4097 does not, and a picture whose size cannot be
    // determined is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        qWarning() << "menu template picture not usable" << path;
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        qWarning() << "cannot read menu template picture" << path << reader.errorString();
    return image;
}

QImage DVDLibraryResource::imageWithName(const QString &name) const { return imageAtPath(resourcePath_, name); }

void DVDLibraryResource::load()
{
    const QDir root(resourcePath_);
    // Only a warning: the scans below then find nothing, the lists end up empty and defaultMenu
    // returns null.
    if (!root.exists())
        qWarning() << "menu template folder missing" << resourcePath_;

    // Each list is emptied before it is filled, so a repeated load replaces entries instead of
    // doubling them. Objects already handed out stay alive through their shared pointers.
    buttons_.clear();
    backgrounds_.clear();
    for (const QString &set : subfolders(root.filePath(QStringLiteral("Button")))) {
        const std::pair<int64_t, const char *> kinds[] = {
            {DVDButtonTypePrevious, "preBtn.png"}, {DVDButtonTypeNext, "nextBtn.png"}, {DVDButtonTypePlay, "playBtn.png"}};
        // Three entries are made for each set without testing that the files exist; an absent
        // picture is noticed only when its image is requested.
        for (const auto &[type, file] : kinds) {
            auto button = std::make_shared<DVDLibraryButtonResource>(type, QStringLiteral("Button/%1/%2").arg(set, QLatin1String(file)));
            button->setResourceRoot(resourcePath_);
            buttons_.append(button);
        }
    }

    // Must be complete before the menu scan, since menu() searches this list for the frame names
    // in a layout.
    frames_.clear();
    for (const QString &style : subfolders(root.filePath(QStringLiteral("Frame")))) {
        auto frame = std::make_shared<DVDLibraryFrameResource>(QStringLiteral("Frame/%1/frame.png").arg(style),
                                                               QStringLiteral("Frame/%1/mask.png").arg(style));
        frame->setResourceRoot(resourcePath_);
        frames_.append(frame);
    }

    menus_.clear();
    const QString menuRoot = root.filePath(QStringLiteral("Menu"));
    for (const QString &category : subfolders(menuRoot)) {
        for (const QString &name : subfolders(menuRoot + u'/' + category)) {
            const QString folder = QStringLiteral("%1/%2/%3").arg(menuRoot, category, name);
            auto background = std::make_shared<DVDMenuBackgroundResource>();
            background->setIsResource(true);
            // Kept relative, with the root set separately, whereas the thumbnail path below
            // already includes the template folder.
            background->setPath(QStringLiteral("Menu/%1/%2/Background.png").arg(category, name));
            background->setResourceRoot(resourcePath_);

            auto prototype = std::make_shared<DVDMenu>();
            prototype->setBackgroundResource(background);
            prototype->setThumbnailPath(folder + QStringLiteral("/Thumbnail.png"));
            prototype->setCategory(category);
            prototype->setName(name);
            prototype->setDuration(15);

            const QVariantMap layouts = propertylist::readFile(folder + QStringLiteral("/Template.plist")).toMap();
            // Pages use square-pixel sizes: 480 lines at 16:9 come to about 853.3, taken as 854,
            // and at 4:3 to 640. A layout key that is absent gives an empty map and a null page,
            // so a template may offer one aspect only.
            const auto wide = menu(prototype, layouts.value(QStringLiteral("FrameRate169")).toMap(), QSizeF(854, 480));
            const auto standard = menu(prototype, layouts.value(QStringLiteral("FrameRate43")).toMap(), QSizeF(640, 480));
            if (wide)
                menus_.append(wide);
            if (standard)
                menus_.append(standard);
            if (!wide && !standard)
                qWarning() << "menu template has no layout" << folder;
            // The background is listed even when the template gave no usable layout.
            backgrounds_.append(background);
        }
    }
}

std::shared_ptr<DVDMenu> DVDLibraryResource::menu(const std::shared_ptr<DVDMenu> &prototype, const QVariantMap &dict,
                                                  QSizeF size) const
{
    if (!prototype || dict.isEmpty())
        return nullptr;
    // Each aspect works on its own copy, so setting the size and items here leaves the prototype
    // unchanged for the second call.
    auto page = prototype->copy();
    page->setMenuSize(size);
    QList<std::shared_ptr<DVDMenuItem>> items;
    for (const QVariant &entry : dict.value(QStringLiteral("Frame")).toList()) {
        const QVariantMap frame = entry.toMap();
        // Layout values are fractions of the page: x 0.1, y 0.25, width 0.5 and height 0.5 on 854
        // x 480 become 85.4, 120, 427 and 240. Text that cannot be parsed gives an empty rectangle
        // at the origin, and the item is still added.
        const QRectF r = kv::rectFromString(frame.value(QStringLiteral("FrameRect")).toString()).value_or(QRectF());
        auto item = std::make_shared<DVDMenuItem>();
        item->setType(DVDMenuItemTypeTitleFrame);
        item->setFrame(QRectF(r.x() * size.width(), r.y() * size.height(), r.width() * size.width(),
                              r.height() * size.height()));
        item->setFrameResource(frameResourceForPath(frame.value(QStringLiteral("FrameName")).toString()));
        items.append(item);
    }
    // The parameter dict hides the method of the same name, hence this->. The three buttons are
    // appended even if the layout lacks their keys.
    items.append(this->dict(dict, QStringLiteral("PreButtonPoint"), QStringLiteral("PreButtonName"), size));
    items.append(this->dict(dict, QStringLiteral("NextButtonPoint"), QStringLiteral("NextButtonName"), size));
    items.append(this->dict(dict, QStringLiteral("PlayButtonPoint"), QStringLiteral("PlayButtonName"), size));
    page->setItems(items);
    return page;
}

std::shared_ptr<DVDMenuItem> DVDLibraryResource::dict(const QVariantMap &dict, const QString &pointKey,
                                                      const QString &nameKey, QSizeF size) const
{
    const QPointF p = kv::pointFromString(dict.value(pointKey).toString()).value_or(QPointF());
    auto item = std::make_shared<DVDMenuItem>();
    item->setType(DVDMenuItemTypeButton);
    // Only the position scales with the page; the size is fixed at 80 x 50. The point (0.5, 0.5)
    // on 640 x 480 gives 320, 240, and a missing point puts the button at the origin.
    item->setFrame(QRectF(p.x() * size.width(), p.y() * size.height(), 80, 50));
    item->setButtonResource(buttonResourceForPath(dict.value(nameKey).toString()));
    return item;
}

std::shared_ptr<DVDLibraryFrameResource> DVDLibraryResource::frameResourceForPath(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    std::shared_ptr<DVDLibraryFrameResource> found;
    // Names match with or without the leading "Frame/". The loop does not stop at a hit, so the
    // last match wins; an unknown name gives null.
    for (const auto &frame : frames_) {
        if (frame->frame() == name || frame->frame() == QStringLiteral("Frame/") + name)
            found = frame;
    }
    return found;
}

std::shared_ptr<DVDLibraryButtonResource> DVDLibraryResource::buttonResourceForPath(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    std::shared_ptr<DVDLibraryButtonResource> found;
    // Same scheme as for frames: "A/playBtn.png" and "Button/A/playBtn.png" find the same entry.
    for (const auto &button : buttons_) {
        if (button->path() == name || button->path() == QStringLiteral("Button/") + name)
            found = button;
    }
    return found;
}

std::shared_ptr<DVDMenu> DVDLibraryResource::dvdMenuForIdentifier(const QString &identifier) const
{
    std::shared_ptr<DVDMenu> found;
    // If several pages share an identifier the last one in load order is returned, and null if
    // there is none.
    for (const auto &page : menus_) {
        if (page->identifier() == identifier)
            found = page;
    }
    return found;
}

std::shared_ptr<DVDMenu> DVDLibraryResource::defaultMenu() const
{
    if (menus_.isEmpty())
        return nullptr;
    // bounded() excludes its upper limit, so the index is valid once the empty list has been ruled
    // out. The pick is random, so two calls may return different pages.
    return menus_[QRandomGenerator::global()->bounded(menus_.size())];
}
