/*
 * Keeps a DVD project's titles, menu pages, template and aspect in step, and derives the format
 * and display size of its movies from the project's settings. New titles are validated, handed to
 * the project and laid out by updateDVDMenuItems(); a change of aspect or menu first installs or
 * clears the template, then runs the same layout. No state is held here: everything lives in the
 * project passed in, and a null current menu is what marks a disc without menu.
 */
#include "export/DVDLibraryExtention.h"

#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"
#include "dvdmake/DVDMenuItem.h"
#include "export/DVDLibraryResourceExtention.h"
#include "export/DVDTitleData.h"

#include <algorithm>
#include <cmath>
#include <limits>

LMFFMovieFileOutputFormat DVDLibraryExtention::dvdVideoFormat(const DVDLibrary &dvd)
{
    // Starts from the library's default format, so fields not assigned below keep their default
    // values.
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    const QSizeF size = dvd.dvdVideoSize();
    const auto timebase = dvd.dvdVideoTimebase();
    format.width = int32_t(size.width());
    format.height = int32_t(size.height());
    format.video_codec = lm_get_codec_id_by_name(QStringLiteral("mpeg2"));
    // Kept inside the field's range, so an absurd rate cannot wrap round.
    const int64_t bitrate = std::clamp<int64_t>(dvd.dvdBitrate(), 0, std::numeric_limits<int32_t>::max() / 1000) * 1000;
    // The project's rate is in kbit/s and the format's in bit/s: 8000 becomes 8000000. Negative
    // rates end as 0, and the upper limit before multiplying is 2147483.
    format.video_bitrate = int32_t(bitrate);
    // The pair's second value is the rate and its first the time of one frame, so swapping them
    // would invert the frame rate.
    format.framerate = int32_t(timebase.second);
    format.frameTime = int32_t(timebase.first);
    format.aspect = dvd.aspectType() == 1 ? 16.0f / 9.0f : 4.0f / 3.0f;
    format.sample_rate = 48000;
    format.audio_codec = lm_get_codec_id_by_name(QStringLiteral("ac3"));
    format.audio_bitrate = 448000;
    return format;
}

QSize DVDLibraryExtention::dvdDisplaySize(const DVDLibrary &dvd)
{
    const int height = int(dvd.dvdVideoSize().height());
    const double aspect = dvd.aspectType() == 1 ? 16.0 / 9.0 : 4.0 / 3.0;
    // Half the width is rounded and then doubled, which keeps it even: 480 lines at 16:9 give
    // 853.33, half of that rounds to 427, and the width is 854.
    const int width = 2 * int(std::lround(height * aspect / 2.0));
    return QSize(width, height);
}

DVDTitleList DVDLibraryExtention::validateTitles(const DVDTitleList &titles)
{
    DVDTitleList valid;
    for (const auto &title : titles) {
        // The cast gives null for a null entry as well as for a title of another class, so both
        // are dropped here.
        const auto data = std::dynamic_pointer_cast<DVDTitleData>(title);
        if (data && !data->vcmovies().isEmpty())
            valid.append(title);
    }
    return valid;
}

void DVDLibraryExtention::updateDVDTitles(DVDLibrary &dvd, const DVDTitleList &titles)
{
    // Stored before the early return, so originTitleData() gives the latest list, rejected titles
    // included, even when the layout stays as it is.
    setOriginTitleData(dvd, titles);
    const DVDTitleList valid = validateTitles(titles);
    // Titles are compared by pointer and order, so a title edited in place counts as unchanged. A
    // project without pages is laid out in any case.
    if (!dvd.menus().isEmpty() && dvd.titles() == valid)
        return;
    dvd.setTitles(valid);
    updateDVDMenuItems(dvd);
}

void DVDLibraryExtention::updateDVDMenuItems(DVDLibrary &dvd)
{
    const std::shared_ptr<DVDMenu> templatePage = dvd.currentMenu();
    for (const auto &page : dvd.menus()) {
        if (!page)
            continue;
        if (templatePage) {
            // The page becomes the template's page in everything but its titles, duration and
            // music: a page keeping the old template's background or name would show another
            // template (or another aspect's picture) behind the new items.
            const std::shared_ptr<DVDMenu> fresh = templatePage->copy();
            // The copy is taken anew for each page, so the pages do not all receive the items of
            // one and the same copy.
            page->setMenuSize(fresh->menuSize());
            page->setItems(fresh->items());
            page->setBackgroundResource(fresh->backgroundResource());
            page->setThumbnailPath(fresh->thumbnailPath());
            page->setCategory(fresh->category());
            page->setName(fresh->name());
        } else {
            // Without a template the page stays in the list but is emptied, so no items of an
            // earlier template survive.
            page->setMenuSize(QSizeF(0, 0));
            page->setItems({});
        }
        // Comes after the size and background resource are set, since the picture has to follow
        // the new values.
        page->updateBackgroundImage();
    }
    dvd.updateDVDMenu();
    // The page list is read again after the layout, so the last page is the one the layout has
    // left there.
    if (!dvd.menus().isEmpty())
        disableTextItemForMenu(dvd.menus().last());
}

void DVDLibraryExtention::updateDVDAspect(DVDLibrary &dvd, int64_t aspectType)
{
    updateDVDAspectMenu(dvd, aspectType, !isDVDMenuDisabled(dvd));
}

void DVDLibraryExtention::updateDVDAspectMenu(DVDLibrary &dvd, int64_t aspectType, bool menu,
                                              const std::shared_ptr<DVDLibraryResource> &library)
{
    if (menu) {
        const auto resource = library ? library : DVDLibraryResource::share();
        const auto templatePage
            = resource ? DVDLibraryResourceExtention::defaultMenuForAspectType(*resource, aspectType) : nullptr;
        // With a null template this clears the current menu and leaves the aspect alone, which is
        // why the aspect is set separately below.
        replaceCurrentMenu(dvd, templatePage);
        // Without a template of that aspect the disc goes without menu, but in the aspect asked
        // for: its titles are sized for it and no page of the other aspect is left.
        if (!templatePage)
            dvd.setAspectType(aspectType);
    } else {
        dvd.setAspectType(aspectType);
        dvd.setCurrentMenu(nullptr);
    }
    updateDVDMenuItems(dvd);
}

void DVDLibraryExtention::setIsDVDMenuDisabled(DVDLibrary &dvd, bool disabled,
                                               const std::shared_ptr<DVDLibraryResource> &library)
{
    // Passing the project's own aspect leaves it as it was. Enabling the menu installs the default
    // template, not the one in use before it was disabled.
    updateDVDAspectMenu(dvd, dvd.aspectType(), !disabled, library);
}

void DVDLibraryExtention::disableTextItemForMenu(const std::shared_ptr<DVDMenu> &menu)
{
    if (!menu)
        return;
    qsizetype valid = 0;
    for (const auto &item : menu->titleItems()) {
        if (item && item->isValid())
            ++valid;
    }
    const auto texts = menu->itemsForType(DVDMenuItemTypeText);
    // With 6 text items and 4 valid titles, the texts at positions 4 and 5 are disabled. Items
    // before that position keep their state; nothing is enabled again here.
    for (qsizetype k = valid; k < texts.size(); ++k) {
        if (texts[k])
            texts[k]->setDisabled(true);
    }
}

void DVDLibraryExtention::replaceCurrentMenu(DVDLibrary &dvd, const std::shared_ptr<DVDMenu> &menu)
{
    // The template library's pages are shared by every project: the project works on its own
    // copy, so one project's music or duration never reaches the library or another project.
    const std::shared_ptr<DVDMenu> page = menu ? menu->copy() : nullptr;
    // Read before the new page is installed, as the old template's duration and music are gone
    // from the project afterwards.
    if (const auto current = dvd.currentMenu(); current && page) {
        page->setDuration(current->duration());
        page->setMusic(current->music());
    }
    dvd.setCurrentMenu(page);
    if (page) {
        dvd.setAspectType(page->aspectType());
        page->updateBackgroundImage();
    }
}

int64_t DVDLibraryExtention::maxTitleCount(const DVDLibrary &dvd)
{
    const auto current = dvd.currentMenu();
    return current ? current->titleItems().size() : 0;
}

DVDTitleList DVDLibraryExtention::originTitleData(const DVDLibrary &dvd)
{
    // Gives an empty list when no titles have been stored yet.
    return dvd.objectForKey(QLatin1String(kDVDOriginTitleDataKey)).value<DVDTitleList>();
}

void DVDLibraryExtention::setOriginTitleData(DVDLibrary &dvd, const DVDTitleList &titles)
{
    dvd.setObject(QVariant::fromValue(titles), QLatin1String(kDVDOriginTitleDataKey));
}
