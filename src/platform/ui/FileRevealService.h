// Showing a file, selected, in the user's file manager. The program uses the default service;
// tests install one that records what would have been shown.
#pragma once

#include <QString>

namespace kv {

class FileRevealService {
public:
    virtual ~FileRevealService() = default;

    // The installed service, else the default one (never null).
    static FileRevealService *current();
    // Installs a service (not owned); null restores the default.
    static void setCurrent(FileRevealService *service);

    // Shows the file or folder selected in the file manager. A path that does not exist is
    // never shown (false). The default service asks the file manager over D-Bus
    // (org.freedesktop.FileManager1.ShowItems through dbus-send), else opens the containing
    // folder with xdg-open; on a display-less platform (offscreen, minimal) it only logs.
    virtual bool selectFile(const QString &path);
};

} // namespace kv
