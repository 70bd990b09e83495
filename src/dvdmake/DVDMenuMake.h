// Multiplexes one menu page's button subpictures into its menu video with spumux: writes the
// page's control text and three pictures into the work folder, pipes the page's encoded menu
// video through spumux into the finished menu video. Configured first, run later.
#pragma once

#include "dvdmake/DVDFSMake.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class DVDMenu;

class DVDMenuMake : public DVDToolStep {
public:
    DVDMenuMake() : DVDToolStep("DVD menu") {}

    // Records the step: page, finished menu video (output), encoded menu video (input), work folder.
    void makeMenu(std::shared_ptr<DVDMenu> menu, const QString &path, const QString &video, const QString &work);
    // Size of the output so far over max(size of the input, 1000).
    double progress() const;

    static int64_t fileSizeForFile(const QString &path) { return DVDFSMake::fileSizeForFile(path); }

    QString input() const;

private:
    void makeMenuHelper(const std::shared_ptr<DVDMenu> &menu, const QString &path, const QString &video,
                        const QString &work);

    QString input_;
};
