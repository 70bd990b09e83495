// The open panel: where the windows ask the user for files or folders. The program uses the
// default service (a file dialog); tests install one that answers by itself.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kv::ui {

struct OpenPanelRequest {
    QString title;               // the window's title
    QString prompt;              // the accepting button's title (empty: the dialog's own)
    QString directory;           // the folder shown first (empty: the dialog's choice)
    QStringList fileExtensions;  // extensions listed, without dot, any case (empty: any file)
    QString kindName = QStringLiteral("Files"); // what the extensions are ("Photos and clips")
    bool offersAnyFile = false;  // a second filter, "All files", lists every file
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;

    // The dialog's name filter for the extensions ("Files (*.jpg *.JPG)"; empty for any file).
    QString nameFilter() const;
    // The dialog's filters: nameFilter(), then "All files (*)" when offersAnyFile.
    QStringList nameFilters() const;
};

class OpenPanelService {
public:
    virtual ~OpenPanelService() = default;

    // The installed service, else the default one (never null).
    static OpenPanelService *current();
    // Installs a service (not owned); null restores the default.
    static void setCurrent(OpenPanelService *service);

    // Shows the panel and waits; main thread. The chosen absolute paths in the panel's order,
    // or an empty list when the user cancelled. The default service shows a file dialog; on a
    // display-less platform (offscreen, minimal) it logs the request and answers "cancel".
    virtual QStringList runModal(const OpenPanelRequest &request, QWidget *parent = nullptr);
};

} // namespace kv::ui
