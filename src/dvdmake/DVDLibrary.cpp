/*
 * Lays titles out over menu pages, keeps the pages' back references to the project in step, and
 * prepares processes for the external tools. updateDVDMenu builds a new page list from the
 * template, the old pages and the titles, wires title frames and buttons, then hands the list to
 * setMenus, which gives each page its back reference. The plain setters for titles, template and
 * aspect do not lay anything out, so updateDVDMenu has to be called after they change. A format of
 * 1 means PAL for the picture size, the timebase and the tool environment alike; other values mean
 * NTSC.
 */
#include "dvdmake/DVDLibrary.h"

#include "platform/foundation/AppPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

DVDLibrary::~DVDLibrary()
{
    // Pages are shared and can outlive the project, so their raw pointer to it is cleared here.
    // The dvd() check spares a page that another project has taken over since.
    for (const auto &page : menus_) {
        if (page && page->dvd() == this)
            page->setDvd(nullptr);
    }
}

QStringList DVDLibrary::allCoderKeys()
{
    return {QStringLiteral("currentMenu"),     QStringLiteral("menus"),          QStringLiteral("titles"),
            QStringLiteral("aspectType"),      QStringLiteral("format"),         QStringLiteral("dvdBitrate"),
            QStringLiteral("playFirstTitle"),  QStringLiteral("playTitleSequence"), QStringLiteral("menuLoop"),
            QStringLiteral("loopVideo"),       QStringLiteral("customDataStorage")};
}

void DVDLibrary::setMenus(const QList<std::shared_ptr<DVDMenu>> &menus)
{
    // Dropped pages are released before menus_ is overwritten, because afterwards the old list is
    // gone. A page in both lists keeps its link.
    for (const auto &page : menus_) {
        if (page && page->dvd() == this && !menus.contains(page))
            page->setDvd(nullptr);
    }
    menus_ = menus;
    for (const auto &page : menus_) {
        if (page)
            page->setDvd(this);
    }
}

void DVDLibrary::updateDVDMenu()
{
    // Without a template the pages are dropped, and titles take their size from the project's own
    // aspect, as there is no page to ask.
    if (!currentMenu_) {
        setMenus({});
        const QSizeF size = DVDMenu::menuSizeForAspectType(aspectType_);
        for (const auto &title : titles_) {
            if (title)
                title->setVideoSize(size);
        }
        return;
    }

    // Existing pages are reused in order, but only while they have the template's aspect: a page
    // of the other aspect would put a 4:3 picture on a 16:9 disc or the reverse.
    const int64_t templateAspect = currentMenu_->aspectType();
    QList<std::shared_ptr<DVDMenu>> pages;
    qsizetype placed = 0;
    qsizetype pageIndex = 0;
    bool reusing = true;
    // Runs at least once, so a project without titles still gets one page. With 5 titles and 2
    // frames per page, placed goes 0, 2, 4, 6: three pages, the last with one cleared frame.
    while (pages.isEmpty() || placed < titles_.size()) {
        std::shared_ptr<DVDMenu> page;
        bool fresh = false;
        if (reusing && pageIndex < menus_.size() && menus_[pageIndex]
            && menus_[pageIndex]->aspectType() == templateAspect) {
            page = menus_[pageIndex];
        } else {
            // After the first unusable page the rest are template copies too; later old pages are
            // not picked up again.
            reusing = false;
            page = currentMenu_->copy();
            fresh = true;
        }
        pages.append(page);
        ++pageIndex;

        const auto titleItems = page->titleItems();
        for (qsizetype k = 0; k < titleItems.size(); ++k) {
            const qsizetype position = placed + k;
            if (position < titles_.size() && titles_[position]) {
                titleItems[k]->setJump(titles_[position]);
                titles_[position]->setVideoSize(page->menuSize());
            } else {
                // A reused page may still hold a jump from an earlier layout, so frames without a
                // title are cleared explicitly.
                titleItems[k]->clearJump();
            }
        }
        placed += titleItems.size();

        // A template without title items can place nothing: stop after its first page rather
        // than adding pages for ever. The titles left over still get a picture size.
        if (fresh && titleItems.isEmpty()) {
            for (qsizetype k = placed; k < titles_.size(); ++k) {
                if (titles_[k])
                    titles_[k]->setVideoSize(page->menuSize());
            }
            break;
        }
    }

    // A second pass, because a next button needs the page after it to exist already.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const auto &page = pages[i];
        if (auto next = page->buttonForButtonType(DVDButtonTypeNext)) {
            if (i + 1 < pages.size())
                next->setJump(pages[i + 1]);
            else
                next->clearJump();
        }
        if (auto previous = page->buttonForButtonType(DVDButtonTypePrevious)) {
            if (i > 0)
                previous->setJump(pages[i - 1]);
            else
                previous->clearJump();
        }
        // Play follows the page's first title frame, so this works only after the titles are
        // placed.
        if (auto play = page->buttonForButtonType(DVDButtonTypePlay)) {
            const auto titleItems = page->titleItems();
            const auto first = titleItems.isEmpty() ? nullptr : titleItems.first();
            if (first && first->jumpTitle())
                play->setJump(first->jumpTitle());
            else if (first && first->jumpMenu())
                play->setJump(first->jumpMenu());
            else
                play->clearJump();
        }
    }
    setMenus(pages);
}

QSizeF DVDLibrary::dvdVideoSize() const { return format_ == 1 ? QSizeF(720, 576) : QSizeF(720, 480); }

std::pair<double, double> DVDLibrary::dvdVideoTimebase() const
{
    return format_ == 1 ? std::pair<double, double>(1, 25) : std::pair<double, double>(1001, 30000);
}

QString DVDLibrary::toolPath(const QString &tool)
{
    if (tool.isEmpty() || tool.contains(u'/'))
        return {};
    const QFileInfo beside(kv::executableDir() + u'/' + tool);
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(tool);
}

std::unique_ptr<QProcess> DVDLibrary::task(const QString &tool, const QString &current,
                                           const QStringList &arguments) const
{
    auto process = std::make_unique<QProcess>();
    // If the tool is not found the program stays empty, which shows up only when the caller starts
    // the process.
    process->setProgram(toolPath(tool));
    process->setArguments(arguments);
    process->setWorkingDirectory(current);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VIDEO_FORMAT"), format_ == 1 ? QStringLiteral("PAL") : QStringLiteral("NTSC"));
    process->setProcessEnvironment(environment);
    return process;
}

void DVDLibrary::setObject(const QVariant &object, const QString &key)
{
    QVariantMap storage = customDataStorage_;
    if (object.isValid())
        storage.insert(key, object);
    else
        storage.remove(key);
    customDataStorage_ = storage;
}
