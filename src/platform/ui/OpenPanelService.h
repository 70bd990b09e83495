// The open panel: where the windows ask the user for files or folders. The program uses the
// default service (a file dialog); tests install one that answers by itself.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kv::ui {

struct OpenPanelRequest {
    QString title;
    QString directory;           // the folder shown first (empty: the dialog's choice)
    QStringList fileExtensions;  // allowed extensions without dot, any case (empty: any file)
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;

    // The dialog's name filter for the extensions ("Files (*.jpg *.JPG)"; empty for any file).
    QString nameFilter() const;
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
