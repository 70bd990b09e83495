/*
 * Picks the starting menu template for an aspect by comparing category and name with fixed values.
 */
#include "export/DVDLibraryResourceExtention.h"

#include "dvdmake/DVDLibraryResource.h"
#include "dvdmake/DVDMenu.h"

std::shared_ptr<DVDMenu> DVDLibraryResourceExtention::defaultMenuForAspectType(const DVDLibraryResource &library,
                                                                               int64_t aspectType)
{
    std::shared_ptr<DVDMenu> found;
    for (const auto &menu : library.menus()) {
        // The loop runs on after a match, so a later page replaces an earlier one.
        if (menu && menu->aspectType() == aspectType && menu->category() == QLatin1String(kDefaultCategory)
            && menu->name() == QLatin1String(kDefaultName))
            found = menu;
    }
    return found;
}
