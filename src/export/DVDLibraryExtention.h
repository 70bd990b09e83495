// The application's operations on a DVD project: the output format of every DVD movie it
// encodes, keeping titles and menu pages in step, switching aspect and menu template.
#pragma once

#include "dvdmake/DVDLibrary.h"
#include "media/LMFFCommon.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

class DVDLibraryResource;
class DVDMenu;

// Key of the project's custom data storage: the titles as last handed to the project, before
// validation.
inline constexpr const char kDVDOriginTitleDataKey[] = "originTitleData";

class DVDLibraryExtention {
public:
    DVDLibraryExtention() = delete;

    // The format of the project's TV standard and aspect: 720 x 480 at 30000/1001 (NTSC) or
    // 720 x 576 at 25 (PAL), MPEG-2 at the project's bit rate, AC-3 448 kbit/s at 48 kHz.
    static LMFFMovieFileOutputFormat dvdVideoFormat(const DVDLibrary &dvd);
    // The frame as a viewer sees it, in square pixels: the frame height at the project's aspect
    // (1024 x 576 or 768 x 576 for PAL, 854 x 480 or 640 x 480 for NTSC; widths even). DVD
    // pixels are not square, so pictures for the disc are drawn at this size and then scaled to
    // the frame size of dvdVideoFormat(), which the stream's aspect stretches back on playback.
    static QSize dvdDisplaySize(const DVDLibrary &dvd);

    static void updateDVDMaxTitleCount(DVDLibrary &dvd) { updateDVDMenuItems(dvd); }
    // The titles, in order, that have at least one clip. Only the application's titles
    // (DVDTitleData) can list clips; other title objects are left out.
    static DVDTitleList validateTitles(const DVDTitleList &titles);
    // Remembers the list, validates it and, unless the project's pages already show exactly
    // those titles, makes them the project's titles and lays the pages out again.
    static void updateDVDTitles(DVDLibrary &dvd, const DVDTitleList &titles);
    // Gives every page the current template's layout, lays the titles out over the pages and
    // disables the last page's text items beyond its titles.
    static void updateDVDMenuItems(DVDLibrary &dvd);
    // Switches the aspect, keeping a menu when the project has one.
    static void updateDVDAspect(DVDLibrary &dvd, int64_t aspectType);
    // Switches the aspect with the default template of that aspect, or without menu. When the
    // library has no default template of that aspect the project takes the aspect without menu.
    // The template library is the shared one unless another is given.
    static void updateDVDAspectMenu(DVDLibrary &dvd, int64_t aspectType, bool menu,
                                    const std::shared_ptr<DVDLibraryResource> &library = nullptr);
    static bool isDVDMenuDisabled(const DVDLibrary &dvd) { return !dvd.currentMenu(); }
    static void setIsDVDMenuDisabled(DVDLibrary &dvd, bool disabled,
                                     const std::shared_ptr<DVDLibraryResource> &library = nullptr);
    // Disables the page's text items from the position of its number of valid title items on.
    static void disableTextItemForMenu(const std::shared_ptr<DVDMenu> &menu);
    // Installs a copy of the template (the template library's page itself is never changed),
    // carrying over the current template's duration and music; the project takes its aspect.
    static void replaceCurrentMenu(DVDLibrary &dvd, const std::shared_ptr<DVDMenu> &menu);
    // The number of title items of the current template, 0 without one.
    static int64_t maxTitleCount(const DVDLibrary &dvd);
    static DVDTitleList originTitleData(const DVDLibrary &dvd);
    static void setOriginTitleData(DVDLibrary &dvd, const DVDTitleList &titles);
};
